#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need; does nothing
# when every one of them is already installed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev qt6-translations-l10n
    libsqlite3-dev
    libxlsxwriter-dev libzip-dev libpoppler-qt6-dev libgsf-1-dev
    libcurl4-openssl-dev nlohmann-json3-dev
    # The password store: QtKeychain loads libsecret only when it runs, and
    # without it reaches no GNOME Keyring.
    qtkeychain-qt6-dev libsecret-1-0
    libgtest-dev libgmock-dev libbenchmark-dev poppler-utils
    fonts-dejavu-core clang-format
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Instalowanie pakietów: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
