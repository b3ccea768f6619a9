#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A reader of XLSX workbooks as a spreadsheet program shows them, for the
// tests of the files the program writes.
namespace testenv {

struct WorkbookCell {
    QString text;        // escapes decoded; empty for a blank cell
    bool isText = false; // a shared-string cell, never a number or formula
    bool bold = false;
    bool wrapped = false;
    bool topAligned = false;
    bool alignedLeftOrRight = false; // any horizontal alignment set
};

struct WorkbookSheet {
    QString name;
    QString frozenAt;                // top left cell of a frozen pane; empty when none
    QList<double> columnWidths;      // in characters, by column from A; 0 when unset
    QList<QList<WorkbookCell>> rows; // from row 1, cells from column A
};

// Every sheet in workbook order; an empty list when the file is no
// workbook.
QList<WorkbookSheet> readWorkbook(const QString& path);

// The texts of a sheet's rows.
QList<QStringList> texts(const WorkbookSheet& sheet);

} // namespace testenv
