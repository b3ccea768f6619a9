#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QTextDocument;
class QTextEdit;

// The modal dialog in which a rendered printout can be corrected before it
// is saved, and the folder the next printout's save dialog starts in.
namespace PrintoutPreview {

inline constexpr char SAVE_DIR_KEY[] = "wydruki/ostatni_folder";

// Takes the edited document; true when the dialog may close.
using SaveFunction = std::function<bool(QTextDocument*)>;

class PrintoutPreview : public QDialog {
    Q_OBJECT

public:
    PrintoutPreview(QWidget* parent, const QString& title, const QString& html,
                    SaveFunction on_save);

    // The editor's own document, with the user's corrections; it counts as
    // modified only once the user has changed it.
    QTextDocument* document() const;
    // Closes the dialog only when on_save succeeds, so that a cancelled or
    // failed save keeps the corrections on screen.
    void save();

    SaveFunction on_save;
    QTextEdit* editor;
    QPushButton* saveButton;
    QPushButton* rejectButton;
};

// The remembered folder while it exists, the home folder otherwise.
QString last_save_dir();
// Remembers `folder`; a settings file that cannot be written is only logged,
// since the printout itself has been saved.
void remember_save_dir(const QString& folder);

} // namespace PrintoutPreview
