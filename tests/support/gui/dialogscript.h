#pragma once

#include "Main/gui/dialogs.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace testenv {

// Takes the place of every file and folder dialog while it lives: records each
// request and answers with the scripted paths in turn; a dialog with no answer
// left fails the test and is cancelled.
class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // An empty path answers as a cancelled dialog.
    void answer(const QString& path);
    // Answers a dialog of several files; none answers as cancelled.
    void answer_files(const QStringList& paths);
    QList<dialogs::Request> requests() const;

private:
    class Fake;
    Fake* fake;
    std::unique_ptr<dialogs::Service> previous;
};

} // namespace testenv
