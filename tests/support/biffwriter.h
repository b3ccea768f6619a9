#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// BIFF8 records of test workbooks, to be put in a compound file's
// "Workbook" stream.
namespace testenv::biff {

QByteArray record(quint16 type, const QByteArray& data);

// The string forms: a 16-bit length (8-bit for the short one), flags, and
// the characters in one byte each when all fit, else UTF-16LE.
QByteArray unicodeString(const QString& text);
QByteArray shortUnicodeString(const QString& text);

QByteArray sst(const QStringList& strings);
QByteArray labelSst(quint16 row, quint16 column, quint32 index);
QByteArray label(quint16 row, quint16 column, const QString& text);
QByteArray number(quint16 row, quint16 column, double value);
QByteArray rk(quint16 row, quint16 column, quint32 value);
QByteArray mulRk(quint16 row, quint16 column, const std::vector<quint32>& values);
QByteArray boolErr(quint16 row, quint16 column, quint8 value, bool error);
// A formula cell with its cached result: a number, or the 8 bytes of a
// special result (kind, 0, value, ..., 0xFFFF).
QByteArray formula(quint16 row, quint16 column, double result);
QByteArray formulaSpecial(quint16 row, quint16 column, quint8 kind, quint8 value = 0);
QByteArray stringResult(const QString& text);
QByteArray filePass();

struct Sheet {
    QString name;
    QByteArray cells;
    // 0 worksheet, 1 macro sheet, 2 chart.
    quint8 type = 0;
};

// The globals (BOF, `globals`, a BOUNDSHEET per sheet, EOF), then each
// sheet's BOF, cells and EOF.
QByteArray workbookStream(const std::vector<Sheet>& sheets, const QByteArray& globals = {});
// That stream as the "Workbook" of a compound file.
QByteArray workbook(const std::vector<Sheet>& sheets, const QByteArray& globals = {});

} // namespace testenv::biff
