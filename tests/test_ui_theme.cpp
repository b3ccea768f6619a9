/*
 * Checks the colour scheme setting: its labels, its storage, and its effect on the application
 * palette and on open windows. An unknown scheme is treated in two ways: read from the settings
 * file it falls back to "system", but passed in by a caller it throws std::out_of_range. The apply
 * tests change the palette of the whole process, so their fixture remembers the desktop's palette
 * and resets it after each test.
 */
#include "Main/ui_theme.h"

#include "Main/config.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Bypasses save_scheme, so that misspelt and empty values can reach load_scheme.
void storeScheme(const QByteArray& value)
{
    testenv::writeFile(config::local_settings_path(), "[interfejs]\ntryb_kolorow=" + value + '\n');
}

// Only the window colour matters to the tests; the other roles keep the values of a default
// palette.
QPalette grey(int lightness)
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromHsl(0, 0, lightness));
    return palette;
}

TEST(SchemeLabel, NamesEachSchemeAndRejectsOthers)
{
    EXPECT_EQ(ui_theme::scheme_label("system"), QString::fromUtf8("Systemowy (domyślny)"));
    EXPECT_EQ(ui_theme::scheme_label("light"), "Jasny");
    EXPECT_EQ(ui_theme::scheme_label("dark"), "Ciemny");
    EXPECT_THROW(ui_theme::scheme_label("Dark"), std::out_of_range);
    EXPECT_THROW(ui_theme::scheme_label(""), std::out_of_range);
}

TEST(LoadScheme, GivesTheStoredSchemeOnlyWhenSpeltExactly)
{
    const struct {
        const char* stored;
        const char* scheme;
    } cases[] = {
        {"dark", "dark"},   {"light", "light"}, {"system", "system"},
        {"Dark", "system"}, {"", "system"},     {"blue", "system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const testenv::DataFolder
            folder; // a new file: QSettings may miss a rewrite of the same size
        storeScheme(c.stored);
        EXPECT_EQ(ui_theme::load_scheme(), c.scheme);
    }
}

TEST(LoadScheme, GivesSystemWithoutASettingsFile)
{
    EXPECT_EQ(ui_theme::load_scheme(), "system");
}

TEST(SaveScheme, IsReadBack)
{
    ui_theme::save_scheme("dark");
    EXPECT_EQ(ui_theme::load_scheme(), "dark");
    EXPECT_EQ(config::local_settings()->value(ui_theme::SCHEME_KEY).toString(), "dark");
}

// The border lies between lightness 127, still dark, and 128, already light. The alert red follows
// the same border: a bright red on dark, a deep one on light.
TEST(IsDark, DependsOnTheWindowColoursLightness)
{
    EXPECT_TRUE(ui_theme::is_dark(grey(127)));
    EXPECT_EQ(ui_theme::alert_red(grey(127)), QColor(255, 110, 110));
    EXPECT_FALSE(ui_theme::is_dark(grey(128)));
    EXPECT_EQ(ui_theme::alert_red(grey(128)), QColor(170, 0, 0));
}

class ApplyScheme : public testing::Test {
protected:
    // Copied before the first test of this suite applies a scheme; taken later, it could hold a
    // scheme's palette instead of the desktop's.
    static void SetUpTestSuite() { desktop = new QPalette(QApplication::palette()); }
    static void TearDownTestSuite() { delete desktop; }
    // The palette outlives a test, so a default-constructed one is set to drop what apply_scheme
    // left behind.
    void TearDown() override { QApplication::setPalette(QPalette()); }

    static bool followsDesktop() { return QApplication::palette() == *desktop; }

    static inline QPalette* desktop = nullptr;
};

TEST_F(ApplyScheme, ChangesOpenWindowsAtOnce)
{
    QWidget window;
    window.show();
    ui_theme::apply_scheme("dark");
    // Gives the shown window a chance to take in the palette change before its own palette is
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui_theme::is_dark());
    EXPECT_EQ(ui_theme::alert_red(), ui_theme::ALERT_RED_DARK);
    EXPECT_TRUE(ui_theme::is_dark(window.palette()));

    ui_theme::apply_scheme("light");
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui_theme::is_dark());
    EXPECT_FALSE(ui_theme::is_dark(window.palette()));
}

TEST_F(ApplyScheme, SystemFollowsTheDesktopAgainAfterDark)
{
    ui_theme::apply_scheme("dark");
    // Makes sure that dark really changed the palette, or the return to the desktop below would
    // prove nothing.
    ASSERT_FALSE(followsDesktop());
    ui_theme::apply_scheme("system");
    EXPECT_TRUE(followsDesktop());
}

TEST_F(ApplyScheme, WithoutArgumentAppliesTheStoredScheme)
{
    ui_theme::apply_scheme("dark");
    // Dark was applied but not saved, so this call must go back to the desktop; it would stay dark
    // if apply_scheme stored its argument.
    ui_theme::apply_scheme();
    EXPECT_TRUE(followsDesktop()) << "nothing stored means the desktop's scheme";

    storeScheme("dark");
    ui_theme::apply_scheme();
    EXPECT_TRUE(ui_theme::is_dark());
}

TEST_F(ApplyScheme, RejectsAnUnknownSchemeAndKeepsThePalette)
{
    // Starting from dark makes any fallback to another scheme visible after the throw.
    ui_theme::apply_scheme("dark");
    EXPECT_THROW(ui_theme::apply_scheme("Dark"), std::out_of_range);
    EXPECT_TRUE(ui_theme::is_dark());
}

} // namespace
