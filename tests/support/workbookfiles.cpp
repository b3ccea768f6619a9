/*
 * Reads an XLSX package back into plain sheets, rows and cells that a test can compare.
 * readWorkbook() loads the zip entries by name, then reads the relationships, the shared strings
 * and the styles, because a sheet's cells refer to the last two by index. Only then does it walk
 * the workbook part and pass each sheet's XML to readSheet(). The XML loops also end at a parse
 * error, so a missing or broken part gives what was read up to there instead of an exception.
 */
#include "support/workbookfiles.h"

#include "support/documentfiles.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace testenv {

namespace {

// The part of a cell format that the tests look at, at the same index as the format has in the
// styles part.
struct Style {
    bool bold = false;
    bool wrapped = false;
    bool topAligned = false;
    bool horizontal = false;
};

// Turns each escape of a UTF-16 unit back into that unit, so "a_x000A_b" becomes "a", a line feed
// and "b". `copied` marks the end of the last match, from where the plain text up to the next one
// is taken.
QString decoded(const QString& text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype copied = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).sliced(copied, match.capturedStart() - copied);
        out += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        copied = match.capturedEnd();
    }
    return out + text.sliced(copied);
}

// The position in the result is the index that cells use, so an "si" without text still adds an
// empty string. Several "t" runs in one "si", as rich text has them, are joined into one string.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"si")
            strings << QString();
        else if (reader.isStartElement() && reader.name() == u"t")
            strings.last() += decoded(reader.readElementText());
    }
    return strings;
}

QList<Style> cellStyles(const QByteArray& xml)
{
    // Filled in file order so that fontId can index it; this works because the fonts stand before
    // cellXfs in a styles part.
    QList<bool> boldFonts;
    QList<Style> styles;
    // "xf" elements also occur under cellStyleXfs. Counting those would shift the indexes, since a
    // cell's "s" counts within cellXfs.
    bool inCellXfs = false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        if (reader.isEndElement() && name == u"cellXfs")
            inCellXfs = false;
        if (!reader.isStartElement())
            continue;
        if (name == u"font")
            boldFonts << false;
        else if (name == u"b" && !boldFonts.isEmpty())
            boldFonts.last() = true;
        else if (name == u"cellXfs")
            inCellXfs = true;
        else if (inCellXfs && name == u"xf")
            styles << Style{
                boldFonts.value(reader.attributes().value(QLatin1String("fontId")).toInt())};
        else if (inCellXfs && name == u"alignment") {
            const QXmlStreamAttributes a = reader.attributes();
            styles.last().wrapped = a.value(QLatin1String("wrapText")) == u"1";
            styles.last().topAligned = a.value(QLatin1String("vertical")) == u"top";
            styles.last().horizontal = a.hasAttribute(QLatin1String("horizontal"));
        }
    }
    return styles;
}

// "C7" as a column index from 0.
int columnOf(QStringView reference)
{
    // Letters are digits of base 26 that run from 1 to 26: "C7" gives 3 - 1 = 2 and "AA1" gives 1
    // * 26 + 1 - 1 = 26. Capital letters are expected, and a reference without letters gives -1.
    int column = 0;
    for (QChar c : reference) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column - 1;
}

// The width typed in a spreadsheet program: the stored one less its padding.
double charactersOf(double stored)
{
    // Rounding to hundredths removes what the stored fraction leaves over: 10.7109375 less 5/7 is
    // about 9.9967, which becomes 10.
    return std::round((stored - 5.0 / 7) * 100) / 100;
}

WorkbookSheet readSheet(const QString& name, const QByteArray& xml, const QStringList& strings,
                        const QList<Style>& styles)
{
    WorkbookSheet sheet{name, {}, {}, {}};
    QXmlStreamReader reader(xml);
    // Points into the row being filled. Each "c" sets it anew after its row has grown, so a "v"
    // writes to the cell that was opened last.
    WorkbookCell* cell = nullptr;
    bool shared = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        const auto element = reader.name();
        if (element == u"pane" && a.value(QLatin1String("state")) == u"frozen") {
            sheet.frozenAt = a.value(QLatin1String("topLeftCell")).toString();
        } else if (element == u"col") {
            // One "col" covers a range counted from 1: min 2 and max 3 set indexes 1 and 2, and
            // column A gets 0 if nothing has set it.
            for (int at = a.value(QLatin1String("min")).toInt();
                 at <= a.value(QLatin1String("max")).toInt(); ++at) {
                while (sheet.columnWidths.size() < at)
                    sheet.columnWidths << 0;
                sheet.columnWidths[at - 1] =
                    charactersOf(a.value(QLatin1String("width")).toDouble());
            }
        } else if (element == u"row") {
            // Rows left out of the file are added empty, so that row r stays at index r - 1 and
            // last() is the row now starting.
            while (sheet.rows.size() < a.value(QLatin1String("r")).toInt())
                sheet.rows << QList<WorkbookCell>();
        } else if (element == u"c") {
            QList<WorkbookCell>& row = sheet.rows.last();
            const int column = columnOf(a.value(QLatin1String("r")));
            // Cells left out of the row become blank ones, which keeps the list index equal to the
            // column.
            while (row.size() <= column)
                row << WorkbookCell();
            cell = &row[column];
            shared = a.value(QLatin1String("t")) == u"s";
            cell->isText = shared;
            // A cell without "s" takes style 0, and an index beyond the list takes a plain default
            // Style.
            const Style style = styles.value(a.value(QLatin1String("s")).toInt());
            cell->bold = style.bold;
            cell->wrapped = style.wrapped;
            cell->topAligned = style.topAligned;
            cell->alignedLeftOrRight = style.horizontal;
        } else if (element == u"v" && cell) {
            const QString value = reader.readElementText();
            // For a shared string the value is an index into `strings`; any other value is kept as
            // the file spells it, so a number stays text here.
            cell->text = shared ? strings.value(value.toInt()) : value;
        }
    }
    return sheet;
}

} // namespace

QList<WorkbookSheet> readWorkbook(const QString& path)
{
    QHash<QString, QByteArray> parts;
    for (const StoredZipEntry& entry : zipEntries(path))
        parts.insert(entry.name, entry.data);
    // Maps relationship ids to entry names. Targets are taken as relative to "xl/", so
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    QHash<QString, QString> targets;
    QXmlStreamReader rels(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd())
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship")
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                           QStringLiteral("xl/") +
                               rels.attributes().value(QLatin1String("Target")).toString());
    const QStringList strings = sharedStrings(parts.value(QStringLiteral("xl/sharedStrings.xml")));
    const QList<Style> styles = cellStyles(parts.value(QStringLiteral("xl/styles.xml")));

    QList<WorkbookSheet> sheets;
    QXmlStreamReader book(parts.value(QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        if (book.readNext() != QXmlStreamReader::StartElement || book.name() != u"sheet")
            continue;
        const QXmlStreamAttributes a = book.attributes();
        // The sheet's part is found by its relationship id, not by its position, so the part names
        // need not follow the order of the sheets.
        const QString part = targets.value(a.value(QLatin1String("r:id")).toString());
        sheets << readSheet(a.value(QLatin1String("name")).toString(), parts.value(part), strings,
                            styles);
    }
    return sheets;
}

QList<QStringList> texts(const WorkbookSheet& sheet)
{
    QList<QStringList> rows;
    for (const QList<WorkbookCell>& row : sheet.rows) {
        QStringList cells;
        for (const WorkbookCell& cell : row)
            cells << cell.text;
        rows << cells;
    }
    return rows;
}

} // namespace testenv
