/*
 * Checks the ways in which a packed document is kept within bounds, from the archive through its
 * XML to the extracted text. Small builders put markup into docx and odt archives, and the hostile
 * cases among them must end in a refusal caused by a ContentError, which expectContentRefused
 * looks for. The caps are then tried at their exact edges, and against a large but ordinary
 * document that must pass. The last tests use ZipArchive and XmlStream directly; the latter takes
 * its input in pieces of 64 KiB, so several inputs are sized to end at a piece or just beyond one.
 */
#include "Main/counting.h"
#include "Main/counting/zip.h"

#include "support/countingtest.h"
#include "support/memorylimit.h"
#include "support/qtprint.h"
#include "support/testenv.h"
#include "support/zipwriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testenv::fileWith;
using testenv::LoweredLimits;
using testenv::ZipEntry;

// The body is inserted as markup, without escaping, so entity references and CDATA in it stay
// live. The doctype has to stand in front of the root, which is why it is a separate argument.
QByteArray wordDocument(const QByteArray& body, const QByteArray& doctype = {})
{
    return doctype +
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
           "<w:body>" +
           body + "</w:body></w:document>";
}

QByteArray wordParagraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The document part alone is enough for the reader; no content types or relations are written.
QByteArray docx(const QByteArray& document)
{
    return testenv::zipBytes({{"word/document.xml", document}});
}

QByteArray odt(const QByteArray& paragraph)
{
    return testenv::zipBytes(
        {{"content.xml",
          "<office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
          "<office:text><text:p>" +
              paragraph + "</text:p></office:text></office:body></office:document-content>"}});
}

// For depth 2 this gives open open inside close close. The elements lie within each other, so the
// depth grows with the count, unlike a plain repetition.
QByteArray nested(const QByteArray& open, const QByteArray& close, int depth,
                  const QByteArray& inside = {})
{
    return open.repeated(depth) + inside + close.repeated(depth);
}

// l0 is three characters and each of the nine entities after it is ten times the one before, so
// the single &l9; stands for 10^9 copies, three thousand million characters.
QByteArray billionLaughs()
{
    QByteArray doctype = "<!DOCTYPE w:document [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        doctype += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                   ("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    return wordDocument(wordParagraph("&l9;"), doctype + "]>");
}

// Each entity within Qt's limit, together far beyond what one part may give.
QByteArray multipliedEntity(const QByteArray& where)
{
    // The entity is 4000 characters. In the text it is used 1000 times; in attributes 5 times in
    // each of 200 tags. Either way it comes to four million characters.
    const QByteArray doctype =
        "<!DOCTYPE w:document [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>";
    if (where == "attribute")
        return wordDocument(QByteArray("<w:p w:rsidR=\"&e;&e;&e;&e;&e;\"/>").repeated(200),
                            doctype);
    return wordDocument(wordParagraph(QByteArray("&e;").repeated(1000)), doctype);
}

// A parameter entity that declares an entity anew at each of its uses: Qt
// expands them all while it reads the declaration, before it reports it.
QByteArray parameterEntities()
{
    // 200,000 uses of 3 bytes are a part of some 600 kB, but each expands to a declaration of over
    // 4000 characters, more than 800 million in all.
    return wordDocument(wordParagraph("&x;"), "<!DOCTYPE w:document [<!ENTITY % a \"<!ENTITY x '" +
                                                  QByteArray(4000, 'b') + "'>\">" +
                                                  QByteArray("%a;").repeated(200000) + "]>");
}

// Default values of attributes that every element takes.
QByteArray defaultAttributes()
{
    // 20,000 elements that each take 20,000 default attributes would make 400 million of them,
    // from a few hundred kilobytes of markup.
    QByteArray doctype = "<!DOCTYPE w:document [";
    for (int i = 0; i < 20000; ++i)
        doctype += "<!ATTLIST w:r a" + QByteArray::number(i) + " CDATA \"v\">";
    return wordDocument("<w:p>" + QByteArray("<w:r/>").repeated(20000) + "</w:p>", doctype + "]>");
}

// The bytes of `text` in UTF-16, little-endian, after its mark.
QByteArray utf16(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    // The low byte comes first, as the mark announces. Characters beyond the basic plane are two
    // units and pass through as such.
    for (const QChar c : text)
        bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
    return bytes;
}

std::vector<ZipEntry> manyEntries(int count)
{
    // The document is the first of the count, so the loop starts at 1. The 65,536 entries asked
    // for below are one more than the 16-bit count at the end of a plain ZIP can state.
    std::vector<ZipEntry> entries{{"word/document.xml", wordDocument(wordParagraph("a"))}};
    for (int i = 1; i < count; ++i)
        entries.push_back({QString::number(i), {}, false});
    return entries;
}

// Works on its own copy, so the caller's archive stays intact. The first occurrence of the name is
// in the entry's local header, and the bytes after it lead into the packed data; the directory
// repeats the name only at the end. The name must occur in the archive, since the position is not
// checked. XOR with a value other than zero changes each byte for certain.
QByteArray withByteFlipped(QByteArray zip, const QByteArray& near)
{
    const qsizetype at = zip.indexOf(near) + near.size() + 4;
    zip[at] = char(zip[at] ^ 0x5A);
    zip[at + 1] = char(zip[at + 1] ^ 0x5A);
    return zip;
}

// The refusal and its cause: a ContentError, never an exhausted memory or a
// stray failure.
void expectContentRefused(const QString& path)
{
    // The message names the file without its folder.
    const QString name = path.section(u'/', -1);
    try {
        const QString text = counting::extract_text(path);
        ADD_FAILURE() << "read " << text.size() << " characters";
    } catch (const counting::UnsupportedFormat& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Niepoprawna zawartość pliku ") + name);
        // Throws the cause if there is one; without a cause it simply returns, and the next line
        // reports that. An exhausted memory would land in the last handler and fail the test. An
        // exception that is no UnsupportedFormat is not caught here at all and fails the test too.
        try {
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no cause";
        } catch (const counting::ContentError&) {
        } catch (const std::exception& cause) {
            ADD_FAILURE() << "caused by " << cause.what();
        }
    }
}

TEST(HostileFiles, RefusedForTheirContentWithinTheCaps)
{
    const QByteArray document = docx(wordDocument(wordParagraph("Ala ma kota")));
    // 128 MiB of one letter pack down to very little, and the directory is then made to claim 1000
    // bytes. The reader therefore has to count what it really inflates.
    QByteArray bomb = testenv::zipBytes(
        {{"word/document.xml", wordDocument(wordParagraph(QByteArray(128 << 20, 'a')))}});
    testenv::declareSize(bomb, "word/document.xml", 1000);
    QByteArray gigabytes = document;
    // The opposite lie: a tiny part that claims over four thousand million bytes, which must not
    // be reserved in advance.
    testenv::declareSize(gigabytes, "word/document.xml", 0xF0000000);
    QByteArray shorter = document;
    // The data ends long before the 200,000 bytes it declares.
    testenv::declareSize(shorter, "word/document.xml", 200000);
    const counting::Limits defaults = counting::limits();
    counting::Limits lowToken = defaults;
    // Only this cap is lowered, so the cases of 300,000 characters in one token are refused for
    // their token and not for the size of the part.
    lowToken.xml_token = 100000;

    // In UTF-16 and UTF-7 the declaration does not appear as the plain bytes <!DOCTYPE; in UTF-7
    // the opening bracket is written +ADw-. A deleted run gives no text, yet its nesting counts.
    // One space count is a million million, the other has 23 digits and does not fit 64 bits. An
    // external entity is refused, not fetched.
    const struct {
        const char* name;
        QByteArray bytes;
        counting::Limits caps;
    } cases[] = {
        {"bomba.docx", bomb, defaults},
        {"gigabajty.docx", gigabytes, defaults},
        {"krotszy.docx", shorter, defaults},
        {"glebia.docx", docx(wordDocument(nested("<w:r>", "</w:r>", 100000))), defaults},
        {"glebia.odt", odt(nested("<text:span>", "</text:span>", 100000)), defaults},
        {"glebia_pominieta.docx", docx(wordDocument(nested("<w:del>", "</w:del>", 2000))),
         defaults},
        {"smiech.docx", docx(billionLaughs()), defaults},
        {"encje.docx", docx(multipliedEntity("text")), defaults},
        {"encje_atrybut.docx", docx(multipliedEntity("attribute")), defaults},
        {"encje_parametrowe.docx", docx(parameterEntities()), defaults},
        {"atrybuty_domyslne.docx", docx(defaultAttributes()), defaults},
        {"encje_utf16.docx",
         docx(utf16(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                                      multipliedEntity("text")))),
         defaults},
        {"encje_utf7.docx",
         docx("<?xml version=\"1.0\" encoding=\"UTF-7\"?>"
              "+ADw-!DOCTYPE w:document +AFs-+ADw-!ENTITY e +ACI-" +
              QByteArray(4000, 'a') + "+ACI-+AD4-+AF0-+AD4-" +
              wordDocument(wordParagraph(QByteArray("&e;").repeated(1000)))),
         defaults},
        {"zewnetrzna_encja.docx",
         docx(wordDocument(wordParagraph("a&x;b"),
                           "<!DOCTYPE w:document [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>")),
         defaults},
        {"zewnetrzny_dtd.docx",
         docx(wordDocument(wordParagraph("a"), "<!DOCTYPE w:document SYSTEM \"plik.dtd\">")),
         defaults},
        {"nakladki.docx",
         testenv::sharedDataZip({{"word/document.xml", wordDocument(wordParagraph("a"))}},
                                {"word/header1.xml", "word/header2.xml"}),
         defaults},
        {"zagniezdzone.docx",
         testenv::nestedZip({"word/header1.xml", "word/header2.xml", "word/document.xml"},
                            wordDocument(wordParagraph(QByteArray(2000, 'a')))),
         defaults},
        {"wpisy.docx", testenv::zipBytes(manyEntries(65536)), defaults},
        {"dlugi_token.docx", docx(wordDocument(wordParagraph(QByteArray(300000, 'a')))), lowToken},
        {"dlugi_znacznik.docx",
         docx(wordDocument("<w:p w:rsidR=\"" + QByteArray(300000, '0') + "\"/>")), lowToken},
        {"dlugi_komentarz.docx", docx(wordDocument("<!--" + QByteArray(300000, 'c') + "-->")),
         lowToken},
        {"spacje.odt", odt("<text:s text:c=\"1000000000000\"/>"), defaults},
        {"spacje_przepelnienie.odt", odt("<text:s text:c=\"99999999999999999999999\"/>"), defaults},
        {"polowa.docx", document.left(document.size() / 2), defaults},
        {"bez_konca.docx", document.chopped(10), defaults},
        {"uszkodzony.docx", withByteFlipped(document, "word/document.xml"), defaults},
        {"tekst.docx", "To nie jest archiwum ZIP.", defaults},
        {"pusty.odt", "", defaults},
        {"haslo.docx",
         testenv::zipBytes(
             {{"word/document.xml", wordDocument(wordParagraph("tajne")), true, "haslo"}}),
         defaults},
        {"zle.docx", docx(wordDocument("<w:p><w:r></w:p>")), defaults},
        {"prefiks.docx", docx("<w:document><w:body/></w:document>"), defaults},
        {"dodatek.docx", docx(wordDocument("") + "<w:document/>"), defaults},
        {"nieznana_encja.docx", docx(wordDocument(wordParagraph("&brak;"))), defaults},
        {"pusta_czesc.pptx", testenv::zipBytes({{"ppt/slides/slide1.xml", ""}}), defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the caps and the memory limit take hold, so that these bear on the
        // reading alone.
        const QString path = fileWith(QString::fromUtf8(c.name), c.bytes);
        const LoweredLimits caps(c.caps);
        // Far less than the bomb inflates to, or than its faked size.
        const testenv::MemoryLimit memory(64 << 20);
        expectContentRefused(path);
    }
}

// What only looks like a document type declaration is read as it always was.
TEST(HostileFiles, DeclarationWordsInACommentAnInstructionOrCdataAreNoDeclaration)
{
    // All three documents carry these words in a CDATA section, where they are text. Two of them
    // carry the words a second time, in a comment or an instruction, which must add nothing, so
    // the expected text is the same for all.
    const QByteArray words = "<!DOCTYPE w:document [<!ENTITY e \"x\">]>";
    const QByteArray document = wordDocument(wordParagraph("<![CDATA[" + words + "]]>"));
    const struct {
        const char* name;
        QByteArray part;
    } cases[] = {
        {"komentarz.docx", "<!-- " + words + " -->\n" + document},
        {"instrukcja.docx", "<?uwaga " + words + "?>" + document},
        {"cdata.docx", document},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counting::extract_text(fileWith(QString::fromUtf8(c.name), docx(c.part))),
                  QString::fromUtf8(words));
    }
}

TEST(Caps, EachCapAtItsEdge)
{
    // The argument leaves out the w:t that holds the text: depth(9) has three outer elements, six
    // runs and the w:t, ten in all, which the cap of 10 still allows. depth(10) reaches eleven.
    const auto depth = [](int elements) {
        // The document, the body and the paragraph are three.
        return docx(wordDocument("<w:p>" + nested("<w:r>", "</w:r>", elements - 3, "<w:t>a</w:t>") +
                                 "</w:p>"));
    };
    const QByteArray body = wordDocument(wordParagraph("a"));
    // Padded after the root, which is allowed.
    const auto withHeader = [&](qsizetype bytes) {
        // The padding brings the header part to the given size. With the body part at about 150
        // bytes it stays under the 500 allowed for one part, so only the sum of 600 decides these
        // cases.
        const QByteArray header = "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/"
                                  "wordprocessingml/2006/main\"/>";
        return testenv::zipBytes(
            {{"word/document.xml", body}, {"word/header1.xml", header.leftJustified(bytes, ' ')}});
    };
    counting::Limits caps = counting::limits();
    caps.xml_depth = 10;
    caps.text_length = 20;
    caps.entry_bytes = 500;
    caps.archive_bytes = 600;
    const LoweredLimits lowered(caps);
    // The line end between paragraphs counts towards the text: 10 + 1 + 9 characters are exactly
    // the 20 allowed, 10 + 1 + 10 are one too many. The padded parts stand at 500 and 501 bytes,
    // and their sums at 600 and 601.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text; // none: refused
    } cases[] = {
        // The element holding the text is the tenth.
        {"glebia.docx", depth(9), "a"},
        {"glebia_za_duza.docx", depth(10), std::nullopt},
        {"tekst.docx", docx(wordDocument(wordParagraph("1234567890") + wordParagraph("123456789"))),
         "1234567890\n123456789"},
        {"tekst_za_dlugi.docx",
         docx(wordDocument(wordParagraph("1234567890") + wordParagraph("1234567890"))),
         std::nullopt},
        {"spacje.odt", odt("<text:s text:c=\"21\"/>"), std::nullopt},
        {"czesc.docx", docx(body.leftJustified(500, ' ')), "a"},
        {"czesc_za_duza.docx", docx(body.leftJustified(501, ' ')), std::nullopt},
        {"czesci.docx", withHeader(600 - body.size()), "a"},
        {"czesci_za_duze.docx", withHeader(601 - body.size()), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fileWith(QString::fromUtf8(c.name), c.bytes);
        if (c.text)
            EXPECT_EQ(counting::extract_text(path), *c.text);
        else
            expectContentRefused(path);
    }
}

// Word's own markup for a page of text, as it writes paragraphs of several
// runs: the default caps must let 5,000 such pages through.
TEST(Caps, DefaultsLetA5000PageDocumentThrough)
{
    // Each word is followed by a space, which xml:space keeps, because runs join without a
    // separator: otherwise the last word of one run would merge with the first of the next and
    // lower the count.
    const QByteArray run = "<w:r w:rsidRPr=\"00A1B2C3\"><w:rPr><w:rFonts w:ascii=\"Times New "
                           "Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr>"
                           "<w:t xml:space=\"preserve\">" +
                           QByteArray("żółw ").repeated(12) + "</w:t></w:r>";
    const QByteArray paragraph = "<w:p w:rsidR=\"00112233\" w:rsidRDefault=\"00445566\"><w:pPr>"
                                 "<w:spacing w:after=\"120\" w:line=\"360\" w:lineRule=\"auto\"/>"
                                 "<w:jc w:val=\"both\"/></w:pPr>" +
                                 run.repeated(5) + "</w:p>";
    const QString path = fileWith("duzy.docx", docx(wordDocument(paragraph.repeated(6 * 5000))));
    const QString text = counting::extract_text(path);
    // Pages, paragraphs on a page, runs in a paragraph and words in a run: 1,800,000 words.
    EXPECT_EQ(counting::count_words(text), 5000 * 6 * 5 * 12);
}

// Reads in steps of three so that even these short entries take several calls; an empty piece
// marks the end. The entry is taken by value because reading uses it up.
QByteArray inflated(counting::ZipEntry entry)
{
    QByteArray bytes;
    for (QByteArray piece = entry.next(3); !piece.isEmpty(); piece = entry.next(3))
        bytes += piece;
    return bytes;
}

TEST(ZipArchive, NamesInArchiveOrderAndEntriesByName)
{
    const QString path = fileWith(
        "archiwum.zip",
        testenv::zipBytes(
            {{"b.xml", "<b/>"}, {"folder/", ""}, {QString::fromUtf8("żółw.xml"), "<a/>", false}}));
    counting::ZipArchive archive(path);
    // Neither sorted nor filtered: the folder keeps its place and its index, so the last entry has
    // index 2.
    EXPECT_EQ(archive.names(), QStringList({"b.xml", "folder/", QString::fromUtf8("żółw.xml")}));
    EXPECT_TRUE(archive.contains("b.xml"));
    // Names are compared with regard to case.
    EXPECT_FALSE(archive.contains("B.xml"));
    EXPECT_EQ(inflated(archive.open(QString::fromUtf8("żółw.xml"))), "<a/>");
    EXPECT_EQ(inflated(archive.open(0)), "<b/>");
    EXPECT_EQ(inflated(archive.open(1)), "");
    EXPECT_THROW(archive.open("brak.xml"), counting::ContentError);
    // Once: an entry read again and again would cost its time each time.
    EXPECT_THROW(archive.open(0), counting::ContentError);
    // A file that is not there is a matter of access, not of content, and has its own exception.
    EXPECT_THROW(counting::ZipArchive(testenv::dataDir() + "/brak.zip"), counting::FileAccessError);
}

TEST(XmlStream, TokensDepthAndAttributes)
{
    counting::XmlStream xml("<?xml version=\"1.0\"?><!-- c --><r xmlns=\"urn:r\" "
                            "xmlns:x=\"urn:x\" x:a=\"1\" b=\"\"><x:c>t</x:c><d/></r>");
    // Passes over the declaration and the comment and stops at the start tag of the root.
    xml.enter_root();
    EXPECT_TRUE(xml.is_element(u"urn:r", u"r"));
    EXPECT_EQ(xml.depth(), 1);
    EXPECT_EQ(xml.attribute(u"urn:x", u"a"), QStringView(u"1"));
    EXPECT_EQ(xml.attribute(u"", u"b"), QStringView(u""));
    // The default namespace applies to elements but not to attributes without a prefix, so b
    // belongs to no namespace and is found only under the empty one. An empty value is still a
    // value; only an absent attribute gives none.
    EXPECT_EQ(xml.attribute(u"urn:r", u"b"), std::nullopt);
    EXPECT_EQ(xml.next(), QXmlStreamReader::StartElement);
    EXPECT_TRUE(xml.is_element(u"urn:x", u"c"));
    EXPECT_EQ(xml.depth(), 2);
    // Consumes everything up to the end tag of x:c, so the depth is that of the root again and the
    // next token is its following child.
    xml.skip_element();
    EXPECT_EQ(xml.depth(), 1);
    EXPECT_EQ(xml.next(), QXmlStreamReader::StartElement);
    EXPECT_TRUE(xml.is_element(u"urn:r", u"d"));
    xml.finish();
    EXPECT_EQ(xml.depth(), 0);

    EXPECT_THROW(counting::XmlStream("<?xml version=\"1.0\"?>"), counting::ContentError);
}

// Reads the stream to its end and joins all character tokens, since one stretch of text may arrive
// in several.
QString characters(counting::XmlStream& xml)
{
    QString text;
    while (xml.next() != QXmlStreamReader::EndDocument) {
        if (xml.reader().isCharacters())
            text += xml.reader().text();
    }
    return text;
}

// The sizes below are worked out from this number, so they strike an edge only while it equals the
// piece the reader uses.
constexpr qsizetype PIECE = 64 << 10;

// Qt is given a part a piece at a time: characters cut between pieces, and
// what follows a root that ends with a piece, are read as in a whole part.
TEST(XmlStream, PartsLongerThanAPieceReadAsAWhole)
{
    // One repetition takes 13 bytes in UTF-8, so the pattern shifts against the pieces. With <r>
    // in front, the boundary at byte 131,072 falls between the two bytes of ó.
    const QString text = QString::fromUtf8("żółw \xF0\x9F\x98\x80 ").repeated(20000);
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>";
    // Three bytes of start tag and four of end tag fill up the piece, so the root ends with its
    // last byte and whatever follows comes only with the next one.
    const QByteArray root = "<r>" + QByteArray(PIECE - 7, 'a') + "</r>";
    const struct {
        const char* label;
        QByteArray part;
        std::optional<QString> text; // none: refused
    } cases[] = {
        {"UTF-8", "<r>" + text.toUtf8() + "</r>", text},
        {"UTF-16", utf16("<r>" + text + "</r>"), text},
        {"windows-1250",
         declared +
             QByteArray("\xB3\xF3"
                        "d\x9F ")
                 .repeated(30000) +
             "</r>",
         QString::fromUtf8("łódź ").repeated(30000)},
        {"a comment after the root", root + "<!-- c -->", QString(PIECE - 7, u'a')},
        {"a second root", root + "<x/>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            counting::XmlStream xml(c.part);
            const QString read = characters(xml);
            EXPECT_EQ(read, c.text.value_or(QStringLiteral("(refused)")));
        } catch (const counting::ContentError& error) {
            EXPECT_FALSE(c.text) << error.what();
        }
    }
}

// A prolog must end in the first piece, and no more than a piece may be
// left after the one in which the root ends.
TEST(XmlStream, PrologsAndTailsLongerThanAPieceAreRefused)
{
    EXPECT_THROW(counting::XmlStream(QByteArray(PIECE, ' ') + "<r/>"), counting::ContentError);
    EXPECT_THROW(counting::XmlStream("<!-- " + QByteArray(PIECE, 'c') + " --><r/>"),
                 counting::ContentError);
    // The root takes the last four bytes of the first piece, the furthest it can begin and still
    // end there.
    counting::XmlStream longest(QByteArray(PIECE - 4, ' ') + "<r/>");
    EXPECT_EQ(characters(longest), QString());

    // After the first piece 65,540 bytes are left, four more than a piece; the shorter tail below
    // leaves 32,772.
    counting::XmlStream tail("<r/>" + QByteArray(2 * PIECE, ' '));
    EXPECT_THROW(tail.finish(), counting::ContentError);
    counting::XmlStream shorter("<r/>" + QByteArray(PIECE + PIECE / 2, ' '));
    EXPECT_EQ(characters(shorter), QString());
}

// The cap holds for a token cut between pieces and for one inside a piece.
TEST(XmlStream, ATokenIsRefusedOnlyOverItsCap)
{
    counting::Limits caps = counting::limits();
    caps.xml_token = 10000;
    const LoweredLimits lowered(caps);
    const auto text = [](qsizetype characters) {
        return "<r>" + QByteArray(characters, 'a') + "</r>";
    };
    const auto tag = [](qsizetype characters) {
        return "<r a=\"" + QByteArray(characters, 'a') + "\"/>";
    };
    const auto comment = [](qsizetype characters) {
        return "<r><!--" + QByteArray(characters, 'a') + "--></r>";
    };
    // The plus signs turn the three lambdas, each of a type of its own, into function pointers of
    // one type, which a braced list needs.
    for (const auto& make : {+text, +tag, +comment}) {
        // 9000 characters stay under the cap of 10,000 even with the markup around them.
        counting::XmlStream within(make(9000));
        EXPECT_NO_THROW(within.finish());
        // 11,000 characters lie within one piece, 200,000 stretch over four. The stream is
        // constructed outside the check, so the refusal has to come from reading on and not from
        // the constructor.
        for (const qsizetype over : {11000, 200000}) {
            SCOPED_TRACE(over);
            counting::XmlStream beyond(make(over));
            EXPECT_THROW(beyond.finish(), counting::ContentError);
        }
    }
}

} // namespace
