#include "Main/gui/matplotWidgetFile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <utility>

namespace {

// Only the six hexadecimal digits are passed on, so a translucent palette
// colour still gives an opaque chart.
QColor opaque(const QColor& colour)
{
    return QColor(colour.name());
}

QFont titleFont(QFont font)
{
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.2);
    } else {
        font.setPixelSize(font.pixelSize() * 6 / 5);
    }
    return font;
}

void paintSpines(QPainter& painter, const chart::Spines& spines, const QRect& area)
{
    painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), spines.left.edgeColor);
    painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), spines.right.edgeColor);
    painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), spines.bottom.edgeColor);
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), spines.top.edgeColor);
}

void paintTitle(QPainter& painter, const chart::Text& title, const QRect& area)
{
    const int height = painter.fontMetrics().height();
    painter.setPen(title.color);
    painter.drawText(QRect(area.left(), area.top() - height * 5 / 4, area.width(), height),
                     Qt::AlignCenter, title.text);
}

// In the upper right corner of the plot area, one text a line.
void paintLegend(QPainter& painter, const chart::Legend& legend, const QRect& area)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int pad = metrics.height() / 2;
    int textWidth = 0;
    for (const chart::Text& entry : legend.texts) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(entry.text));
    }
    const QSize size(textWidth + 2 * pad, int(legend.texts.size()) * metrics.height() + 2 * pad);
    const QRect frame(QPoint(area.right() - pad - size.width(), area.top() + pad), size);
    painter.setPen(legend.edgeColor);
    painter.setBrush(legend.faceColor);
    painter.drawRect(frame);
    QRect line(frame.left() + pad, frame.top() + pad, textWidth, metrics.height());
    for (const chart::Text& entry : legend.texts) {
        painter.setPen(entry.color);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, entry.text);
        line.translate(0, metrics.height());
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

void MplCanvas::draw()
{
    apply_palette();
    update();
}

void MplCanvas::draw_idle()
{
    if (std::exchange(drawPending, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            drawPending = false;
            draw();
        },
        Qt::QueuedConnection);
}

QRect MplCanvas::plotArea() const
{
    // Room for the tick labels at the left and the foot, and for the title.
    const int line = fontMetrics().height();
    const int top = ax.title.text.isEmpty() ? line : QFontMetrics(titleFont(font())).height() * 2;
    const QRect area = rect().adjusted(4 * line, top, -line, -2 * line);
    return area.isValid() ? area : QRect();
}

void MplCanvas::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        draw_idle();
    }
    QWidget::changeEvent(event);
}

void MplCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fig.faceColor);
    const QRect area = plotArea();
    if (area.isEmpty()) {
        return;
    }
    painter.fillRect(area, ax.faceColor);
    paintSpines(painter, ax.spines, area);
    if (!ax.title.text.isEmpty()) {
        painter.setFont(titleFont(font()));
        paintTitle(painter, ax.title, area);
        painter.setFont(font());
    }
    if (ax.legend) {
        paintLegend(painter, *ax.legend, area);
    }
}

matplotlibWidget::matplotlibWidget(QWidget* parent)
    : QWidget(parent)
    , scrollArea(new QScrollArea)
    , canvas(new MplCanvas)
    , vbl(new QHBoxLayout)
{
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(canvas);
    vbl->addWidget(scrollArea);
    setLayout(vbl);
    setWindowTitle(QStringLiteral("Diagram dochodu"));
}
