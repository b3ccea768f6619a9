/*
 * Runs the error report window against a local HTTP server owned by each test and checks its
 * texts, live preview, sending and closing. The fixture points ZEQ_SITE_URL at that server before
 * it builds the window, so a report sent by the button or by Enter lands in server.requests().
 * Tests that send set the server's reply first and put a recorder in place of the message boxes,
 * so no box waits for a user. What was sent is compared with error_report's own text and body
 * functions, which ties the preview and the request to the same source.
 */
#include "Main/MyErrorReport.h"

#include "Main/gui/messages.h"

#include "support/fakehttp.h"
#include "support/gui/messagerecorder.h"
#include "support/testenv.h"

#include "ui_zgloszenie_bledu.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using testenv::FakeHttpServer;

namespace {

const error_report::Report REPORT{QStringLiteral("3.3"), QStringLiteral("linux-x86_64"),
                                  QStringLiteral("runtime_error: Brak pliku"),
                                  QStringLiteral("runtime_error: Brak pliku\n")};
const QByteArray ENDPOINT = "/api/legacy-error-report/";

class ErrorReportWindowTest : public testing::Test {
protected:
    // Members are built in the order they are declared, not in the order of this list. The server
    // has to come before site, which takes its address, and the window last, after both settings
    // are in the environment.
    ErrorReportWindowTest()
        : site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8())
        , window(REPORT, QStringLiteral("/dane/wiklor.log"))
    {
    }

    Ui_errorReportDialog& ui() { return *window.report_ui; }
    void answer(int status)
    {
        // Calling this again for the same path replaces the reply: the failed-send test sets 429,
        // then 200 for the second try.
        FakeHttpServer::Reply reply;
        reply.status = status;
        server.on("POST", ENDPOINT, reply);
    }

    testenv::ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
    testenv::ScopedEnv site;
    MyErrorReport::MyErrorReport window;
};

// Records whether the report window was still open when each box came.
class BoxWhileOpen : public messages::Service {
public:
    // The parent's visibility is read while the box is being shown, the one moment that tells
    // whether the window closes before or after it. Ok is returned at once, so the sending code
    // runs on.
    QMessageBox::StandardButton show(messages::Kind, QWidget* parent, const QString& title,
                                     const QString&) override
    {
        seen << title + (parent && parent->isVisible() ? QStringLiteral(" (otwarte)") : QString());
        return QMessageBox::Ok;
    }
    QStringList seen;
};

} // namespace

TEST_F(ErrorReportWindowTest, FormHasItsTextsInOrderAndOpensModalWithThePreviewHidden)
{
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Błąd programu"));
    EXPECT_EQ(ui().errorLabel->text(),
              QStringLiteral("Wystąpił nieoczekiwany błąd programu: runtime_error: Brak pliku\n\n"
                             "Szczegóły zapisano w pliku /dane/wiklor.log"));

    // The nested button layout is an item without a widget, so this loop skips it; it is checked
    // on its own below as the last item.
    QStringList rows;
    auto* main = window.layout();
    for (int i = 0; i < main->count(); ++i)
        if (QWidget* widget = main->itemAt(i)->widget())
            rows << widget->objectName();
    EXPECT_EQ(rows,
              QStringList({"errorLabel", "questionLabel", "descriptionLabel", "descriptionEdit",
                           "emailLabel", "emailEdit", "detailsButton", "detailsEdit"}));
    EXPECT_EQ(main->itemAt(main->count() - 1)->layout(), ui().buttonsLayout);
    EXPECT_NE(ui().buttonsLayout->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(ui().buttonsLayout->itemAt(1)->widget(), ui().cancelButton);
    EXPECT_EQ(ui().buttonsLayout->itemAt(2)->widget(), ui().sendButton);

    EXPECT_EQ(ui().questionLabel->text(),
              QStringLiteral("Czy chcesz wysłać zgłoszenie błędu do autora programu? Pomoże to "
                             "go naprawić."));
    EXPECT_TRUE(ui().questionLabel->font().bold());
    EXPECT_EQ(ui().descriptionLabel->text(),
              QStringLiteral("Opis (opcjonalnie) – co robiłeś, gdy wystąpił błąd?"));
    EXPECT_EQ(ui().emailLabel->text(),
              QStringLiteral("Twój e-mail (opcjonalnie, jeśli chcesz otrzymać odpowiedź):"));
    EXPECT_EQ(ui().detailsButton->text(), QStringLiteral("Pokaż szczegóły zgłoszenia"));
    EXPECT_EQ(ui().cancelButton->text(), QStringLiteral("Nie wysyłaj"));
    EXPECT_EQ(ui().sendButton->text(), QStringLiteral("Wyślij zgłoszenie"));
    EXPECT_TRUE(ui().sendButton->isDefault());
    EXPECT_TRUE(ui().detailsEdit->isReadOnly());
    EXPECT_FALSE(ui().detailsEdit->isVisible());
    // The preview is filled from the start, with an empty e-mail and description, although it is
    // still hidden.
    EXPECT_EQ(ui().detailsEdit->toPlainText(), error_report::report_text(REPORT, {}, {}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ErrorReportWindowTest, PreviewFollowsEachKeystrokeWhileHiddenAndTheToggleShowsIt)
{
    QTest::keyClick(ui().emailEdit, Qt::Key_A);
    EXPECT_EQ(ui().detailsEdit->toPlainText(),
              error_report::report_text(REPORT, QStringLiteral("a"), {}));
    QTest::keyClicks(ui().descriptionEdit, QStringLiteral("x"));
    // Return has to put a new line into the text and not reach the default send button; the empty
    // request list below proves it.
    QTest::keyClick(ui().descriptionEdit, Qt::Key_Return);
    QTest::keyClicks(ui().descriptionEdit, QStringLiteral("y"));
    EXPECT_EQ(window.description(), QStringLiteral("x\ny"));
    EXPECT_EQ(ui().detailsEdit->toPlainText(),
              error_report::report_text(REPORT, QStringLiteral("a"), QStringLiteral("x\ny")));
    EXPECT_TRUE(server.requests().isEmpty()) << "Enter in the description sent the report";

    // The first click shows the preview, the second hides it, and the button's text stays the same
    // in both states.
    for (const bool shown : {true, false}) {
        ui().detailsButton->click();
        EXPECT_EQ(ui().detailsEdit->isVisible(), shown);
        EXPECT_EQ(ui().detailsButton->text(), QStringLiteral("Pokaż szczegóły zgłoszenia"));
    }
}

TEST_F(ErrorReportWindowTest, EnterInTheEmailFieldSendsWhatThePreviewShows)
{
    answer(200);
    testenv::MessageRecorder boxes;
    QTest::keyClicks(ui().emailEdit, QStringLiteral(" a@b.pl "));
    QTest::keyClick(ui().emailEdit, Qt::Key_Return);

    ASSERT_EQ(server.requests().size(), 1);
    // The expected body is built from the window's own getters, so the check holds whatever they
    // do with the blanks typed around the address.
    EXPECT_EQ(server.requests()[0].body,
              error_report::report_body(REPORT, window.email(), window.description()));
    EXPECT_EQ(boxes.lines(), QStringList(QStringLiteral(
                                 "Zgłoszenie wysłane: Dziękujemy, zgłoszenie zostało wysłane.")));
}

TEST_F(ErrorReportWindowTest, FailedSendKeepsBothFieldsAndCanBeSentAgain)
{
    answer(429);
    testenv::MessageRecorder boxes;
    ui().emailEdit->setText(QStringLiteral("a@b.pl"));
    ui().descriptionEdit->setPlainText(QStringLiteral("zapis zlecenia"));
    ui().sendButton->click();

    ASSERT_EQ(boxes.boxes().size(), 1);
    const auto box = boxes.boxes()[0];
    EXPECT_EQ(box.kind, messages::Kind::Warning);
    EXPECT_EQ(box.parent, &window);
    EXPECT_EQ(box.title, QStringLiteral("Nie wysłano zgłoszenia"));
    // Three parts make up the text: the message for status 429, the log path given to the
    // constructor, and a contact page under the address in ZEQ_SITE_URL.
    EXPECT_EQ(box.text, QString::fromUtf8(error_report::TOO_MANY_ERROR) +
                            QStringLiteral("\n\nSzczegóły błędu są w pliku /dane/wiklor.log.\n"
                                           "Możesz też napisać do nas: ") +
                            server.url(QStringLiteral("/program/kontakt.html")).toString());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.email(), QStringLiteral("a@b.pl"));
    EXPECT_EQ(window.description(), QStringLiteral("zapis zlecenia"));
    // The wait cursor has to come off after a failure too, or it would stay over the whole
    // application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    answer(200);
    ui().sendButton->click();
    EXPECT_EQ(server.requests().size(), 2);
    // Equal bodies show that the second try sent the kept fields, without anything being typed
    // again.
    EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ErrorReportWindowTest, SuccessfulSendClosesOnlyAfterItsBox)
{
    answer(200);
    auto recorder = std::make_unique<BoxWhileOpen>();
    // install() takes over the recorder, so a plain pointer is kept for reading it.
    BoxWhileOpen* boxes = recorder.get();
    auto previous = messages::install(std::move(recorder));
    ui().sendButton->click();
    // Copied before the earlier service is put back, because the recorder is destroyed when
    // install() hands it out and nobody keeps it.
    const QStringList seen = boxes->seen;
    messages::install(std::move(previous));

    EXPECT_EQ(seen, QStringList(QStringLiteral("Zgłoszenie wysłane (otwarte)")));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(ErrorReportWindowTest, WindowsThreadRunsOnWithTheWaitCursorWhileSending)
{
    FakeHttpServer::Reply slow;
    // The reply takes 600 ms and the timer below fires after 100 ms, so it can run before click()
    // returns only if events are handled during the sending. A blocked thread would leave painted
    // at 0.
    slow.delay = std::chrono::milliseconds(600);
    server.on("POST", ENDPOINT, slow);
    testenv::MessageRecorder boxes;
    int painted = 0;
    QTimer::singleShot(100, &window, [&] {
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        ++painted;
    });
    ui().sendButton->click();
    EXPECT_EQ(painted, 1) << "the window's thread was blocked while sending";
    EXPECT_EQ(boxes.boxes().size(), 1);
}
