#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringView>

#include <array>

// The colour scheme of this computer: the desktop's own, light or dark.
// Qt 6.4 cannot set a colour scheme, so a scheme is applied as the palette of
// the application; "system" drops that palette and the desktop's shows again.
namespace ui_theme {

inline constexpr std::array<QStringView, 3> SCHEMES = {u"system", u"light", u"dark"};
inline constexpr QStringView DEFAULT_SCHEME = u"system";
inline constexpr char SCHEME_KEY[] = "interfejs/tryb_kolorow";

inline constexpr QColor ALERT_RED_LIGHT(170, 0, 0);
inline constexpr QColor ALERT_RED_DARK(255, 110, 110);
// A window colour of a lower lightness (Qt's 0 to 255 scale) is dark.
inline constexpr int DARK_LIGHTNESS = 128;

// Throws std::out_of_range for a name not in SCHEMES.
QString scheme_label(const QString& scheme);
// The stored name, always one of SCHEMES.
QString load_scheme();
// Throws config::IoError when the settings file cannot be written.
void save_scheme(const QString& scheme);
// Applies the scheme, the stored one when none is given, to every open
// window at once. Throws std::out_of_range for an unknown name, applying
// nothing. Needs the application object.
void apply_scheme(const QString& scheme = {});

// The style's own light palette, and a dark one to match it.
QPalette light_palette();
QPalette dark_palette();

// The palette decides, not the desktop's reported scheme, which a platform
// may leave undetermined. Without an argument: the application's palette.
bool is_dark();
bool is_dark(const QPalette& palette);
// A red readable on the palette's background.
QColor alert_red();
QColor alert_red(const QPalette& palette);

} // namespace ui_theme
