/*
 * Prepares the data folder before each test, and afterwards takes down the window, logging and
 * database connections in that order.
 */
#include "support/gui/windowfixture.h"

#include "Main/config.h"

#include "support/programdatabase.h"

#include "ui_wiklor.h"

#include <QCoreApplication>
#include <QSqlDatabase>

namespace testenv {

void WindowFixture::SetUp()
{
    config::ensure_data_dir(bundled.path());
}

void WindowFixture::TearDown()
{
    if (window)
        window->closeConnection();
    window.reset();
    logs::shutdown_logging();
    // Comes after the window is gone, because Qt warns when a connection is removed while
    // something still uses it.
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
}

main_::MyMainWindow& WindowFixture::openWindow()
{
    if (window)
        window->closeConnection();
    // Without this, make_unique would build the new window while the old one was still alive.
    window.reset();
    window = std::make_unique<main_::MyMainWindow>();
    return *window;
}

QTableWidget* WindowFixture::shownList(QTableWidget* list)
{
    window->show();
    window->ui->tabWidget->setCurrentWidget(list->parentWidget());
    // Lets the pending show and tab events run before the caller reads the list.
    QCoreApplication::processEvents();
    return list;
}

void WindowFixture::sql(const char* statement, const QVariantList& params)
{
    sqlOnFile(statement, params);
}

QVariant WindowFixture::translator(const char* column)
{
    return translatorColumn(column);
}

} // namespace testenv
