/*
 * Installs a fake message service that stores each box and returns without waiting, and reinstates
 * the former service on destruction. The recorder scripts and reads the fake through a raw
 * pointer, so the fake has to stay installed meanwhile.
 */
#include "support/gui/messagerecorder.h"

#include "Main/db.h"

namespace testenv {

class MessageRecorder::Fake : public messages::Service {
public:
    QMessageBox::StandardButton show(messages::Kind kind, QWidget* parent, const QString& title,
                                     const QString& text) override
    {
        // The transaction state is read at the moment of showing, since it may have changed by the
        // time a test looks.
        boxes.append({kind, title, text, parent, db::in_transaction()});
        if (kind != messages::Kind::Question)
            return QMessageBox::Ok;
        // Reached by questions alone: after answer(true), a box of another kind leaves the answer
        // queued for the next question.
        const bool yes = !answers.isEmpty() && answers.takeFirst();
        return yes ? QMessageBox::Yes : QMessageBox::No;
    }

    QList<Box> boxes;
    QList<bool> answers;
};

MessageRecorder::MessageRecorder()
{
    auto owned = std::make_unique<Fake>();
    fake = owned.get();
    previous = messages::install(std::move(owned));
}

MessageRecorder::~MessageRecorder()
{
    messages::install(std::move(previous));
}

void MessageRecorder::answer(bool yes)
{
    fake->answers.append(yes);
}

QList<MessageRecorder::Box> MessageRecorder::boxes() const
{
    return fake->boxes;
}

QStringList MessageRecorder::lines() const
{
    QStringList out;
    for (const Box& box : fake->boxes)
        out << box.title + QStringLiteral(": ") + box.text;
    return out;
}

} // namespace testenv
