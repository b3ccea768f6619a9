#pragma once

// A data folder with a few customers and orders, written before the main
// window opens, and readers of what its lists show.
#include "support/gui/windowfixture.h"

#include "Main/QTWI.h"

#include "support/programdatabase.h"

#include <QStringList>
#include <QTableWidget>
#include <QVariantMap>

#include <algorithm>

namespace testenv {

class TabsFixture : public WindowFixture {
protected:
    // Inserts a row into `table` with the given id and columns.
    void insert(const char* table, qint64 id, const QVariantMap& columns)
    {
        insertRow(table, id, columns);
    }

    void customer(qint64 id, QVariantMap columns = {}) { insertCustomer(id, std::move(columns)); }

    // An order of customer 1 dated 2024-01-10, unless the columns say otherwise.
    void translation(qint64 id, QVariantMap columns = {})
    {
        insertTranslation(id, std::move(columns));
    }

    // The record ids the table shows, in ascending order.
    static QList<qint64> shownIds(const QTableWidget* table)
    {
        QList<qint64> ids;
        for (int row = 0; row < table->rowCount(); ++row)
            ids << cell(table, row, 0)->getID().toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static const QTWI::QTWI* cell(const QTableWidget* table, int row, int column)
    {
        return dynamic_cast<const QTWI::QTWI*>(table->item(row, column));
    }

    // The full texts of the row that shows record `id`.
    static QStringList rowTexts(const QTableWidget* table, qint64 id)
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (cell(table, row, 0)->getID().toLongLong() != id)
                continue;
            for (int column = 0; column < table->columnCount(); ++column)
                texts << cell(table, row, column)->fullText();
        }
        return texts;
    }
};

} // namespace testenv
