/*
 * Drives the tags and remarks list editors inside a main window and compares the SQLite table, the
 * view and the message boxes with what is expected. An EditorCase describes one editor; the
 * fixture's open() empties its table, writes the rows, opens the window and then the editor, and
 * sets kind, editor and view for the helpers. So open() has to run before click(), edit(),
 * stored() or shown(). Tests that hold for both editors run once per EditorCase through
 * BothEditors, while those about the main window's tag filter use Editor directly.
 */
#include "Main/MyRemarks.h"
#include "Main/MyTags.h"
#include "Main/db.h"
#include "Main/ui_scale.h"
#include "Main/utils.h"

#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/qtprint.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using list_editor::ListEditor;
using main_::MyMainWindow;
using testing::HasSubstr;

// One editor as test data: its table and column in the database, the object name of its view and
// the header text expected there. The lambdas below capture nothing, which is what lets them
// convert to the plain function pointer.
struct EditorCase {
    const char* name;
    const char* table;
    const char* column;
    const char* view;
    const char* header;
    // Opens the editor as the settings window does, into the main window's member.
    ListEditor* (*open)(MyMainWindow& window);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditorCase; otherwise a failure would print the parameter as raw bytes.
void PrintTo(const EditorCase& c, std::ostream* os)
{
    *os << c.name;
}

const EditorCase TAGS{"tags",
                      "tags",
                      "tag",
                      "tagsTableView",
                      "nazwa klasyfikacji",
                      [](MyMainWindow& window) -> ListEditor* {
                          // The window's member owns the editor; the pointer returned is only
                          // borrowed and dangles once closeEditors() resets the member.
                          window.tagsSettings = std::make_unique<MyTags::MyTags>(&window);
                          return window.tagsSettings.get();
                      }};
const EditorCase REMARKS{"remarks",
                         "remarks",
                         "value",
                         "remarksTableView",
                         "Uwagi o dokumencie",
                         [](MyMainWindow& window) -> ListEditor* {
                             window.remarksSettings =
                                 std::make_unique<MyRemarks::MyRemarks>(&window);
                             return window.remarksSettings.get();
                         }};

// A main window over a table that holds exactly the rows a test writes, and
// one editor of it.
class Editor : public testenv::WindowFixture {
public:
    void TearDown() override
    {
        // Has to come before the base class tears the window down, for the reason given at
        // closeEditors().
        closeEditors();
        WindowFixture::TearDown();
    }

    // The editors' models hold the connection that closing the window closes.
    void closeEditors()
    {
        // Without a window there are no editors to reset, and the lines below would dereference
        // null.
        if (!window)
            return;
        window->tagsSettings.reset();
        window->remarksSettings.reset();
    }

    // Can be called several times in one test: each call drops the old editors, replaces the rows
    // and opens anew. The rows are written before the window and the editor exist, so both start
    // from the finished table. A failed ASSERT leaves only this function, not the test that called
    // it.
    void open(const EditorCase& c, const QStringList& rows)
    {
        closeEditors();
        // Set before the inserts, because insertStatement() reads the table and column from it.
        kind = &c;
        sql(QStringLiteral("delete from %1").arg(QLatin1String(c.table)).toUtf8().constData());
        for (const QString& row : rows)
            sql(insertStatement().constData(), {row});
        openWindow();
        editor = c.open(*window);
        view = editor->findChild<QTableView*>(QLatin1String(c.view));
        ASSERT_NE(view, nullptr);
    }

    QByteArray insertStatement() const
    {
        // The names are pasted in because SQL cannot bind identifiers; they come from the
        // constants above. The text itself is bound to the placeholder.
        return QStringLiteral("insert into %1 (%2) values (?)")
            .arg(QLatin1String(kind->table), QLatin1String(kind->column))
            .toUtf8();
    }

    // The texts stored in the table, in the order of their rows.
    QStringList stored() const { return column(QLatin1String(kind->column)); }
    // Tells an empty text from NULL: typeof gives "text" for the one and "null" for the other,
    // while a null QString compares equal to an empty one.
    QStringList storedTypes() const
    {
        return column(QStringLiteral("typeof(%1)").arg(QLatin1String(kind->column)));
    }

    QStringList column(const QString& expression) const
    {
        // SQLite promises no row order without an order by, and the tests compare whole lists.
        QSqlQuery query = db::exec_query(QStringLiteral("select %1 from %2 order by rowid")
                                             .arg(expression, QLatin1String(kind->table)));
        QStringList texts;
        while (query.next())
            texts << utils::as_text(query.value(0));
        return texts;
    }

    // Reads the model rather than the table, so it also shows edits not yet stored. stored() is
    // its counterpart on the database side.
    QStringList shown() const
    {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts << view->model()->index(row, 0).data().toString();
        return texts;
    }

    void click(const char* button)
    {
        // Searches all descendants by object name, so the names passed in must match those in the
        // editor's form.
        auto* pushButton = editor->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(pushButton, nullptr);
        QTest::mouseClick(pushButton, Qt::LeftButton);
    }

    void selectRows(std::initializer_list<int> rows)
    {
        // Select adds to what is already selected, so the old selection is cleared first. With
        // rows 0 and 1 both end up selected; going through the selection model bypasses the view's
        // selection mode.
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select);
    }

    // Null when no editor is open on the row, which is how the add test sees whether one was
    // opened.
    QLineEdit* cellEditor(int row) const
    {
        return qobject_cast<QLineEdit*>(view->indexWidget(view->model()->index(row, 0)));
    }

    // Types into the open cell editor and commits it as the user's Enter
    // does (the view commits on its next pass of the event loop).
    void commit(int row, const QString& text)
    {
        QLineEdit* line = cellEditor(row);
        ASSERT_NE(line, nullptr) << "no cell editor open on row " << row;
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    void edit(int row, const QString& text)
    {
        view->edit(view->model()->index(row, 0));
        commit(row, text);
    }

    // The boxes shown, once the reports queued behind the action are delivered.
    QStringList boxes() const
    {
        QCoreApplication::processEvents();
        return recorder.lines();
    }

    testenv::MessageRecorder recorder;
    const EditorCase* kind = nullptr;
    ListEditor* editor = nullptr;
    QTableView* view = nullptr;
};

// Gives the fixture the EditorCase parameter; the tests pass it to open() through GetParam().
class BothEditors : public Editor, public testing::WithParamInterface<EditorCase> {};

TEST_P(BothEditors, ShowsTheTableInOneColumnUnderItsHeader)
{
    open(GetParam(), {QStringLiteral("pierwszy"), QStringLiteral("drugi")});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Form"));
    // The expected size goes through the same bounding as the screen demands, so the test also
    // holds on a screen smaller than 900 by 500.
    EXPECT_EQ(editor->size(),
              ui_scale::bounded_size(QSize(900, 500), editor->screen()->availableSize()));
    EXPECT_EQ(view->model()->columnCount(), 1);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(),
              QString::fromUtf8(GetParam().header));
    // Lets pending resize and layout events arrive before the column width is compared with the
    // viewport.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->horizontalHeader()->sectionSize(0), view->viewport()->width());
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("pierwszy"), QStringLiteral("drugi")}));
}

TEST_P(BothEditors, AddStoresAnEmptyRowAndOpensItsEditor)
{
    open(GetParam(), {QStringLiteral("pierwszy")});
    click("addButton");
    // The row is in the table as soon as the button is clicked, before anything is typed into it.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("pierwszy"), QString()}));
    EXPECT_EQ(storedTypes(), (QStringList{QStringLiteral("text"), QStringLiteral("text")}));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("pierwszy"), QString()}));
    // Row 1 is the new one. The check also guards commit(), which needs an open cell editor there.
    ASSERT_NE(cellEditor(1), nullptr);

    commit(1, QStringLiteral("nowy"));
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("pierwszy"), QStringLiteral("nowy")}));
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_P(BothEditors, OfRowsOfEqualTextOnlyTheOneTouchedChanges)
{
    // Equal texts cannot identify a row, so a write that looked rows up by their text would hit
    // both twins. Of {twin, twin, inny}, editing row 1 must leave row 0 alone, and deleting row 0
    // must then leave "zmieniony" and "inny". The empty twin covers rows just added and not filled
    // in.
    for (const QString& twin : {QString(), QStringLiteral("pilne")}) {
        SCOPED_TRACE(twin.toStdString());
        open(GetParam(), {twin, twin, QStringLiteral("inny")});

        edit(1, QStringLiteral("zmieniony"));
        EXPECT_EQ(stored(),
                  (QStringList{twin, QStringLiteral("zmieniony"), QStringLiteral("inny")}));

        selectRows({0});
        click("delButton");
        EXPECT_EQ(stored(), (QStringList{QStringLiteral("zmieniony"), QStringLiteral("inny")}));
        // Not reloaded: the removed row stays as a blank line.
        EXPECT_EQ(view->model()->rowCount(), 3);
        EXPECT_TRUE(boxes().isEmpty());
    }
}

TEST_P(BothEditors, DeleteWantsExactlyOneSelectedRow)
{
    const QStringList rows{QStringLiteral("a"), QStringLiteral("b")};
    for (const auto& selection : {std::initializer_list<int>{}, {0, 1}}) {
        SCOPED_TRACE(selection.size());
        open(GetParam(), rows);
        selectRows(selection);
        click("delButton");
        // The recorder keeps its lines across both passes, so only the newest box belongs to this
        // click.
        EXPECT_EQ(boxes().takeLast(),
                  QStringLiteral("Błąd: Dokładnie jeden wiersz musi być zaznaczony!"));
        EXPECT_EQ(stored(), rows);
        EXPECT_EQ(shown(), rows);
    }
}

// Each refused statement is shown under "Błąd" with the database's reason,
// and the table keeps what it held.
TEST_P(BothEditors, RefusedWritesAreReported)
{
    const struct {
        const char* event;
        void (*act)(Editor& test);
    } cases[] = {
        {"INSERT", [](Editor& test) { test.click("addButton"); }},
        {"UPDATE", [](Editor& test) { test.edit(0, QStringLiteral("zmieniony")); }},
        {"DELETE",
         [](Editor& test) {
             test.selectRows({0});
             test.click("delButton");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Boxes pile up over the three cases; the count taken here lets mid() cut off those of
        // earlier passes.
        const QStringList before = recorder.lines();
        open(GetParam(), {QStringLiteral("stary")});
        // Created only after open() has written its row, since the INSERT trigger would refuse
        // that row as well.
        sql(QStringLiteral("create trigger refuse before %1 on %2 begin "
                           "select raise(abort, 'zablokowane przez test'); end")
                .arg(QLatin1String(c.event), QLatin1String(GetParam().table))
                .toUtf8()
                .constData());

        c.act(*this);
        const QStringList shownBoxes = boxes().mid(before.size());
        ASSERT_EQ(shownBoxes.size(), 1) << shownBoxes.join(u'\n').toStdString();
        EXPECT_THAT(shownBoxes[0].toStdString(), HasSubstr("Błąd: zablokowane przez test"));
        EXPECT_EQ(stored(), QStringList{QStringLiteral("stary")});
        // A refused insert must not leave its row behind in the model either.
        EXPECT_EQ(view->model()->rowCount(), 1);
        // The next pass fills the table again and creates a trigger of the same name, and both
        // would fail if this one remained.
        sql("drop trigger refuse");
    }
}

TEST_P(BothEditors, SaveSubmitsAnEditTheDatabaseRefusedBefore)
{
    open(GetParam(), {QStringLiteral("stary")});
    sql(QStringLiteral("create trigger refuse before update on %1 begin "
                       "select raise(abort, 'zablokowane przez test'); end")
            .arg(QLatin1String(GetParam().table))
            .toUtf8()
            .constData());
    edit(0, QStringLiteral("nowy"));
    ASSERT_EQ(boxes().size(), 1);
    // The refused text stays in the model, and that pending edit is what the save button submits
    // below.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("nowy")});

    sql("drop trigger refuse");
    click("saveButton");
    EXPECT_EQ(stored(), QStringList{QStringLiteral("nowy")});
    // Still the one box from the refused edit: the successful save reports nothing.
    EXPECT_EQ(boxes().size(), 1);
}

TEST_P(BothEditors, QuitClosesTheEditorBeforeTheConnection)
{
    open(GetParam(), {QStringLiteral("pilne")});
    // QPointer turns null when the widget is destroyed, so it tells a destroyed editor from one
    // that is merely hidden. The local name hides the fixture's shown().
    QPointer<QWidget> shown = editor;
    window->ui->actionExit->trigger();
    EXPECT_TRUE(shown.isNull()) << "an editor outlived the database connection it edits";
}

// The name becomes the suffix of each test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Editors, BothEditors, testing::Values(TAGS, REMARKS),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns all entries of the combo box, including the fixed first one, "Klasyfikacja własna",
// which stands there even without tags.
QStringList tagFilter(const MyMainWindow& window)
{
    QStringList items;
    for (int i = 0; i < window.ui->translationTagComboBox->count(); ++i)
        items << window.ui->translationTagComboBox->itemText(i);
    return items;
}

TEST_F(Editor, TagsReachTheTagFilterOnlyOnSave)
{
    open(TAGS, {QStringLiteral("pilne")});
    click("addButton");
    commit(1, QStringLiteral("ustne"));
    // "ustne" has been committed in the editor by now, yet the filter still lists what it held
    // when the window opened.
    EXPECT_EQ(tagFilter(*window),
              (QStringList{QStringLiteral("Klasyfikacja własna"), QStringLiteral("pilne")}));

    click("saveButton");
    EXPECT_EQ(tagFilter(*window), (QStringList{QStringLiteral("Klasyfikacja własna"),
                                               QStringLiteral("pilne"), QStringLiteral("ustne")}));
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("pilne"), QStringLiteral("ustne")}));
}

TEST_F(Editor, SavingRemarksLeavesTheTagFilterAlone)
{
    open(REMARKS, {QStringLiteral("kopia")});
    // Written behind the window's back after it opened, so "pilne" would turn up in the filter if
    // saving remarks reloaded it.
    sql("insert into tags (tag) values ('pilne')");
    click("saveButton");
    EXPECT_EQ(tagFilter(*window), QStringList{QStringLiteral("Klasyfikacja własna")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("kopia")});
    EXPECT_TRUE(boxes().isEmpty());
}

} // namespace
