// Writes the fuzzers' first inputs: small documents of every kind the
// counter reads, made by the builders the tests use, each touching the
// structures its reader walks (pieces, shared strings, notes, fields).
// Usage: fuzz_seeds CORPUS_ROOT; each kind goes to CORPUS_ROOT/<kind>/, the
// packages once more as entries to CORPUS_ROOT/<kind>_parts/.
#include "package_parts.h"

#include "support/biffwriter.h"
#include "support/officeparts.h"
#include "support/testenv.h"
#include "support/wordfile.h"
#include "support/zipwriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringEncoder>

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace {

using Seeds = std::vector<QByteArray>;
using Package = std::vector<testenv::ZipEntry>;
using Packages = std::vector<Package>;
namespace biff = testenv::biff;
using testenv::odfPart;
using testenv::slide;
using testenv::xmlPart;

QByteArray wordParagraph(const QByteArray& runs)
{
    return "<w:p>" + runs + "</w:p>";
}

// The second package is the bare case: an empty body in a single entry, stored rather than
// deflated. Neither carries relationships or content types, so a reader can find the parts just by
// their names.
Packages docx()
{
    // Puts markup where a reader must decide what is text: a sentence split over runs, a trailing
    // space kept by xml:space, a field's instruction beside another field's shown result, deleted
    // text, and one place written twice, as Choice and Fallback.
    const QByteArray body =
        wordParagraph("<w:r><w:t xml:space=\"preserve\">Zażółć </w:t></w:r><w:r><w:tab/>"
                      "<w:t>gęślą</w:t><w:br/><w:t>jaźń</w:t></w:r>") +
        wordParagraph("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>"
                      "PAGE</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
                      "<w:fldSimple w:instr=\"DATE\"><w:r><w:t>1.01.2026</w:t></w:r>"
                      "</w:fldSimple><w:del><w:r><w:delText>usunięte</w:delText></w:r></w:del>") +
        "<w:tbl><w:tr><w:tc>" + wordParagraph("<w:r><w:t>komórka</w:t></w:r>") +
        "</w:tc></w:tr></w:tbl><mc:AlternateContent><mc:Choice>" +
        wordParagraph("<w:r><w:t>wybór</w:t></w:r>") + "</mc:Choice><mc:Fallback>" +
        wordParagraph("<w:r><w:t>zapas</w:t></w:r>") + "</mc:Fallback></mc:AlternateContent>";
    const QByteArray footnotes = xmlPart(
        "w:footnotes", "<w:footnote w:id=\"1\">" + wordParagraph("<w:r><w:t>przypis</w:t></w:r>") +
                           "</w:footnote>");
    return {
        Package({{"word/document.xml", xmlPart("w:document", "<w:body>" + body + "</w:body>")},
                 {"word/footnotes.xml", footnotes},
                 {"word/header1.xml",
                  xmlPart("w:hdr", wordParagraph("<w:r><w:t>nagłówek</w:t></w:r>"))},
                 {"word/comments.xml",
                  xmlPart("w:comments", wordParagraph("<w:r><w:t>komentarz</w:t></w:r>"))}}),
        Package({{"word/document.xml", xmlPart("w:document", "<w:body/>"), false}}),
    };
}

Packages pptx()
{
    const QByteArray first = slide("<a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t>"
                                   "</a:r><a:fld><a:t>3</a:t></a:fld></a:p>");
    return {Package({{"ppt/slides/slide1.xml", first},
                     {"ppt/slides/slide2.xml", slide("<a:p><a:r><a:t>Slajd ąę</a:t></a:r></a:p>")},
                     {"ppt/notesSlides/notesSlide1.xml",
                      xmlPart("p:notes", "<a:p><a:r><a:t>notatka</a:t></a:r></a:p>")}})};
}

Package odfPackage(const char* mimeType, const QByteArray& body, const QByteArray& styles = {})
{
    // The OpenDocument format wants mimetype as the first entry and uncompressed, so that the type
    // can be read at a fixed place; hence the order and the false.
    std::vector<testenv::ZipEntry> entries = {
        {"mimetype", mimeType, false},
        {"content.xml",
         odfPart("office:document-content", "<office:body>" + body + "</office:body>")}};
    if (!styles.isEmpty())
        entries.push_back({"styles.xml", odfPart("office:document-styles", styles)});
    return entries;
}

Packages odt()
{
    // text:s with a count of 3 stands for three spaces. The note sits inside its paragraph, so a
    // reader walking in order meets the note's own paragraph before the outer one has ended.
    const QByteArray text =
        "<office:text><text:h>Tytuł</text:h><text:p>Zażółć<text:s text:c=\"3\"/>gęślą"
        "<text:tab/><text:span>jaźń</text:span><text:line-break/><text:note><text:note-body>"
        "<text:p>przypis</text:p></text:note-body></text:note></text:p><table:table>"
        "<table:table-row><table:table-cell><text:p>komórka</text:p></table:table-cell>"
        "</table:table-row></table:table><text:list><text:list-item><text:p>punkt</text:p>"
        "</text:list-item></text:list></office:text>";
    // A page header lives in the master page of styles.xml, not in content.xml, so a reader has to
    // open both parts to find this text.
    const QByteArray styles = "<office:master-styles><style:master-page><style:header>"
                              "<text:p>nagłówek</text:p></style:header></style:master-page>"
                              "</office:master-styles>";
    return {odfPackage("application/vnd.oasis.opendocument.text", text, styles)};
}

Packages odp()
{
    const QByteArray slides =
        "<office:presentation><draw:page><draw:frame><draw:text-box><text:p>Slajd</text:p>"
        "<text:p>drugi <text:span>akapit</text:span></text:p></draw:text-box></draw:frame>"
        "</draw:page></office:presentation>";
    return {odfPackage("application/vnd.oasis.opendocument.presentation", slides)};
}

const QByteArray SPREADSHEET_NAMESPACE =
    R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
const QByteArray RELATIONS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The type is appended to RELATIONS, and the target is relative to the workbook's folder:
// styles.xml means xl/styles.xml. Nothing is escaped, so the arguments must be fit for an XML
// attribute.
QByteArray relation(const QByteArray& id, const QByteArray& type, const QByteArray& target)
{
    return R"(<Relationship Id=")" + id + R"(" Type=")" + RELATIONS + type + R"(" Target=")" +
           target + R"("/>)";
}

Packages xlsx()
{
    // The t attribute says how to read a value: with "s" it is an index, so A1 shows shared string
    // 0, Zażółć. Without t it is a number whose format s picks: C1 is day 45306, 15/01/2024 in the
    // 1900 date system, and E3 is half a day, 12:00:00. Row 2 and cell D3 are absent, which leaves
    // gaps inside A1:E3.
    const QByteArray cells =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3.5</v></c>)"
        R"(<c r="C1" s="1"><v>45306</v></c><c r="D1" t="b"><v>1</v></c></row>)"
        R"(<row r="3"><c r="A3" t="e"><v>#DIV/0!</v></c><c r="B3" t="str"><f>A1</f><v>wynik</v>)"
        R"(</c><c r="C3" t="inlineStr"><is><t>wpisany</t></is></c><c r="E3" s="2"><v>0.5</v>)"
        R"(</c></row>)";
    // A cell's s counts the xf elements from zero, so their order matters: 1 leads to format 164,
    // the date, and 2 to 165, the duration.
    const QByteArray styles =
        "<styleSheet " + SPREADSHEET_NAMESPACE +
        R"(><numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>)"
        R"(<numFmt numFmtId="165" formatCode="[h]:mm:ss"/></numFmts><cellXfs><xf numFmtId="0"/>)"
        R"(<xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
    // The parts are chained by ids: the sheet's r:id of r1 has to match a relation in
    // workbook.xml.rels, which names worksheets/sheet1.xml. Renaming one side alone cuts the sheet
    // off.
    return {Package(
        {{"xl/workbook.xml",
          "<workbook " + SPREADSHEET_NAMESPACE +
              R"(><workbookPr date1904="0"/><sheets><sheet name="Arkusz1" sheetId="1")"
              R"( r:id="r1"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
              relation("r1", "worksheet", "worksheets/sheet1.xml") +
              relation("rS", "styles", "styles.xml") +
              relation("rT", "sharedStrings", "sharedStrings.xml") + "</Relationships>"},
         {"xl/styles.xml", styles},
         {"xl/sharedStrings.xml",
          "<sst " + SPREADSHEET_NAMESPACE +
              "><si><t>Zażółć</t></si><si><r><t>gęślą</t></r><r><t> jaźń</t></r></si></sst>"},
         {"xl/worksheets/sheet1.xml", "<worksheet " + SPREADSHEET_NAMESPACE +
                                          R"(><dimension ref="A1:E3"/><sheetData>)" + cells +
                                          "</sheetData></worksheet>"}})};
}

Seeds xls()
{
    // An RK value with bit 1 set is an integer in its upper 30 bits, so 3 << 2 | 2 stands for 3.
    // stringResult has to follow formulaSpecial directly, since BIFF keeps a formula's text in a
    // record right after the formula.
    const QByteArray cells =
        biff::labelSst(0, 0, 0) + biff::labelSst(0, 1, 1) + biff::number(1, 0, 2.5) +
        biff::rk(1, 1, 3 << 2 | 2) + biff::mulRk(2, 0, {1 << 2 | 2, 2 << 2 | 2}) +
        biff::boolErr(3, 0, 1, false) + biff::boolErr(3, 1, 0x07, true) + biff::formula(4, 0, 4) +
        biff::formulaSpecial(4, 1, 0) + biff::stringResult("suma") +
        biff::label(5, 0, QString::fromUtf8("żółć"));
    // The order gives the strings the indexes 0 and 1 that the two labelSst records refer to.
    const QByteArray globals = biff::sst({QString::fromUtf8("Zażółć"), QStringLiteral("gęślą")});
    return {biff::workbook({{"Arkusz1", cells}, {"Wykres", {}, 2}}, globals)};
}

Seeds doc()
{
    testenv::WordFile word97;
    // The literals are split because a hex escape takes in all hex digits after it: \x9C would
    // swallow the c, and \x14 the 1. In the Unicode piece \x13, \x14 and \x15 begin, divide and
    // end a field, so PAGE is its instruction and 1 its result.
    word97.pieces = {testenv::ansiPiece("Zdanie \x9C"
                                        "ci\xB9g\r"),
                     testenv::unicodePiece(QString::fromUtf8("żółw ĘĄ\x13 PAGE \x14"
                                                             "1\x15\r"))};
    testenv::WordFile withFootnote = word97;
    withFootnote.flags = 0x0200;
    withFootnote.beforePcdt = testenv::prc(3);
    withFootnote.counts = {16, 8};
    return {word97.file(), withFootnote.file()};
}

Seeds txt()
{
    const QString text = QString::fromUtf8("Zażółć gęślą jaźń\r\nDruga linia\n");
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The third seed holds Windows-1250 bytes without a mark, such as BF F3 B3 E6 for żółć. They
    // are not valid UTF-8, so a reader needs another encoding for them.
    return {text.toUtf8(), QByteArray(utf16(text)), "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9\r\n"};
}

Seeds html()
{
    // Letters come as a named, a decimal and a hexadecimal entity and as the raw byte BF, which is
    // ż in the declared windows-1250. The second page declares its charset through http-equiv and
    // has no html or body tags.
    return {"<html><head><meta charset=\"windows-1250\"><style>p{}</style></head><body>"
            "<p>Za&oacute;&#322;&#x107; <b>ja</b>&nbsp;\xbf</p><script>x</script>"
            "<table><tr><td>a</td><td>b</td></tr></table><br><!-- uwaga --></body></html>",
            "<!DOCTYPE html><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=utf-8\"><title>T</title><ul><li>Zażółć</li></ul>"};
}

Seeds rtf()
{
    return {"{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}Za\\'bf\\u243?\\par "
            "{\\*\\fldinst PAGE}{\\fldrslt 1}\\tab\\line {\\footnote przypis}\\uc2\\u322??}",
            "{\\rtf1\\ansi{\\info{\\title T}}{\\pict 0102}\\bin3 abc tekst\\~\\-\\par}"};
}

Seeds pdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The PDF is complete only once painting has ended, so that must happen before bytes is
        // returned. The inner scope sees to it, destroying the painter first and the writer after
        // it.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        painter.drawText(200, 400, QString::fromUtf8("Zażółć gęślą jaźń"));
        writer.newPage();
        painter.drawText(200, 400, QStringLiteral("Strona druga"));
    }
    return {bytes};
}

Seeds templates()
{
    // The names match the context of the template fuzzer. With its items 1, dwa, 3.25 and none,
    // Jinja's rules keep the two numbers and the loop prints "1. 1.00, 2. 3.25"; price * pages is
    // 1234.5 * 7 = 8641.5.
    return {"{% macro pole(n, w='') %}{{ n|upper }}: {{ w|default('-') }}{% endmacro %}"
            "{% for x in items|select('number')|list %}{{ loop.index }}. {{ '%.2f'|format(x) }}"
            "{% if not loop.last %}, {% endif %}{% else %}brak{% endfor %}\n"
            "{{ pole(customer.name, customer.nip) }} {{ (price * pages)|round(2) }}"
            "{% set t = {'a': [1, 2]} %}{{ t.a|join('|') }}{{ items|map('string')|sort|first }}"
            "{# uwaga #}{% raw %}{{ x }}{% endraw %}{{ 'żółć'|title|replace('Ż', 'Z') }}"};
}

void write(const QString& folder, const char* extension, const Seeds& seeds)
{
    for (std::size_t i = 0; i < seeds.size(); ++i)
        testenv::writeFile(QStringLiteral("%1/seed-%2.%3").arg(folder).arg(i + 1).arg(extension),
                           seeds[i]);
}

// A package kind seeds two targets: its archives and their entries as parts.
void write(const QString& root, const char* kind, const Packages& packages)
{
    Seeds archives;
    Seeds parts;
    for (const Package& package : packages) {
        archives.push_back(testenv::zipBytes(package));
        parts.push_back(fuzz::package_parts(package));
    }
    // The type of the third argument picks the overload: Seeds go to the one that writes files, so
    // this is no recursion. Seed N is the same package in both folders.
    write(root + u'/' + QString::fromLatin1(kind), kind, archives);
    write(root + u'/' + QString::fromLatin1(kind) + QStringLiteral("_parts"), "parts", parts);
}

} // namespace

int main(int argc, char* argv[])
{
    // Created before the arguments are counted, since Qt removes the options it knows from argc
    // and argv. Drawing text for the PDF needs a QGuiApplication too.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("Usage: fuzz_seeds CORPUS_ROOT\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const std::vector<std::pair<const char*, Seeds (*)()>> documents = {
        {"txt", txt}, {"html", html},          {"rtf", rtf}, {"xls", xls}, {"doc", doc},
        {"pdf", pdf}, {"template", templates},
    };
    // A table of its own because these builders return Packages, which leads to the other write().
    const std::vector<std::pair<const char*, Packages (*)()>> packages = {
        {"docx", docx}, {"pptx", pptx}, {"odt", odt}, {"odp", odp}, {"xlsx", xlsx},
    };
    try {
        // An exception from a builder or a write ends the run with status 1; the seeds written
        // before it stay, so a failed run can leave a partial corpus.
        for (const auto& [kind, make] : documents)
            write(root + u'/' + QString::fromLatin1(kind), kind, make());
        for (const auto& [kind, make] : packages)
            write(root, kind, make());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
