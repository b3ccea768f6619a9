#include "Main/main.h"

#include "Main/config.h"
#include "Main/db.h"

#include "support/logcapture.h"
#include "support/messagerecorder.h"
#include "support/testenv.h"
#include "support/urlcatcher.h"
#include "support/windowfixture.h"

#include "Main/jinja/environment.h"
#include "Main/jinja/template.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using main_::MyMainWindow;

using MainWindowTest = testenv::WindowFixture;

TEST_F(MainWindowTest, NewDatabaseGivesTheFormTheConnectionAndTheStoredDefaults)
{
    MyMainWindow window;
    EXPECT_FALSE(window.failed());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kwedrix - wersja 3.3"));
    EXPECT_EQ(window.ui->tabWidget->currentIndex(), 1);
    EXPECT_EQ(window.db_path, config::db_path());
    EXPECT_EQ(window.templates_dir, config::templates_dir());
    ASSERT_TRUE(window.db.has_value());
    EXPECT_TRUE(window.db->isOpen());

    EXPECT_EQ(window.limit, QVariant(QStringLiteral("200")));
    EXPECT_EQ(window.output_format, QVariant(QStringLiteral("HTML")));
    EXPECT_EQ(window.default_currency, QVariant(QStringLiteral("PLN")));
    EXPECT_EQ(window.default_tax, QVariant(QStringLiteral("18")));
    EXPECT_TRUE(window.default_translation_type.isNull());
    EXPECT_EQ(window.statsType, QStringLiteral("ogólne"));
    EXPECT_EQ(window.statsPeriod, QStringLiteral("dzienne"));
    EXPECT_EQ(window.statsDays, 60);
}

TEST_F(MainWindowTest, PrintoutsAreLoadedFromTheUsersTemplatesFolder)
{
    testenv::writeFile(config::templates_dir() + QStringLiteral("/moj.txt"),
                       "{{ 1234.5|currency }}");
    MyMainWindow window;
    ASSERT_TRUE(window.jinja_env);
    EXPECT_EQ(window.jinja_env->getTemplate(QStringLiteral("moj.txt"))->render(),
              QStringLiteral("1\u00a0234,50"));
}

TEST_F(MainWindowTest, WithoutATranslatorRowTheBuiltInDefaultsApply)
{
    {
        db::SqliteConnection connection(config::db_path());
        connection.execute("delete from translator");
    }
    MyMainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kwedrix - wersja 1.3"));
    EXPECT_EQ(window.limit, QVariant(QStringLiteral("2000")));
    EXPECT_EQ(window.output_format, QVariant(QStringLiteral("HTML")));
    EXPECT_EQ(window.default_currency, QVariant(QStringLiteral("PLN")));
    EXPECT_EQ(window.default_tax, QVariant(18));
    EXPECT_EQ(window.default_translation_type, QVariant(QString()));
    EXPECT_EQ(window.default_payment_type, QVariant(QString()));
}

TEST_F(MainWindowTest, ConstructorOpensTheLogBeforeTheConnection)
{
    MyMainWindow window;
    const QString log = QString::fromUtf8(testenv::readFile(config::log_path()));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO Main.main: Loading database from file ") +
                             config::db_path()));
}

TEST_F(MainWindowTest, ExitClosesTheConnectionOnceAndQuitFindsItDone)
{
    MyMainWindow window;
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    window.ui->actionExit->trigger();
    EXPECT_TRUE(window.closed);
    EXPECT_FALSE(window.db.has_value());
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());

    window.exit(); // as aboutToQuit would call it again
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    window.closeConnection();
}

TEST_F(MainWindowTest, UnopenableDatabaseIsReportedAndLeavesTheWindowFailed)
{
    QFile::remove(config::db_path());
    QDir().mkpath(config::db_path()); // a folder where the file should be
    testenv::MessageRecorder boxes;
    MyMainWindow window;

    EXPECT_TRUE(window.failed());
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Critical);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Błąd"));
    EXPECT_TRUE(
        boxes.boxes()[0].text.startsWith(QStringLiteral("Błąd połączenia z bazą danych: ")));
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral(", ")));
    EXPECT_TRUE(window.closed);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST_F(MainWindowTest, MessagesAreLoggedAndShownWithTheirTitlesAndEmptyTextsDoNothing)
{
    MyMainWindow window;
    testenv::MessageRecorder boxes;
    testenv::LogCapture capture;

    window.logError(QString());
    window.logWarning(QString());
    window.logSuccess(QString());
    window.logError(QStringLiteral("zły\nwiersz"));
    window.logWarning(QStringLiteral("uwaga"));
    window.logSuccess(QStringLiteral(" "));

    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].kind, messages::Kind::Critical);
    EXPECT_EQ(shown[1].kind, messages::Kind::About);
    EXPECT_EQ(shown[2].kind, messages::Kind::About);
    for (const auto& box : shown)
        EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(boxes.lines(), (QStringList{"Błąd: zły\nwiersz", "Uwaga!: uwaga", "Sukces:  "}));
    EXPECT_EQ(capture.lines(), (QStringList{"ERROR Main.main: zły\nwiersz",
                                            "WARNING Main.main: uwaga", "INFO Main.main:  "}));
}

TEST_F(MainWindowTest, QuestionsAreAskedOverTheWindowWithoutATitle)
{
    MyMainWindow window;
    testenv::MessageRecorder boxes;
    boxes.answer(true);
    EXPECT_TRUE(window.askYesNo(QStringLiteral("Na pewno?")));
    EXPECT_FALSE(window.askYesNo(QStringLiteral("A teraz?")));
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Question);
    EXPECT_EQ(boxes.boxes()[0].parent, &window);
    EXPECT_TRUE(boxes.boxes()[0].title.isEmpty());
}

TEST_F(MainWindowTest, HelpOpensTheHelpPageOfTheConfiguredSite)
{
    const testenv::ScopedEnv site("ZEQ_SITE_URL", QByteArray("http://127.0.0.1:8123/"));
    testenv::UrlCatcher browser;
    MyMainWindow window;
    window.ui->actionHelp->trigger();
    EXPECT_EQ(browser.opened,
              QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8123/program/help.html"))});
}

} // namespace
