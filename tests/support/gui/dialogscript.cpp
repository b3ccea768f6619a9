/*
 * Swaps a scripted service in for the program's dialogs and puts the former one back on
 * destruction. The test queues answers in the fake, and each dialog the program opens takes the
 * oldest one left.
 */
#include "support/gui/dialogscript.h"

#include <gtest/gtest.h>

namespace testenv {

class DialogScript::Fake : public dialogs::Service {
public:
    // Draws on the same queue as ask_files; value(0) turns an empty list into an empty string, the
    // cancelled answer.
    QString ask(const dialogs::Request& request) override { return ask_files(request).value(0); }

    QStringList ask_files(const dialogs::Request& request) override
    {
        requests.append(request);
        if (answers.isEmpty()) {
            ADD_FAILURE() << "unexpected dialog: " << request.caption.toStdString();
            return {};
        }
        return answers.takeFirst();
    }

    QList<dialogs::Request> requests;
    QList<QStringList> answers;
};

DialogScript::DialogScript()
{
    auto owned = std::make_unique<Fake>();
    // The installed service takes ownership below, so this raw pointer is good only while the fake
    // stays installed.
    fake = owned.get();
    previous = dialogs::install(std::move(owned));
}

DialogScript::~DialogScript()
{
    dialogs::install(std::move(previous));
}

void DialogScript::answer(const QString& path)
{
    fake->answers.append(path.isEmpty() ? QStringList() : QStringList{path});
}

void DialogScript::answer_files(const QStringList& paths)
{
    fake->answers.append(paths);
}

QList<dialogs::Request> DialogScript::requests() const
{
    return fake->requests;
}

} // namespace testenv
