/*
 * Shows rendered HTML in a rich-text editor and hands the edited document to a function supplied
 * by the caller. The Save button leads to save(), not straight to accept(), so that function's
 * result decides whether the dialog closes; the reject button goes to QDialog::reject and never
 * calls it.
 */
#include "Main/PrintoutPreview.h"

#include "Main/ui_scale.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace PrintoutPreview {

// Inside the body on_save names the parameter, already moved from; code that needs the function
// here must use this->on_save.
PrintoutPreview::PrintoutPreview(QWidget* parent, const QString& title, const QString& html,
                                 SaveFunction on_save)
    : QDialog(parent)
    , on_save(std::move(on_save))
    , editor(new QTextEdit(this))
{
    setWindowTitle(QStringLiteral("Podgląd wydruku – ") + title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Możesz poprawić treść przed zapisem. Zmiany "
                                                "dotyczą tylko tego pliku, nie wzorca."),
                                 this));

    editor->setHtml(html);
    // A printout is a white page whatever the colour scheme.
    QPalette page = editor->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    editor->setPalette(page);
    layout->addWidget(editor);

    auto* buttons = new QDialogButtonBox(this);
    // The role, not the text, ties a button to a signal: AcceptRole raises accepted, RejectRole
    // raises rejected.
    saveButton = buttons->addButton(QStringLiteral("Zapisz"), QDialogButtonBox::AcceptRole);
    rejectButton = buttons->addButton(QStringLiteral("Odrzuć"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintoutPreview::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(900, 1000);
    ui_scale::fit_to_screen(this);
}

QTextDocument* PrintoutPreview::document() const
{
    return editor->document();
}

void PrintoutPreview::save()
{
    if (on_save(document()))
        accept();
}

} // namespace PrintoutPreview
