/*
 * Runs the printout command of a real main window from template to stored number and checks what
 * each ending leaves behind. The fixture fills a database with one translator, one customer and
 * orders 3 and 5, then opens the window. print() returns only once its preview has closed, so a
 * test queues the save dialog's answers and the preview callback first and does its clicking
 * inside that callback. Afterwards the test compares the returned number with the counters, the
 * orders' invoice_id, the written file and the recorded message boxes. The later tests cover
 * template errors, the window staying live during a render, and windows that end before their
 * render does.
 */
#include "Main/PrintoutPreview.h"
#include "Main/config.h"
#include "Main/db.h"

#include "support/gui/dialogscript.h"
#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/previewdriver.h"
#include "support/logcapture.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Preview = PrintoutPreview::PrintoutPreview;
// The invoice and the bill counter.
using Counters = std::pair<qint64, qint64>;

// Templates that show what they were given, in a templates folder of their own.
const char* const NUMBERED = "<p>Numer: {{ invoice.id }}</p>"
                             "{% for t in translations %}<p>Zlecenie {{ t.id }}</p>{% endfor %}";

// Recorders and folders are members, so they exist before SetUp() opens the window and last until
// the test is over.
class PrintoutCommand : public testenv::TabsFixture {
protected:
    void SetUp() override
    {
        TabsFixture::SetUp();
        // The five templates hold the same text, so differences between their printouts come from
        // the name alone. "faktura.txt" and "Faktura.txt" are two files only on a case-sensitive
        // file system.
        for (const char* name : {"faktura.txt", "faktura_bez_vat.txt", "rachunek_organ.txt",
                                 "Faktura.txt", "umowa.txt"})
            testenv::writeFile(QDir(config::templates_dir()).filePath(QString::fromUtf8(name)),
                               NUMBERED);
        // The counters start at different values so that a number from the wrong one shows: an
        // invoice must read 7/2026, a bill 4/2026. The HTML format is why the expected file names
        // end in .html.
        sql("update translator set current_invoice_number = 7, current_bill_number = 4, "
            "current_year = 2026, output_format = 'HTML'");
        customer(1);
        translation(3);
        translation(5);
        openWindow();
        // The remembered folder differs from the one the tests save into. A proposed path must
        // therefore lie in lastFolder, and a changed setting after a save must name saveFolder.
        config::save_local_setting(PrintoutPreview::SAVE_DIR_KEY, lastFolder.path());
    }

    // Gives nullopt when nothing was saved. A saved printout without a number gives an empty text
    // instead, so the two results must not be treated alike.
    std::optional<QString> print(const QString& name, const QVariantList& ids = {
                                                          QStringLiteral("3"), QStringLiteral("5")})
    {
        return window->generatePrintout(name, ids);
    }

    // The stored number; unnumbered orders hold the empty text.
    QString invoiceId(qint64 id)
    {
        QSqlQuery query =
            db::exec_query(QStringLiteral("select invoice_id from translation where id = ?"), {id});
        // The result of next() is not checked: without a row, value(0) is an invalid QVariant and
        // the text is empty, the same as for an unnumbered order.
        query.next();
        return query.value(0).toString();
    }
    Counters counters()
    {
        return {translator("current_invoice_number").toLongLong(),
                translator("current_bill_number").toLongLong()};
    }
    QString target(const QString& name) const { return QDir(saveFolder.path()).filePath(name); }
    // May be called after SetUp() has opened the window: a template is read when it is printed, so
    // the new text is the one rendered.
    void writeTemplate(const char* name, const char* text)
    {
        testenv::writeFile(QDir(config::templates_dir()).filePath(QString::fromUtf8(name)), text);
    }

    QTemporaryDir lastFolder;
    QTemporaryDir saveFolder;
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
};

TEST_F(PrintoutCommand, InvoiceOfTwoOrdersIsNumberedOnlyOnceSaved)
{
    // The answer has no ending, yet the file is looked for below as 7_2026.html.
    dialogs.answer(target(QStringLiteral("7_2026")));
    // Set by the callback and checked after print(); without it, a preview that never opened would
    // skip the callback's expectations unnoticed.
    bool previewed = false;
    testenv::whenPreviewOpens([&](Preview& preview) {
        previewed = true;
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Podgląd wydruku – 7/2026"));
        EXPECT_EQ(preview.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(preview.parentWidget(), window.get());
        EXPECT_EQ(preview.document()->toPlainText(), "Numer: 7/2026\nZlecenie 3\nZlecenie 5");
        EXPECT_EQ(invoiceId(3), QString()) << "nothing is stored while previewing";
        preview.saveButton->click();
        EXPECT_FALSE(preview.isVisible());
    });

    EXPECT_EQ(print(QStringLiteral("faktura.txt")), QStringLiteral("7/2026"));
    EXPECT_TRUE(previewed);
    ASSERT_EQ(dialogs.requests().size(), 1);
    const dialogs::Request asked = dialogs.requests().front();
    EXPECT_EQ(asked.kind, dialogs::Kind::SaveFile);
    EXPECT_EQ(asked.caption, QStringLiteral("Zapisz wydruk"));
    EXPECT_EQ(asked.parent, window.get());
    EXPECT_EQ(asked.directory, QDir(lastFolder.path()).filePath(QStringLiteral("7_2026.html")));
    EXPECT_EQ(asked.filter, QString());

    EXPECT_TRUE(testenv::readFile(target(QStringLiteral("7_2026.html"))).contains("7/2026"));
    EXPECT_EQ(invoiceId(3), QStringLiteral("7/2026"));
    EXPECT_EQ(invoiceId(5), QStringLiteral("7/2026"));
    // Both orders share one number, so the invoice counter moves by one, from 7 to 8, and the bill
    // counter stays at 4.
    EXPECT_EQ(counters(), Counters(8, 4));
    EXPECT_EQ(PrintoutPreview::last_save_dir(), saveFolder.path());
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'\n').toStdString();
    const QTableWidget* rows = window->ui->myTranslationsTableWidget;
    for (qint64 id : {3, 5}) {
        EXPECT_EQ(rowTexts(rows, id).value(register_::translation_row::INVOICE_ID),
                  QStringLiteral("7/2026"))
            << "the list shows the new number of order " << id;
    }
}

TEST_F(PrintoutCommand, TheTemplateNameDecidesCounterTitleAndFileName)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // `title` is the part after the window title's dash, and `file` is both the name the dialog
    // must propose and the one it answers with. For rachunek_organ.txt the bill counter gives
    // 4/2026, the slash becomes an underscore in 4_2026.html, and the counters go from {7, 4} to
    // {7, 5}. An unnumbered printout has today's date in its file name and leaves both counters
    // alone.
    const struct {
        const char* name;
        const char* title;
        QString file;
        Counters counters;
        QString stored;
    } cases[] = {
        {"rachunek_organ.txt", "4/2026", "4_2026.html", {7, 5}, QStringLiteral("4/2026")},
        {"faktura_bez_vat.txt", "7/2026", "7_2026.html", {8, 4}, QStringLiteral("7/2026")},
        // Only the lower-case words mark a numbered printout.
        {"Faktura.txt", "Faktura", "Faktura_" + today + ".html", {7, 4}, QString()},
        {"umowa.txt", "umowa", "umowa_" + today + ".html", {7, 4}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs fresh counters and unnumbered orders. A number left on an order by the
        // round before would be printed again instead of a new one being taken.
        sql("update translator set current_invoice_number = 7, current_bill_number = 4");
        sql("update translation set invoice_id = ''");
        dialogs.answer(target(c.file));
        testenv::whenPreviewOpens([&](Preview& preview) {
            EXPECT_EQ(preview.windowTitle(),
                      QStringLiteral("Podgląd wydruku – ") + QString::fromUtf8(c.title));
            preview.saveButton->click();
        });
        const std::optional<QString> number = print(QString::fromUtf8(c.name));
        EXPECT_EQ(number, c.stored);
        EXPECT_EQ(dialogs.requests().last().directory, QDir(lastFolder.path()).filePath(c.file));
        EXPECT_TRUE(QFileInfo::exists(target(c.file)));
        EXPECT_EQ(counters(), c.counters);
        EXPECT_EQ(invoiceId(3), c.stored);
        EXPECT_EQ(invoiceId(5), c.stored);
        // The save has just moved the remembered folder to saveFolder; it is put back so that the
        // next round's proposed path can again be checked against lastFolder.
        config::save_local_setting(PrintoutPreview::SAVE_DIR_KEY, lastFolder.path());
    }
}

TEST_F(PrintoutCommand, ANumberAnOrderHoldsIsPrintedAndNothingIsTaken)
{
    // Only the second order of the set has a number, so the command has to look past the first,
    // unnumbered one to find 3/2026.
    sql("update translation set invoice_id = '3/2026' where id = 5");
    for (const char* name : {"faktura.txt", "umowa.txt"}) {
        SCOPED_TRACE(name);
        dialogs.answer(target(QStringLiteral("wydruk")));
        testenv::whenPreviewOpens([&](Preview& preview) {
            const bool invoice = QString::fromUtf8(name).startsWith(u"faktura");
            EXPECT_EQ(preview.windowTitle(), invoice ? QStringLiteral("Podgląd wydruku – 3/2026")
                                                     : QStringLiteral("Podgląd wydruku – umowa"));
            // The held number reaches the text and the return value with either template, but the
            // window title only with the invoice one.
            EXPECT_TRUE(preview.document()->toPlainText().startsWith("Numer: 3/2026"));
            preview.saveButton->click();
        });
        EXPECT_EQ(print(QString::fromUtf8(name)), QStringLiteral("3/2026"));
        EXPECT_EQ(counters(), Counters(7, 4));
        EXPECT_EQ(invoiceId(3), QString()) << "an unnumbered order of the set stays so";
    }
}

TEST_F(PrintoutCommand, ADiscardedPreviewTakesNoNumber)
{
    // The three ways of leaving must end alike: print() gives nullopt, counters and orders are
    // untouched, and no save dialog is asked for.
    const struct {
        const char* way;
        std::function<void(Preview&)> discard;
    } ways[] = {
        {"Odrzuć", [](Preview& preview) { preview.rejectButton->click(); }},
        {"Escape", [](Preview& preview) { QTest::keyClick(&preview, Qt::Key_Escape); }},
        {"window frame", [](Preview& preview) { preview.close(); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        testenv::whenPreviewOpens([&](Preview& preview) {
            EXPECT_EQ(preview.windowTitle(), QStringLiteral("Podgląd wydruku – 7/2026"));
            w.discard(preview);
            EXPECT_FALSE(preview.isVisible());
        });
        EXPECT_EQ(print(QStringLiteral("faktura.txt")), std::nullopt);
        EXPECT_EQ(counters(), Counters(7, 4));
        EXPECT_EQ(invoiceId(3), QString());
    }
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(PrintoutCommand, ACancelledSaveDialogKeepsTheCorrectionsForTheNextSave)
{
    // Answers are used up in the order they were queued. The empty path stands for a cancelled
    // dialog on the first click, and the second click gets a real path.
    dialogs.answer(QString());
    dialogs.answer(target(QStringLiteral("7_2026")));
    testenv::whenPreviewOpens([&](Preview& preview) {
        preview.editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(preview.editor, " poprawka");
        preview.saveButton->click();
        EXPECT_TRUE(preview.isVisible());
        EXPECT_EQ(counters(), Counters(7, 4));
        preview.saveButton->click();
        EXPECT_FALSE(preview.isVisible());
    });
    EXPECT_EQ(print(QStringLiteral("faktura.txt")), QStringLiteral("7/2026"));
    ASSERT_EQ(dialogs.requests().size(), 2);
    // The cancelled attempt took no number and stored no folder, so the second dialog proposes the
    // same path as the first.
    EXPECT_EQ(dialogs.requests()[1].directory, dialogs.requests()[0].directory);
    EXPECT_TRUE(testenv::readFile(target(QStringLiteral("7_2026.html"))).contains("poprawka"));
    EXPECT_EQ(counters(), Counters(8, 4));
}

TEST_F(PrintoutCommand, AFileThatCannotBeWrittenIsReportedAndTakesNoNumber)
{
    // The folder "brak" is never created inside saveFolder, so the file cannot be opened for
    // writing.
    const QString path = target(QStringLiteral("brak/7_2026"));
    dialogs.answer(path);
    testenv::whenPreviewOpens([&](Preview& preview) {
        preview.saveButton->click();
        EXPECT_TRUE(preview.isVisible());
    });
    EXPECT_EQ(print(QStringLiteral("faktura.txt")), std::nullopt);
    // The message is expected to name the path just as the dialog answered it, without .html,
    // followed by the reason.
    const QString named =
        QStringLiteral("Błąd: Nie udało się zapisać pliku ") + path + QStringLiteral(": ");
    ASSERT_EQ(boxes.lines().size(), 1);
    EXPECT_TRUE(boxes.lines()[0].startsWith(named)) << boxes.lines()[0].toStdString();
    EXPECT_GT(boxes.lines()[0].size(), named.size()) << "the error's own text follows";
    EXPECT_EQ(counters(), Counters(7, 4));
    EXPECT_EQ(invoiceId(3), QString());
    // A failed save must not change the remembered folder either.
    EXPECT_EQ(PrintoutPreview::last_save_dir(), lastFolder.path());
}

TEST_F(PrintoutCommand, AFailedAssignmentIsRolledBackAndTheNextSaveFinishes)
{
    // Either statement failing must leave both the counter and the orders as they were.
    for (const char* table : {"translator", "translation"}) {
        SCOPED_TRACE(table);
        // Hides the fixture's recorder so that each round counts only its own boxes.
        testenv::MessageRecorder boxes;
        // With raise(abort), SQLite refuses every row update on the named table. One round blocks
        // the counter and the other the orders, so in one of them the first update has already
        // gone through when the second fails, and only a rollback can undo it.
        const QByteArray trigger = QByteArray("create trigger blokada before update on ") + table +
                                   " begin select raise(abort, 'zablokowane'); end";
        sql(trigger.constData());
        dialogs.answer(target(QStringLiteral("7_2026")));
        dialogs.answer(target(QStringLiteral("7_2026")));
        testenv::whenPreviewOpens([&](Preview& preview) {
            preview.saveButton->click();
            EXPECT_TRUE(preview.isVisible());
            EXPECT_EQ(boxes.lines().value(0), QStringLiteral("Błąd: zablokowane"));
            // The box has to open after the rollback. A modal box waits for the user, and a
            // transaction still open would stay so all that time.
            EXPECT_FALSE(boxes.boxes().value(0).during_transaction);
            EXPECT_EQ(counters(), Counters(7, 4));
            EXPECT_EQ(invoiceId(3), QString());
            EXPECT_FALSE(db::in_transaction());

            // Dropped inside the callback, because the second click has to succeed while the same
            // preview is still open. The resets at the end of the round update the same tables and
            // need it gone too.
            sql("drop trigger blokada");
            preview.saveButton->click();
            EXPECT_FALSE(preview.isVisible());
        });
        EXPECT_EQ(print(QStringLiteral("faktura.txt")), QStringLiteral("7/2026"));
        EXPECT_EQ(counters(), Counters(8, 4));
        EXPECT_EQ(invoiceId(3), QStringLiteral("7/2026"));
        EXPECT_EQ(boxes.lines().size(), 1);
        sql("update translator set current_invoice_number = 7");
        sql("update translation set invoice_id = ''");
    }
}

TEST_F(PrintoutCommand, WithoutChosenOrdersNoPreviewOpens)
{
    // The braces pass an empty list of ids, not the default of orders 3 and 5.
    EXPECT_EQ(print(QStringLiteral("faktura.txt"), {}), std::nullopt);
    EXPECT_EQ(boxes.lines(), QStringList{"Błąd: Nie wybrano żadnego zlecenia!"});
    EXPECT_EQ(counters(), Counters(7, 4));
}

TEST_F(PrintoutCommand, ASettingsFileThatCannotBeWrittenOnlyLogsAWarning)
{
    // A folder in the file's place, since root writes past a read-only file.
    QFile::remove(config::local_settings_path());
    // SetUp() stored a setting in this file, and mkpath() cannot make a folder where a file has
    // the name, hence the removal first.
    ASSERT_TRUE(QDir().mkpath(config::local_settings_path()));
    testenv::LogCapture log;
    dialogs.answer(target(QStringLiteral("7_2026")));
    testenv::whenPreviewOpens([&](Preview& preview) {
        preview.saveButton->click();
        EXPECT_FALSE(preview.isVisible());
    });
    EXPECT_EQ(print(QStringLiteral("faktura.txt")), QStringLiteral("7/2026"));
    EXPECT_TRUE(QFileInfo::exists(target(QStringLiteral("7_2026.html"))));
    // Forgetting the folder does not undo the save: the file is there, the number is taken and the
    // user sees no message.
    EXPECT_EQ(counters(), Counters(8, 4));
    EXPECT_TRUE(boxes.lines().isEmpty());
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("WARNING Main.PrintoutPreview: Nie udało się zapamiętać "
                                       "folderu wydruków ") +
                            saveFolder.path());
    EXPECT_FALSE(log.records()[0].trace.isEmpty());
}

// Counts the previews that open, and discards them.
class PreviewWatch {
public:
    PreviewWatch()
    {
        timer.setInterval(5);
        // A modal preview runs its own event loop, so the timer keeps firing while print() waits.
        // Rejecting the preview lets print() return, and also hides it, so the next tick does not
        // count it twice. The lambda holds `this`, so a watch has to stay where it was made; its
        // QTimer member already prevents copying.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* preview = qobject_cast<Preview*>(QApplication::activeModalWidget())) {
                ++opened;
                preview->reject();
            }
        });
        timer.start();
    }

    int opened = 0;

private:
    QTimer timer;
};

TEST_F(PrintoutCommand, AFaultOfTheTemplateIsTheUsersErrorAndOpensNoPreview)
{
    writeTemplate("umowa.txt", "<p>\n{% if %}");
    // The loops ask for 100,000 × 100,000 passes, ten billion against the 5,000,000 steps named in
    // the message, so the render has to stop itself. In both templates the fault stands after one
    // line feed, hence "wiersz 2".
    writeTemplate("faktura.txt", "<p>\n{% for i in range(100000) %}{% for j in range(100000) %}"
                                 "{% endfor %}{% endfor %}");
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"umowa.txt", "Błąd: Błąd w szablonie umowa.txt, wiersz 2: Expected an expression, got "
                      "'end of statement block'"},
        {"faktura.txt", "Błąd: Błąd w szablonie faktura.txt, wiersz 2: too many steps: a render "
                        "may take at most 5000000 loop iterations, calls and items walked"},
    };
    const PreviewWatch previews;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::MessageRecorder shown;
        EXPECT_EQ(print(QString::fromUtf8(c.name)), std::nullopt);
        EXPECT_EQ(shown.lines(), QStringList{QString::fromUtf8(c.shown)});
    }
    EXPECT_EQ(previews.opened, 0);
    EXPECT_TRUE(window->errorReport.isNull()) << "no unexpected error";
    EXPECT_EQ(counters(), Counters(7, 4));
}

TEST_F(PrintoutCommand, TheWindowsTimersRunWhileTheTemplateRendersUnderABusyDialog)
{
    writeTemplate("umowa.txt", "A{{ 1|wait }}B");
    // Made before print() because the template needs its `wait` filter, which holds the render
    // until open() and passes the value on: "A{{ 1|wait }}B" becomes A1B.
    testenv::RenderGate gate(*window->jinja_env);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    int ticksWhileRendering = 0;
    QString busy;
    // Fires inside print(), while the render is held. In 700 ms a 10 ms timer can tick about 70
    // times, so asking for more than 20 leaves room for a slow machine. The label is read before
    // the gate opens, since the busy dialog goes away with the render.
    QTimer::singleShot(700, [&] {
        ticksWhileRendering = ticks;
        if (auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
            busy = dialog->labelText();
        gate.open();
    });
    QString previewed;
    testenv::whenPreviewOpens(
        [&](Preview& preview) { previewed = preview.document()->toPlainText(); });
    EXPECT_EQ(print(QStringLiteral("umowa.txt")), std::nullopt);
    EXPECT_GT(ticksWhileRendering, 20);
    EXPECT_EQ(busy, QStringLiteral("Tworzenie wydruku…"));
    EXPECT_EQ(previewed, QStringLiteral("A1B"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the busy dialog is gone";
}

TEST_F(PrintoutCommand, ThePrintoutRendersWhileEveryThreadOfTheSharedPoolIsBusy)
{
    QSemaphore held;
    bool released = false;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    // Starts one task more than there are threads: with 8 threads, 8 tasks occupy them and the
    // ninth queues. A render given to this pool would wait until the release at 1.5 seconds, and
    // the preview would then find `released` set.
    for (int i = 0; i <= threads; ++i)
        QThreadPool::globalInstance()->start([&held] { held.acquire(); });
    QTimer::singleShot(1500, [&] {
        released = true;
        held.release(threads + 1);
    });
    bool previewedWhileHeld = false;
    testenv::whenPreviewOpens([&](Preview& preview) {
        previewedWhileHeld = !released && preview.document()->toPlainText().contains("Zlecenie 5");
    });
    EXPECT_EQ(print(QStringLiteral("umowa.txt")), std::nullopt);
    EXPECT_TRUE(previewedWhileHeld);
    // The tasks and the timer refer to this test's local variables, so the test may not end before
    // the release has happened and the pool has run dry. qWaitFor() keeps the event loop going so
    // that the timer can still fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return released; }, 5000));
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(PrintoutCommand, ARenderEndingAfterItsWindowIsClosedOrGoneShowsNothing)
{
    writeTemplate("faktura.txt", "{{ 1|wait }}");
    const struct {
        const char* way;
        std::function<void(std::unique_ptr<main_::MyMainWindow>&)> end;
    } ways[] = {
        {"program ended", [](auto& window) { window->exit(); }},
        {"window destroyed",
         [](auto& window) {
             window->closeConnection();
             window.reset();
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // The round before has closed or destroyed its window, so each one starts with a new
        // window and a gate on that window's environment.
        openWindow();
        testenv::RenderGate gate(*window->jinja_env);
        // Runs within print(), so the window ends while generatePrintout() is still under way. The
        // gate opens only after that, which makes the render finish for a window that is closed or
        // gone.
        QTimer::singleShot(100, [&] {
            w.end(window);
            gate.open();
        });
        const PreviewWatch previews;
        EXPECT_EQ(print(QStringLiteral("faktura.txt")), std::nullopt);
        QThreadPool::globalInstance()->waitForDone();
        // Keeps the event loop running for about ten ticks of the watch's 5 ms timer, so that a
        // preview opened late would still be counted.
        QTest::qWait(50);
        EXPECT_EQ(previews.opened, 0);
        EXPECT_TRUE(boxes.lines().isEmpty());
    }
}

TEST_F(PrintoutCommand, NumbersComeFromTheirCounterAndTheSettingsYear)
{
    EXPECT_EQ(window->peekInvoiceNumber(), QStringLiteral("7/2026"));
    // `true` picks the bill counter. Peeking takes nothing, so both counters still hold 7 and 4
    // afterwards.
    EXPECT_EQ(window->peekInvoiceNumber(true), QStringLiteral("4/2026"));
    EXPECT_EQ(counters(), Counters(7, 4));
    // Without the translator row there is neither a counter nor a year, and the answer is nullopt
    // with no message box.
    sql("delete from translator");
    EXPECT_EQ(window->peekInvoiceNumber(), std::nullopt);
    EXPECT_TRUE(boxes.lines().isEmpty());
}

} // namespace
