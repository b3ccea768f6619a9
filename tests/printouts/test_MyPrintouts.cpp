/*
 * Tests the template list, the chooser that prints, and the functions that shorten template names
 * and read a template folder. Those functions are called directly on literal names or temporary
 * folders; the windows read the configured templates folder, which a test fills before it builds
 * them. TemplateLists adds three translations, reads the rows back as titles and as file names,
 * and sends real mouse events to them. A UrlCatcher records what the list opens, while a callback
 * armed before the double-click reads the preview that the chooser brings up.
 */
#include "Main/MyPrintouts.h"

#include "Main/MyTranslation.h"
#include "Main/config.h"
#include "Main/fsutil.h"

#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/previewdriver.h"
#include "support/gui/urlcatcher.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include "ui_tlumaczenie.h"
#include "ui_wiklor.h"
#include "ui_wzorce.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using List = MyPrintouts::MyPrintouts;
using Chooser = MyPrintouts::MyPrintoutsPrint;

TEST(PrintoutsForm, HoldsItsDesignTextsUntilTheWindowFillsIt)
{
    // Only the generated form is built, so these are the texts before any window code has run. The
    // list window later sets a label with spaces around the slash, and the six items give way to
    // the entries of the templates folder.
    QWidget form;
    Ui_printoutsWidget ui;
    ui.setupUi(&form);
    EXPECT_EQ(form.objectName(), QStringLiteral("printoutsWidget"));
    EXPECT_EQ(form.size(), QSize(604, 317));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form"));
    ASSERT_EQ(form.layout(), ui.mainLayout);
    EXPECT_EQ(ui.mainLayout->itemAt(0)->widget(), ui.label);
    EXPECT_EQ(ui.mainLayout->itemAt(1)->widget(), ui.listWidget);
    EXPECT_EQ(ui.label->text(), QStringLiteral("Kliknij dwa razy na wybrany element by "
                                               "wyświetlić/edytować wzorzec html"));
    EXPECT_TRUE(ui.label->font().bold());
    EXPECT_TRUE(ui.label->wordWrap());
    EXPECT_EQ(ui.label->alignment(), Qt::AlignHCenter);
    QStringList items;
    for (int row = 0; row < ui.listWidget->count(); ++row)
        items << ui.listWidget->item(row)->text();
    EXPECT_EQ(items, (QStringList{"faktura", "rachunek", "rachunek_organ", "umowa", "raport",
                                  "instrukcja"}));
    EXPECT_EQ(ui.listWidget->selectionMode(), QAbstractItemView::SingleSelection);
    // With sorting off the rows keep the order they were inserted in, so the widget imposes no
    // order of its own.
    EXPECT_FALSE(ui.listWidget->isSortingEnabled());
}

TEST(TemplateTitle, DropsTheLastExtensionUnlessItsPointLeadsOrEnds)
{
    // The last point alone decides: kopia.faktura.txt loses just .txt, and ..ukryty.txt becomes
    // ..ukryty. In .ukryty that point comes first and in koniec. it comes last, so both names stay
    // whole.
    const struct {
        QString name;
        QString title;
    } cases[] = {
        {"faktura.txt", "faktura"},
        {"wezwanie_do_zaplaty.html", "wezwanie_do_zaplaty"},
        {"kopia.faktura.txt", "kopia.faktura"},
        {"stare", "stare"},
        {".ukryty", ".ukryty"},
        {"..ukryty.txt", "..ukryty"},
        {"koniec.", "koniec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(MyPrintouts::template_title(c.name), c.title);
    }
}

TEST(TemplateEntries, EveryEntryByWholeNameAsTheFileSystemKeepsIt)
{
    QTemporaryDir folder;
    // The names are chosen for their order. Whole names are compared, so a-b.txt precedes a.txt
    // because the hyphen sorts before the point; by title, a would come first. Likewise
    // faktura.txt precedes faktura_bez_vat.txt, as the point sorts before the underscore. The
    // escaped names are UTF-8 bytes, hence fromUtf8.
    for (const char* name : {"a.txt", "a-b.txt", "faktura_bez_vat.txt", "faktura.txt", "Umowa.txt",
                             ".ukryty", "\xf0\x9f\x93\x84.txt", "\xef\xbc\xa1.txt"})
        testenv::writeFile(QDir(folder.path()).filePath(QString::fromUtf8(name)), "x");
    // Folders are listed among the files, even when they hold nothing.
    QDir(folder.path()).mkdir(QStringLiteral("stare"));
    QDir(folder.path()).mkdir(QStringLiteral("puste"));
    // A character beyond the basic plane sorts after U+FF21, as its code point does.
    EXPECT_EQ(MyPrintouts::template_entries(folder.path()),
              (QStringList{".ukryty", "Umowa.txt", "a-b.txt", "a.txt", "faktura.txt",
                           "faktura_bez_vat.txt", "puste", "stare", "\uff21.txt",
                           QString::fromUtf8("\xf0\x9f\x93\x84.txt")}));

    // An empty folder is a valid result, while a missing one throws, so a caller can tell the two
    // apart.
    QTemporaryDir empty;
    EXPECT_EQ(MyPrintouts::template_entries(empty.path()), QStringList());
    EXPECT_THROW(MyPrintouts::template_entries(QDir(empty.path()).filePath("brak")),
                 fsutil::IoError);
}

// Base of the window tests. The helpers take a List, and since the chooser derives from it they
// serve both windows.
class TemplateLists : public testenv::TabsFixture {
protected:
    void SetUp() override
    {
        TabsFixture::SetUp();
        // The gaps between 3, 5 and 8 keep an id from passing for a row number, which runs from 0
        // to 2.
        customer(1);
        translation(3);
        translation(5);
        translation(8);
    }

    // Call this before building a window, as the tests read the rows right after construction. The
    // default text serves tests that look only at names.
    static void addTemplate(const QString& name, const QByteArray& text = "wzorzec")
    {
        testenv::writeFile(QDir(config::templates_dir()).filePath(name), text);
    }
    static void addDefaults()
    {
        // The bundled templates are copied, so the tests work on the configured folder and leave
        // the source tree alone. QFile::copy does not overwrite: a name already there keeps its
        // content.
        const QDir bundled(QStringLiteral(ZEQ_SOURCE_DIR "/Main/templates"));
        for (const QString& name : bundled.entryList(QDir::Files))
            QFile::copy(bundled.filePath(name), QDir(config::templates_dir()).filePath(name));
    }

    static QStringList texts(const List& list)
    {
        QStringList texts;
        const QListWidget* items = list.printouts_ui->listWidget;
        for (int row = 0; row < items->count(); ++row)
            texts << items->item(row)->text();
        return texts;
    }
    // The visible text has lost its extension, so umowa.html and umowa.txt look the same. The
    // whole file name is kept under Qt::UserRole and is what tells such rows apart.
    static QStringList names(const List& list)
    {
        QStringList names;
        const QListWidget* items = list.printouts_ui->listWidget;
        for (int row = 0; row < items->count(); ++row)
            names << items->item(row)->data(Qt::UserRole).toString();
        return names;
    }
    // Double-clicks the item as the user does, which selects it first. The
    // window must be exposed, which runs the event loop: wait for that
    // before arming a preview's answer.
    static void doubleClick(List& list, const QString& name)
    {
        QListWidget* items = list.printouts_ui->listWidget;
        const int row = names(list).indexOf(name);
        // A failed ASSERT leaves only this helper; the calling test goes on without a click.
        ASSERT_GE(row, 0) << name.toStdString();
        // visualItemRect answers in viewport coordinates, so the events go to the viewport and not
        // to the list widget.
        const QRect cell = items->visualItemRect(items->item(row));
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // As a member it exists before the test body runs, so it covers each window the body opens.
    testenv::MessageRecorder boxes;
};

TEST_F(TemplateLists, TheTemplateListShowsEveryDefaultTemplateInOrder)
{
    addDefaults();
    openWindow();
    List list(window.get());
    // Nothing here calls show(): the constructor itself puts the window on screen.
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(list.printouts_ui->label->text(),
              QStringLiteral(
                  "Kliknij dwa razy na wybrany element by wyświetlić / edytować wzorzec html"));
    EXPECT_EQ(texts(list),
              (QStringList{"faktura", "faktura_bez_vat", "instrukcja", "rachunek", "rachunek_organ",
                           "raport", "umowa", "wezwanie_do_zaplaty"}));
    EXPECT_EQ(names(list).first(), QStringLiteral("faktura.txt"));
    EXPECT_EQ(names(list).last(), QStringLiteral("wezwanie_do_zaplaty.html"));
}

TEST_F(TemplateLists, TheChooserLeavesOutOnlyWhatIsNamedInstrukcja)
{
    // The chooser drops an entry when its title is exactly instrukcja, letter case included. The
    // folder instrukcja and instrukcja.html go, Instrukcja.txt and instrukcja_stara.txt stay, so
    // the list's eight rows become six.
    for (const char* name : {"instrukcja.html", "Instrukcja.txt", "umowa.txt", "umowa.html",
                             "notatki.docx", "instrukcja_stara.txt"})
        addTemplate(QString::fromUtf8(name));
    QDir(config::templates_dir()).mkdir(QStringLiteral("instrukcja"));
    QDir(config::templates_dir()).mkdir(QStringLiteral("stare"));
    openWindow();

    List list(window.get());
    EXPECT_EQ(texts(list), (QStringList{"Instrukcja", "instrukcja", "instrukcja",
                                        "instrukcja_stara", "notatki", "stare", "umowa", "umowa"}));
    EXPECT_EQ(names(list), (QStringList{"Instrukcja.txt", "instrukcja", "instrukcja.html",
                                        "instrukcja_stara.txt", "notatki.docx", "stare",
                                        "umowa.html", "umowa.txt"}));

    Chooser chooser(window.get());
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(chooser.printouts_ui->label->text(),
              QStringLiteral("Kliknij dwa razy na wybrany element by wygenerować wydruk"));
    EXPECT_EQ(names(chooser), (QStringList{"Instrukcja.txt", "instrukcja_stara.txt", "notatki.docx",
                                           "stare", "umowa.html", "umowa.txt"}));
}

TEST_F(TemplateLists, AnEmptyTemplatesFolderGivesAnEmptyList)
{
    openWindow();
    Chooser chooser(window.get());
    // Zero also shows that the items designed into the form are cleared when the folder offers
    // nothing in their place.
    EXPECT_EQ(chooser.printouts_ui->listWidget->count(), 0);
    EXPECT_TRUE(chooser.isVisible());
}

TEST_F(TemplateLists, ADoubleClickOpensTheTemplateAndTheListStays)
{
    addTemplate(QStringLiteral("umowa.html"));
    addTemplate(QStringLiteral("umowa.txt"));
    openWindow();
    // With false the catcher plays a desktop where nothing opens the file, the case the last check
    // is about.
    testenv::UrlCatcher desktop(false);
    List list(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Both rows carry the title umowa and are clicked against their list order, so the URLs match
    // only if each is built from the file name stored in the row.
    doubleClick(list, QStringLiteral("umowa.txt"));
    doubleClick(list, QStringLiteral("umowa.html"));
    const QDir templates(config::templates_dir());
    EXPECT_EQ(desktop.opened,
              (QList<QUrl>{QUrl::fromLocalFile(templates.filePath(QStringLiteral("umowa.txt"))),
                           QUrl::fromLocalFile(templates.filePath(QStringLiteral("umowa.html")))}));
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(boxes.lines().isEmpty()) << "a file nothing opens is not reported";
}

TEST_F(TemplateLists, ADoubleClickWithNothingSelectedDoesNothing)
{
    addTemplate(QStringLiteral("umowa.txt"));
    openWindow();
    testenv::UrlCatcher desktop;
    List list(window.get());
    Chooser chooser(window.get());
    // The braced list needs one element type, hence the cast.
    for (List* shown : {&list, static_cast<List*>(&chooser)}) {
        QListWidget* items = shown->printouts_ui->listWidget;
        items->clearSelection();
        // A real double-click would select the row first. Emitting the signal with a valid index
        // but no selection shows that the handler goes by the selection, not by the index it is
        // given.
        Q_EMIT items->doubleClicked(items->model()->index(0, 0));
        EXPECT_TRUE(shown->isVisible());
    }
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(TemplateLists, GenerujWydrukPrintsTheRowsSelectedAtTheDoubleClickThenCloses)
{
    // The template prints each id in brackets, so the preview's text tells which translations
    // reached it.
    addTemplate(QStringLiteral("umowa.txt"), "{% for t in translations %}[{{ t.id }}]{% endfor %}");
    openWindow();
    window->ui->generateMultiplePrintButton->click();
    ASSERT_NE(window->printouts, nullptr);
    Chooser& chooser = *window->printouts;
    EXPECT_TRUE(chooser.isVisible());
    // An empty id_list leaves the choice to the rows selected in the main window; the chooser of a
    // translation window carries its own id instead.
    EXPECT_TRUE(chooser.id_list.isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));

    // Chosen after the chooser opened: the selection of the moment counts.
    QTableWidget* rows = window->ui->myTranslationsTableWidget;
    rows->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int row = 0; row < rows->rowCount(); ++row) {
        // The id comes from the cell in column 0, so 5 is left out wherever the table puts it.
        // Selecting the item in column 1 is enough for the row to count.
        if (cell(rows, row, 0)->getID().toLongLong() != 5)
            rows->item(row, 1)->setSelected(true);
    }
    QString shown;
    // Arm this before the double-click: the callback runs while doubleClick is still under way, so
    // shown is already filled when that call returns.
    testenv::whenPreviewOpens([&](PrintoutPreview::PrintoutPreview& preview) {
        shown = preview.document()->toPlainText();
        EXPECT_TRUE(chooser.isVisible()) << "the chooser stays while the preview is open";
        preview.rejectButton->click();
    });
    doubleClick(chooser, QStringLiteral("umowa.txt"));
    EXPECT_EQ(shown, QStringLiteral("[3][8]"));
    // The chooser closes even though the preview was rejected.
    EXPECT_FALSE(chooser.isVisible());

    Chooser* first = window->printouts.get();
    // QPointer turns null when its object is destroyed. After showPrintouts both first and chooser
    // refer to a destroyed window and must not be used.
    QPointer<Chooser> watched(first);
    window->showPrintouts();
    EXPECT_TRUE(watched.isNull()) << "a new chooser releases the one before";
}

TEST_F(TemplateLists, TheTranslationWindowsWydrukPrintsThatOrderAlone)
{
    addTemplate(QStringLiteral("umowa.txt"), "{% for t in translations %}[{{ t.id }}]{% endfor %}");
    openWindow();
    MyTranslation::MyTranslation order(window.get(), 5);
    order.trans_ui->openInvoiceButton->click();
    ASSERT_NE(order.printouts, nullptr);
    // The id travels as a string. No row is selected in the main window, so the 5 in the output
    // can only come from this list.
    EXPECT_EQ(order.printouts->id_list, QVariantList{QStringLiteral("5")});
    // The chooser belongs to the translation window; the main window's own pointer stays null.
    EXPECT_EQ(window->printouts, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(order.printouts.get()));

    QString shown;
    testenv::whenPreviewOpens([&](PrintoutPreview::PrintoutPreview& preview) {
        shown = preview.document()->toPlainText();
    });
    doubleClick(*order.printouts, QStringLiteral("umowa.txt"));
    EXPECT_EQ(shown, QStringLiteral("[5]"));
    EXPECT_FALSE(order.printouts->isVisible());
}

} // namespace
