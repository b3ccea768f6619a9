/*
 * Checks the text taken from Word, PowerPoint and OpenDocument files. Helpers wrap fragments of
 * XML into parts, archive() packs the parts into a ZIP file whose name picks the reader, and
 * extraction() returns the text, or a refusal in the form of a string. Behind the expected strings
 * stands one rule: a paragraph makes a line when it ends, and lines are joined by line feeds.
 * Other tests fix which parts of an archive are read and in what order, and the last one reads
 * documents exported by LibreOffice.
 */
#include "Main/counting.h"

#include "support/countingtest.h"
#include "support/officeparts.h"
#include "support/qtprint.h"
#include "support/testenv.h"
#include "support/zipwriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testenv::extraction;
using testenv::odfPart;
using testenv::OOXML_NAMESPACES;
using testenv::refused;
using testenv::slide;
using testenv::xmlPart;
using testenv::ZipEntry;

QByteArray wordBody(const QByteArray& content)
{
    return xmlPart("w:document", "<w:body>" + content + "</w:body>");
}

// A paragraph of one run.
QByteArray wp(const QByteArray& text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Returns the path of the written file. The entries keep the order of the vector, which some tests
// shuffle on purpose, and the extension in the name decides how the same entries are read.
QString archive(const QString& name, const std::vector<ZipEntry>& entries)
{
    return testenv::fileWith(name, testenv::zipBytes(entries));
}

// Reads an archive that holds nothing but the document part, so headers and notes cannot add to
// the result.
QString wordText(const QByteArray& body)
{
    return extraction(archive("dokument.docx", {{"word/document.xml", wordBody(body)}}));
}

// Paragraphs nest through text boxes. In that case the inner paragraph "B" ends first and becomes
// the first line, while the outer one goes on collecting and ends as "AC". The copy of the box
// under mc:Fallback has to be skipped, or "B" would count twice.
TEST(Word, ParagraphsRunsAndTheirElements)
{
    // What an element yields depends on where it stands: w:tab inside a run is a tab character,
    // but the w:tab of the paragraph properties is a tab stop and gives nothing. In the same way a
    // w:t counts in a run and is ignored within properties, deletions and moved-from text.
    const struct {
        const char* label;
        // Comments, instructions, CDATA sections and references can make an XML reader deliver one
        // text in several pieces. The cases with "abc" and with the CDATA section require that the
        // pieces be joined.
        QByteArray body;
        // Line feeds stand between lines, not after them. An empty paragraph, "a" and another
        // empty paragraph give "", "a" and "", hence "\na\n".
        QString text;
    } cases[] = {
        {"runs join, paragraphs and table cells are lines",
         "<w:p><w:r><w:t>Ala </w:t></w:r><w:hyperlink><w:r><w:t>ma</w:t></w:r></w:hyperlink>"
         "<w:sdt><w:sdtContent><w:r><w:t xml:space=\"preserve\"> kota</w:t></w:r></w:sdtContent>"
         "</w:sdt></w:p>"
         "<w:tbl><w:tr><w:tc>" +
             wp("1") + "</w:tc><w:tc>" + wp("2") + "</w:tc></w:tr></w:tbl>",
         "Ala ma kota\n1\n2"},
        {"empty paragraphs are empty lines", "<w:p/>" + wp("a") + "<w:p></w:p>", "\na\n"},
        {"pretty-printing between elements does not count",
         "\n  <w:p>\n    <w:r>\n      <w:t>a</w:t>\n    </w:r>\n  </w:p>\n", "a"},
        {"a text box comes before the paragraph holding it; its fallback is left out",
         "<w:p><w:r><w:t>A</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
         "<w:drawing><wps:txbx><w:txbxContent>" +
             wp("B") +
             "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox>"
             "<w:txbxContent>" +
             wp("B") +
             "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent>"
             "</w:r><w:r><w:t>C</w:t></w:r></w:p>",
         "B\nAC"},
        {"breaks, tabs, carriage returns and hyphens in runs",
         "<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t><w:tab/><w:t>c</w:t><w:cr/>"
         "<w:t>d</w:t><w:noBreakHyphen/><w:t>e</w:t><w:softHyphen/><w:sym w:char=\"F0E0\"/>"
         "<w:lastRenderedPageBreak/></w:r></w:p>",
         "a\nb\tc\nd-e"},
        {"a character element's content is not read",
         "<w:p><w:r><w:tab><w:t>x</w:t></w:tab></w:r></w:p>", "\t"},
        {"tab stops and other properties add nothing; hidden text counts",
         "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:t>p</w:t>"
         "</w:rPr></w:pPr><w:r><w:rPr><w:vanish/><w:t>r</w:t></w:rPr><w:t>ukryty</w:t></w:r>"
         "</w:p>",
         "ukryty"},
        {"deletions, moved-from text and field codes do not count; results and insertions do",
         "<w:p><w:del><w:r><w:delText>stare</w:delText><w:t>x</w:t></w:r></w:del>"
         "<w:ins><w:r><w:t>nowe </w:t></w:r></w:ins>"
         "<w:moveFrom><w:r><w:t>tam</w:t></w:r></w:moveFrom>"
         "<w:moveTo><w:r><w:t>tu </w:t></w:r></w:moveTo>"
         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
         "<w:fldSimple w:instr=\"DATE\"><w:r><w:t>1.01.2024</w:t></w:r></w:fldSimple></w:p>",
         "nowe tu 71.01.2024"},
        {"only the text before a text element's first child is its own",
         "<w:p><w:r><w:t>ab<w:x>c</w:x>d</w:t>e</w:r></w:p>", "ab"},
        {"comments and instructions inside text do not split it",
         "<w:p><w:r><w:t>a<!-- uwaga -->b<?pi x?>c</w:t></w:r></w:p>", "abc"},
        {"character and entity references",
         "<w:p><w:r><w:t>&lt;&amp;&#x142;&#261;<![CDATA[<&>]]></w:t></w:r></w:p>",
         QString::fromUtf8("<&łą<&>")},
        {"white space is kept as written", "<w:p><w:r><w:t>  a \t b  </w:t></w:r></w:p>",
         "  a \t b  "},
        {"text outside every paragraph is lost",
         "<w:r><w:t>luzem</w:t></w:r>" + wp("a") + "<w:tab/><w:br/>", "a"},
        {"other namespaces yield no text",
         "<sw:p><sw:r><sw:t>strict</sw:t></sw:r></sw:p><w:p><sw:t>x</sw:t><w:r><w:t>a</w:t>"
         "</w:r></w:p>",
         "a"},
        {"a note reference adds nothing",
         "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
         "<w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>",
         "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A refusal would come back as a string too, so a fragment that is not well-formed shows
        // up as a mismatch here.
        EXPECT_EQ(wordText(c.body), c.text);
    }
}

TEST(Word, NotesWithoutATypeAfterTheBody)
{
    // Any type attribute excludes a note, even "normal". Of the notes without one, the second has
    // two paragraphs and gives two lines, and the third loses "luzem", which stands outside a
    // paragraph. The reference mark adds nothing, so " Przypis" keeps the space that followed it.
    const QByteArray footnotes = xmlPart(
        "w:footnotes",
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
        "</w:footnote>"
        "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\">" +
            wp("---") +
            "</w:footnote>"
            "<w:footnote w:type=\"normal\" w:id=\"1\">" +
            wp("typ") +
            "</w:footnote>"
            "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t> Przypis</w:t>"
            "</w:r></w:p>" +
            wp("drugi akapit") +
            "</w:footnote>"
            "<w:footnote w:id=\"3\"><w:r><w:t>luzem</w:t></w:r>" +
            wp("trzeci") + "</w:footnote>");
    const QByteArray endnotes =
        xmlPart("w:endnotes", "<w:endnote w:type=\"separator\" w:id=\"0\">" + wp("-") +
                                  "</w:endnote><w:endnote w:id=\"1\"><w:p><w:r><w:endnoteRef/>"
                                  "</w:r><w:r><w:t> Końcowy</w:t></w:r></w:p></w:endnote>");
    // A type attribute of another namespace is no type.
    const QByteArray otherType =
        xmlPart("w:footnotes", "<w:footnote xmlns:x=\"urn:x\" x:type=\"separator\">" + wp("inny") +
                                   "</w:footnote>");
    // The archive holds its parts in the reverse of the expected order: body, footnotes, endnotes.
    EXPECT_EQ(extraction(archive("przypisy.docx", {{"word/endnotes.xml", endnotes},
                                                   {"word/footnotes.xml", footnotes},
                                                   {"word/document.xml", wordBody(wp("Tekst"))}})),
              QString::fromUtf8("Tekst\n Przypis\ndrugi akapit\ntrzeci\n Końcowy"));
    // The empty body has no paragraph and so gives no line; the result is "inny" without a leading
    // line feed.
    EXPECT_EQ(extraction(archive("inny.docx", {{"word/document.xml", wordBody("")},
                                               {"word/footnotes.xml", otherType}})),
              "inny");
}

// After the body and the notes come the headers and then the footers, each group sorted by the
// number in the part's name. The number is compared as a number, so header10 follows header3, and
// digits of other scripts count: "٣" is 3.
TEST(Word, PartsInTheirOrderWhateverTheArchiveOrder)
{
    // Wraps the text in a Word paragraph whatever the root, so a part that should be ignored, like
    // the comments or the glossary, would show its text if it were read.
    const auto part = [](const char* root, const char* text) { return xmlPart(root, wp(text)); };
    const std::vector<ZipEntry> entries = {
        {"word/header10.xml", part("w:hdr", "h10")},
        {"word/footer1.xml", part("w:ftr", "f1")},
        {"word/header2.xml", part("w:hdr", "h2")},
        {QString::fromUtf8("word/header٣.xml"), part("w:hdr", "h3 arabski")},
        {"word/header02.xml", part("w:hdr", "h02")},
        {"word/header.xml", part("w:hdr", "h")},
        {"word/endnotes.xml", xmlPart("w:endnotes", "<w:endnote>" + wp("e") + "</w:endnote>")},
        {"word/comments.xml", part("w:comments", "komentarz")},
        {"word/glossary/document.xml", part("w:glossaryDocument", "glosariusz")},
        {"word/Header1.xml", part("w:hdr", "wielka litera")},
        {"word/header1.xml.bak", part("w:hdr", "kopia")},
        {"word/document.xml", wordBody(wp("treść"))},
        {"word/footer.xml", part("w:ftr", "f")},
    };
    // header.xml has the number 0; header2 and header02 keep the archive's order.
    EXPECT_EQ(extraction(archive("Raport.DOTM", entries)),
              QString::fromUtf8("treść\ne\nh\nh2\nh02\nh3 arabski\nh10\nf\nf1"));
}

// Entry names must match in full and in case. The near misses "word/Document.xml",
// "Word/document.xml" and "word/sub/document.xml" do not count as the document, and an archive
// with no entries is refused in the same way. A header alone is not enough either.
TEST(Word, WithoutItsDocumentPart)
{
    const QByteArray body = wordBody(wp("a"));
    const struct {
        const char* name;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"bez.docx", {{"word/header1.xml", xmlPart("w:hdr", wp("h"))}}},
        {"Wielkie.docx", {{"word/Document.xml", body}, {"Word/document.xml", body}}},
        {"pusty.docm", {}},
        {"gdzie.dotx", {{"document.xml", body}, {"word/sub/document.xml", body}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(archive(QString::fromUtf8(c.name), c.entries)), refused(c.name));
    }
    // Only the document part is needed; stored entries read as deflated ones.
    EXPECT_EQ(extraction(archive("sam.docx", {{"word/document.xml", body, false}})), "a");
}

TEST(Word, PartsInTheEncodingTheirDeclarationNames)
{
    // The "@" marks where the letters go. They are inserted as raw bytes, which works for
    // windows-1250 because the markup around them is ASCII and has the same bytes there.
    const QByteArray content =
        "<w:document" + OOXML_NAMESPACES + "><w:body>" + wp("@") + "</w:body></w:document>";
    // Copies the content first, since replace() changes the array it is called on.
    const auto declared = [&](const char* encoding, const QByteArray& letters) {
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>" +
               QByteArray(content).replace("@", letters);
    };
    // Built from the UTF-8 form: the declared text is decoded to UTF-16 units, and each is written
    // low byte first after the mark FF FE. The declaration inside then names the encoding the
    // bytes really have.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QString::fromUtf8(declared("UTF-16", "\xC5\x82\xC3\xB3"
                                                              "d\xC5\xBA")))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    // The literals are split before "d" because a hex escape would otherwise take that letter as
    // one more digit. In the last case the letter is plain ASCII and could be read, yet the
    // unknown name in the declaration is reason enough to refuse the file.
    const struct {
        const char* label;
        QByteArray part;
        QString text;
    } cases[] = {
        {"windows-1250",
         declared("windows-1250", "\xB3\xF3"
                                  "d\x9F"),
         QString::fromUtf8("łódź")},
        {"UTF-16", utf16, QString::fromUtf8("łódź")},
        {"an encoding no one knows", declared("x-nieznane", "a"), refused("dokument.docx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(extraction(archive("dokument.docx", {{"word/document.xml", c.part}})), c.text);
    }
}

// A drawing paragraph of one run, with run properties in front of the text as a slide may have
// them. An empty argument still makes a paragraph and therefore an empty line.
QByteArray ap(const QByteArray& text)
{
    return "<a:p><a:r><a:rPr lang=\"pl-PL\"/><a:t>" + text + "</a:t></a:r></a:p>";
}

// Slides and notes are merged by the number in their names, and at equal numbers the notes come
// first: slide 1, notes 2, slide 2, slide 10. The relationship part is not needed for this. Unlike
// header.xml in Word, slide.xml without a number is ignored, and so are layouts, masters and
// comments.
TEST(PowerPoint, SlidesAndNotesByTheirNumbers)
{
    // Slide 1 gives four lines: "a", "b3" with the field's text joined on, "wybór" from the Choice
    // branch, and an empty one from the last paragraph. That is why two line feeds stand before
    // "n2".
    const std::vector<ZipEntry> entries = {
        {"ppt/slides/slide10.xml", slide(ap("s10"))},
        {"ppt/slides/slide2.xml", slide(ap("s2"))},
        {"ppt/notesSlides/notesSlide2.xml", xmlPart("p:notes", ap("n2"))},
        {"ppt/slides/slide1.xml",
         slide("<a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r><a:fld><a:t>3</a:t>"
               "</a:fld></a:p><mc:AlternateContent><mc:Choice>" +
               ap("wybór") + "</mc:Choice><mc:Fallback>" + ap("zapas") +
               "</mc:Fallback></mc:AlternateContent>" + ap(""))},
        {"ppt/slideLayouts/slideLayout1.xml", slide(ap("układ"))},
        {"ppt/slideMasters/slideMaster1.xml", slide(ap("wzorzec"))},
        {"ppt/slides/slide.xml", slide(ap("bez numeru"))},
        {"ppt/comments/comment1.xml", slide(ap("komentarz"))},
        {"ppt/slides/_rels/slide1.xml.rels", "<Relationships/>"},
    };
    EXPECT_EQ(extraction(archive("Prezentacja.PPTX", entries)),
              QString::fromUtf8("a\nb3\nwybór\n\nn2\ns2\ns10"));
}

TEST(PowerPoint, NoSlidesGiveAnEmptyText)
{
    // A presentation with no slides is a valid empty text, whereas a Word file without its
    // document part is refused.
    EXPECT_EQ(extraction(archive("pusta.pptx", {{"ppt/presentation.xml", "<p/>"}})), "");
    // Word's markup means nothing in a slide.
    EXPECT_EQ(extraction(archive("slajd.pptx", {{"ppt/slides/slide1.xml", slide(wp("w"))}})), "");
}

// The body is framed as a text document whatever the archive is called later, so tests can change
// the extension alone and compare.
QByteArray odfBody(const QByteArray& text)
{
    return odfPart("office:document-content",
                   "<office:body><office:text>" + text + "</office:text></office:body>");
}

QString odtText(const QByteArray& text)
{
    return extraction(archive("tekst.odt", {{"content.xml", odfBody(text)}}));
}

// Text anywhere below a paragraph belongs to it, through spans, links and frames, which is wider
// than the rule for Word runs. The exceptions are annotations, citations, tracked changes and
// elements with style:display="false".
TEST(OpenDocument, ParagraphsAndTheTextAroundTheirElements)
{
    // The last case shows the nesting: "w ramce" ends first and is a line of its own, then "po
    // ramce", although inside the text box, joins the outer paragraph, giving "apo ramceb". A
    // footnote's paragraphs precede the line that cites them for the same reason.
    const struct {
        const char* label;
        QByteArray body;
        // The hiding value is matched exactly, so "False" hides nothing, and text:display="none"
        // on a section has no effect. A paragraph or heading marked as hidden still makes its
        // line, even an empty one.
        QString text;
    } cases[] = {
        {"spaces, tab and line break",
         "<text:p>A<text:s text:c=\"2\"/>B<text:tab/>C<text:line-break/>D</text:p>", "A  B\tC\nD"},
        {"headings, spans, links and lists",
         "<text:h text:outline-level=\"1\">Tytuł</text:h><text:list><text:list-item><text:p>"
         "<text:span>a</text:span><text:a xlink:href=\"x\" xmlns:xlink=\"urn:l\">b</text:a>c"
         "</text:p></text:list-item></text:list>",
         QString::fromUtf8("Tytuł\nabc")},
        {"an annotation adds nothing, the text after it counts",
         "<text:p>przed <office:annotation><dc:creator>Jan</dc:creator><text:p>uwaga</text:p>"
         "</office:annotation>po</text:p>",
         "przed po"},
        {"a footnote's body comes first as lines of its own, without its citation",
         "<text:p>Tekst<text:note text:note-class=\"footnote\"><text:note-citation>1"
         "</text:note-citation><text:note-body><text:p>Przypis</text:p><text:p>dalej</text:p>"
         "</text:note-body></text:note> i reszta</text:p>",
         "Przypis\ndalej\nTekst i reszta"},
        {"tracked changes and hidden elements are left out, with their subtrees",
         "<text:tracked-changes><text:changed-region><text:deletion><text:p>usunięte</text:p>"
         "</text:deletion></text:changed-region></text:tracked-changes>"
         "<text:p>a<text:span style:display=\"false\">ukryte<text:p>x</text:p></text:span>b"
         "<text:span style:display=\"true\">c</text:span><text:span style:display=\"False\">d"
         "</text:span></text:p>"
         "<text:section text:display=\"none\"><text:p>sekcja</text:p></text:section>",
         "abcd\nsekcja"},
        {"a paragraph always makes a line",
         "<text:p style:display=\"false\">widoczny</text:p><text:h style:display=\"false\"/>",
         "widoczny\n"},
        {"the content of space, tab and line-break elements is not read",
         "<text:p>a<text:s>x</text:s><text:tab>y</text:tab><text:line-break>z</text:line-break>"
         "</text:p>",
         "a \t\n"},
        {"white space is kept as written", "<text:p>  a \n\t b  </text:p>", "  a \n\t b  "},
        {"text between tables is lost",
         "<table:table><table:table-row><table:table-cell><text:p>1</text:p></table:table-cell>"
         "<table:table-cell>   </table:table-cell></table:table-row></table:table>   "
         "<table:table><table:table-row><table:table-cell><text:p>2</text:p>"
         "</table:table-cell></table:table-row></table:table>  luzem  ",
         "1\n2"},
        {"the text after an inner paragraph belongs to the outer one",
         "<text:p>a<draw:frame><draw:text-box><text:p>w ramce</text:p>po ramce</draw:text-box>"
         "</draw:frame>b</text:p>",
         "w ramce\napo ramceb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(odtText(c.body), c.text);
    }
}

// The accepted forms are those of Python's int(): surrounding white space, one sign, single
// underscores between digits, and decimal digits of other scripts. A missing count means one space
// and a negative one means none. The largest signed 64-bit number parses well but asks for far
// more spaces than a text may hold, so it has to be refused before anything is allocated or added
// up.
TEST(OpenDocument, SpaceCountReadAsAWholeNumber)
{
    const struct {
        // Each value brings its own leading space, so the empty string yields a plain <text:s/>.
        const char* attribute;
        int spaces; // -1: refused, no number or more spaces than a text may hold
    } cases[] = {
        {"", 1},
        {" text:c=\"0\"", 0},
        {" text:c=\"-3\"", 0},
        {" text:c=\"+2\"", 2},
        {" text:c=\" 3\t\"", 3},
        {" text:c=\"007\"", 7},
        {" text:c=\"1_0\"", 10},
        {" text:c=\"\xD9\xA3\"", 3},         // an Arabic-Indic digit
        {" text:c=\"\xF0\x9D\x9F\x90\"", 2}, // a mathematical digit beyond the BMP
        {" text:c=\"\"", -1},
        {" text:c=\" \"", -1},
        {" text:c=\"dwa\"", -1},
        {" text:c=\"2.0\"", -1},
        {" text:c=\"1e2\"", -1},
        {" text:c=\"1__0\"", -1},
        {" text:c=\"_1\"", -1},
        {" text:c=\"1_\"", -1},
        {" text:c=\"+-1\"", -1},
        {" text:c=\"\xC2\xB2\"", -1}, // a superscript digit is no decimal digit
        {" text:c=\"0x10\"", -1},
        {" text:c=\"9223372036854775807\"", -1},
        {" text:c=\"99999999999999999999999\"", -1}, // saturates
        {" c=\"5\"", 1}, // an attribute of no namespace is not the count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        // The brackets make zero spaces visible as "[]". For -1 the other branch is not evaluated,
        // so no string of negative length is built.
        const QString expected =
            c.spaces < 0 ? refused("tekst.odt") : u'[' + QString(c.spaces, u' ') + u']';
        EXPECT_EQ(odtText(QByteArray("<text:p>[<text:s") + c.attribute + "/>]</text:p>"), expected);
    }
}

TEST(OpenDocument, StylesOfTextDocumentsOnly)
{
    // The left-page header is hidden by style:display and must not appear, while the page number
    // stored in the footer counts as ordinary text.
    const QByteArray styles = odfPart(
        "office:document-styles",
        "<office:master-styles><style:master-page style:name=\"Standard\">"
        "<style:header><text:p>Nagłówek</text:p></style:header>"
        "<style:header-left style:display=\"false\"><text:p>Lewy</text:p></style:header-left>"
        "<style:footer><text:p>Stopka <text:page-number>1</text:page-number></text:p>"
        "</style:footer></style:master-page></office:master-styles>");
    const QByteArray content = odfBody("<text:p>Treść</text:p>");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"tekst.odt", QString::fromUtf8("Treść\nNagłówek\nStopka 1")},
        {"TEKST.ODT", QString::fromUtf8("Treść\nNagłówek\nStopka 1")},
        {"arkusz.ods", QString::fromUtf8("Treść")},
        {"prezentacja.odp", QString::fromUtf8("Treść")},
    };
    // styles.xml comes first in the archive, yet the content leads the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(archive(QString::fromUtf8(c.name),
                                     {{"styles.xml", styles}, {"content.xml", content}})),
                  c.text);
    }
    // The styles part is optional and its name is matched by case, so both a missing one and
    // "Styles.xml" leave just the content. Without content.xml the file is refused, even though
    // styles.xml holds text.
    EXPECT_EQ(extraction(archive("bez.odt", {{"content.xml", content}})),
              QString::fromUtf8("Treść"));
    EXPECT_EQ(extraction(archive("Styles.odt", {{"content.xml", content}, {"Styles.xml", styles}})),
              QString::fromUtf8("Treść"));
    EXPECT_EQ(extraction(archive("brak.odt", {{"styles.xml", styles}})), refused("brak.odt"));
}

// No rule for cells or shapes is needed: each holds a paragraph, and the paragraph makes the line.
// The reader has to accept a spreadsheet or a presentation where the other tests have office:text.
TEST(OpenDocument, SpreadsheetCellsAndSlideShapesAreLines)
{
    const QByteArray sheet = odfPart(
        "office:document-content",
        "<office:body><office:spreadsheet><table:table><table:table-row><table:table-cell>"
        "<text:p>1</text:p></table:table-cell><table:table-cell><text:p>dwa</text:p>"
        "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>");
    EXPECT_EQ(extraction(archive("arkusz.ods", {{"content.xml", sheet}})), "1\ndwa");
    const QByteArray slides = odfPart(
        "office:document-content",
        "<office:body><office:presentation><draw:page><draw:frame><draw:text-box><text:p>Slajd"
        "</text:p></draw:text-box></draw:frame></draw:page></office:presentation></office:body>");
    EXPECT_EQ(extraction(archive("slajdy.odp", {{"content.xml", slides}})), "Slajd");
}

// Files exported by LibreOffice from the flat documents beside them
// (tests/fixtures/office/make.sh): what real writers put around the text.
TEST(Exported, LibreOfficeFiles)
{
    // Ends with a line feed so that the note or the page lines can be appended directly; the empty
    // line before "Podpis" is an empty paragraph that counts.
    const QString body = QString::fromUtf8("Umowa o tłumaczenie\n"
                                           "Zleceniodawca: Jan Kowalski, Kraków.\n"
                                           "Cena\t100 zł\n"
                                           "płatne w terminie od odbioru.\n"
                                           "Uwagi na końcu.\n"
                                           "Strony\n"
                                           "12\n"
                                           "\n"
                                           "Podpis\n");
    const QString note = QString::fromUtf8("Czternaście dni.\n");
    // Header and footer text, which closes the result for both formats and so has no line feed at
    // its end.
    const QString pageLines = QString::fromUtf8("Kancelaria Tłumacza\nStrona 1");
    const QString slide1 =
        QString::fromUtf8("Cennik tłumaczeń\nStrona: 1125 znaków\nPilne\n+50%\n");
    // Both this and the slide's text end with a line feed, because their order differs by format:
    // in the .pptx file notes precede their slide, in the .odp file they follow it.
    const QString notes1 = QString::fromUtf8("Wspomnieć o rabatach\n");
    // In the .docx file the footnote comes after the whole body. In the .odt file it goes in just
    // before the "Cena" line; the insertion is made on a copy, as insert() changes its string and
    // body is still needed.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"umowa.docx", body + note + pageLines},
        // The footnote's body comes before the paragraph that cites it.
        {"umowa.odt", QString(body).insert(body.indexOf(u"Cena"), note) + pageLines},
        {"prezentacja.pptx", notes1 + slide1 + "Kontakt"},
        {"prezentacja.odp", slide1 + notes1 + "Kontakt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixtures are read where they lie in the source tree. This calls extract_text itself,
        // so a refusal arrives as an exception and fails the test instead of being compared as a
        // string.
        EXPECT_EQ(counting::extract_text(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/office/") +
                                         QString::fromUtf8(c.name)),
                  c.text);
    }
}

} // namespace
