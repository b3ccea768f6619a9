#!/usr/bin/env bash
# Fails when a module below the windows includes a window, a form or a widget
# header. The link keeps the layers apart for what is called; this catches
# what is only included, since Qt's print support brings the widget headers'
# folder into the logic's include path.
set -euo pipefail
cd "$(dirname "$0")/.."

widgets="$(qtpaths6 --query QT_INSTALL_HEADERS)/QtWidgets"
[ -d "$widgets" ] || { echo "check-layers: no QtWidgets headers at $widgets" >&2; exit 2; }

# The windows' files, as Main/CMakeLists.txt gathers them.
window_file='^Main/(My[^/]*|main\.(h|cpp)|main/.*|gui/.*|PrintoutPreview\..*|QTWI\..*|ui_scale\..*|ui_theme\..*)$'
window_include='"(Main/(My|main\.h|main/|gui/|QTWI|PrintoutPreview|ui_scale|ui_theme)|ui_[a-z_]+\.h)'
widget_include="<(QtWidgets/)?($(ls "$widgets" | grep -v '\.h$' | paste -sd'|'))>"

files() { git ls-files --cached --others --exclude-standard "$@"; }
below_windows=$( (files 'Main/*.h' 'Main/*.cpp'; files 'tests/support/*' |
    grep -v '^tests/support/gui/') | grep -Ev "$window_file")
found=$(grep -EHn "^#include ($window_include|$widget_include)" $below_windows || true)
if [ -n "$found" ]; then
    echo "A file below the windows includes a window, a form or a widget header:" >&2
    echo "$found" >&2
    exit 1
fi
