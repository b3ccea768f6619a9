#pragma once

#include "Main/gui/messages.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace testenv {

// Takes the place of every message box while it lives: records each box and
// answers at once, questions with the scripted answers in turn ("Nie" when
// none is left).
class MessageRecorder {
public:
    struct Box {
        messages::Kind kind;
        QString title;
        QString text;
        QWidget* parent;
        // A box shown inside a transaction would keep the database locked.
        bool during_transaction;
    };

    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void answer(bool yes);
    QList<Box> boxes() const;
    // "title: text" of each box, in order.
    QStringList lines() const;

private:
    class Fake;
    Fake* fake;
    std::unique_ptr<messages::Service> previous;
};

} // namespace testenv
