/*
 * Maps a scheme name to an application palette and keeps the chosen name in the local settings.
 * Names are compared exactly against a fixed list: a stored name that is not on it falls back to
 * the default, while one passed by a caller throws. Darkness is judged from the window colour of a
 * palette, and the alert colour follows from that, so both fit whichever palette is in force.
 */
#include "Main/ui_theme.h"

#include "Main/config.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <stdexcept>

namespace ui_theme {

namespace {

bool is_scheme(const QString& name)
{
    return std::find(SCHEMES.begin(), SCHEMES.end(), name) != SCHEMES.end();
}

// Turns an unknown name into an exception, so that the callers' last branch can only mean
// "system".
void require_scheme(const QString& name)
{
    if (!is_scheme(name))
        throw std::out_of_range("unknown colour scheme: " + name.toStdString());
}

} // namespace

QString scheme_label(const QString& scheme)
{
    require_scheme(scheme);
    if (scheme == u"light")
        return QStringLiteral("Jasny");
    if (scheme == u"dark")
        return QStringLiteral("Ciemny");
    return QStringLiteral("Systemowy (domyślny)");
}

QString load_scheme()
{
    const QString stored = config::local_settings()
                               ->value(QLatin1String(SCHEME_KEY), DEFAULT_SCHEME.toString())
                               .toString();
    // A name edited by hand or written in other letter case is ignored here instead of throwing.
    return is_scheme(stored) ? stored : DEFAULT_SCHEME.toString();
}

void save_scheme(const QString& scheme)
{
    // The name is stored unchecked; one outside SCHEMES would read back as the default.
    config::save_local_setting(QLatin1String(SCHEME_KEY), scheme);
}

void apply_scheme(const QString& scheme)
{
    const QString name = scheme.isEmpty() ? load_scheme() : scheme;
    // The check precedes the first setPalette, so a bad name leaves the current palette alone.
    require_scheme(name);
    if (name == u"light")
        QApplication::setPalette(light_palette());
    else if (name == u"dark")
        QApplication::setPalette(dark_palette());
    else // a palette with no colour of its own follows the desktop, also later changes
        QApplication::setPalette(QPalette());
}

QPalette light_palette()
{
    // The colours come from the style in use at the time of the call; a later change of style
    // needs a new call.
    return QApplication::style()->standardPalette();
}

QPalette dark_palette()
{
    const QColor window(53, 53, 53);
    const QColor text(Qt::white);
    const QColor disabledText(127, 127, 127);
    const QColor highlight(42, 130, 218);

    QPalette palette(window); // the button and window colour; shades derived from it
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, ALERT_RED_DARK);
    palette.setColor(QPalette::Link, highlight.lighter(130));
    palette.setColor(QPalette::LinkVisited, QColor(170, 120, 220));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, text);
    // These must follow the calls above: setColor without a group writes every group and would
    // overwrite the disabled colours.
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return palette;
}

bool is_dark()
{
    return is_dark(QGuiApplication::palette());
}

bool is_dark(const QPalette& palette)
{
    // Lightness is the mean of the strongest and the weakest colour component. The dark palette's
    // window (53, 53, 53) gives 53 and is dark; a value of exactly 128 counts as light.
    return palette.color(QPalette::Window).lightness() < DARK_LIGHTNESS;
}

QColor alert_red()
{
    // Looked up at each call, so a colour obtained before a change of scheme has to be fetched
    // again.
    return alert_red(QGuiApplication::palette());
}

QColor alert_red(const QPalette& palette)
{
    return is_dark(palette) ? ALERT_RED_DARK : ALERT_RED_LIGHT;
}

} // namespace ui_theme
