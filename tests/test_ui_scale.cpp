/*
 * Checks the interface scale from the settings file to the window: reading and storing the factor,
 * handing it to Qt through QT_SCALE_FACTOR, labelling it, and sizing windows and text fields.
 * Loading is tested with raw INI text and saving is read back through config, so the two sides are
 * checked apart. The expected texts and labels are matched to ui_scale::SCALES by index. The
 * geometry tests run first on plain numbers and then on real widgets.
 */
#include "Main/ui_scale.h"

#include "Main/config.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Writes the INI text directly instead of through save_scale, so that a test can store values
// which are not offered factors.
void storeScale(const QByteArray& stored)
{
    testenv::writeFile(config::local_settings_path(), "[interfejs]\npowiekszenie=" + stored + '\n');
}

TEST(LoadScale, AcceptsOnlyTheOfferedFactors)
{
    // A number is not enough, it must equal an offered factor: 1.3 parses but gives 1.0. An
    // unquoted comma makes QSettings read a list, so 1,25 is not taken as 1.25, while the quotes
    // around 1.5 belong to the INI syntax and are removed.
    const struct {
        const char* stored;
        double scale;
    } cases[] = {
        {"1.25", 1.25}, {"2", 2.0},   {"0.8", 0.8}, {"1.75", 1.75}, {"1,25", 1.0},
        {"1.3", 1.0},   {"abc", 1.0}, {"", 1.0},    {"nan", 1.0},   {"\"1.5\"", 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const testenv::DataFolder
            folder; // a new file: QSettings may miss a rewrite of the same size
        storeScale(c.stored);
        EXPECT_EQ(ui_scale::load_scale(), c.scale);
    }
}

TEST(LoadScale, GivesTheDefaultWithoutASettingsFile)
{
    // A settings file left in place would make the default below prove nothing, so the test stops
    // here if there is one.
    ASSERT_FALSE(QFile::exists(config::local_settings_path()));
    EXPECT_EQ(ui_scale::load_scale(), 1.0);
}

TEST(SaveScale, StoresEveryFactorAsItsShortestText)
{
    // In the order of SCALES and at least as long, since the loops index it by SCALES.size().
    // Whole factors keep their decimal: 1.0 is stored as "1.0", not "1".
    const char* texts[] = {"0.8", "0.9", "1.0", "1.1", "1.25", "1.5", "1.75", "2.0"};
    for (std::size_t i = 0; i < ui_scale::SCALES.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        ui_scale::save_scale(ui_scale::SCALES[i]);
        EXPECT_EQ(config::local_settings()->value(ui_scale::SCALE_KEY).toString(), texts[i]);
        EXPECT_EQ(ui_scale::load_scale(), ui_scale::SCALES[i]);
    }
}

TEST(SaveScale, ReportsAnUnwritableFileByItsPath)
{
    // Opening a folder for writing fails whatever rights the user has, which read-only permissions
    // would not ensure.
    ASSERT_TRUE(QDir().mkpath(config::local_settings_path())); // a folder where the file belongs
    try {
        ui_scale::save_scale(1.5);
        FAIL() << "no error for an unwritable settings file";
    } catch (const config::IoError& error) {
        EXPECT_EQ(error.message(), "Nie można zapisać pliku " + config::local_settings_path());
    }
}

TEST(ApplyScale, SetsTheFactorUnlessDefaultOrSetFromOutside)
{
    // nullopt means the variable is unset. A value from outside wins over the stored scale, even
    // an empty one. The default, and 1.3 which falls back to it, leave the variable unset, and "2"
    // is passed on in its normal form "2.0".
    const struct {
        const char* stored;
        std::optional<QByteArray> before;
        std::optional<QByteArray> after;
    } cases[] = {
        {"1.0", std::nullopt, std::nullopt},
        {"1.25", std::nullopt, "1.25"},
        {"2", std::nullopt, "2.0"},
        {"2.0", "1.5", "1.5"},
        {"2.0", "", ""},
        {"1.3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const testenv::DataFolder
            folder; // a new file: QSettings may miss a rewrite of the same size
        storeScale(c.stored);
        const testenv::ScopedEnv env("QT_SCALE_FACTOR", c.before);
        ui_scale::apply_scale();
        // qgetenv gives an empty result for an unset variable as well as for an empty one, so the
        // two cases are told apart first.
        const std::optional<QByteArray> after = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                                    ? std::optional(qgetenv("QT_SCALE_FACTOR"))
                                                    : std::nullopt;
        EXPECT_EQ(after, c.after);
    }
}

TEST(ScaleLabel, ShowsPercentAndMarksTheDefault)
{
    // Same order and length as SCALES; only the factor 1.0 carries the default mark.
    const char* labels[] = {"80%",  "90%", "100% (domyślne)", "110%", "125%", "150%",
                            "175%", "200%"};
    for (std::size_t i = 0; i < ui_scale::SCALES.size(); ++i)
        EXPECT_EQ(ui_scale::scale_label(ui_scale::SCALES[i]), QString::fromUtf8(labels[i]));
}

TEST(FitToScreen, ShrinksToTheAvailableAreaLessTheFrameMarginAndCentres)
{
    // The limit is the available area less 16 in width and 48 in height: 1920x1040 allows
    // 1904x992. Each dimension is cut on its own, so 1000x1200 loses height only. The position is
    // the area's origin plus half the free space, as in 64 + (1856 - 300) / 2 = 842.
    const struct {
        QSize size;
        QRect available;
        QSize fitted;
        QPoint position;
    } cases[] = {
        {{1000, 800}, {0, 0, 1920, 1040}, {1000, 800}, {460, 120}},
        {{2000, 1200}, {0, 0, 1920, 1040}, {1904, 992}, {8, 24}},
        {{1000, 1200}, {0, 0, 1920, 1040}, {1000, 992}, {460, 24}},
        {{300, 200}, {64, 30, 1856, 1010}, {300, 200}, {842, 435}}, // task bars left and top
        {{1904, 992}, {0, 0, 1920, 1040}, {1904, 992}, {8, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        const QSize fitted = ui_scale::bounded_size(c.size, c.available.size());
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_EQ(ui_scale::centred_position(fitted, c.available), c.position);
    }
}

TEST(FitToScreen, FitsAWindowToTheScreenItIsOn)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // Too wide but only half as high as the area, so the width must shrink while the height stays.
    window.resize(available.width() + 500, available.height() / 2);
    ui_scale::fit_to_screen(&window);
    EXPECT_EQ(window.size(), QSize(available.width() - 16, available.height() / 2));
    EXPECT_EQ(window.frameGeometry().center(), available.center());
}

TEST(SetVisibleLines, AddsDocumentMarginsAndFrameToTheLines)
{
    // Three lines of 16, the margin of 4 twice and the frame of 1 twice: 48 + 8 + 2 = 58.
    EXPECT_EQ(ui_scale::visible_lines_height(16, 4, 1, 3), 58);
    // The text height is rounded half to even before the frame is added.
    EXPECT_EQ(ui_scale::visible_lines_height(16, 0.25, 1, 3), 48 + 2);
    // 48 + 1.5 = 49.5 rounds up to 50, while 48.5 above rounds down to 48: both go to the even
    // neighbour.
    EXPECT_EQ(ui_scale::visible_lines_height(16, 0.75, 1, 3), 50 + 2);
}

TEST(SetVisibleLines, FixesTheHeightToWholeLinesOfTheFont)
{
    QPlainTextEdit edit;
    ui_scale::set_visible_lines(&edit, 3);
    const int threeLines = edit.height();
    EXPECT_EQ(edit.minimumHeight(), threeLines);
    EXPECT_EQ(edit.maximumHeight(), threeLines);

    ui_scale::set_visible_lines(&edit, 6);
    // Margins and frame are the same for both heights and cancel out, which leaves just the three
    // added lines.
    EXPECT_EQ(edit.height() - threeLines, 3 * edit.fontMetrics().lineSpacing());
}

} // namespace
