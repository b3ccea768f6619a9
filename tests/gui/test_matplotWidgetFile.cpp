#include "Main/gui/matplotWidgetFile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

QPalette paletteOf(const QColor& window, const QColor& base, const QColor& text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

QPalette light()
{
    return paletteOf(QColor("#efefef"), QColor("#ffffff"), QColor("#000000"));
}

QPalette dark()
{
    return paletteOf(QColor("#202326"), QColor("#141618"), QColor("#fcfcfc"));
}

// Every colour the palette gives the chart, with its alpha, as one text.
QString coloursOf(const MplCanvas& canvas)
{
    const auto name = [](const QColor& colour) { return colour.name(QColor::HexArgb); };
    const chart::Axes& ax = canvas.ax;
    QStringList colours{name(canvas.fig.faceColor),
                        name(ax.faceColor),
                        name(ax.title.color),
                        name(ax.xaxis.tickColor),
                        name(ax.yaxis.tickColor),
                        name(ax.spines.left.edgeColor),
                        name(ax.spines.right.edgeColor),
                        name(ax.spines.bottom.edgeColor),
                        name(ax.spines.top.edgeColor)};
    if (ax.legend) {
        colours << name(ax.legend->faceColor) << name(ax.legend->edgeColor);
        for (const chart::Text& entry : ax.legend->texts) {
            colours << name(entry.color);
        }
    }
    return colours.join(u' ');
}

// Figure, plot area, title, ticks of both axes and the four spines; then the
// legend's face and edge and each legend text.
QString expected(const QString& window, const QString& base, const QString& text,
                 int legendTexts = -1)
{
    QStringList colours{window, base, text, text, text, text, text, text, text};
    if (legendTexts >= 0) {
        colours << base << text;
        for (int i = 0; i < legendTexts; ++i) {
            colours << text;
        }
    }
    return colours.join(u' ');
}

chart::Legend legendOf(std::initializer_list<const char*> texts)
{
    chart::Legend legend;
    for (const char* text : texts) {
        legend.texts.append({QString::fromUtf8(text), Qt::magenta});
    }
    return legend;
}

TEST(MplCanvas, ApplyPaletteColoursEveryElementFromTheThreeRoles)
{
    const struct {
        const char* name;
        QPalette palette;
        std::optional<chart::Legend> legend;
        QString colours;
    } cases[] = {
        {"light, no legend", light(), std::nullopt,
         expected("#ffefefef", "#ffffffff", "#ff000000")},
        {"dark, no legend", dark(), std::nullopt, expected("#ff202326", "#ff141618", "#fffcfcfc")},
        {"dark, legend of two", dark(), legendOf({"Przychód", "Koszty"}),
         expected("#ff202326", "#ff141618", "#fffcfcfc", 2)},
        {"light, empty legend", light(), legendOf({}),
         expected("#ffefefef", "#ffffffff", "#ff000000", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MplCanvas canvas;
        canvas.setPalette(c.palette);
        canvas.ax.legend = c.legend;
        canvas.apply_palette();
        EXPECT_EQ(coloursOf(canvas), c.colours);
        EXPECT_EQ(canvas.ax.legend.has_value(), c.legend.has_value()) << "no legend is made up";
    }
}

TEST(MplCanvas, TranslucentPaletteColoursGiveOpaqueChartColours)
{
    MplCanvas canvas;
    canvas.setPalette(paletteOf(QColor(0x12, 0x34, 0x56, 0x40), QColor(0xab, 0xcd, 0xef, 0x00),
                                QColor(0x01, 0x02, 0x03, 0x80)));
    canvas.ax.legend = legendOf({"Suma"});
    canvas.apply_palette();
    EXPECT_EQ(coloursOf(canvas), expected("#ff123456", "#ffabcdef", "#ff010203", 1));
}

TEST(MplCanvas, DrawColoursALegendAddedSinceTheLastDraw)
{
    MplCanvas canvas;
    canvas.setPalette(dark());
    canvas.draw();
    canvas.ax.legend = legendOf({"Przychód"});
    canvas.ax.title.text = QStringLiteral("Dochód");
    canvas.ax.title.color = Qt::magenta;
    canvas.draw();
    EXPECT_EQ(coloursOf(canvas), expected("#ff202326", "#ff141618", "#fffcfcfc", 1));
}

TEST(MplCanvas, PaletteChangeRedrawsBackInTheEventLoopNotInTheHandler)
{
    matplotlibWidget chart;
    chart.setPalette(light());
    MplCanvas* canvas = chart.canvas;
    canvas->ax.legend = legendOf({"Przychód"});
    canvas->draw();
    ASSERT_EQ(coloursOf(*canvas), expected("#ffefefef", "#ffffffff", "#ff000000", 1));

    chart.setPalette(dark());
    ASSERT_EQ(canvas->palette().color(QPalette::Window), QColor("#202326"));
    EXPECT_EQ(coloursOf(*canvas), expected("#ffefefef", "#ffffffff", "#ff000000", 1))
        << "nothing is drawn inside the event handler";

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(coloursOf(*canvas), expected("#ff202326", "#ff141618", "#fffcfcfc", 1));
}

class PaletteSwitch : public testing::Test {
protected:
    PaletteSwitch() { QApplication::setPalette(light()); }
    ~PaletteSwitch() override { QApplication::setPalette(original); }

    const QPalette original = QApplication::palette();
};

TEST_F(PaletteSwitch, CanvasFollowsTheApplicationPalette)
{
    QApplication::setPalette(dark());
    MplCanvas canvas;
    canvas.draw();
    EXPECT_EQ(coloursOf(canvas), expected("#ff202326", "#ff141618", "#fffcfcfc"));
}

TEST_F(PaletteSwitch, SwitchingTheApplicationPaletteRecoloursAShownChart)
{
    matplotlibWidget chart;
    chart.resize(400, 300);
    chart.show();
    chart.canvas->draw();
    ASSERT_EQ(chart.canvas->fig.faceColor, QColor("#efefef"));

    QApplication::setPalette(dark());
    // One pass brings the palette change, the next the redraw it asked for.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(coloursOf(*chart.canvas), expected("#ff202326", "#ff141618", "#fffcfcfc"));
    EXPECT_EQ(chart.canvas->grab().toImage().pixelColor(1, 1), QColor("#202326"));
}

// Renders the canvas and reads back what was painted where.
class PaintedCanvas : public testing::Test {
protected:
    PaintedCanvas()
    {
        canvas.resize(480, 320);
        canvas.setPalette(paletteOf(QColor("#203040"), QColor("#f0e0d0"), QColor("#c01010")));
    }

    QImage render()
    {
        canvas.draw();
        return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // How many pixels inside a rectangle have exactly the colour.
    static int count(const QImage& image, const QRect& rect, const QColor& colour)
    {
        int found = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                found += image.pixelColor(x, y) == colour;
            }
        }
        return found;
    }

    MplCanvas canvas;
    const QColor window{"#203040"};
    const QColor base{"#f0e0d0"};
    const QColor text{"#c01010"};
};

TEST_F(PaintedCanvas, FigurePlotAreaAndSpinesShowThePaletteColours)
{
    const QImage image = render();
    const QRect area = canvas.plotArea();
    ASSERT_TRUE(area.isValid());
    ASSERT_TRUE(QRect(QPoint(), canvas.size()).contains(area));
    EXPECT_NE(area, QRect(QPoint(), canvas.size())) << "the figure shows around the plot area";

    EXPECT_EQ(image.pixelColor(1, 1), window);
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), window);
    EXPECT_EQ(image.pixelColor(area.center()), base);
    const int middleY = area.center().y();
    const int middleX = area.center().x();
    EXPECT_EQ(image.pixelColor(area.left(), middleY), text) << "left spine";
    EXPECT_EQ(image.pixelColor(area.right(), middleY), text) << "right spine";
    EXPECT_EQ(image.pixelColor(middleX, area.top()), text) << "top spine";
    EXPECT_EQ(image.pixelColor(middleX, area.bottom()), text) << "bottom spine";
    EXPECT_EQ(count(image, area.adjusted(1, 1, -1, -1), text), 0) << "nothing else in the area";
}

TEST_F(PaintedCanvas, TitleAndLegendArePaintedInTheTextColour)
{
    canvas.ax.title.text = QStringLiteral("Dochód miesięczny");
    canvas.ax.legend = legendOf({"Przychód", "Koszty"});
    const QImage image = render();
    const QRect area = canvas.plotArea();

    const QRect aboveArea(0, 0, image.width(), area.top());
    EXPECT_GT(count(image, aboveArea, text), 20) << "the title";
    const QRect upperRight(area.center().x(), area.top() + 1, area.width() / 2 - 1,
                           area.height() / 2);
    EXPECT_GT(count(image, upperRight, text), 40) << "the legend's frame and texts";
    const QRect lowerLeft(area.left() + 1, area.center().y(), area.width() / 2,
                          area.height() / 2 - 1);
    EXPECT_EQ(count(image, lowerLeft, text), 0);
}

TEST_F(PaintedCanvas, NextPaintAfterAPaletteSwitchShowsTheNewColours)
{
    render();
    canvas.setPalette(paletteOf(QColor("#0a0b0c"), QColor("#1a1b1c"), QColor("#fafbfc")));
    QCoreApplication::sendPostedEvents();
    const QImage image = canvas.grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor("#0a0b0c"));
    EXPECT_EQ(image.pixelColor(canvas.plotArea().center()), QColor("#1a1b1c"));
}

TEST_F(PaintedCanvas, TooSmallForAPlotAreaShowsOnlyTheFigure)
{
    canvas.resize(20, 10);
    const QImage image = render();
    EXPECT_TRUE(canvas.plotArea().isEmpty());
    EXPECT_EQ(count(image, image.rect(), window), image.width() * image.height());
}

TEST(MatplotlibWidget, ShowsTheCanvasInAResizableScrollArea)
{
    QWidget page;
    matplotlibWidget chart(&page);
    EXPECT_EQ(chart.parent(), &page);
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("Diagram dochodu"));
    EXPECT_EQ(chart.layout(), chart.vbl);
    EXPECT_STREQ(chart.vbl->metaObject()->className(), "QHBoxLayout");
    ASSERT_EQ(chart.vbl->count(), 1);
    EXPECT_EQ(chart.vbl->itemAt(0)->widget(), chart.scrollArea);
    EXPECT_TRUE(chart.scrollArea->widgetResizable());
    EXPECT_EQ(chart.scrollArea->widget(), chart.canvas);
    EXPECT_EQ(chart.canvas->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(chart.canvas->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_FALSE(chart.canvas->testAttribute(Qt::WA_SetPalette)) << "no palette of its own";
}

} // namespace
