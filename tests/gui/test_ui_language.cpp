/*
 * Applies the Polish interface language and checks that it reaches the default locale, Qt's own
 * texts, the context menu of a line edit and the month names of a date field, while numeric and
 * ISO date strings keep their form.
 */
#include "Main/gui/ui_language.h"

#include "support/qtprint.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(UiLanguage, QtsOwnTextsAndDatesArePolishWhileStoredFormsStay)
{
    ASSERT_TRUE(ui_language::apply_polish());
    EXPECT_EQ(QLocale().name(), QStringLiteral("pl_PL"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Anuluj"));

    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList actions;
    for (const QAction* action : menu->actions())
        actions << action->text();
    EXPECT_TRUE(actions.contains(QStringLiteral("&Wklej\tCtrl+V")))
        << actions.join(u'|').toStdString();

    QDateEdit date(QDate(2014, 1, 1));
    date.setDisplayFormat(QStringLiteral("d MMM yyyy"));
    EXPECT_EQ(date.text(), QStringLiteral("1 sty 2014"));
    EXPECT_EQ(date.date().toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("2014-01-01"));
    EXPECT_EQ(QDate(2014, 1, 1).toString(Qt::ISODate), QStringLiteral("2014-01-01"));
}

} // namespace
