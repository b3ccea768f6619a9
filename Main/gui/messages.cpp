/*
 * Routes the five kinds of message box through one replaceable service object. Each free function
 * passes its Kind, parent, title and text to whatever current() holds, and only question() looks
 * at the button that comes back. Until install() swaps something else in, that is a BoxService,
 * which opens real modal Qt boxes.
 */
#include "Main/gui/messages.h"

#include <QAbstractButton>

namespace messages {

namespace {

// Built by hand rather than with QMessageBox::question(), so that the two buttons can carry their
// own captions. Their standard ids stay, which is why the result can still be compared with Yes.
QMessageBox::StandardButton ask(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
    box.setDefaultButton(QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}

class BoxService : public Service {
public:
    QMessageBox::StandardButton show(Kind kind, QWidget* parent, const QString& title,
                                     const QString& text) override
    {
        switch (kind) {
        case Kind::Critical:
            return QMessageBox::critical(parent, title, text);
        case Kind::Warning:
            return QMessageBox::warning(parent, title, text);
        case Kind::Information:
            return QMessageBox::information(parent, title, text);
        case Kind::About:
            QMessageBox::about(parent, title, text);
            // QMessageBox::about() returns nothing, so its single button is reported here.
            return QMessageBox::Ok;
        case Kind::Question:
            return ask(parent, title, text);
        }
        return QMessageBox::NoButton;
    }
};

// Built on the first call, so it is ready however early that comes. The reference lets install()
// exchange the pointer itself.
std::unique_ptr<Service>& current()
{
    static std::unique_ptr<Service> service = std::make_unique<BoxService>();
    return service;
}

} // namespace

std::unique_ptr<Service> install(std::unique_ptr<Service> service)
{
    // After the swap the parameter holds the old service, whose ownership passes to the caller.
    std::swap(current(), service);
    return service;
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    current()->show(Kind::Critical, parent, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    current()->show(Kind::Warning, parent, title, text);
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    current()->show(Kind::Information, parent, title, text);
}

void about(QWidget* parent, const QString& title, const QString& text)
{
    current()->show(Kind::About, parent, title, text);
}

bool question(QWidget* parent, const QString& title, const QString& text)
{
    return current()->show(Kind::Question, parent, title, text) == QMessageBox::Yes;
}

} // namespace messages
