#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// Every file and folder dialog of the program goes through this one service,
// so that tests answer them instead of a user.
namespace dialogs {

enum class Kind { OpenFile, SaveFile, Directory };

struct Request {
    Kind kind;
    QWidget* parent;
    QString caption;
    QString directory;
    QString filter; // empty for folders
};

class Service {
public:
    virtual ~Service() = default;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString ask(const Request& request) = 0;
    // The chosen existing files, none when the user cancelled.
    virtual QStringList ask_files(const Request& request) = 0;
};

// Replaces the service for the whole process; returns the one it replaced.
std::unique_ptr<Service> install(std::unique_ptr<Service> service);

QString open_file(QWidget* parent, const QString& caption, const QString& directory = {},
                  const QString& filter = {});
QStringList open_files(QWidget* parent, const QString& caption, const QString& directory = {},
                       const QString& filter = {});
QString save_file(QWidget* parent, const QString& caption, const QString& directory = {},
                  const QString& filter = {});
QString existing_directory(QWidget* parent, const QString& caption, const QString& directory = {});

} // namespace dialogs
