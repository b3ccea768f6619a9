/*
 * Runs the main window's register export from the chosen options to the finished file. A fixture
 * stores orders in the database and opens the window; a test then scripts the answer of the file
 * dialog, calls saveSkorvenal and examines the recorded boxes, the dialog request and the file,
 * which is read back for its contents. Answers have to be queued before the call, because the
 * export has ended by the time it returns. A second fixture with 8000 orders makes the export long
 * enough to see whether the window still handles events meanwhile.
 */
#include "Main/counting.h"
#include "Main/main.h"

#include "support/filesizelimit.h"
#include "support/gui/dialogscript.h"
#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/logcapture.h"
#include "support/ordinaryuser.h"
#include "support/workbookfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The options are passed as the texts themselves. A kind that matches none of these three, such as
// "inne" in a test below, ends as a period without entries.
const QString CERTIFIED = QStringLiteral("poświadczone (wendolium)");
const QString ORDINARY = QStringLiteral("zwykłe");
const QString EVERY = QStringLiteral("wszystkie");
const QString XLSX = QStringLiteral("Excel (.xlsx)");
const QString PDF = QStringLiteral("PDF (.pdf)");
// Holds the default period of save(), so it fits only exports that start on 2024-01-01.
const QString SUCCESS =
    QStringLiteral("Sukces: Wendolium za okres 2024-01-01 - 2024-12-31 zostało wyeksportowane");

// One numbered certified order and one ordinary order in 2024.
class RegisterExport : public testenv::TabsFixture {
protected:
    // The order of steps matters: the base set-up comes first, the customer precedes the orders
    // that belong to it, and the window opens once the data is there.
    void SetUp() override
    {
        TabsFixture::SetUp();
        customer(1);
        translation(1,
                    {{QStringLiteral("skorvenal_id"), QStringLiteral("1/2024")},
                     {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")},
                     {QStringLiteral("document_type"), QStringLiteral("Akt urodzenia")}});
        // Sets neither a number nor a translation type, and the tests below expect it among the
        // ordinary orders and not among the certified ones.
        translation(2, {{QStringLiteral("document_type"), QStringLiteral("Umowa najmu")}});
        main = &openWindow();
    }

    // Fixes the end of the period, the grouping, the sorting and the "Nie" option, so the tests
    // vary just the kind, the format and sometimes the start.
    void save(const QString& export_type, const QString& format,
              const QString& start = QStringLiteral("2024-01-01"))
    {
        main->saveSkorvenal(start, QStringLiteral("2024-12-31"), export_type,
                            QStringLiteral("Wszystkie rekordy razem"),
                            QStringLiteral("Od najmniejszego numeru wendolium"),
                            QStringLiteral("Nie"), format);
    }

    // Joins names without creating anything, so it can also give a path in a folder that does not
    // exist, such as brak/rejestr.
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    testenv::MessageRecorder messages;
    testenv::DialogScript dialogs;
    // Points to the window returned by openWindow(). The tests use it without deleting it.
    main_::MyMainWindow* main = nullptr;
};

TEST_F(RegisterExport, APeriodWithoutEntriesOnlyWarns)
{
    // The period ends on 2024-12-31, so a start of 2025-01-01 lies after its end and neither order
    // can match.
    save(CERTIFIED, XLSX, QStringLiteral("2025-01-01"));
    EXPECT_EQ(messages.lines(),
              QStringList{QStringLiteral("Uwaga!: Brak wpisów do wyeksportowania.")});
    // The entries are looked up before a file name is asked for, so the user does not choose a
    // file for nothing.
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(RegisterExport, ACancelledDialogWritesAndSaysNothing)
{
    // Stands for Cancel: Qt's file dialogs return a null string when the user backs out.
    dialogs.answer(QString());
    save(CERTIFIED, PDF);
    ASSERT_EQ(dialogs.requests().size(), 1);
    const dialogs::Request asked = dialogs.requests().first();
    EXPECT_EQ(asked.kind, dialogs::Kind::SaveFile);
    EXPECT_EQ(asked.parent, main);
    EXPECT_EQ(asked.caption, QStringLiteral("Zapisz wendolium do pliku"));
    EXPECT_EQ(asked.directory, QString());
    EXPECT_EQ(asked.filter, QStringLiteral("PDF (*.pdf)"));
    EXPECT_TRUE(messages.lines().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(RegisterExport, TheExtensionIsAppendedUnlessTheNameEndsWithIt)
{
    const struct {
        QString format;
        QString answered;
        QString written;
        QString filter;
    } cases[] = {
        {PDF, QStringLiteral("a"), QStringLiteral("a.pdf"), QStringLiteral("PDF (*.pdf)")},
        {XLSX, QStringLiteral("b"), QStringLiteral("b.xlsx"), QStringLiteral("Excel (*.xlsx)")},
        {XLSX, QStringLiteral("A.XLSX"), QStringLiteral("A.XLSX"),
         QStringLiteral("Excel (*.xlsx)")},
        {PDF, QStringLiteral("c.xlsx"), QStringLiteral("c.xlsx.pdf"),
         QStringLiteral("PDF (*.pdf)")},
    };
    // The extension is compared without regard to case and must be that of the chosen format:
    // "A.XLSX" stays as it is for a workbook, while "c.xlsx" chosen for a PDF becomes
    // "c.xlsx.pdf".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered.toStdString());
        dialogs.answer(path(c.answered));
        save(CERTIFIED, c.format);
        EXPECT_EQ(dialogs.requests().last().filter, c.filter);
        EXPECT_TRUE(QFile::exists(path(c.written)));
        EXPECT_EQ(messages.lines().last(), SUCCESS);
    }
    // Four different names were expected, so four files mean that no export left an additional one
    // under the name without its extension.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(RegisterExport, APdfIsHeadedByTheKindsTitleAndThePeriod)
{
    const struct {
        QString kind;
        QString title;
        QStringList documents;
    } cases[] = {
        {CERTIFIED,
         QStringLiteral("Wendolium tłumacza przysięgłego"),
         {QStringLiteral("Akt urodzenia")}},
        {ORDINARY, QStringLiteral("Wykaz tłumaczeń zwykłych"), {QStringLiteral("Umowa najmu")}},
        {EVERY,
         QStringLiteral("Wendolium tłumacza przysięgłego i wykaz tłumaczeń zwykłych"),
         {QStringLiteral("Akt urodzenia"), QStringLiteral("Umowa najmu")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        const QString file = path(c.kind + QStringLiteral(".pdf"));
        dialogs.answer(file);
        save(c.kind, PDF);
        // Text taken from a PDF can be broken across lines. Folding the white space lets a title
        // that was wrapped on the page still be found as one string.
        const QString text = counting::extract_text(file).simplified();
        EXPECT_TRUE(text.contains(c.title)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Okres: od 2024-01-01 do 2024-12-31")));
        for (const QString& document : c.documents)
            EXPECT_TRUE(text.contains(document));
        // The ordinary order has to be absent from the certified register and present in the other
        // two kinds, so one comparison covers all three rounds.
        EXPECT_EQ(text.contains(QStringLiteral("Umowa najmu")), c.kind != CERTIFIED);
    }
}

TEST_F(RegisterExport, AnUnknownKindReachesNoWriter)
{
    save(QStringLiteral("inne"), PDF);
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_EQ(messages.lines().last(), QStringLiteral("Uwaga!: Brak wpisów do wyeksportowania."));
}

TEST_F(RegisterExport, AWorkbookHoldsTheSelectedEntries)
{
    dialogs.answer(path(QStringLiteral("rejestr")));
    save(ORDINARY, XLSX);
    const QList<testenv::WorkbookSheet> sheets =
        testenv::readWorkbook(path(QStringLiteral("rejestr.xlsx")));
    ASSERT_EQ(sheets.size(), 1);
    const QList<QStringList> rows = testenv::texts(sheets.first());
    // One ordinary order gives two rows, and the order stands in the second. A third row would
    // mean that the certified order had slipped in.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].contains(QStringLiteral("Umowa najmu")));
    EXPECT_EQ(messages.lines(), QStringList{SUCCESS});
}

TEST_F(RegisterExport, AFailedWriteIsShownAndLoggedWithoutSuccess)
{
    testenv::LogCapture log;
    for (const QString& format : {XLSX, PDF}) {
        SCOPED_TRACE(format.toStdString());
        // The folder "brak" is not created, so opening the file fails in both formats.
        const QString file = path(QStringLiteral("brak/rejestr"));
        dialogs.answer(file);
        save(CERTIFIED, format);
        const QString written =
            file + (format == PDF ? QStringLiteral(".pdf") : QStringLiteral(".xlsx"));
        ASSERT_FALSE(messages.lines().isEmpty());
        // Just the beginning is compared, which leaves the reason after the colon open for the two
        // formats.
        EXPECT_TRUE(messages.lines().last().startsWith(
            QStringLiteral("Błąd: Nie udało się zapisać wendolium do pliku ") + written +
            QStringLiteral(": ")))
            << messages.lines().last().toStdString();
        EXPECT_FALSE(messages.lines().contains(SUCCESS));
        EXPECT_TRUE(log.lines().contains(QStringLiteral("ERROR Main.main: Błąd eksportu "
                                                        "wendolium do ") +
                                         written));
    }
}

TEST_F(RegisterExport, AStorageFaultIsTheReasonShownForTheFailedWrite)
{
    const QString locked = path(QStringLiteral("zamknięty"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A folder that bears the name of the workbook. From here on this local hides the fixture's
    // member of the same name, but path() still uses the member.
    const QString folder = path(QStringLiteral("katalog.xlsx"));
    QDir().mkpath(folder);
    const struct {
        const char* name;
        QString chosen;
        // A limit of 512 bytes is too small for the workbook, so the write breaks off with the
        // system's "File too large", which the program presents as a lack of space.
        rlim_t limit;
        QString reason;
    } cases[] = {
        {"a full disk", path(QStringLiteral("rejestr.xlsx")), 512,
         QStringLiteral("Brak miejsca na dysku (File too large)")},
        {"a read-only folder", locked + QStringLiteral("/rejestr.xlsx"), RLIM_INFINITY,
         QStringLiteral("Brak uprawnień do zapisu w folderze ") + locked +
             QStringLiteral(" (Permission denied)")},
        {"a folder in place of the file", folder, RLIM_INFINITY,
         QStringLiteral("W miejscu pliku jest folder (Is a directory)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chosen paths end in .xlsx already, so nothing is appended and the message has to
        // name exactly this path.
        dialogs.answer(c.chosen);
        {
            // The changed user and the size limit apply to the export alone. Both are undone at
            // the end of this scope, before the results are examined.
            const testenv::OrdinaryUser user;
            const testenv::FileSizeLimit full(c.limit);
            save(CERTIFIED, XLSX);
        }
        ASSERT_FALSE(messages.lines().isEmpty());
        EXPECT_EQ(messages.lines().last(),
                  QStringLiteral("Błąd: Nie udało się zapisać wendolium do pliku ") + c.chosen +
                      QStringLiteral(": ") + c.reason);
        EXPECT_FALSE(messages.lines().contains(SUCCESS));
    }
}

TEST_F(RegisterExport, AnExistingFileBehindTheAppendedNameIsReplacedOnlyOnYes)
{
    // The refusal comes first and the consent second. The file is written anew in each round, so
    // both start from the same "earlier" content.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        const QString file = path(QStringLiteral("rejestr.pdf"));
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        messages.answer(yes);
        // The dialog returns "rejestr", a name that is still free. The clash appears once ".pdf"
        // is added, so the program has to ask about it itself.
        dialogs.answer(path(QStringLiteral("rejestr")));
        // The recorder keeps the boxes of both rounds, so those of this round are cut out from
        // this position on.
        const qsizetype before = messages.lines().size();
        save(CERTIFIED, PDF);

        const QStringList shown = messages.lines().mid(before);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(),
                  QStringLiteral(": Plik rejestr.pdf już istnieje. Czy chcesz go zastąpić?"));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // On "no" the content is still "earlier" and both sides are true; on "yes" it has changed
        // and both are false.
        EXPECT_EQ(written.readAll() == "earlier", !yes);
        // "Yes" gives the question and the success box, "no" gives the question alone.
        EXPECT_EQ(shown.size(), yes ? 2 : 1);
    }
}

// Enough entries that writing them takes a noticeable while.
class LargeRegisterExport : public testenv::TabsFixture {
protected:
    void SetUp() override
    {
        TabsFixture::SetUp();
        customer(1);
        // The recursive query counts from 1 to 8000 and inserts the orders in one statement, with
        // numbers from "1/2024" to "8000/2024". Customer 1 has to exist first, as each order
        // refers to it.
        sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 8000) "
            "insert into translation (id, customer_id, start_date, translation_type, "
            "translation_comb, skorvenal_id, document_type, notes) select i, 1, '2024-03-01', "
            "'Pisemne poświadczone', 'z angielskiego na polski', i || '/2024', "
            "'Dokument numer ' || i, 'Uwagi do dokumentu, które zajmują dłuższy wiersz tekstu' "
            "from n");
        main = &openWindow();
    }

    QTemporaryDir folder;
    testenv::MessageRecorder messages;
    testenv::DialogScript dialogs;
    main_::MyMainWindow* main = nullptr;
};

TEST_F(LargeRegisterExport, TheWindowStaysLiveUnderAProgressDialog)
{
    // The timer fires only while events are handled. At 20 ms apart, more than 10 ticks mean that
    // the loop was served over at least 200 ms of the export. The counters are declared before the
    // timer, so they outlive the handler that refers to them.
    int ticks = 0;
    bool progress_shown = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget);
                dialog && dialog->isVisible())
                progress_shown |= dialog->labelText() == QStringLiteral("Eksportowanie wendolium…");
        }
    });
    timer.start();
    const QString file = QDir(folder.path()).filePath(QStringLiteral("duży.pdf"));
    dialogs.answer(file);
    main->saveSkorvenal(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"),
                        QStringLiteral("poświadczone (wendolium)"),
                        QStringLiteral("Wszystkie rekordy razem"),
                        QStringLiteral("Od najmniejszego numeru wendolium"), QStringLiteral("Nie"),
                        QStringLiteral("PDF (.pdf)"));
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(progress_shown);
    EXPECT_TRUE(QFile::exists(file));
    // One box in total: the progress is shown in its own dialog and not announced as a message.
    EXPECT_EQ(messages.lines(),
              QStringList{QStringLiteral(
                  "Sukces: Wendolium za okres 2024-01-01 - 2024-12-31 zostało wyeksportowane")});
}

} // namespace
