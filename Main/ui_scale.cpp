/*
 * Keeps the zoom factor in the local settings and hands it to Qt through an environment variable,
 * which Qt reads while the application object is being built. A changed factor therefore takes
 * effect at the next start. The remaining helpers size and place windows and text boxes, with the
 * arithmetic split off into functions that take plain numbers and rectangles.
 */
#include "Main/ui_scale.h"

#include "Main/config.h"
#include "Main/pycompat.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace ui_scale {

namespace {

// Settings read from a file arrive as text, while the fallback passed to value() keeps its double
// type, so both types are accepted.
std::optional<double> stored_number(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return pycompat::parse_float(value.toString());
    case QMetaType::Double: // the default, when nothing is stored
        return value.toDouble();
    default: // several values ("1,25" reads as a list) or none
        return std::nullopt;
    }
}

} // namespace

double load_scale()
{
    const auto scale =
        stored_number(config::local_settings()->value(QLatin1String(SCALE_KEY), DEFAULT_SCALE));
    // The comparison is exact, so a factor counts only when its text parses to the very double in
    // SCALES. A value such as 1.3, or nan, falls back to the default.
    if (scale && std::find(SCALES.begin(), SCALES.end(), *scale) != SCALES.end())
        return *scale;
    return DEFAULT_SCALE;
}

void save_scale(double scale)
{
    config::save_local_setting(QLatin1String(SCALE_KEY), pycompat::repr(scale));
}

void apply_scale()
{
    const double scale = load_scale();
    // A factor set from outside wins, for tests and diagnosis.
    if (scale == DEFAULT_SCALE || qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    qputenv("QT_SCALE_FACTOR", pycompat::repr(scale).toLatin1());
}

QString scale_label(double scale)
{
    // 1.1 * 100 lands a hair off 110; rounding absorbs it.
    const auto percent = qint64(pycompat::round_half_even(scale * 100, 0));
    QString label = QString::number(percent) + u'%';
    if (scale == DEFAULT_SCALE)
        label += QStringLiteral(" (domyślne)");
    return label;
}

QSize bounded_size(QSize size, QSize available)
{
    // Width and height are limited separately: a 2000×600 window on a 1920×1040 area becomes
    // 1904×600.
    return size.boundedTo(available - FRAME_MARGIN);
}

QPoint centred_position(QSize frame, QRect available)
{
    QRect placed(QPoint(0, 0), frame);
    // The centre of the area includes its offset, so this also holds for a screen that does not
    // start at 0,0.
    placed.moveCenter(available.center());
    return placed.topLeft();
}

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so scopes may nest as long as each one pushed here is popped
    // once by the destructor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void fit_to_screen(QWidget* widget)
{
    const QScreen* screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Resizing comes first because the centring below uses the frame's size after the change.
    // resize() sets the size without the frame, hence the margin in bounded_size.
    widget->resize(bounded_size(widget->size(), available.size()));
    widget->move(centred_position(widget->frameGeometry().size(), available));
}

int visible_lines_height(int lineSpacing, double documentMargin, int frameWidth, int lines)
{
    // Five lines of 17 pixels with a margin of 4 and a frame of 1 need 85 + 8 + 2 = 95 pixels.
    const double textHeight = double(lineSpacing) * lines + 2 * documentMargin;
    return int(pycompat::round_half_even(textHeight, 0)) + 2 * frameWidth;
}

void set_visible_lines(QPlainTextEdit* edit, int lines)
{
    // The height follows the font, so the box shows as many lines at every zoom.
    edit->setFixedHeight(visible_lines_height(edit->fontMetrics().lineSpacing(),
                                              edit->document()->documentMargin(),
                                              edit->frameWidth(), lines));
}

} // namespace ui_scale
