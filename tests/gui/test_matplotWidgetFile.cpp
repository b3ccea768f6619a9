/*
 * Tests the chart canvas, its axes and tick helpers, and the widget that hosts the canvas. The
 * palette tests set three colours, draw, and compare coloursOf() with expected(), two lists that
 * must keep the same order. PaintedCanvas goes further and reads pixels from a rendered image,
 * locating them through plotArea() and the axis views. The tick and Axes tests need no widget and
 * compare plain values.
 */
#include "Main/gui/matplotWidgetFile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// setColor() without a group sets the role for the active, inactive and disabled groups alike, so
// the colours do not depend on the state of the widget.
QPalette paletteOf(const QColor& window, const QColor& base, const QColor& text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// The three roles differ here and in dark(), so a chart element coloured from the wrong role shows
// up in the comparison.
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
    // HexArgb keeps the alpha in the text; the default format would drop it and hide a translucent
    // colour.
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
    // Seven of the nine entries are the text colour: title, two tick colours, four spines. A
    // legendTexts of -1 means no legend, while 0 means a legend without entries, which still adds
    // face and edge. With 2 the list has 9 + 2 + 2 = 13 entries.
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
        // Magenta appears in none of the palettes, so an entry the canvas failed to recolour
        // stands out.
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
        // A new canvas for each case, so no colour or legend carries over from the case before.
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
    // The three alphas differ and none is opaque, yet each colour must come out with alpha ff and
    // its red, green and blue unchanged.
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
    // Draws once without a legend. What is added afterwards, and the title set to magenta, can get
    // the palette's colours only if the second draw() applies the palette again.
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
    // The canvas already has the new palette, inherited from its parent, while its chart colours
    // are still the light ones.
    ASSERT_EQ(canvas->palette().color(QPalette::Window), QColor("#202326"));
    EXPECT_EQ(coloursOf(*canvas), expected("#ffefefef", "#ffffffff", "#ff000000", 1))
        << "nothing is drawn inside the event handler";

    // Delivers the redraw that the palette change left in the event queue.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(coloursOf(*canvas), expected("#ff202326", "#ff141618", "#fffcfcfc", 1));
}

// Sets the application's palette for a test and puts the old one back, even after a failed ASSERT,
// so that later tests are not affected.
class PaletteSwitch : public testing::Test {
protected:
    PaletteSwitch() { QApplication::setPalette(light()); }
    ~PaletteSwitch() override { QApplication::setPalette(original); }

    // Initialised before the constructor body runs, so it holds the palette from before light()
    // was set.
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
    // Makes sure the chart starts out light; otherwise the dark colours below would prove no
    // switch.
    ASSERT_EQ(chart.canvas->fig.faceColor, QColor("#efefef"));

    QApplication::setPalette(dark());
    // One pass brings the palette change, the next the redraw it asked for.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(coloursOf(*chart.canvas), expected("#ff202326", "#ff141618", "#fffcfcfc"));
    // The pixel near the corner lies in the figure's margin, so this checks what is painted as
    // well as the stored colour.
    EXPECT_EQ(chart.canvas->grab().toImage().pixelColor(1, 1), QColor("#202326"));
}

// Renders the canvas and reads back what was painted where.
class PaintedCanvas : public testing::Test {
protected:
    PaintedCanvas()
    {
        canvas.resize(480, 320);
        // The same colours as the members window, base and text below, which the tests compare
        // pixels with; change them together.
        canvas.setPalette(paletteOf(QColor("#203040"), QColor("#f0e0d0"), QColor("#c01010")));
    }

    QImage render()
    {
        // draw() comes first so that bars, legend or title set by the test are in the picture.
        // RGB32 has no alpha, so the pixels compare equal to opaque colours.
        canvas.draw();
        return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // How many pixels inside a rectangle have exactly the colour.
    static int count(const QImage& image, const QRect& rect, const QColor& colour)
    {
        int found = 0;
        // bottom() and right() are the last row and column inside the rectangle, hence the <=.
        // Smoothed edges of text blend into other colours and are not counted, so tests on text
        // ask only for a minimum.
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
    // The pixel reads below need the area to lie within the image.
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
    // Shrinking by one pixel on each side leaves out the spines, which are in the text colour
    // themselves.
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
    // Keeps clear of the top and right spines, which would be counted too. For an area 100 wide
    // from x = 0 the centre is 49 and the width 49, so the rectangle ends at 97 and the spine
    // stands at 99.
    const QRect upperRight(area.center().x(), area.top() + 1, area.width() / 2 - 1,
                           area.height() / 2);
    EXPECT_GT(count(image, upperRight, text), 40) << "the legend's frame and texts";
    const QRect lowerLeft(area.left() + 1, area.center().y(), area.width() / 2,
                          area.height() / 2 - 1);
    // The legend belongs in the upper right, so the opposite quarter has to be free of the text
    // colour.
    EXPECT_EQ(count(image, lowerLeft, text), 0);
}

TEST_F(PaintedCanvas, NextPaintAfterAPaletteSwitchShowsTheNewColours)
{
    render();
    // No draw() follows: handling the posted events and the next paint have to be enough to show
    // the new colours.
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
    // Every pixel has the figure's colour, so neither spines nor text are painted when there is no
    // room.
    EXPECT_EQ(count(image, image.rect(), window), image.width() * image.height());
}

TEST(DateTicks, FallOnWholeDaysWeeksMonthsOrYears)
{
    // The last two arguments of date_ticks() bound the number of ticks, here 3 to 12. Ranges of
    // one or two days are widened to reach three. The year and a half would have 16 firsts of the
    // month, so it steps by two months, and as 2024-01-01 lies before the range the first tick is
    // 2024-03-01. Twelve days and twelve years hit the upper bound exactly.
    const struct {
        const char* range;
        QDate first;
        QDate last;
        QStringList ticks;
    } cases[] = {
        {"one day, widened",
         {2025, 9, 9},
         {2025, 9, 9},
         {"2025-09-08", "2025-09-09", "2025-09-10"}},
        {"two days, widened",
         {2025, 9, 9},
         {2025, 9, 10},
         {"2025-09-09", "2025-09-10", "2025-09-11"}},
        {"twelve days",
         {2025, 9, 1},
         {2025, 9, 12},
         {"2025-09-01", "2025-09-02", "2025-09-03", "2025-09-04", "2025-09-05", "2025-09-06",
          "2025-09-07", "2025-09-08", "2025-09-09", "2025-09-10", "2025-09-11", "2025-09-12"}},
        {"sixty days, on Mondays",
         {2025, 7, 12},
         {2025, 9, 9},
         {"2025-07-14", "2025-07-21", "2025-07-28", "2025-08-04", "2025-08-11", "2025-08-18",
          "2025-08-25", "2025-09-01", "2025-09-08"}},
        {"a year and a half",
         {2024, 1, 3},
         {2025, 5, 31},
         {"2024-03-01", "2024-05-01", "2024-07-01", "2024-09-01", "2024-11-01", "2025-01-01",
          "2025-03-01", "2025-05-01"}},
        {"twelve years",
         {2014, 1, 1},
         {2025, 12, 31},
         {"2014-01-01", "2015-01-01", "2016-01-01", "2017-01-01", "2018-01-01", "2019-01-01",
          "2020-01-01", "2021-01-01", "2022-01-01", "2023-01-01", "2024-01-01", "2025-01-01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        QStringList ticks;
        for (const QDate& day : chart::date_ticks(c.first, c.last, 3, 12)) {
            ticks << day.toString(Qt::ISODate);
        }
        EXPECT_EQ(ticks.join(u' '), c.ticks.join(u' '));
    }
}

// Every length of range, from a day to the whole calendar, gets 3 to 12
// evenly stepped ticks inside it.
TEST(DateTicks, AreThreeToTwelveForEveryLengthOfRange)
{
    const QDate first(2003, 5, 17);
    // Tries each length up to 400 days and then grows by about 2 percent, for example from 400 to
    // 408, which keeps the number of passes small.
    for (qint64 days = 1; days < 3'600'000; days += days < 400 ? 1 : days / 50) {
        // Both ends count, so a range of one day has last equal to first.
        const QDate last = first.addDays(days - 1);
        SCOPED_TRACE(testing::Message() << days << " days");
        const QList<QDate> ticks = chart::date_ticks(first, last, 3, 12);
        // Fatal, because the code below reads ticks[0] and ticks[1].
        ASSERT_GE(ticks.size(), 3);
        ASSERT_LE(ticks.size(), 12);
        // Shorter ranges are widened, so their ticks may lie outside first and last.
        if (days >= 3) {
            EXPECT_GE(ticks.front(), first);
            EXPECT_LE(ticks.back(), last);
        }
        // Counts calendar months and ignores the day: from 2024-11-01 to 2025-01-01 it is 12 + 1 -
        // 11 = 2.
        const auto months = [](const QDate& a, const QDate& b) {
            return (b.year() - a.year()) * 12 + b.month() - a.month();
        };
        // Months differ in length, so ticks on the first of the month are evenly spaced in months
        // but not in days. Steps of whole years pass the same check as multiples of 12 months.
        const bool wholeMonths = ticks[0].day() == 1 && ticks[1].day() == 1;
        for (qsizetype i = 2; i < ticks.size(); ++i) {
            if (wholeMonths) {
                EXPECT_EQ(months(ticks[i - 1], ticks[i]), months(ticks[0], ticks[1]));
            } else {
                EXPECT_EQ(ticks[i - 1].daysTo(ticks[i]), ticks[0].daysTo(ticks[1]));
            }
        }
    }
}

TEST(ValueTicks, AreRoundValuesCoveringTheRange)
{
    // Each range gets at most nine ticks at a round step. From 0 to 22 a step of 2 would need
    // twelve, so 2.5 is expected and the last tick is 20, below the end of the range. All labels
    // of an axis share the decimals its step needs, as in "0.0" beside "2.5", and negative ones
    // carry the typographic minus sign, not a hyphen.
    const struct {
        double lo;
        double hi;
        QStringList labels;
    } cases[] = {
        {0, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0, 5230, {"0", "1000", "2000", "3000", "4000", "5000"}},
        {-450, 100, {"−400", "−300", "−200", "−100", "0", "100"}},
        {-0.3, 1.9, {"−0.25", "0.00", "0.25", "0.50", "0.75", "1.00", "1.25", "1.50", "1.75"}},
        {0, 22, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5", "15.0", "17.5", "20.0"}},
        {120, 160, {"120", "125", "130", "135", "140", "145", "150", "155", "160"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " to " << c.hi);
        QStringList labels;
        for (const chart::Tick& tick : chart::value_ticks(c.lo, c.hi, 9)) {
            // Ticks must not lie outside the range, even where a round value is just beyond its
            // end.
            EXPECT_GE(tick.position, c.lo);
            EXPECT_LE(tick.position, c.hi);
            labels << tick.label;
        }
        EXPECT_EQ(labels.join(u' '), c.labels.join(u' '));
    }
}

TEST(Axes, ViewsCoverTheBarsWithAMarginExceptAtTheirBase)
{
    chart::Axes ax;
    ax.bar({0, 1, 2}, {100, 50, 0}, Qt::red, 0.8);
    chart::AxisView y = ax.yView();
    EXPECT_EQ(y.lo, 0) << "bars stand on 0";
    // The margin is 5 percent of the span: 100 + 0.05 * 100 = 105. The lower end gets none,
    // because it is the base of the bars.
    EXPECT_DOUBLE_EQ(y.hi, 105);
    const chart::AxisView x = ax.xView();
    // Bars 0.8 wide reach 0.4 to either side of their position, so they span -0.4 to 2.4, and 5
    // percent of 2.8 is 0.14.
    EXPECT_DOUBLE_EQ(x.lo, -0.4 - 0.14);
    EXPECT_DOUBLE_EQ(x.hi, 2.4 + 0.14);

    // A negative value hangs below its base, and the view follows it.
    ax.bar({0, 1, 2}, {-40, 10, 0}, Qt::blue, 0.8, {100, 50, 0});
    // These bars end at 100 - 40 = 60, 50 + 10 = 60 and 0, so the lowest point is still 0 and gets
    // no margin.
    y = ax.yView();
    EXPECT_DOUBLE_EQ(y.lo, 0);
    ax.bar({0}, {-20}, Qt::green, 0.8);
    y = ax.yView();
    // The bar now ends at -20, which is no base, so the margin applies below too. The span from
    // -20 to 100 is 120, and 5 percent of it is 6.
    EXPECT_DOUBLE_EQ(y.lo, -20 - 6);
    EXPECT_DOUBLE_EQ(y.hi, 100 + 6);

    // Positions, values and, where given, bases have to be equally many; a mismatch throws.
    EXPECT_THROW(ax.bar({0, 1}, {1}, Qt::red, 0.8), std::invalid_argument);
    EXPECT_THROW(ax.bar({0, 1}, {1, 2}, Qt::red, 0.8, {0}), std::invalid_argument);
}

TEST(Axes, ClearLeavesNothingOfThePreviousChart)
{
    chart::Axes ax;
    // Everything checked below is first given a value other than its default, so a field that
    // clear() skipped would be noticed.
    ax.bar({0, 1}, {3, 4}, Qt::red, 0.8);
    ax.title.text = QStringLiteral("Dochód");
    ax.legend = legendOf({"organ"});
    ax.xaxis.ticks = {0, 1};
    ax.xaxis.tickLabels = QStringList{"2024-01", "2024-02"};
    ax.xaxis.dateTicks = chart::DateTicks{3, 12};
    ax.xaxis.labelRotation = 45;
    ax.grid = true;
    ax.clear();
    EXPECT_TRUE(ax.bars.isEmpty());
    EXPECT_TRUE(ax.title.text.isEmpty());
    EXPECT_FALSE(ax.legend.has_value());
    EXPECT_TRUE(ax.xaxis.ticks.isEmpty());
    EXPECT_TRUE(ax.xaxis.tickLabels.isEmpty());
    EXPECT_FALSE(ax.xaxis.dateTicks.has_value());
    EXPECT_EQ(ax.xaxis.labelRotation, 0);
    EXPECT_FALSE(ax.grid);
}

TEST_F(PaintedCanvas, StackedBarsShowTheirColoursAboveAndBelowTheirBases)
{
    // Two stacks: 0 to 100 red, 100 to 200 green; then 0 to 100 red, and
    // green hanging from 100 down to 40.
    canvas.ax.bar({0, 1}, {100, 100}, QColor("#ff0000"), 0.8);
    // The last argument gives the bases, so the values count from 100: the first bar ends at 200,
    // the second at 100 - 60 = 40.
    canvas.ax.bar({0, 1}, {100, -60}, QColor("#00ff00"), 0.8, {100, 100});
    const QImage image = render();
    const QRect area = canvas.plotArea();
    const chart::AxisView x = canvas.ax.xView();
    const chart::AxisView y = canvas.ax.yView();
    // Converts a data point to a pixel with the views the canvas draws by. Vertically it measures
    // from y.hi down, because pixel rows grow downwards while values grow upwards. Here the y view
    // runs from 0 to 210, so the value 150 lies 60/210 of the height below the top.
    const auto at = [&](double dataX, double dataY) {
        return image.pixelColor(int(area.left() + (dataX - x.lo) / (x.hi - x.lo) * area.width()),
                                int(area.top() + (y.hi - dataY) / (y.hi - y.lo) * area.height()));
    };
    EXPECT_EQ(at(0, 50), QColor("#ff0000"));
    EXPECT_EQ(at(0, 150), QColor("#00ff00"));
    // The green bar hangs down to 40 only, so at 20 the red one beneath it is still visible.
    EXPECT_EQ(at(1, 20), QColor("#ff0000"));
    EXPECT_EQ(at(1, 70), QColor("#00ff00")) << "hangs below its base of 100";
    EXPECT_EQ(at(1, 150), base);
    // The bars end at 0.4 and begin again at 0.6, so 0.5 falls in the gap.
    EXPECT_EQ(at(0.5, 50), base) << "between the bars";
}

TEST_F(PaintedCanvas, ThousandsOfDaysEachLeaveAColumnOfPixels)
{
    const QColor bar("#00ff00");
    QList<double> days;
    // The canvas is 480 pixels wide, so more than eight days share each pixel column and a bar is
    // much narrower than a pixel. It must still be painted, or gaps would appear.
    for (int day = 0; day < 4000; ++day) {
        days << 2'460'000 + day;
    }
    canvas.ax.bar(days, QList<double>(days.size(), 10), bar, 0.8);
    canvas.ax.xaxis.dateTicks = chart::DateTicks{3, 12};
    const QImage image = render();
    const QRect area = canvas.plotArea();
    const chart::AxisView x = canvas.ax.xView();
    // One pixel is left off at either end, where rounding may place the edge of the outermost bars
    // in the neighbouring column.
    const int firstX = int(area.left() + (days.front() - x.lo) / (x.hi - x.lo) * area.width()) + 1;
    const int lastX = int(area.left() + (days.back() - x.lo) / (x.hi - x.lo) * area.width()) - 1;
    for (int column = firstX; column <= lastX; ++column) {
        // Sampled just above the bottom spine, where a bar of any visible height would have to
        // show. Fatal, so a gap stops the test instead of reporting column after column.
        ASSERT_EQ(image.pixelColor(column, area.bottom() - 2), bar) << "column " << column;
    }
}

TEST_F(PaintedCanvas, GridAndTickLabelsAreDrawnOnlyWhenAsked)
{
    const QColor grey(0xb0, 0xb0, 0xb0);
    canvas.ax.bar({0, 1, 2}, {1, 2, 3}, QColor("#ff0000"), 0.8);
    canvas.ax.xaxis.ticks = {0, 2};
    canvas.ax.xaxis.tickLabels = QStringList{"2024-01", "2024-03"};
    QImage image = render();
    QRect area = canvas.plotArea();
    // Without the grid the grey must be absent, which also shows that no other part of the chart
    // inside the area uses it.
    EXPECT_EQ(count(image, area.adjusted(1, 1, -1, -1), grey), 0);
    // The strip from just below the bottom spine to the last row of the image, where the x tick
    // labels stand.
    const QRect foot(area.left(), area.bottom() + 2, area.width(),
                     image.height() - area.bottom() - 2);
    const int upright = count(image, foot, text);
    EXPECT_GT(upright, 20) << "the x tick labels";

    canvas.ax.grid = true;
    canvas.ax.xaxis.labelRotation = 45;
    image = render();
    // Read again after drawing, because the tilted labels take more height and change the plot
    // area.
    area = canvas.plotArea();
    // More grey than a single line over the full height would leave, so there is more than one
    // grid line's worth of it.
    EXPECT_GT(count(image, area.adjusted(1, 1, -1, -1), grey), area.height()) << "the grid lines";
    EXPECT_GT(image.height() - area.bottom(), foot.height()) << "room for the tilted labels";
}

TEST(MatplotlibWidget, ShowsTheCanvasInAResizableScrollArea)
{
    QWidget page;
    matplotlibWidget chart(&page);
    EXPECT_EQ(chart.parent(), &page);
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("Diagram dochodu"));
    EXPECT_EQ(chart.layout(), chart.vbl);
    // metaObject() is virtual, so this names the class of the layout object itself, whatever type
    // the member is declared with.
    EXPECT_STREQ(chart.vbl->metaObject()->className(), "QHBoxLayout");
    ASSERT_EQ(chart.vbl->count(), 1);
    EXPECT_EQ(chart.vbl->itemAt(0)->widget(), chart.scrollArea);
    // Makes the scroll area resize the canvas along with itself instead of keeping it at a fixed
    // size.
    EXPECT_TRUE(chart.scrollArea->widgetResizable());
    EXPECT_EQ(chart.scrollArea->widget(), chart.canvas);
    EXPECT_EQ(chart.canvas->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(chart.canvas->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // A palette of its own would override the inherited colours, and the canvas would no longer
    // follow the application's palette in the roles it sets.
    EXPECT_FALSE(chart.canvas->testAttribute(Qt::WA_SetPalette)) << "no palette of its own";
}

} // namespace
