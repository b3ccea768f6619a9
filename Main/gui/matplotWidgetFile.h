#pragma once

#include <QColor>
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

struct Axis {
    // Tick marks and tick labels alike.
    QColor tickColor = Qt::black;
    // Fixed major ticks: their positions in data units and a label for each.
    QList<double> ticks;
    QStringList tickLabels;
};

struct Legend {
    QList<Text> texts;
    QColor faceColor = Qt::white;
    QColor edgeColor = Qt::black;
};

struct Axes {
    Text title;
    QColor faceColor = Qt::white;
    Axis xaxis;
    Axis yaxis;
    Spines spines;
    std::optional<Legend> legend;
};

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
