/*
 * Checks the two generated list forms, for tags and for remarks, on a bare QWidget without
 * database or editor logic. A traits struct per form supplies the Ui class, the expected texts and
 * access to the table view, and the typed fixture ListForm runs the same tests on both. Its
 * constructor calls setupUi(), so each test starts with a finished form.
 */
#include "ui_tagi.h"
#include "ui_uwagi.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// The table view has a different member name in each form, so view() gives the typed tests one way
// to reach it.
struct TagsForm {
    using Ui = Ui_tagsWidget;
    static constexpr const char* name = "tagsWidget";
    static constexpr const char* label = "Definiowanie własnego klasyfikowania tłumaczeń";
    static QTableView* view(Ui& ui) { return ui.tagsTableView; }
};

struct RemarksForm {
    using Ui = Ui_remarksWidget;
    static constexpr const char* name = "remarksWidget";
    static constexpr const char* label = "Standardowe uwagi o dokumencie";
    static QTableView* view(Ui& ui) { return ui.remarksTableView; }
};

// The widgets belong to window as its children; ui only holds pointers to them. In the tests the
// base class depends on the type parameter, which is why members are reached through this.
template <typename Form> class ListForm : public testing::Test {
protected:
    ListForm() { ui.setupUi(&window); }

    QWidget window;
    typename Form::Ui ui;
};

using Forms = testing::Types<TagsForm, RemarksForm>;
TYPED_TEST_SUITE(ListForm, Forms);

TYPED_TEST(ListForm, WindowHasItsNameSizeAndTitle)
{
    EXPECT_EQ(this->window.objectName(), QString::fromLatin1(TypeParam::name));
    EXPECT_EQ(this->window.size(), QSize(900, 500));
    EXPECT_EQ(this->window.windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(this->window.layout(), this->ui.mainLayout);
}

TYPED_TEST(ListForm, ObjectNameIsKeptWhenTheWindowHasOne)
{
    QWidget named;
    // setupUi() assigns its own name only to a widget without one, so a name set beforehand
    // survives.
    named.setObjectName(QStringLiteral("edytor"));
    typename TypeParam::Ui ui;
    ui.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("edytor"));
}

TYPED_TEST(ListForm, LabelTableAndButtonRowStandTopToBottom)
{
    auto& ui = this->ui;
    QTableView* view = TypeParam::view(ui);
    // Fatal, because itemAt() returns null past the end and the lines below dereference it.
    ASSERT_EQ(ui.mainLayout->count(), 3);
    EXPECT_EQ(ui.mainLayout->itemAt(0)->widget(), ui.label);
    EXPECT_EQ(ui.mainLayout->itemAt(1)->widget(), view);
    EXPECT_EQ(ui.mainLayout->itemAt(2)->layout(), ui.buttonsLayout);
    EXPECT_EQ(ui.mainLayout->objectName(), QStringLiteral("mainLayout"));

    EXPECT_EQ(ui.label->text(), QString::fromUtf8(TypeParam::label));
    EXPECT_EQ(ui.label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(ui.label->wordWrap());
    // The form brings no model; supplying one is left to the code that uses the form.
    EXPECT_EQ(view->model(), nullptr);
}

TYPED_TEST(ListForm, ButtonsStandRightOfTheSpacerInOrder)
{
    auto& ui = this->ui;
    QHBoxLayout* row = ui.buttonsLayout;
    EXPECT_EQ(row->objectName(), QStringLiteral("buttonsLayout"));
    ASSERT_EQ(row->count(), 4);
    EXPECT_EQ(row->itemAt(0)->spacerItem(), ui.buttonsSpacer);
    EXPECT_EQ(ui.buttonsSpacer->sizeHint(), QSize(40, 20));
    EXPECT_EQ(ui.buttonsSpacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(ui.buttonsSpacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    const struct {
        QPushButton* button;
        const char* name;
        const char* text;
    } buttons[] = {
        {ui.addButton, "addButton", "Dodaj"},
        {ui.saveButton, "saveButton", "Zapisz"},
        {ui.delButton, "delButton", "Usuń"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(buttons[i].name);
        // Shifted by one because the spacer takes index 0: addButton is item 1, delButton item 3.
        EXPECT_EQ(row->itemAt(i + 1)->widget(), buttons[i].button);
        EXPECT_EQ(buttons[i].button->objectName(), QString::fromLatin1(buttons[i].name));
        EXPECT_EQ(buttons[i].button->text(), QString::fromUtf8(buttons[i].text));
    }
}

TYPED_TEST(ListForm, LabelAndButtonsShareOneBoldFont)
{
    QFont bold;
    bold.setBold(true);
    auto& ui = this->ui;
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui.label), static_cast<QWidget*>(ui.addButton),
          static_cast<QWidget*>(ui.saveButton), static_cast<QWidget*>(ui.delButton)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->font(), bold);
        // The mask shows that the weight alone is set, so family and size still follow the
        // parent's font.
        EXPECT_EQ(widget->font().resolveMask(), QFont::WeightResolved);
    }
    EXPECT_FALSE(TypeParam::view(ui)->font().bold());
}

TYPED_TEST(ListForm, ExtraHeightGoesToTheTableAndWidthToTheSpacer)
{
    auto& ui = this->ui;
    this->window.resize(900, 800);
    // The window is never shown, so the layout has to be made to apply the new size at once.
    ui.mainLayout->activate();
    EXPECT_GT(TypeParam::view(ui)->height(), 600);
    // QRect::right() is the last column inside, hence the 1: with a width of 900 and a right
    // margin of 9 the button must end at 890.
    EXPECT_EQ(ui.delButton->geometry().right(),
              this->window.width() - 1 - ui.mainLayout->contentsMargins().right());
}

} // namespace
