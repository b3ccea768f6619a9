/*
 * Checks the generated form of the accounting window: names, texts, fonts, layouts, tab order and
 * what happens on resizing. The fixture runs setupUi on a fresh window for each test, and the
 * tests then read the widgets through the ui pointers. Most of them need no visible window; only
 * the resizing test shows it, because it compares real geometry.
 */
#include "support/gui/focuschain.h"
#include "ui_ksiegowosc.h"

#include <gtest/gtest.h>

namespace {

// The text a widget shows: a label's or button's text, a group's title, a
// field's content, a list's current item.
QString shownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    return qobject_cast<const QComboBox*>(widget)->currentText();
}

class AccountingForm : public testing::Test {
protected:
    // The widgets become children of the window, directly or through the group, and are destroyed
    // with it; ui only holds pointers to them.
    AccountingForm() { ui.setupUi(&window); }

    QWidget window;
    Ui_AccountingWidget ui;
};

TEST_F(AccountingForm, WindowHasItsNameSizeAndTitle)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("AccountingWidget"));
    EXPECT_EQ(window.size(), QSize(620, 300));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Księgowość internetowa"));
    EXPECT_TRUE(window.windowIcon().isNull());

    QWidget named;
    // A name given before setupUi is kept; the form's own name is set only where there is none.
    named.setObjectName(QStringLiteral("ksiegowosc"));
    Ui_AccountingWidget other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("ksiegowosc"));
}

TEST_F(AccountingForm, WidgetsHaveTheirNamesClassesParentsAndTexts)
{
    // The credential widgets belong to the group rather than the window, so hiding or disabling
    // the group would affect them together.
    QWidget* const group = ui.providerSettingsGroupBox;
    const struct {
        QWidget* widget;
        const char* name;
        const char* className;
        QWidget* parent;
        const char* text;
    } widgets[] = {
        {ui.titleLabel, "titleLabel", "QLabel", &window, "Księgowość internetowa"},
        {ui.providerLabel, "providerLabel", "QLabel", &window, "Wybierz księgowość internetową:"},
        {ui.accountingProviderComboBox, "accountingProviderComboBox", "QComboBox", &window, ""},
        {group, "providerSettingsGroupBox", "QGroupBox", &window, "Ustawienia"},
        {ui.usernameLabel, "usernameLabel", "QLabel", group, "Nazwa użytkownika"},
        {ui.accountingUsername, "accountingUsername", "QLineEdit", group, ""},
        {ui.keyLabel, "keyLabel", "QLabel", group, "Klucz API"},
        {ui.accountingSecurityKey, "accountingSecurityKey", "QLineEdit", group, ""},
        {ui.secretLabel, "secretLabel", "QLabel", group, "Klucz tajny"},
        {ui.accountingSecretKey, "accountingSecretKey", "QLineEdit", group, ""},
        {ui.apiInstructionButton, "apiInstructionButton", "QPushButton", group,
         "Instrukcja aktywacji i generowania kluczy"},
        {ui.saveButton, "saveButton", "QPushButton", &window, "Zapisz"},
        {ui.closeButton, "closeButton", "QPushButton", &window, "Zamknij"},
    };
    for (const auto& w : widgets) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.widget->objectName(), QLatin1String(w.name));
        // Gives the exact class, so a widget of a derived class with its own meta-object would
        // fail here.
        EXPECT_STREQ(w.widget->metaObject()->className(), w.className);
        EXPECT_EQ(w.widget->parentWidget(), w.parent);
        EXPECT_EQ(shownText(w.widget), QString::fromUtf8(w.text));
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // each of them, since the window is not shown in this test.
        EXPECT_FALSE(w.widget->isHidden()) << "hidden after setupUi";
        EXPECT_TRUE(w.widget->toolTip().isEmpty());
        EXPECT_TRUE(w.widget->styleSheet().isEmpty());
    }
    // The form brings no providers of its own, which is why the table expects an empty text for
    // the list.
    EXPECT_EQ(ui.accountingProviderComboBox->count(), 0);
    EXPECT_EQ(ui.titleLabel->alignment(), Qt::AlignCenter);
}

TEST_F(AccountingForm, KeysAreMaskedExceptWhileEditedAndLabelsPointAtTheirFields)
{
    EXPECT_EQ(ui.accountingUsername->echoMode(), QLineEdit::Normal);
    // This mode shows the characters only while the field is being edited and masks them
    // otherwise.
    EXPECT_EQ(ui.accountingSecurityKey->echoMode(), QLineEdit::PasswordEchoOnEdit);
    EXPECT_EQ(ui.accountingSecretKey->echoMode(), QLineEdit::PasswordEchoOnEdit);
    // A label's buddy is the field that gets the focus when the label's shortcut is used.
    EXPECT_EQ(ui.usernameLabel->buddy(), ui.accountingUsername);
    EXPECT_EQ(ui.keyLabel->buddy(), ui.accountingSecurityKey);
    EXPECT_EQ(ui.secretLabel->buddy(), ui.accountingSecretKey);
    for (QLineEdit* field :
         {ui.accountingUsername, ui.accountingSecurityKey, ui.accountingSecretKey}) {
        EXPECT_TRUE(field->placeholderText().isEmpty());
        EXPECT_TRUE(field->inputMask().isEmpty());
        // The default limit of QLineEdit, so the form doesn't shorten long keys.
        EXPECT_EQ(field->maxLength(), 32767);
    }
}

TEST_F(AccountingForm, HeadingAndButtonsAreBoldInTheWindowsFont)
{
    // Starting from the window's font and changing only the weight means the comparison also
    // catches a different family or size.
    QFont bold = window.font();
    bold.setBold(true);
    for (QWidget* widget :
         {static_cast<QWidget*>(ui.titleLabel), static_cast<QWidget*>(ui.saveButton),
          static_cast<QWidget*>(ui.closeButton)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->font(), bold);
    }
    EXPECT_FALSE(ui.providerLabel->font().bold());
    EXPECT_TRUE(ui.saveButton->isDefault());
    EXPECT_FALSE(ui.closeButton->isDefault());
}

TEST_F(AccountingForm, RowsStandInTheirLayoutsInOrder)
{
    QVBoxLayout* main = ui.mainLayout;
    EXPECT_EQ(window.layout(), main);
    EXPECT_EQ(main->objectName(), QStringLiteral("mainLayout"));
    // The counts are asserted before the items are read, since itemAt() gives null past the end.
    ASSERT_EQ(main->count(), 5);
    EXPECT_EQ(main->itemAt(0)->widget(), ui.titleLabel);
    EXPECT_EQ(main->itemAt(1)->layout(), ui.providerLayout);
    EXPECT_EQ(main->itemAt(2)->widget(), ui.providerSettingsGroupBox);
    EXPECT_EQ(main->itemAt(3)->spacerItem(), ui.verticalSpacer);
    EXPECT_EQ(main->itemAt(4)->layout(), ui.buttonsLayout);

    EXPECT_EQ(ui.providerLayout->objectName(), QStringLiteral("providerLayout"));
    ASSERT_EQ(ui.providerLayout->count(), 2);
    EXPECT_EQ(ui.providerLayout->itemAt(0)->widget(), ui.providerLabel);
    EXPECT_EQ(ui.providerLayout->itemAt(1)->widget(), ui.accountingProviderComboBox);
    const QSizePolicy policy = ui.accountingProviderComboBox->sizePolicy();
    EXPECT_EQ(policy.horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(policy.verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(policy.horizontalStretch(), 0);
    EXPECT_EQ(policy.verticalStretch(), 0);
    // Compared with a fresh QComboBox, so the form is held to the class's own default and not to a
    // fixed value.
    EXPECT_EQ(policy.hasHeightForWidth(), QComboBox().sizePolicy().hasHeightForWidth());

    QFormLayout* form = ui.credentialsLayout;
    EXPECT_EQ(ui.providerSettingsGroupBox->layout(), form);
    EXPECT_EQ(form->objectName(), QStringLiteral("credentialsLayout"));
    ASSERT_EQ(form->rowCount(), 4);
    // Label and field of each row from top to bottom. The button has no label, hence the null.
    const QWidget* rows[][2] = {
        {ui.usernameLabel, ui.accountingUsername},
        {ui.keyLabel, ui.accountingSecurityKey},
        {ui.secretLabel, ui.accountingSecretKey},
        {nullptr, ui.apiInstructionButton},
    };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // A row without a label has no item in that role, so the item is checked before its widget
        // is read. The field role is read unchecked and must be filled in each row.
        const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        EXPECT_EQ(label ? label->widget() : nullptr, rows[row][0]);
        EXPECT_EQ(form->itemAt(row, QFormLayout::FieldRole)->widget(), rows[row][1]);
    }

    EXPECT_EQ(ui.buttonsLayout->objectName(), QStringLiteral("buttonsLayout"));
    ASSERT_EQ(ui.buttonsLayout->count(), 3);
    EXPECT_EQ(ui.buttonsLayout->itemAt(0)->spacerItem(), ui.buttonsSpacer);
    EXPECT_EQ(ui.buttonsLayout->itemAt(1)->widget(), ui.saveButton);
    EXPECT_EQ(ui.buttonsLayout->itemAt(2)->widget(), ui.closeButton);

    // Both spacers ask for no room of their own and grow in one direction only: the one above the
    // buttons downwards, the one beside them sideways.
    const struct {
        QSpacerItem* spacer;
        QSizePolicy::Policy horizontal;
        QSizePolicy::Policy vertical;
    } spacers[] = {
        {ui.verticalSpacer, QSizePolicy::Minimum, QSizePolicy::Expanding},
        {ui.buttonsSpacer, QSizePolicy::Expanding, QSizePolicy::Minimum},
    };
    for (const auto& s : spacers) {
        EXPECT_EQ(s.spacer->sizeHint(), QSize(0, 0));
        EXPECT_EQ(s.spacer->sizePolicy().horizontalPolicy(), s.horizontal);
        EXPECT_EQ(s.spacer->sizePolicy().verticalPolicy(), s.vertical);
    }
    // With no stretch factors set, size policies alone decide who gets the spare room. The casts
    // give the different layout classes one common type for the list.
    for (QBoxLayout* box :
         {static_cast<QBoxLayout*>(main), static_cast<QBoxLayout*>(ui.providerLayout),
          static_cast<QBoxLayout*>(ui.buttonsLayout)})
        for (int i = 0; i < box->count(); ++i)
            EXPECT_EQ(box->stretch(i), 0) << box->objectName().toStdString() << " " << i;
}

TEST_F(AccountingForm, TabRunsFromTheListThroughTheFieldsToTheButtons)
{
    // The order in which Tab should reach the widgets; it follows the form from top to bottom.
    const QList<QWidget*> chain{ui.accountingProviderComboBox,
                                ui.accountingUsername,
                                ui.accountingSecurityKey,
                                ui.accountingSecretKey,
                                ui.apiInstructionButton,
                                ui.saveButton,
                                ui.closeButton};
    testenv::expectFocusChain(chain);
}

TEST_F(AccountingForm, SpareRoomGoesBelowTheGroupAndLeftOfTheButtons)
{
    window.show();
    // Applies the layout at once instead of waiting for its event, so the positions read next are
    // final. The same is needed again after resizing.
    ui.mainLayout->activate();
    const QRect group = ui.providerSettingsGroupBox->geometry();
    const QRect save = ui.saveButton->geometry();
    const QRect close = ui.closeButton->geometry();
    const int spareHeight = ui.verticalSpacer->geometry().height();
    const int spareWidth = ui.buttonsSpacer->geometry().width();

    // The window grows by 300 in width and 200 in height, and the checks below account for both
    // amounts.
    window.resize(620 + 300, 300 + 200);
    ui.mainLayout->activate();
    // Only the right edge moves: the group gets wider, while its position and height stay.
    EXPECT_EQ(ui.providerSettingsGroupBox->geometry(), group.adjusted(0, 0, 300, 0));
    EXPECT_EQ(ui.verticalSpacer->geometry().height(), spareHeight + 200);
    EXPECT_EQ(ui.buttonsSpacer->geometry().width(), spareWidth + 300);
    // The buttons keep their size and move by the full growth, because the spacers above and to
    // the left of them take it up.
    EXPECT_EQ(ui.saveButton->geometry(), save.translated(300, 200));
    EXPECT_EQ(ui.closeButton->geometry(), close.translated(300, 200));
}

} // namespace
