/*
 * Shows Qt's file and folder dialogs through one replaceable service. The free functions pack
 * their arguments into a Request and pass it to whatever current() holds, which is QtDialogs until
 * install() swaps in another. An empty result means that nothing was chosen.
 */
#include "Main/gui/dialogs.h"

#include <QFileDialog>

namespace dialogs {

namespace {

class QtDialogs : public Service {
public:
    QString ask(const Request& r) override
    {
        switch (r.kind) {
        case Kind::OpenFile:
            return QFileDialog::getOpenFileName(r.parent, r.caption, r.directory, r.filter);
        case Kind::SaveFile:
            return QFileDialog::getSaveFileName(r.parent, r.caption, r.directory, r.filter);
        case Kind::Directory:
            return QFileDialog::getExistingDirectory(r.parent, r.caption, r.directory);
        }
        // Reached only by a value outside the enumeration; the caller sees it as a cancelled
        // dialog.
        return {};
    }

    QStringList ask_files(const Request& r) override
    {
        // Qt has a separate call for several files, so r.kind plays no part here.
        return QFileDialog::getOpenFileNames(r.parent, r.caption, r.directory, r.filter);
    }
};

std::unique_ptr<Service>& current()
{
    // Built at the first call, so it does not depend on the order in which static objects are
    // initialised.
    static std::unique_ptr<Service> service = std::make_unique<QtDialogs>();
    return service;
}

QString ask(Kind kind, QWidget* parent, const QString& caption, const QString& directory,
            const QString& filter)
{
    return current()->ask({kind, parent, caption, directory, filter});
}

} // namespace

std::unique_ptr<Service> install(std::unique_ptr<Service> service)
{
    // The former service moves into the parameter and goes back to the caller instead of being
    // destroyed.
    std::swap(current(), service);
    return service;
}

QString open_file(QWidget* parent, const QString& caption, const QString& directory,
                  const QString& filter)
{
    return ask(Kind::OpenFile, parent, caption, directory, filter);
}

QStringList open_files(QWidget* parent, const QString& caption, const QString& directory,
                       const QString& filter)
{
    return current()->ask_files({Kind::OpenFile, parent, caption, directory, filter});
}

QString save_file(QWidget* parent, const QString& caption, const QString& directory,
                  const QString& filter)
{
    return ask(Kind::SaveFile, parent, caption, directory, filter);
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& directory)
{
    return ask(Kind::Directory, parent, caption, directory, {});
}

} // namespace dialogs
