#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

class QWidget;

// Every message box of the program goes through this one service, so that
// tests and the self-check can put a recorder in place of real boxes.
namespace messages {

enum class Kind { Critical, Warning, Information, About, Question };

class Service {
public:
    virtual ~Service() = default;
    // Shows one modal box and returns the button chosen.
    virtual QMessageBox::StandardButton show(Kind kind, QWidget* parent, const QString& title,
                                             const QString& text) = 0;
};

// Replaces the service for the whole process; returns the one it replaced.
std::unique_ptr<Service> install(std::unique_ptr<Service> service);

void critical(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void information(QWidget* parent, const QString& title, const QString& text);
void about(QWidget* parent, const QString& title, const QString& text);
// A question with the buttons "Tak" and "Nie", "Nie" the default; true for "Tak".
bool question(QWidget* parent, const QString& title, const QString& text);

} // namespace messages
