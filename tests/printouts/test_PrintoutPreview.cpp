/*
 * Checks the preview dialog, built directly from a parent, a number for the title, HTML and a save
 * callback. The callback gets the document as edited, and its answer decides whether Zapisz closes
 * the dialog. The tests pass lambdas that count calls or refuse at first, so nothing is written or
 * printed.
 */
#include "Main/PrintoutPreview.h"

#include "Main/ui_theme.h"

#include "support/qtprint.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

using Preview = PrintoutPreview::PrintoutPreview;

TEST(PrintoutPreviewDialog, ShowsTheNumberedTitleTheHintAndTheTwoButtons)
{
    Preview preview(nullptr, QStringLiteral("12/2026"), QStringLiteral("<p>Faktura</p>"),
                    [](QTextDocument*) { return true; });
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Podgląd wydruku \u2013 12/2026"));
    const auto labels = preview.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Możesz poprawić treść przed zapisem. Zmiany "
                                                "dotyczą tylko tego pliku, nie wzorca."));
    EXPECT_EQ(preview.saveButton->text(), QStringLiteral("Zapisz"));
    EXPECT_EQ(preview.rejectButton->text(), QStringLiteral("Odrzuć"));
    const auto* box = preview.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonRole(preview.saveButton), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(preview.rejectButton), QDialogButtonBox::RejectRole);
    EXPECT_EQ(preview.document()->toPlainText(), QStringLiteral("Faktura"));
}

TEST(PrintoutPreviewDialog, ThePageIsBlackOnWhiteUnderTheDarkScheme)
{
    // The palette belongs to the whole application. It is changed before the preview is built, the
    // page's colours are read while it is still dark, and it is put back so that later tests start
    // from the usual one.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(ui_theme::dark_palette());
    Preview preview(nullptr, QStringLiteral("x"), QStringLiteral("<p>x</p>"),
                    [](QTextDocument*) { return true; });
    const QPalette page = preview.editor->palette();
    QApplication::setPalette(before);
    EXPECT_EQ(page.color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(page.color(QPalette::Text), QColor(Qt::black));
}

TEST(PrintoutPreviewDialog, ClosesOnlyOnceTheSaveSucceedsAndKeepsTheCorrections)
{
    // Only the third call returns true. The first save sees untouched text (false), the second
    // sees the typed mark (true), and the third still sees true because a refused save does not
    // reset the flag.
    QList<bool> modified;
    int calls = 0;
    Preview preview(nullptr, QStringLiteral("x"), QStringLiteral("<p>Treść</p>"),
                    [&](QTextDocument* document) {
                        modified << document->isModified();
                        return ++calls == 3;
                    });
    // open() returns at once, where exec() would block before the clicks below.
    preview.open();
    preview.saveButton->click();
    EXPECT_TRUE(preview.isVisible());
    // Typing happens at the cursor, so it must move to the end for the text to become Treść!.
    preview.editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(preview.editor, "!");
    preview.saveButton->click();
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(preview.document()->toPlainText(), QStringLiteral("Treść!"));
    preview.saveButton->click();
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(preview.result(), QDialog::Accepted);
    EXPECT_EQ(modified, (QList<bool>{false, true, true}));
}

TEST(PrintoutPreviewDialog, EscapeDiscardsWithoutSaving)
{
    int calls = 0;
    // This callback would accept any save, so the count of zero shows that Escape never reached
    // it.
    Preview preview(nullptr, QStringLiteral("x"), QStringLiteral("<p>x</p>"),
                    [&](QTextDocument*) { return ++calls > 0; });
    preview.open();
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(preview.result(), QDialog::Rejected);
    EXPECT_EQ(calls, 0);
}

} // namespace
