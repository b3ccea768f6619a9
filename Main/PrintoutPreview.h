#pragma once

#include "Main/config.h"

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QTextDocument;
class QTextEdit;

// The modal dialog in which a rendered printout can be corrected before it
// is saved, and the folder the next printout's save dialog starts in.
namespace PrintoutPreview {

using config::last_save_dir;
using config::remember_save_dir;
using config::SAVE_DIR_KEY;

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

} // namespace PrintoutPreview
