/*
 * Builds BIFF workbooks record by record and checks the text read from them: the cells of the
 * sheets in order, one to a line, with empty ones left out. Most tests go through sheetText, which
 * wraps the cell records of a single sheet into a workbook file and extracts it. The refusal tests
 * damage good workbooks or write records that contradict each other, and expect the refusal that
 * names the file. The hostile ones do so under a lowered text cap and a memory limit, and the last
 * test reads a file saved by a real spreadsheet program.
 */
#include "Main/counting.h"

#include "support/biffwriter.h"
#include "support/compoundfile.h"
#include "support/countingtest.h"
#include "support/memorylimit.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace biff = testenv::biff;
using testenv::extraction;
using testenv::fileWith;
using testenv::le16;
using testenv::le32;
using testenv::refused;

// Records that belong to the workbook and not to a sheet, such as the shared strings, go in
// globals.
QString sheetText(const QByteArray& cells, const QByteArray& globals = {})
{
    return extraction(fileWith("arkusz.xls", biff::workbook({{"Arkusz1", cells}}, globals)));
}

// The RK form of a whole number, optionally hundredths.
quint32 rkInteger(qint32 value, bool hundredths = false)
{
    // The value sits in bits 2 to 31, bit 1 marks an integer and bit 0 asks for division by 100.
    // So 12345 in hundredths is 49380 + 3 = 49383 and reads as 123.45. The value must fit 30
    // signed bits, as the shift drops the top two.
    return quint32(value) << 2 | 0x02 | (hundredths ? 0x01 : 0x00);
}

// The RK form of a double whose low 34 bits are zero.
quint32 rkFloat(double value, bool hundredths = false)
{
    // Skipping four bytes of the little-endian double leaves its upper half, whose two lowest bits
    // are free for the flags only because the low 34 bits are zero. 12.5 has the upper half
    // 0x40290000; with the hundredths bit it becomes 0x40290001 and reads as 0.125.
    return qFromLittleEndian<quint32>(testenv::leDouble(value).constData() + 4) |
           (hundredths ? 0x01 : 0x00);
}

TEST(LegacyExcel, ValueForms)
{
    // The third argument of formulaSpecial picks the kind of result: 0 is a text held in a string
    // record that follows, 1 a truth value, 2 an error code, 3 an empty text. The last formula
    // shows that another record may stand between it and its string. In the chart case the inner
    // 0x000A ends only the chart; taking it for the end of the sheet would lose "b".
    const struct {
        const char* label;
        QByteArray cells;
        QString text;
    } cases[] = {
        {"numbers are floats", biff::number(0, 0, 3) + biff::number(0, 1, 2.5), "3.0\n2.5"},
        {"a date is its day count, noon half a day",
         biff::number(0, 0, 45306) + biff::number(0, 1, 0.5), "45306.0\n0.5"},
        {"shortest forms and exponents",
         biff::number(0, 0, 0.1) + biff::number(0, 1, 1e-05) + biff::number(0, 2, 1.5e16) +
             biff::number(0, 3, -0.0) + biff::number(0, 4, 123456789012345.0),
         "0.1\n1e-05\n1.5e+16\n-0.0\n123456789012345.0"},
        {"special values",
         biff::number(0, 0, std::numeric_limits<double>::infinity()) +
             biff::number(0, 1, -std::numeric_limits<double>::infinity()) +
             biff::number(0, 2, std::numeric_limits<double>::quiet_NaN()),
         "inf\n-inf\nnan"},
        {"RK integers, hundredths and floats",
         biff::rk(0, 0, rkInteger(3)) + biff::rk(0, 1, rkInteger(-7)) +
             biff::rk(0, 2, rkInteger(12345, true)) + biff::rk(0, 3, rkFloat(2.5)) +
             biff::rk(0, 4, rkFloat(12.5, true)),
         "3.0\n-7.0\n123.45\n2.5\n0.125"},
        {"MULRK gives a run of cells",
         biff::mulRk(2, 1, {rkInteger(1), rkInteger(2), rkFloat(0.5)}), "1.0\n2.0\n0.5"},
        {"truth values and errors by their codes",
         biff::boolErr(0, 0, 1, false) + biff::boolErr(0, 1, 0, false) +
             biff::boolErr(0, 2, 0x2A, true) + biff::boolErr(0, 3, 0x07, true),
         "1\n0\n42\n7"},
        {"texts: inline, wide and empty ones left out",
         biff::label(0, 0, "Ala") + biff::label(0, 1, "") +
             biff::label(0, 2, QString::fromUtf8("żółć")) + biff::label(0, 3, " "),
         QString::fromUtf8("Ala\nżółć\n ")},
        {"formula results",
         biff::formula(0, 0, 4) + biff::formulaSpecial(0, 1, 0) + biff::stringResult("suma") +
             biff::formulaSpecial(0, 2, 1, 1) + biff::formulaSpecial(0, 3, 2, 0x2A) +
             biff::formulaSpecial(0, 4, 3) + biff::formulaSpecial(0, 5, 0) +
             biff::stringResult("") + biff::formulaSpecial(0, 6, 0) +
             biff::record(0x04BC, QByteArray(10, '\0')) + biff::stringResult("po wspólnej"),
         QString::fromUtf8("4.0\nsuma\n1\n42\npo wspólnej")},
        {"row, then column order, whatever the records' order",
         biff::label(1, 0, "C") + biff::label(0, 5, "B") + biff::label(0, 2, "A") +
             biff::label(300, 0, "D"),
         "A\nB\nC\nD"},
        {"the last record of a cell wins",
         biff::label(0, 0, "stary") + biff::number(0, 0, 1) + biff::label(0, 1, "b"), "1.0\nb"},
        {"blank and unknown records give nothing",
         biff::record(0x0201, le16(0) + le16(0) + le16(15)) + biff::record(0x1234, "xyz") +
             biff::label(0, 1, "x"),
         "x"},
        {"an embedded chart's records are passed over",
         biff::label(0, 0, "a") + biff::record(0x0809, le16(0x0600) + le16(0x20)) +
             biff::label(0, 1, "w wykresie") + biff::record(0x000A, {}) + biff::label(0, 2, "b"),
         "a\nb"},
        {"an empty sheet", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sheetText(c.cells), c.text);
    }
}

TEST(LegacyExcel, SharedStrings)
{
    // Four cells give three lines: index 1 is the empty string, and index 0 is shown twice.
    const QByteArray cells = biff::labelSst(0, 0, 0) + biff::labelSst(0, 1, 1) +
                             biff::labelSst(1, 0, 2) + biff::labelSst(1, 1, 0);
    EXPECT_EQ(sheetText(cells, biff::sst({"Ala", "", QString::fromUtf8("Łódź")})),
              QString::fromUtf8("Ala\nŁódź\nAla"));

    // A string cut by a record boundary goes on after a new flags byte, here
    // from one byte per character to two; the next string's phonetic block and
    // the third string's header run on without one.
    const QByteArray sst =
        biff::record(0x00FC, le32(3) + le32(3) + le16(6) + '\x08' + le16(1) + "abc") +
        biff::record(0x003C, '\x01' + testenv::utf16le(QString::fromUtf8("żół")) + le32(0) +
                                 le16(2) + '\x04' + le32(3) + "xy" + "e") +
        biff::record(0x003C, "xt" + le16(1)) + biff::record(0x003C, '\0' + QByteArray("z"));
    // The first string declares 6 characters and one formatting run: "abc" ends its record, three
    // wide characters follow the new flags byte, and le32(0) is the run's four bytes. The second
    // string has 3 phonetic bytes, "e" before the boundary and "xt" after it. The third has its
    // length in one record and its own flags byte in the next; taking that zero for a continuation
    // flag would make "z" the flags and lose the text.
    EXPECT_EQ(
        sheetText(biff::labelSst(0, 0, 0) + biff::labelSst(0, 1, 1) + biff::labelSst(0, 2, 2), sst),
        QString::fromUtf8("abcżół\nxy\nz"));
}

TEST(LegacyExcel, SheetsInTheirOrder)
{
    // The third member is the kind of sheet. Kinds 1 and 2, a macro sheet and a chart, give no
    // text although they hold a label, and the empty sheet leaves no blank line.
    const QByteArray file =
        biff::workbook({{"Pierwszy", biff::label(0, 0, "X")},
                        {"Makra", biff::label(0, 0, "makro"), 1},
                        {"Wykres", biff::label(0, 0, "wykres"), 2},
                        {"Pusty", {}},
                        {"Drugi", biff::label(0, 0, "Y") + biff::number(0, 1, 2)}});
    EXPECT_EQ(extraction(fileWith("dwa.xls", file)), "X\nY\n2.0");
    // A bare BIFF stream reads as well.
    EXPECT_EQ(
        extraction(fileWith("goly.xls", biff::workbookStream({{"A", biff::label(0, 0, "a")}}))),
        "a");
}

TEST(LegacyExcel, RefusedWorkbooks)
{
    const QByteArray stream = biff::workbookStream({{"A", biff::label(0, 0, "a")}});
    QByteArray biff5 = stream;
    // A record starts with two bytes of type and two of length, so offset 4 of the stream is the
    // version in its first record, the one that opens the workbook's globals.
    biff5.replace(4, 2, le16(0x0500));
    QByteArray sheetBof = stream;
    // The last 09 08 in the stream is the type of the record that opens the sheet, so here the
    // globals keep their version and only the sheet claims the older one.
    sheetBof.replace(sheetBof.lastIndexOf(QByteArray("\x09\x08", 2)) + 4, 2, le16(0x0500));
    // The stream in excel95.xls is a good one; only its name, Book, differs. In indeks.xls the
    // cell asks for string 1 of a table that holds string 0 alone. In bez_string.xls the formula
    // promises a text, but a label comes where its string record should be.
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"zaszyfrowany.xls", biff::workbook({{"A", biff::label(0, 0, "a")}}, biff::filePass())},
        {"excel95.xls", testenv::compoundFile({{"Book", stream}})},
        {"biff5.xls", testenv::compoundFile({{"Workbook", biff5}})},
        {"arkusz_biff5.xls", testenv::compoundFile({{"Workbook", sheetBof}})},
        {"pusty.xls", ""},
        {"xlsx.xls", "PK\x03\x04 nie arkusz"},
        {"html.xls", "<table><tr><td>1</td></tr></table>"},
        {"indeks.xls", biff::workbook({{"A", biff::labelSst(0, 0, 1)}}, biff::sst({"jedyny"}))},
        {"arkusz_poza.xls", testenv::compoundFile({{"Workbook", stream.left(stream.size() - 20)}})},
        {"bez_string.xls",
         biff::workbook({{"A", biff::formulaSpecial(0, 0, 0) + biff::label(0, 1, "b")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(fileWith(c.name, c.file)), refused(c.name));
    }
}

TEST(LegacyExcel, HostileFiles)
{
    const QByteArray longCells = [] {
        QByteArray cells;
        for (quint16 row = 0; row < 400; ++row)
            cells += biff::label(row, 0, "wiersz");
        return cells;
    }();
    const QByteArray good = biff::workbook({{"A", longCells}});
    std::vector<std::pair<QString, QByteArray>> files;
    // A compound file opens with an 8-byte signature inside a 512-byte header, so the first cuts
    // leave only those; the last cut takes away a single byte.
    for (const qsizetype cut :
         {qsizetype(8), qsizetype(512), qsizetype(1500), good.size() / 2, good.size() - 1})
        files.emplace_back(QStringLiteral("uciety_%1.xls").arg(cut), good.left(cut));
    QByteArray looped = good;
    // A chain that runs in a circle has no end to reach, so the reader must notice it or stop by a
    // count.
    testenv::loopStreamChain(looped, "Workbook");
    files.emplace_back("petla.xls", looped);
    QByteArray longer = good;
    // The stream claims 2,147,483,632 bytes, just under 2 GiB, in a file of a few thousand.
    testenv::setStreamSize(longer, "Workbook", 0x7FFFFFF0);
    files.emplace_back("dluzszy.xls", longer);

    // Records declaring more bytes than their stream has left.
    files.emplace_back("rekord.xls", biff::workbook({{"A", biff::label(0, 0, "a")}},
                                                    le16(0x0204) + le16(0x4000) + "abc"));
    files.emplace_back("rekord_w_arkuszu.xls",
                       biff::workbook({{"A", le16(0x0204) + le16(0x2000) + "abc"}}));
    // The table claims nine million strings and holds one. Reserving even 8 bytes for each would
    // take 72 million bytes, more than the memory limit below.
    files.emplace_back(
        "miliony.xls",
        biff::workbook({{"A", biff::labelSst(0, 0, 0)}},
                       biff::record(0x00FC, le32(9000000) + le32(9000000) + le16(1) + '\0' + "a")));
    // The string declares 10 characters, the record ends after 3, and no continuation follows.
    files.emplace_back(
        "bez_continue.xls",
        biff::workbook({{"A", biff::labelSst(0, 0, 0)}},
                       biff::record(0x00FC, le32(1) + le32(1) + le16(10) + '\0' + "abc")));
    // The phonetic block claims 0xFFFFFFF0 bytes; added to a position in 32 bits, that would wrap
    // round to 16 bytes earlier.
    files.emplace_back("dlugi_rozszerzony.xls",
                       biff::workbook({{"A", biff::labelSst(0, 0, 0)}},
                                      biff::record(0x00FC, le32(1) + le32(1) + le16(1) + '\x04' +
                                                               le32(0xFFFFFFF0) + "a")));
    // One shared string shown far more often than the text may hold.
    QByteArray repeated;
    // 2000 cells of 1000 characters make two million, while the cap set below is 1,048,576; the
    // file itself holds the string once.
    for (quint16 row = 0; row < 2000; ++row)
        repeated += biff::labelSst(row, 0, 0);
    files.emplace_back("powtorzenia.xls",
                       biff::workbook({{"A", repeated}}, biff::sst({QString(1000, u'x')})));

    counting::Limits caps;
    caps.text_length = 1 << 20;
    const testenv::LoweredLimits lowered(caps);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fileWith(name, bytes);
        // The limit of 64 MiB begins after the file is written, so it bears on the reading alone.
        const testenv::MemoryLimit memory(64 << 20);
        EXPECT_EQ(extraction(path), refused(name));
    }
}

// A workbook exported by LibreOffice from the flat spreadsheet beside it
// (tests/fixtures/office/make.sh): the records a real writer puts around the
// cells.
TEST(LegacyExcel, LibreOfficeFile)
{
    // Dates stay day counts in this format: 45306.0 is 15 January 2024.
    EXPECT_EQ(
        counting::extract_text(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/office/arkusz.xls")),
        QString::fromUtf8("Klient\nStrony\nData\nZapłacone\nŁukasz "
                          "Żółć\n3.0\n45306.0\n1.0\n2.5\n7.5\n0.0\nPilne\n1234567.125"));
}

} // namespace
