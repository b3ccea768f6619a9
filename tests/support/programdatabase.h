#pragma once

// The program's database in the test's data folder, and the rows a test
// writes into it as another program would.
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <utility>

namespace testenv {

// The two stock pairs of a new database.
inline const QString ENGLISH = QStringLiteral("z angielskiego na polski");
inline const QString TO_ENGLISH = QStringLiteral("z polskiego na angielski");

// Runs one statement on the database file directly, outside the default connection.
void sqlOnFile(const char* statement, const QVariantList& params = {});
// Inserts a row into `table` with the given id and columns.
void insertRow(const char* table, qint64 id, const QVariantMap& columns);
// A customer named "Klient <id>" unless the columns say otherwise.
void insertCustomer(qint64 id, QVariantMap columns = {});
// An order of customer 1 dated 2024-01-10, unless the columns say otherwise.
void insertTranslation(qint64 id, QVariantMap columns = {});
// One column of the translator row, read through the default connection.
QVariant translatorColumn(const char* column);

// A new database of the program, with its two stock pairs ("z angielskiego
// na polski" priced 44.07, 74.94, 40, 90, copies 5, certification 22.03),
// open on the default connection as the main window opens it.
class ProgramDatabase : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void sql(const char* statement, const QVariantList& params = {})
    {
        sqlOnFile(statement, params);
    }
    void customer(qint64 id, QVariantMap columns = {}) { insertCustomer(id, std::move(columns)); }
    void translation(qint64 id, QVariantMap columns = {})
    {
        insertTranslation(id, std::move(columns));
    }
    void prices(qint64 id, const QVariantMap& columns) { insertRow("prices", id, columns); }
    QVariant translator(const char* column) { return translatorColumn(column); }
};

} // namespace testenv
