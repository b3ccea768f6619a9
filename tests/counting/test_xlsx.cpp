/*
 * Checks the text read from xlsx workbooks, which are made in three ways. One is written by
 * libxlsxwriter; handWorkbook assembles the parts from strings for markup that the library does
 * not write; workbookOf takes the relations and the sheet list themselves, for lists that are too
 * long or repeat. Cell tests go through cellText, which puts a cell into a one-row workbook and
 * extracts it. How a number is shown depends on the literal in its cell and on the style index,
 * which leads into STYLES. Workbooks that cannot be read must give the refusal that names their
 * file.
 */
#include "Main/counting.h"

#include "support/countingtest.h"
#include "support/qtprint.h"
#include "support/testenv.h"
#include "support/zipwriter.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using testenv::extraction;
using testenv::refused;
using testenv::ZipEntry;

// The attributes that go into the root element of a part. STYLES is built from them when the
// program starts, so MAIN must stay defined above it: the globals of one source file are
// initialised in the order of their definitions.
const QByteArray MAIN =
    R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// Ends with a slash so that the kind of a relation can be appended to it.
const QByteArray RELATIONS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

QString filePath(const char* name)
{
    return testenv::dataDir() + u'/' + QString::fromUtf8(name);
}

// Cell styles by their index: 0 general, then the format codes below.
const QByteArray STYLES = "<styleSheet " + MAIN +
                          "><numFmts>"
                          R"(<numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>)"
                          R"(<numFmt numFmtId="165" formatCode="h:mm:ss"/>)"
                          R"(<numFmt numFmtId="166" formatCode="[h]:mm:ss"/>)"
                          R"(<numFmt numFmtId="167" formatCode="&quot;dzień&quot; 0"/>)"
                          R"(<numFmt numFmtId="168" formatCode="[Red]0.00;[Blue]d"/>)"
                          R"(<numFmt numFmtId="169" formatCode="\d0"/>)"
                          R"(<numFmt numFmtId="170" formatCode="[$-415]d mmmm yyyy"/>)"
                          "</numFmts><cellXfs>"
                          R"(<xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/>)"
                          R"(<xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="167"/>)"
                          R"(<xf numFmtId="168"/><xf numFmtId="169"/><xf numFmtId="170"/>)"
                          R"(<xf numFmtId="46"/><xf numFmtId="4"/>)"
                          "</cellXfs></styleSheet>";

// What varies between hand-written workbooks. Each sheet is a string of row elements, and
// sharedStrings a string of si elements without their sst root. The defaults let a caller give the
// sheets alone.
struct Book {
    std::vector<QByteArray> sheets;
    QByteArray sharedStrings = {};
    bool date1904 = false;
};

// A workbook written part by part, for what libxlsxwriter does not write.
// Each sheet is the content of its sheetData; the workbook lists a chart
// sheet too, which holds no cells.
QString handWorkbook(const char* name, const Book& book)
{
    QByteArray sheetList;
    // The shared strings have a target that starts at the root of the package, while the others
    // are relative to xl/, so both ways of writing a target are resolved in each workbook made
    // here.
    QByteArray relations = R"(<Relationship Id="rS" Type=")" + RELATIONS +
                           R"(styles" Target="styles.xml"/>)"
                           R"(<Relationship Id="rT" Type=")" +
                           RELATIONS + R"(sharedStrings" Target="/xl/sharedStrings.xml"/>)" +
                           R"(<Relationship Id="rC" Type=")" + RELATIONS +
                           R"(chartsheet" Target="chartsheets/sheet1.xml"/>)";
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(int(i) + 1);
        // Every worksheet is marked hidden, so the tests that find text also show that hidden
        // sheets are read.
        sheetList += R"(<sheet name="Arkusz)" + n + R"(" sheetId=")" + n + R"(" r:id="r)" + n +
                     R"(" state="hidden"/>)";
        // No such part goes into the archive, so a reader that tried to open the chart sheet would
        // find nothing there. It is listed after the first worksheet to show that the sheets
        // behind it are still read.
        if (i == 0)
            sheetList += R"(<sheet name="Wykres" sheetId="99" r:id="rC"/>)";
        // The detour through ".." has to be resolved: the target leads from xl/ to
        // xl/worksheets/sheet1.xml, the name under which the entry is stored.
        relations += R"(<Relationship Id="r)" + n + R"(" Type=")" + RELATIONS +
                     R"(worksheet" Target="worksheets/../worksheets/sheet)" + n + R"(.xml"/>)";
        entries.push_back({"xl/worksheets/sheet" + n + ".xml",
                           "<worksheet " + MAIN + R"(><dimension ref="A1"/><sheetData>)" +
                               book.sheets[i] + "</sheetData></worksheet>"});
    }
    entries.push_back({"xl/workbook.xml", "<workbook " + MAIN + R"(><workbookPr date1904=")" +
                                              (book.date1904 ? "1" : "0") + R"("/><sheets>)" +
                                              sheetList + "</sheets></workbook>"});
    entries.push_back(
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             relations + "</Relationships>"});
    entries.push_back({"xl/styles.xml", STYLES});
    entries.push_back(
        {"xl/sharedStrings.xml", "<sst " + MAIN + ">" + book.sharedStrings + "</sst>"});
    return testenv::fileWith(QString::fromUtf8(name), testenv::zipBytes(entries));
}

// The argument may hold several c elements, which share one row. Shared string 0 is "wspólny" and
// shared string 1 is empty.
QString cellText(const QByteArray& cell, bool date1904 = false)
{
    return extraction(handWorkbook(
        "komorka.xlsx",
        {{"<row>" + cell + "</row>"}, "<si><t>wspólny</t></si><si><t/></si>", date1904}));
}

TEST(Xlsx, WrittenByASpreadsheetLibrary)
{
    const QString path = filePath("arkusz.xlsx");
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    lxw_worksheet* first = workbook_add_worksheet(book, "Pierwszy");
    worksheet_write_string(first, 0, 0, "Ala", nullptr);
    worksheet_write_number(first, 0, 2, 3, nullptr);
    worksheet_write_number(first, 2, 0, 2.5, nullptr);
    worksheet_write_string(first, 3, 1, "X", nullptr);
    lxw_worksheet* second = workbook_add_worksheet(book, "Ukryty");
    worksheet_hide(second);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    // The fields are year, month, day, hour, minute and second. The cell stores the day as the
    // number 45306, and only its format makes it a date.
    lxw_datetime day = {2024, 1, 15, 0, 0, 0};
    worksheet_write_string(second, 0, 0, "Y", nullptr);
    worksheet_write_datetime(second, 0, 1, &day, date);
    worksheet_write_boolean(second, 1, 0, 1, nullptr);
    // The library does not calculate: it stores the 3 passed here beside the formula, and that
    // stored value is what comes out.
    worksheet_write_formula_num(second, 1, 1, "=1+2", nullptr, 3);
    worksheet_write_string(second, 2, 0, "Zażółć gęślą jaźń", nullptr);
    // Closing writes the file and frees the workbook with its sheets and formats, so the
    // extraction must come after it and none of the pointers above may be used again.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    EXPECT_EQ(extraction(path),
              "Ala\n3\n2.5\nX\nY\n2024-01-15 00:00:00\nTrue\n3\nZażółć gęślą jaźń");
}

TEST(Xlsx, ValueForms)
{
    // The literal decides the type: 3 stays an int, 3.0 a float. An empty shared string counts as
    // a value and leaves an empty line, while an empty v element counts as no value and leaves
    // nothing. The fraction of a second is written with six digits, so .25 becomes .250000, and
    // the Z is dropped.
    const struct {
        const char* label;
        QByteArray cell;
        QString text;
    } cases[] = {
        {"a whole literal is an int", "<c><v>3</v></c>", "3"},
        {"int() reads signs and underscores", "<c><v> -1_000 </v></c>", "-1000"},
        {"a point makes a float", "<c><v>3.0</v></c>", "3.0"},
        {"negative zero", "<c><v>-0.0</v></c>", "-0.0"},
        {"small floats in exponent form", "<c><v>1E-5</v></c>", "1e-05"},
        {"large floats in exponent form", "<c><v>1.5e16</v></c>", "1.5e+16"},
        {"a number format does not apply", R"(<c s="10"><v>1234.5</v></c>)", "1234.5"},
        {"a formula without a value gives nothing", "<c><f>A1+1</f></c>", ""},
        {"a text formula gives its value", R"(<c t="str"><f>A1</f><v>wynik</v></c>)", "wynik"},
        {"an empty shared string is a piece of its own", R"(<c t="s"><v>1</v></c><c><v>1</v></c>)",
         "\n1"},
        {"an empty value is none", R"(<c t="str"><v></v></c><c><v/></c><c><v>1</v></c>)", "1"},
        {"an inline string, phonetic runs left out",
         R"(<c t="inlineStr"><is><r><t>ab</t></r><r><t xml:space="preserve"> c</t></r>)"
         R"(<rPh><t>x</t></rPh></is></c>)",
         "ab c"},
        {"a shared string", R"(<c t="s"><v>0</v></c>)", "wspólny"},
        {"an error value as its text", R"(<c t="e"><f>1/0</f><v>#DIV/0!</v></c>)", "#DIV/0!"},
        {"truth values", R"(<c t="b"><v>1</v></c><c t="b"><v>0</v></c>)", "True\nFalse"},
        {"an ISO date and time", R"(<c t="d"><v>2024-01-15T10:20:30.25Z</v></c>)",
         "2024-01-15 10:20:30.250000"},
        {"an ISO date alone", R"(<c t="d"><v>2024-01-15</v></c>)", "2024-01-15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cellText(c.cell), c.text);
    }
}

TEST(Xlsx, DatesTimesAndDurationsByTheirFormat)
{
    // The s attribute is a position in cellXfs, not a format number: s="3" leads to format 165,
    // h:mm:ss, and s="9" to the built-in 46. Format 168 has its d in the second section alone, so
    // it makes no date. The results follow from the day count: 0.000005787 of a day is 0.49999968
    // s and rounds to 0.5 s; 0.5729166666666666 is 13.75 hours; minus one hour is one day back and
    // 23 hours on.
    const struct {
        const char* label;
        QByteArray cell;
        QString text;
        bool date1904 = false;
    } cases[] = {
        {"custom date format", R"(<c s="1"><v>45306</v></c>)", "2024-01-15 00:00:00"},
        {"built-in date format", R"(<c s="2"><v>45306.5</v></c>)", "2024-01-15 12:00:00"},
        {"a locale in brackets is no part of the test", R"(<c s="8"><v>45306</v></c>)",
         "2024-01-15 00:00:00"},
        {"the fraction is rounded to milliseconds", R"(<c s="1"><v>45306.000005787</v></c>)",
         "2024-01-15 00:00:00.500000"},
        {"day 1 and the day that never was",
         R"(<c s="1"><v>1</v></c><c s="1"><v>60</v></c>)"
         R"(<c s="1"><v>61</v></c>)",
         "1900-01-01 00:00:00\n1900-02-28 00:00:00\n1900-03-01 00:00:00"},
        {"below one day: a time of day", R"(<c s="3"><v>0.5729166666666666</v></c>)", "13:45:00"},
        {"a date format below one day too", R"(<c s="1"><v>0</v></c>)", "00:00:00"},
        {"elapsed hours: a duration", R"(<c s="4"><v>1.0855555555555556</v></c>)",
         "1 day, 2:03:12"},
        {"built-in duration", R"(<c s="9"><v>2.5</v></c>)", "2 days, 12:00:00"},
        {"a negative duration counts days down", R"(<c s="4"><v>-0.041666666666666664</v></c>)",
         "-1 day, 23:00:00"},
        {"letters in quotes do not make a date", R"(<c s="5"><v>3</v></c>)", "3"},
        {"only the first section counts", R"(<c s="6"><v>3</v></c>)", "3"},
        {"an escaped letter does not make a date", R"(<c s="7"><v>3</v></c>)", "3"},
        {"1904 workbooks count from 1904", R"(<c s="1"><v>1</v></c><c s="1"><v>45306</v></c>)",
         "1904-01-02 00:00:00\n2028-01-16 00:00:00", true},
    };
    // In the 1900 system day 60 stands for a 29 February that did not exist and reads as the 28th,
    // so the days before it count from 31 December 1899 and the later ones from the 30th. In the
    // 1904 system day 0 is 1 January 1904, which puts 45306 exactly 1462 days later, on 16 January
    // 2028.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cellText(c.cell, c.date1904), c.text);
    }
}

TEST(Xlsx, CellsInDocumentOrderAcrossSheets)
{
    // The dimension says A1; every cell counts, and nothing marks a row or
    // a sheet.
    const QString path = handWorkbook(
        "kolejnosc.xlsx", {{R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1"><v>2</v></c></row>)"
                            R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"/></row>)",
                            R"(<row r="1"><c r="Z99"><v>4</v></c></row>)"},
                           "<si><t>A</t></si>"});
    // The skipped column, the absent row 2 and B3, which has no value, leave no lines.
    EXPECT_EQ(extraction(path), "A\n2\n3\n4");
}

TEST(Xlsx, HostileAndBrokenWorkbooksAreRefused)
{
    // A hundred thousand cells that show one string of 1000 characters ask for a hundred million
    // characters, though the string is stored once.
    QByteArray cells;
    for (int i = 0; i < 100000; ++i)
        cells += R"(<c t="s"><v>0</v></c>)";
    const QByteArray longString = "<si><t>" + QByteArray(1000, 'a') + "</t></si>";
    handWorkbook("wspolny.xlsx", {{"<row>" + cells + "</row>"}, longString});
    // The table has string 0 only.
    handWorkbook("indeks.xlsx", {{R"(<row><c t="s"><v>1</v></c></row>)"}, "<si><t>a</t></si>"});
    handWorkbook("liczba.xlsx", {{"<row><c><v>trzy</v></c></row>"}});
    // Style 1 makes the number a date, and a thousand million days lie some 2.7 million years
    // ahead, far beyond the four-digit years.
    handWorkbook("data.xlsx", {{R"(<row><c s="1"><v>1e9</v></c></row>)"}});
    // A sound archive, but with no workbook part in it.
    testenv::writeZip(filePath("bez_skoroszytu.xlsx"), {{"xl/styles.xml", STYLES}});
    testenv::writeFile(filePath("nie_zip.xlsx"), "To nie jest skoroszyt");

    for (const char* name : {"wspolny.xlsx", "indeks.xlsx", "liczba.xlsx", "data.xlsx",
                             "bez_skoroszytu.xlsx", "nie_zip.xlsx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(extraction(filePath(name)), refused(name));
    }
}

QByteArray relation(const QByteArray& id, const char* type, const char* target)
{
    return R"(<Relationship Id=")" + id + R"(" Type=")" + RELATIONS + type + R"(" Target=")" +
           target + R"("/>)";
}

// A workbook of these relations and sheets, its one worksheet empty.
QByteArray workbookOf(const QByteArray& relations, const QByteArray& sheets,
                      const std::vector<ZipEntry>& more = {})
{
    std::vector<ZipEntry> entries = {
        {"xl/workbook.xml", "<workbook " + MAIN + "><sheets>" + sheets + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             relations + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + MAIN + "><sheetData/></worksheet>"},
    };
    // A further part is found only through a relation, so a caller that passes one must also name
    // it in the relations.
    entries.insert(entries.end(), more.begin(), more.end());
    return testenv::zipBytes(entries);
}

// However long a part, the lists read from it stay short: more items than
// a workbook has are refused, and the shared strings fit the text cap.
TEST(Xlsx, ListsLongerThanAWorkbooksAreRefused)
{
    // 65,537, one more than 2 to the 16th.
    constexpr int OVER = (1 << 16) + 1;
    const QByteArray sheet = relation("r1", "worksheet", "worksheets/sheet1.xml");
    const QByteArray listed = R"(<sheet name="A" sheetId="1" r:id="r1"/>)";
    QByteArray relations;
    QByteArray numberFormats;
    for (int i = 0; i < OVER; ++i) {
        // The ids differ but all lead to the same small part, so it is the number of relations
        // that is excessive and not the size of the sheets.
        relations += relation("x" + QByteArray::number(i), "worksheet", "worksheets/sheet1.xml");
        numberFormats +=
            R"(<numFmt numFmtId=")" + QByteArray::number(164 + i) + R"(" formatCode="0"/>)";
    }
    // Puts the content into a stylesheet of an otherwise good workbook, so that the styles are the
    // only ground for a refusal.
    const auto styles = [&](const QByteArray& content) {
        return workbookOf(
            sheet + relation("s", "styles", "styles.xml"), listed,
            {{"xl/styles.xml", "<styleSheet " + MAIN + ">" + content + "</styleSheet>"}});
    };
    // The worksheet has no cells, so a refusal can come only from reading the table itself. Sixty
    // strings of one character are 60 characters, under the cap of 100 set below, so the cap must
    // count more than the characters.
    const QByteArray strings = workbookOf(
        sheet + relation("t", "sharedStrings", "sharedStrings.xml"), listed,
        {{"xl/sharedStrings.xml",
          "<sst " + MAIN + ">" + QByteArray("<si><t>a</t></si>").repeated(60) + "</sst>"}});
    // Naming one sheet part twice is refused as well, not read twice.
    const struct {
        const char* name;
        QByteArray workbook;
    } cases[] = {
        {"relacje.xlsx", workbookOf(relations, listed)},
        {"arkusze.xlsx", workbookOf(sheet, listed.repeated(OVER))},
        {"arkusz_dwa_razy.xlsx", workbookOf(sheet, listed.repeated(2))},
        {"formaty.xlsx", styles("<numFmts>" + numberFormats + "</numFmts>")},
        {"style.xlsx", styles("<cellXfs>" + QByteArray("<xf/>").repeated(OVER) + "</cellXfs>")},
        {"napisy.xlsx", strings},
    };
    // Starts from the limits in force, so that only the text cap changes.
    counting::Limits caps = counting::limits();
    caps.text_length = 100;
    const testenv::LoweredLimits lowered(caps);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(testenv::fileWith(QString::fromUtf8(c.name), c.workbook)),
                  refused(c.name));
    }
    // Within the lists, the same workbook reads.
    EXPECT_EQ(extraction(testenv::fileWith("jeden.xlsx", workbookOf(sheet, listed))), "");
}

} // namespace
