#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

// What a chart consists of, in the manner of a plotting library: a figure
// holding one plot area. The statistics fill it in and MplCanvas paints it;
// the defaults are black on white until the palette colours them.
namespace chart {

struct Text {
    QString text;
    QColor color = Qt::black;
};

struct Spine {
    QColor edgeColor = Qt::black;
};

struct Spines {
    Spine left;
    Spine right;
    Spine bottom;
    Spine top;
};

// How many ticks a date axis may have; they fall on whole days, weeks,
// months or years and are labelled "yyyy-MM-dd".
struct DateTicks {
    int minticks;
    int maxticks;
};

struct Axis {
    // Tick marks and tick labels alike.
    QColor tickColor = Qt::black;
    // Fixed major ticks: their positions in data units and a label for each.
    QList<double> ticks;
    QStringList tickLabels;
    // A date axis, whose data units are Julian days, chooses its own ticks.
    std::optional<DateTicks> dateTicks;
    // Degrees counter-clockwise; tilted labels end at their tick.
    double labelRotation = 0;
};

// One series of bars, each centred on its x value and standing on its base.
struct Bars {
    QList<double> x;
    QList<double> heights;
    QList<double> bottoms;
    double width = 0.8;
    QColor color;
};

struct Legend {
    QList<Text> texts;
    // The colour patch before each text, where there is one.
    QList<QColor> handles;
    QColor faceColor = Qt::white;
    QColor edgeColor = Qt::black;
};

struct Tick {
    double position;
    QString label;
};

// The shown range of an axis in data units, and its ticks within it.
struct AxisView {
    double lo;
    double hi;
    QList<Tick> ticks;
};

struct Axes {
    // Back to an empty plot area: no bars, title, legend, ticks or grid.
    void clear();
    // Bars of the given heights on the bases `bottom` (0 when empty); every
    // list as long as `x`.
    void bar(const QList<double>& x, const QList<double>& heights, const QColor& color,
             double width, const QList<double>& bottom = {});

    // The ranges cover every bar with a margin, except at a base of 0.
    AxisView xView() const;
    AxisView yView() const;

    Text title;
    QColor faceColor = Qt::white;
    Axis xaxis;
    Axis yaxis;
    Spines spines;
    std::optional<Legend> legend;
    QList<Bars> bars;
    bool grid = false;
};

// The dates to tick from `first` to `last`: whole days, weeks (Mondays),
// months (first days) or years (1 January) at the finest step that gives at
// most `maxticks`. A range shorter than `minticks` days is first widened
// around its middle; longer ones get at least `minticks` from the steps'
// spacing.
QList<QDate> date_ticks(const QDate& first, const QDate& last, int minticks, int maxticks);

// Ticks on round values (1, 2, 2.5 or 5 times a power of ten) from `lo` to
// `hi`, at most `maxticks` of them, labelled with the decimals the step needs.
QList<Tick> value_ticks(double lo, double hi, int maxticks);

struct Figure {
    QColor faceColor = Qt::white;
};

} // namespace chart

// The canvas of the statistics tab. Its colours come from its palette at every
// draw, so a chart follows the light or dark colour scheme in force.
class MplCanvas : public QWidget {
    Q_OBJECT

public:
    explicit MplCanvas(QWidget* parent = nullptr);

    // Colours the figure from the palette's Window, Base and WindowText roles.
    void apply_palette();
    // Recolours, then repaints.
    void draw();
    // Draws once control returns to the event loop; requests made before
    // then share that one draw.
    void draw_idle();

    // Where the plot area lies within the canvas.
    QRect plotArea() const;

    chart::Figure fig;
    chart::Axes ax;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QRect area;
        chart::AxisView x;
        chart::AxisView y;
    };
    Layout arrange() const;

    bool drawPending = false;
};

// The chart widget of the statistics tab: the canvas in a scroll area, which
// the per-customer list borrows to show its table in the canvas's place.
class matplotlibWidget : public QWidget {
    Q_OBJECT

public:
    explicit matplotlibWidget(QWidget* parent = nullptr);

    QScrollArea* const scrollArea;
    MplCanvas* const canvas;
    QHBoxLayout* const vbl;
};
