/*
 * Draws bar charts with QPainter from a plain description of the axes. Callers fill the canvas's
 * ax with bars, ticks, a title and a legend, then call draw(), which copies the palette's colours
 * into that description and schedules a repaint. The repaint first has arrange() work out the axis
 * ranges, their ticks and the room the labels need. A Mapping then turns data units into pixels
 * for the paint functions. Dates are handled as Julian day numbers, so a day is one unit on the x
 * axis.
 */
#include "Main/gui/matplotWidgetFile.h"

#include "Main/pycompat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace chart {

namespace {

// The share of the data range left free at each end, as plotting libraries do.
constexpr double MARGIN = 0.05;
constexpr int MAX_VALUE_TICKS = 9;

// Multiples of `step` from `lo` to `hi`, both at least 0.
qint64 multiples(qint64 lo, qint64 hi, qint64 step)
{
    // The quotient for hi is rounded down and the one for lo up. For 5 to 20 in steps of 7 that is
    // 2 - 1 + 1 = 2, the multiples 7 and 14. Truncating division rounds this way only for numbers
    // that are not negative.
    return hi < lo ? 0 : hi / step - (lo + step - 1) / step + 1;
}

// Counts months without a break across years, so that they can be stepped like days: January 2024
// is 2024 * 12 + 0 = 24288. period_start() reverses it.
qint64 month_number(const QDate& day)
{
    return qint64(day.year()) * 12 + day.month() - 1;
}

enum class Unit { Day, Month, Year };

struct DateStep {
    Unit unit;
    int count;
};

// Ordered from fine to coarse, because date_ticks() takes the first step that fits. The month
// counts all divide 12, so their ticks fall on the same months each year, for example January,
// April, July and October for 3.
constexpr std::array<DateStep, 22> DATE_STEPS{{
    {Unit::Day, 1},    {Unit::Day, 2},     {Unit::Day, 3},   {Unit::Day, 7},    {Unit::Day, 14},
    {Unit::Day, 21},   {Unit::Month, 1},   {Unit::Month, 2}, {Unit::Month, 3},  {Unit::Month, 4},
    {Unit::Month, 6},  {Unit::Year, 1},    {Unit::Year, 2},  {Unit::Year, 4},   {Unit::Year, 5},
    {Unit::Year, 10},  {Unit::Year, 20},   {Unit::Year, 50}, {Unit::Year, 100}, {Unit::Year, 200},
    {Unit::Year, 500}, {Unit::Year, 1000},
}};

// The whole periods of the unit that begin within the range: their numbers
// (Julian day, month number or year) from the first to the last.
std::pair<qint64, qint64> periods_in(Unit unit, const QDate& first, const QDate& last)
{
    switch (unit) {
    case Unit::Day:
        return {first.toJulianDay(), last.toJulianDay()};
    case Unit::Month:
        // A month already under way at the start is left out. From 15 January to 10 March 2024 the
        // result is 24289 to 24290, February and March. A range within one month can give a first
        // number above the last, which multiples() counts as 0.
        return {month_number(first) + (first.day() > 1 ? 1 : 0), month_number(last)};
    case Unit::Year:
        return {first.year() + (first.dayOfYear() > 1 ? 1 : 0), last.year()};
    }
    return {0, -1};
}

QDate period_start(Unit unit, qint64 number)
{
    switch (unit) {
    case Unit::Day:
        return QDate::fromJulianDay(number);
    case Unit::Month:
        return QDate(int(number / 12), int(number % 12) + 1, 1);
    case Unit::Year:
        return QDate(int(number), 1, 1);
    }
    return {};
}

// Plotting libraries print a minus sign, not a hyphen, and no "-0".
QString value_label(double value, int decimals)
{
    QString text = pycompat::format_fixed(value, decimals);
    if (text.startsWith(u'-')) {
        // A small negative value can round to zeros only, such as "-0.00"; it then loses its sign
        // altogether.
        const bool zero = std::all_of(text.cbegin() + 1, text.cend(),
                                      [](QChar c) { return c == u'0' || c == u'.'; });
        text = zero ? text.mid(1) : u'\u2212' + text.mid(1);
    }
    return text;
}

// Widens [lo, hi] by the margin, except at an end that is exactly 0, where
// bars stand on their base.
std::pair<double, double> with_margins(double lo, double hi)
{
    if (lo == hi) {
        // Bars all of height 0 stand at the foot of the plot area.
        return {lo, hi + 1};
    }
    // A range of 0 to 200 becomes 0 to 210, while -50 to 150 becomes -60 to 160.
    const double margin = (hi - lo) * MARGIN;
    return {lo == 0 ? lo : lo - margin, hi == 0 ? hi : hi + margin};
}

} // namespace

// Colours go back to their defaults as well, so draw() has to follow before the palette's colours
// are seen again.
void Axes::clear()
{
    *this = Axes();
}

void Axes::bar(const QList<double>& x, const QList<double>& heights, const QColor& color,
               double width, const QList<double>& bottom)
{
    // Checked before anything is stored, because yView() and paintBars() index the heights and
    // bottoms side by side without looking at their lengths.
    if (heights.size() != x.size() || (!bottom.isEmpty() && bottom.size() != x.size())) {
        throw std::invalid_argument("bar: the lists differ in length");
    }
    bars.append(
        {x, heights, bottom.isEmpty() ? QList<double>(x.size(), 0.0) : bottom, width, color});
}

AxisView Axes::xView() const
{
    double lo = 0;
    double hi = 1;
    // Until the first bar is seen, lo and hi hold only the range of an empty chart, 0 to 1, which
    // must not be mixed into the bars' own range.
    bool any = false;
    for (const Bars& series : bars) {
        for (const double x : series.x) {
            lo = any ? std::min(lo, x - series.width / 2) : x - series.width / 2;
            hi = any ? std::max(hi, x + series.width / 2) : x + series.width / 2;
            any = true;
        }
    }
    if (any) {
        const double margin = (hi - lo) * MARGIN;
        lo -= margin;
        hi += margin;
    }
    AxisView view{lo, hi, {}};
    if (xaxis.dateTicks) {
        // Rounding inwards keeps whole days only: bars of width 1 on days 10 and 12 give a view of
        // 9.35 to 12.65, and so the days 10 to 12.
        const QList<QDate> days = date_ticks(QDate::fromJulianDay(qint64(std::ceil(lo))),
                                             QDate::fromJulianDay(qint64(std::floor(hi))),
                                             xaxis.dateTicks->minticks, xaxis.dateTicks->maxticks);
        for (const QDate& day : days) {
            view.ticks.append({double(day.toJulianDay()), day.toString(Qt::ISODate)});
        }
        // date_ticks() may add days around a short range. One bar on day 100 with minticks of 5
        // gets ticks on 98 to 102 if maxticks allows them, and the view grows to 97.5 to 102.5 so
        // that they are inside it.
        if (!days.isEmpty()) {
            view.lo = std::min(view.lo, view.ticks.front().position - 0.5);
            view.hi = std::max(view.hi, view.ticks.back().position + 0.5);
        }
        return view;
    }
    for (qsizetype i = 0; i < xaxis.ticks.size(); ++i) {
        // value() gives an empty label when there are fewer labels than ticks.
        view.ticks.append({xaxis.ticks[i], xaxis.tickLabels.value(i)});
    }
    return view;
}

AxisView Axes::yView() const
{
    double lo = 0;
    double hi = 1;
    bool any = false;
    for (const Bars& series : bars) {
        for (qsizetype i = 0; i < series.heights.size(); ++i) {
            const double base = series.bottoms[i];
            const double top = base + series.heights[i];
            // Both ends of a bar count, since a negative height puts the top below the base and a
            // stacked bar need not start at 0.
            lo = any ? std::min({lo, base, top}) : std::min(base, top);
            hi = any ? std::max({hi, base, top}) : std::max(base, top);
            any = true;
        }
    }
    const auto [viewLo, viewHi] = any ? with_margins(lo, hi) : std::pair(lo, hi);
    return {viewLo, viewHi, value_ticks(viewLo, viewHi, MAX_VALUE_TICKS)};
}

QList<QDate> date_ticks(const QDate& first, const QDate& last, int minticks, int maxticks)
{
    QDate from = first;
    QDate to = last;
    // The range is padded on both sides up to minticks days; when the number missing is odd, the
    // extra day goes to the end. With 3 missing, one day is added before and two after.
    const qint64 missing = minticks - (from.daysTo(to) + 1);
    if (missing > 0) {
        from = from.addDays(-(missing / 2));
        to = to.addDays(missing - missing / 2);
    }
    for (const DateStep& step : DATE_STEPS) {
        const auto [lo, hi] = periods_in(step.unit, from, to);
        // From 15 January to 31 December 2024 with maxticks of 10, the day steps give too many
        // ticks and single months give 11. Steps of two months give 5, from March to November.
        if (multiples(lo, hi, step.count) > maxticks) {
            continue;
        }
        QList<QDate> ticks;
        // Starts at the first multiple of the step, not at the range's first period, so ticks keep
        // their dates when the range shifts a little.
        for (qint64 number = (lo + step.count - 1) / step.count * step.count; number <= hi;
             number += step.count) {
            ticks.append(period_start(step.unit, number));
        }
        return ticks;
    }
    // Even the coarsest step gave more than maxticks.
    return {};
}

QList<Tick> value_ticks(double lo, double hi, int maxticks)
{
    // Written as a negation so that a NaN limit is turned away too; the search below relies on a
    // positive, finite range.
    if (!(hi > lo) || !std::isfinite(hi - lo)) {
        return {};
    }
    // Starts with a power of ten no larger than the range divided by maxticks, then tries ever
    // larger steps. For -60 to 160 and 9 ticks it starts at 10; steps of 10 and 20 give 23 and 12
    // ticks, and 25 gives exactly 9, from -50 to 150.
    int exponent = int(std::floor(std::log10((hi - lo) / maxticks)));
    for (;; ++exponent) {
        for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
            const double step = mantissa * std::pow(10.0, exponent);
            // A hair of tolerance keeps a tick that rounding put just outside.
            const double first = std::ceil(lo / step - 1e-9);
            const double last = std::floor(hi / step + 1e-9);
            if (last - first + 1 > maxticks) {
                continue;
            }
            // Just enough places to write the step exactly: 0.2 needs one and 0.25 needs two, as
            // its mantissa has a decimal of its own.
            const int decimals = std::max(0, (mantissa == 2.5 ? 1 : 0) - exponent);
            QList<Tick> ticks;
            for (double i = first; i <= last; ++i) {
                // Multiplying anew for each tick keeps rounding errors from adding up. On an axis
                // that begins at 0 the tolerance makes the first index -0.0, whose sign
                // value_label() removes.
                ticks.append({i * step, value_label(i * step, decimals)});
            }
            return ticks;
        }
    }
}

} // namespace chart

namespace {

// Only the six hexadecimal digits are passed on, so a translucent palette
// colour still gives an opaque chart.
QColor opaque(const QColor& colour)
{
    return QColor(colour.name());
}

QFont titleFont(QFont font)
{
    // Qt reports a point size of -1 for a font set in pixels, so such a font is enlarged through
    // its pixel size.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.2);
    } else {
        font.setPixelSize(font.pixelSize() * 6 / 5);
    }
    return font;
}

void paintSpines(QPainter& painter, const chart::Spines& spines, const QRect& area)
{
    // Filled rectangles one pixel thick, all inside the area, as QRect's right() and bottom() are
    // its last column and row.
    painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), spines.left.edgeColor);
    painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), spines.right.edgeColor);
    painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), spines.bottom.edgeColor);
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), spines.top.edgeColor);
}

void paintTitle(QPainter& painter, const chart::Text& title, const QRect& area)
{
    const int height = painter.fontMetrics().height();
    // Expects the title font to be set on the painter already. arrange() leaves two title heights
    // above the area, so the text has three quarters of a height free above it and a quarter
    // below.
    painter.setPen(title.color);
    painter.drawText(QRect(area.left(), area.top() - height * 5 / 4, area.width(), height),
                     Qt::AlignCenter, title.text);
}

// In the upper right corner of the plot area, one entry a line: its colour
// patch, where it has one, and its text.
void paintLegend(QPainter& painter, const chart::Legend& legend, const QRect& area)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int pad = metrics.height() / 2;
    // One patch column is kept for all entries as soon as there is any handle, so the texts line
    // up. With a line height of 16 the column is 24 wide and the patch 16, which leaves a gap of
    // 8.
    const int patch = legend.handles.isEmpty() ? 0 : metrics.height() * 3 / 2;
    int textWidth = 0;
    for (const chart::Text& entry : legend.texts) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(entry.text));
    }
    const QSize size(patch + textWidth + 2 * pad,
                     int(legend.texts.size()) * metrics.height() + 2 * pad);
    const QRect frame(QPoint(area.right() - pad - size.width(), area.top() + pad), size);
    painter.setPen(legend.edgeColor);
    painter.setBrush(legend.faceColor);
    painter.drawRect(frame);
    QRect line(frame.left() + pad, frame.top() + pad, patch + textWidth, metrics.height());
    for (qsizetype i = 0; i < legend.texts.size(); ++i) {
        if (i < legend.handles.size()) {
            const QRect square(line.left(), line.top() + metrics.height() / 4, patch * 2 / 3,
                               metrics.height() / 2);
            painter.fillRect(square, legend.handles[i]);
        }
        painter.setPen(legend.texts[i].color);
        painter.drawText(line.adjusted(patch, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         legend.texts[i].text);
        line.translate(0, metrics.height());
    }
}

// From data units to the pixels of the plot area.
struct Mapping {
    QRect area;
    chart::AxisView x;
    chart::AxisView y;

    double px(double value) const
    {
        return area.left() + (value - x.lo) / (x.hi - x.lo) * area.width();
    }
    double py(double value) const
    {
        // Measured from the upper limit, because pixel rows count downwards while values grow
        // upwards.
        return area.top() + (y.hi - value) / (y.hi - y.lo) * area.height();
    }
    bool showsX(double value) const { return x.lo <= value && value <= x.hi; }
    bool showsY(double value) const { return y.lo <= value && value <= y.hi; }
};

// Every bar at least a pixel wide, so that thousands of days all show.
void paintBars(QPainter& painter, const QList<chart::Bars>& bars, const Mapping& map)
{
    painter.save();
    painter.setClipRect(map.area);
    for (const chart::Bars& series : bars) {
        for (qsizetype i = 0; i < series.x.size(); ++i) {
            // Without this, the minimum of one pixel below would draw a line for a bar of no
            // height.
            if (series.heights[i] == 0) {
                continue;
            }
            const double base = series.bottoms[i];
            const double top = base + series.heights[i];
            // Each edge is rounded by itself, not the width, so bars that share an edge in the
            // data meet without a gap or an overlap.
            const int left = int(std::lround(map.px(series.x[i] - series.width / 2)));
            const int right = int(std::lround(map.px(series.x[i] + series.width / 2)));
            const int upper = int(std::lround(map.py(std::max(base, top))));
            const int lower = int(std::lround(map.py(std::min(base, top))));
            painter.fillRect(
                QRect(left, upper, std::max(1, right - left), std::max(1, lower - upper)),
                series.color);
        }
    }
    painter.restore();
}

void paintGrid(QPainter& painter, const Mapping& map)
{
    const QColor colour(0xb0, 0xb0, 0xb0);
    for (const chart::Tick& tick : map.x.ticks) {
        // The grid is not clipped as the bars are, so a tick beyond the view would be drawn
        // outside the plot area.
        if (map.showsX(tick.position)) {
            const int x = int(std::lround(map.px(tick.position)));
            painter.fillRect(QRect(x, map.area.top(), 1, map.area.height()), colour);
        }
    }
    for (const chart::Tick& tick : map.y.ticks) {
        if (map.showsY(tick.position)) {
            const int y = int(std::lround(map.py(tick.position)));
            painter.fillRect(QRect(map.area.left(), y, map.area.width(), 1), colour);
        }
    }
}

constexpr int TICK_LENGTH = 4;

void paintTicks(QPainter& painter, const chart::Axes& ax, const Mapping& map)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    painter.setPen(ax.yaxis.tickColor);
    for (const chart::Tick& tick : map.y.ticks) {
        if (!map.showsY(tick.position)) {
            continue;
        }
        const int y = int(std::lround(map.py(tick.position)));
        painter.fillRect(QRect(map.area.left() - TICK_LENGTH, y, TICK_LENGTH, 1),
                         ax.yaxis.tickColor);
        painter.drawText(QRect(0, y - line / 2, map.area.left() - TICK_LENGTH - 2, line),
                         Qt::AlignRight | Qt::AlignVCenter, tick.label);
    }
    painter.setPen(ax.xaxis.tickColor);
    const int labelTop = map.area.bottom() + TICK_LENGTH + 2;
    for (const chart::Tick& tick : map.x.ticks) {
        if (!map.showsX(tick.position)) {
            continue;
        }
        const int x = int(std::lround(map.px(tick.position)));
        painter.fillRect(QRect(x, map.area.bottom() + 1, 1, TICK_LENGTH), ax.xaxis.tickColor);
        const int width = metrics.horizontalAdvance(tick.label);
        if (ax.xaxis.labelRotation == 0) {
            painter.drawText(QRect(x - width / 2 - 1, labelTop, width + 2, line), Qt::AlignCenter,
                             tick.label);
            continue;
        }
        painter.save();
        // The origin moves under the tick and the text ends there, so a label turned by a positive
        // angle runs down to the left from its tick. The saved state is restored because each
        // translation and rotation would add to the last.
        painter.translate(x, labelTop + line / 2);
        painter.rotate(-ax.xaxis.labelRotation);
        painter.drawText(QRect(-width - 2, -line / 2, width + 2, line),
                         Qt::AlignRight | Qt::AlignVCenter, tick.label);
        painter.restore();
    }
}

} // namespace

MplCanvas::MplCanvas(QWidget* parent)
    : QWidget(parent)
{
    // A palette of no roles of its own follows the application's, and with it
    // the colour scheme in force.
    setPalette(QPalette());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    updateGeometry();
}

// Painting reads only these stored colours, so a legend or title set later gets its colour at the
// next draw(). The legend's handles are left alone, since they show the colours of the series.
void MplCanvas::apply_palette()
{
    const QPalette& colours = palette();
    const QColor background = opaque(colours.color(QPalette::Window));
    const QColor plot_area = opaque(colours.color(QPalette::Base));
    const QColor text = opaque(colours.color(QPalette::WindowText));

    fig.faceColor = background;
    ax.faceColor = plot_area;
    ax.title.color = text;
    ax.xaxis.tickColor = text;
    ax.yaxis.tickColor = text;
    for (chart::Spine* spine :
         {&ax.spines.left, &ax.spines.right, &ax.spines.bottom, &ax.spines.top}) {
        spine->edgeColor = text;
    }
    if (!ax.legend) {
        return;
    }
    ax.legend->faceColor = plot_area;
    ax.legend->edgeColor = text;
    for (chart::Text& entry : ax.legend->texts) {
        entry.color = text;
    }
}

// To be called after a change to ax; the painting itself happens later, when Qt delivers the paint
// event.
void MplCanvas::draw()
{
    apply_palette();
    update();
}

void MplCanvas::draw_idle()
{
    // Several requests before the event loop runs again lead to a single draw().
    if (std::exchange(drawPending, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so a request made from then on is queued again and not lost.
            // Qt drops the queued call if the canvas is destroyed first.
            drawPending = false;
            draw();
        },
        Qt::QueuedConnection);
}

// Worked out afresh from the present size, font and axes; an empty rectangle when the widget is
// too small for a plot.
QRect MplCanvas::plotArea() const
{
    return arrange().area;
}

MplCanvas::Layout MplCanvas::arrange() const
{
    Layout layout{QRect(), ax.xView(), ax.yView()};
    // Room for the title, and for the tick labels at the left and the foot.
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    // The title is measured in its own, larger font, the one paintEvent() sets for it.
    const int top = ax.title.text.isEmpty() ? line : QFontMetrics(titleFont(font())).height() * 2;
    int yLabels = 0;
    for (const chart::Tick& tick : layout.y.ticks) {
        yLabels = std::max(yLabels, metrics.horizontalAdvance(tick.label));
    }
    int xLabels = line;
    const double tilt = qDegreesToRadians(ax.xaxis.labelRotation);
    for (const chart::Tick& tick : layout.x.ticks) {
        const double width = metrics.horizontalAdvance(tick.label);
        // The height of a tilted text box: 60 pixels wide and 16 high at 45 degrees, it needs 54
        // pixels. Without a tilt this comes to the line height.
        xLabels = std::max(xLabels, int(std::ceil(width * std::sin(tilt) + line * std::cos(tilt))));
    }
    // The line height sets a minimum, so narrow labels do not push the plot against the edge. With
    // a line of 16 and labels of 30 the margin is 30 + 4 + 8 = 42.
    const int left = std::max(2 * line, yLabels + TICK_LENGTH + line / 2);
    const int bottom = xLabels + TICK_LENGTH + line / 2;
    const QRect area = rect().adjusted(left, top, -line, -bottom);
    layout.area = area.isValid() ? area : QRect();
    return layout;
}

void MplCanvas::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // The stored colours are out of date now, and a plain repaint would use them again, so the
        // palette has to be copied anew.
        draw_idle();
    }
    QWidget::changeEvent(event);
}

void MplCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fig.faceColor);
    const Layout layout = arrange();
    if (layout.area.isEmpty()) {
        return;
    }
    const Mapping map{layout.area, layout.x, layout.y};
    painter.fillRect(map.area, ax.faceColor);
    // The order decides what covers what: the grid lies over the bars, the spines over both, and
    // the legend comes last so that no bar hides it.
    paintBars(painter, ax.bars, map);
    if (ax.grid) {
        paintGrid(painter, map);
    }
    paintSpines(painter, ax.spines, map.area);
    paintTicks(painter, ax, map);
    if (!ax.title.text.isEmpty()) {
        painter.setFont(titleFont(font()));
        paintTitle(painter, ax.title, map.area);
        // The legend measures and draws with the painter's font, so the title's font must not stay
        // set.
        painter.setFont(font());
    }
    if (ax.legend) {
        paintLegend(painter, *ax.legend, map.area);
    }
}

matplotlibWidget::matplotlibWidget(QWidget* parent)
    : QWidget(parent)
    , scrollArea(new QScrollArea)
    , canvas(new MplCanvas)
    , vbl(new QHBoxLayout)
{
    // Lets the canvas grow and shrink with the visible area instead of keeping a size of its own.
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(canvas);
    vbl->addWidget(scrollArea);
    // Makes this widget the parent of the scroll area, which already owns the canvas, so all of
    // them are destroyed together.
    setLayout(vbl);
    setWindowTitle(QStringLiteral("Diagram dochodu"));
}
