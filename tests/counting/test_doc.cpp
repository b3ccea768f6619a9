/*
 * Builds small binary Word files, runs them through the text extraction and compares what comes
 * back with the expected text or refusal message. Many tests start from a WordFile, change a field
 * or two and pass its bytes through fileWith and extraction, while the tests of RTF recognition
 * and field marks call the counting functions directly. Cases sit in tables and SCOPED_TRACE names
 * the row, so one failing row neither stops nor hides the others. The last two tests read finished
 * fixture files, one of them from several threads together.
 */
#include "Main/counting.h"

#include "support/compoundfile.h"
#include "support/countingtest.h"
#include "support/memorylimit.h"
#include "support/qtprint.h"
#include "support/testenv.h"
#include "support/wordfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using testenv::ansiPiece;
using testenv::extraction;
using testenv::fileWith;
using testenv::refused;
using testenv::unicodePiece;
using testenv::WordFile;
using testenv::WordPiece;

// The file name is fixed here, so this suits cases that expect text or a message without a name in
// it. Tests that expect refused() pass their own name to fileWith, because both must use the same
// one.
QString docText(const WordFile& word)
{
    return extraction(fileWith("dokument.doc", word.file()));
}

// The text becomes a single 8-bit piece and the other fields keep the defaults of WordFile, so a
// test's outcome depends on just the field it changes afterwards.
WordFile plain(const QByteArray& text)
{
    WordFile word;
    word.pieces = {ansiPiece(text)};
    return word;
}

TEST(WordBinary, FileVersionsAndStreams)
{
    const QByteArray text = "Akapit\r";
    WordFile word97 = plain(text);
    // 192 and 191 lie on the two sides of the version boundary: the first is read as text, the
    // second gets the Word 6/95 message.
    word97.nFib = 192;
    WordFile word6 = plain(text);
    word6.nFib = 191;
    WordFile word95Encrypted = plain(text);
    word95Encrypted.nFib = 104;
    // With the encryption bit set too, this file shows which check comes first: nFib 104 has to
    // give the Word 6/95 message, not the one about a password.
    word95Encrypted.flags = 0x0100;
    WordFile encrypted = plain(text);
    // 0x0300 joins 0x0100, encryption, with 0x0200, the table stream named 1Table. The file below
    // with 0x0200 alone reads normally, so it is 0x0100 that brings the password message.
    encrypted.flags = 0x0300;
    WordFile tableOne = plain(text);
    tableOne.flags = 0x0200;
    const QString word6Message =
        QStringLiteral("! Dokument w formacie Word 6/95 nie jest obsługiwany");
    // The flag alone decides which table stream is read: when only the other one is there, the
    // file is refused instead of falling back to it. Stream names match in any letter case. A
    // WordDocument stream of 300 bytes is refused although its table stream is whole.
    const struct {
        const char* label;
        QByteArray file;
        QString text;
    } cases[] = {
        {"nFib 192 is Word 97", word97.file(), "Akapit\n"},
        {"nFib 191", word6.file(), word6Message},
        {"Word 95, encrypted as well", word95Encrypted.file(), word6Message},
        {"encrypted", encrypted.file(), QStringLiteral("! Dokument jest chroniony hasłem")},
        {"the piece table in 1Table", tableOne.file(), "Akapit\n"},
        {"1Table named, 0Table there",
         testenv::compoundFile(
             {{"WordDocument", tableOne.wordDocument()}, {"0Table", tableOne.table()}}),
         refused("dokument.doc")},
        {"0Table named, 1Table there",
         testenv::compoundFile(
             {{"WordDocument", word97.wordDocument()}, {"1Table", word97.table()}}),
         refused("dokument.doc")},
        {"stream names in another case",
         testenv::compoundFile(
             {{"worddocument", word97.wordDocument()}, {"0TABLE", word97.table()}}),
         "Akapit\n"},
        {"no WordDocument", testenv::compoundFile({{"0Table", word97.table()}}),
         refused("dokument.doc")},
        {"a FIB cut short",
         testenv::compoundFile(
             {{"WordDocument", word97.wordDocument().left(300)}, {"0Table", word97.table()}}),
         refused("dokument.doc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(extraction(fileWith("dokument.doc", c.file)), c.text);
    }
}

TEST(WordBinary, FilesThatAreNoCompoundFile)
{
    // An upper-case RTF1 or a byte order mark before the brace keeps a file from counting as RTF,
    // so these are refused like plain text. The last row holds seven bytes of the eight-byte
    // compound file signature.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"pusty.doc", ""},
        {"wielkie.doc", "{\\RTF1\\ansi Ala}"},
        {"bom.doc", "\xEF\xBB\xBF{\\rtf1\\ansi Ala}"},
        {"tekst.doc", "Ala ma kota"},
        {"podpis.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(fileWith(c.name, c.bytes)), refused(c.name));
    }
}

TEST(WordBinary, AnRtfFileNamedDocReadsAsTheRtfFile)
{
    // Leading blanks and Windows-1250 bytes, as word processors save "doc" files as RTF.
    const QByteArray rtf = "\r\n \t{\\rtf1\\ansi\\ansicpg1250 Za\\'bf\\'f3\\'b3\\'e6 "
                           "g\\'ea\\'9cl\\'b9 ja\\'9f\\'f1\\par druga}";
    // The escapes are Windows-1250 codes, so \'bf has to become ż and \'b3 ł; the \par turns into
    // the line break before "druga".
    const QString asDoc = extraction(fileWith("list.doc", rtf));
    EXPECT_EQ(asDoc, extraction(fileWith("list.rtf", rtf)));
    // Equality with the .rtf reading would also hold if both readings failed alike, so the decoded
    // text is checked on its own as well.
    EXPECT_TRUE(asDoc.endsWith(QStringLiteral("Zażółć gęślą jaźń\ndruga"))) << asDoc.toStdString();
}

TEST(WordBinary, RtfIsRecognisedAfterLeadingBlanksOnly)
{
    // The match is on the five bytes {\rtf in lower case, with no version number needed, so {\rt
    // is one byte short. ASCII blanks may come first in any number, but not a no-break space
    // (0xA0), a byte order mark or a letter.
    const struct {
        QByteArray bytes;
        bool rtf;
    } cases[] = {
        {"{\\rtf1\\ansi a}", true},
        {"\r\n\r\n \t\f\v{\\rtf1}", true},
        {"{\\rtf", true},
        {"{\\RTF1}", false},
        {"{\\Rtf1}", false},
        {"\xEF\xBB\xBF{\\rtf1}", false},
        {"\xA0{\\rtf1}", false},
        {"x{\\rtf1}", false},
        {"", false},
        {"   ", false},
        {"{\\rt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(counting::is_rtf(c.bytes), c.rtf);
    }
}

TEST(WordBinary, PieceTable)
{
    WordFile twoPrcs = plain("Ala");
    // Both entries, one with three bytes of data and one with none, must be stepped over by their
    // own sizes to reach the piece table behind them.
    twoPrcs.beforePcdt = testenv::prc(3) + testenv::prc(0);
    WordFile badFirstByte = plain("Ala");
    badFirstByte.beforePcdt = "\x03";
    WordFile negativePrc = plain("Ala");
    // A negative size would move the reading position backwards, so it has to end in the message
    // about a missing table.
    negativePrc.beforePcdt = testenv::prc(-3);
    const QString noTable = QStringLiteral("! Brak tabeli fragmentów tekstu");
    std::vector<WordFile> lcbBelow16;
    // The order matters, as the rows below pick these files by index: 0, 3, 4 and 15 are
    // lcbBelow16[0] to [3]. Too small a table means an empty text here, not a refusal.
    for (const quint32 lcb : {0u, 3u, 4u, 15u}) {
        lcbBelow16.push_back(plain("Ala"));
        lcbBelow16.back().lcb = lcb;
    }
    WordFile lcbFromThePieces = plain("Ala");
    // The smallest table with a piece in it: two 4-byte positions and one 8-byte descriptor make
    // 16 bytes. At 15 no whole piece fits.
    lcbFromThePieces.lcb = 16;
    const struct {
        const char* label;
        WordFile word;
        QString text;
    } cases[] = {
        {"two Prc entries before the Pcdt", twoPrcs, "Ala"},
        {"a first byte neither 1 nor 2", badFirstByte, noTable},
        {"a Prc of negative size", negativePrc, noTable},
        {"lcb 0", lcbBelow16[0], ""},
        {"lcb 3", lcbBelow16[1], ""},
        {"lcb 4", lcbBelow16[2], ""},
        {"lcb 15", lcbBelow16[3], ""},
        {"lcb 16: one piece", lcbFromThePieces, "Ala"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(docText(c.word), c.text);
    }
}

TEST(WordBinary, PieceTexts)
{
    QByteArray tail = "koniec";
    WordPiece pastTheEnd = ansiPiece(tail);
    // The piece claims 1000 characters where six are left in the stream. It stands last in its
    // row, and the six that exist are kept.
    pastTheEnd.length = 1000;
    // "ab" is four bytes in UTF-16; one is chopped off while the length stays 2. The whole unit
    // gives "a" and the half one gives a single U+FFFD.
    WordPiece oddCut{testenv::utf16le(QStringLiteral("ab")).chopped(1), false, 2};
    WordPiece nowhere = ansiPiece("x");
    // An offset of 256 MiB lies far outside the stream. Such a piece adds nothing, and the piece
    // after it must still be read.
    nowhere.offset = 0x10000000;
    // 8-bit pieces are decoded as Windows-1252, so 0x9C is œ and 0xB9 is ¹, where Windows-1250
    // would give ś and ą. The five bytes undefined there become U+FFFD each. The literal is split
    // after \x9C because a hex escape would otherwise take in the following "c".
    const struct {
        const char* label;
        std::vector<WordPiece> pieces;
        QString text;
    } cases[] = {
        {"an 8-bit and a UTF-16 piece in table order",
         {ansiPiece("Zdanie \x9C"
                    "ci\xB9g "),
          unicodePiece(QString::fromUtf8("żółw ĘĄ"))},
         QString::fromUtf8("Zdanie œci¹g żółw ĘĄ")},
        {"Windows-1252 with its undefined bytes",
         {ansiPiece("\x80\x81\x8D\x8F\x90\x9D\x9F\xFF")},
         QString::fromUtf8("€\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDŸÿ")},
        {"a piece reaching past the stream's end", {ansiPiece("a"), pastTheEnd}, "akoniec"},
        {"a UTF-16 piece cut after an odd number of bytes", {oddCut}, QString::fromUtf8("a\uFFFD")},
        {"a piece lying beyond the stream", {ansiPiece("a"), nowhere, ansiPiece("b")}, "ab"},
        {"surrogates: a pair kept, lone ones replaced",
         {WordPiece{testenv::le16(0xD83D) + testenv::le16(0xDE00) + testenv::le16(0xDC00) +
                        testenv::le16('x') + testenv::le16(0xD800),
                    false}},
         QString::fromUtf8("😀\uFFFDx\uFFFD")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WordFile word;
        word.pieces = c.pieces;
        EXPECT_EQ(docText(word), c.text);
    }
}

TEST(WordBinary, CommentsAreCutByTheirPositions)
{
    // Main text, footnotes, headers, reserved, comments, endnotes, text
    // boxes, header text boxes: each subdocument's own letter.
    WordFile word;
    word.pieces = {ansiPiece("Ala\x05 ma\rP\rH\r"), unicodePiece("Uwaga\r"),
                   ansiPiece("E\rT\rN\rreszta")};
    // The comments start at 8 + 2 + 2 + 0 = 12 and run for 6 positions, which is exactly the
    // UTF-16 piece "Uwaga\r". The mark \x05 counts as one of the eight main positions although it
    // is not shown, and "reszta", beyond all the counts, is kept.
    word.counts = {8, 2, 2, 0, 6, 2, 2, 2};
    EXPECT_EQ(docText(word), "Ala ma\nP\nH\nE\nT\nN\nreszta");

    // A pair of surrogates is two positions: the comment starts after "b\r",
    // not one character late.
    WordFile beyondBmp;
    beyondBmp.pieces = {unicodePiece(QString::fromUtf8("a😀b\rPrzypis\rKomentarz")),
                        ansiPiece("\rE")};
    // The comment covers positions 13 to 22: nine letters in the first piece and the "\r" that
    // opens the second. The cut therefore has to carry on across a piece boundary and leave just
    // "E".
    beyondBmp.counts = {5, 8, 0, 0, 10, 2, 0, 0};
    EXPECT_EQ(docText(beyondBmp), QString::fromUtf8("a😀b\nPrzypis\nE"));

    // A pair goes or stays whole, with its first position.
    WordFile splitPair;
    splitPair.pieces = {unicodePiece(QString::fromUtf8("a😀b"))};
    // Position 1 is the first half of the pair and falls in the comment, so both halves go.
    splitPair.counts = {1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(docText(splitPair), "ab");
    // Now the comment is position 2, the second half alone. The first half belongs to the main
    // text, so the whole pair stays.
    splitPair.counts = {2, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(docText(splitPair), QString::fromUtf8("a😀b"));
}

TEST(WordBinary, FieldsAndMarks)
{
    // 0x13 opens a field, 0x14 starts its result and 0x15 closes it; text shows only when every
    // open field has reached its result. In the IF row the inner "K" is a result, but it lies
    // within the outer field's code and stays hidden. A field never closed hides everything up to
    // the end.
    const struct {
        const char* label;
        QString raw;
        QString text;
    } cases[] = {
        {"a hyperlink shows its text",
         "Zob. \x13 HYPERLINK \"http://example.invalid\" \x14strona\x15.", "Zob. strona."},
        {"a page number",
         "Strona \x13 PAGE \x14"
         "7\x15 z 9",
         "Strona 7 z 9"},
        {"a field without separator",
         "a\x13 TOC \\o \x15"
         "b",
         "ab"},
        {"IF with a merge field in its code",
         "\x13 IF \x13 MERGEFIELD płeć \x14K\x15 = \"K\" \"Pani\" \"Pan\" \x14Pani\x15 Kowalska",
         "Pani Kowalska"},
        {"a field in another's result", "\x13 A \x14x\x13 B \x14y\x15z\x15", "xyz"},
        {"a second separator keeps the result", "\x13 A \x14x\x14y\x15", "xy"},
        {"marks without an open field",
         "a\x14"
         "b\x15"
         "c",
         "abc"},
        {"a field never closed", "tekst\x13 kod bez końca", "tekst"},
        {"table cells and row ends",
         "A\x07"
         "B\x07\x07"
         "C",
         "A\nB\n\nC"},
        {"paragraph, line, page and column breaks",
         "1\r2\x0b"
         "3\x0c"
         "4\x0e"
         "5",
         "1\n2\n3\n4\n5"},
        {"hyphens and tabs", "bez\x1ezmian\x1fnie\tdalej", "bez-zmiannie\tdalej"},
        {"anchors, references and separators go",
         QStringLiteral("\u0001a\u0002b\u0003\u0004c\u0005\u0008") + QChar(0) +
             QStringLiteral("d\u001f"),
         "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(counting::_doc_clean(c.raw), c.text);
    }
    // The marks reach the cleaning as the pieces hold them.
    EXPECT_EQ(docText(plain("\x13 PAGE \x14"
                            "3\x15\r\x07")),
              "3\n\n");
}

TEST(WordBinary, HostileFiles)
{
    // Long enough for the stream to lie in sectors, not the mini stream.
    const QByteArray longText = QByteArray(6000, 'a');
    // At 6000 bytes the text is over the 4096-byte limit of the mini stream and far below the text
    // cap set further down, so the files derived from it are not refused for their length.
    const QByteArray good = plain(longText).file();
    std::vector<std::pair<QString, QByteArray>> files;
    // The cuts fall inside the header, exactly at its end (512), within the sectors behind it, and
    // one byte before the end of the file.
    for (const qsizetype cut : {qsizetype(8), qsizetype(100), qsizetype(511), qsizetype(512),
                                qsizetype(1500), good.size() / 2, good.size() - 1})
        files.emplace_back(QStringLiteral("uciety_%1.doc").arg(cut), good.left(cut));
    QByteArray looped = good;
    testenv::loopStreamChain(looped, "WordDocument");
    files.emplace_back("petla.doc", looped);
    // A header claiming far more FAT sectors than the file holds.
    QByteArray fatSectors = good;
    fatSectors.replace(0x2C, 4, testenv::le32(0x00FFFFFF));
    files.emplace_back("fat.doc", fatSectors);
    QByteArray longer = good;
    testenv::setStreamSize(longer, "WordDocument", 0x7FFFFFF0);
    files.emplace_back("dluzszy.doc", longer);

    WordFile hugeLcb = plain("Ala");
    hugeLcb.lcb = 0xFFFFFFF0;
    files.emplace_back("lcb.doc", hugeLcb.file());
    WordFile negative = plain("Ala");
    // The counts add up to the text around a negative one, so a reader that checked only the total
    // could miss it.
    negative.counts = {3, -1, 0, 0, 0, 0, 0, 0};
    files.emplace_back("ujemne.doc", negative.file());
    WordFile falling;
    // A length of -2 after three characters makes the positions fall from 3 to 1.
    falling.pieces = {ansiPiece("abc"), WordPiece{"d", true, -2}};
    files.emplace_back("malejace.doc", falling.file());

    // Each piece covers the whole text again.
    WordFile repeated;
    // The 5000 further pieces bring no bytes of their own but point at offset 1024 again, so a
    // small file unfolds to 5001 * 6000, about 30 million characters. The cap of 1,048,576 is
    // passed at the 175th piece.
    repeated.pieces.push_back(ansiPiece(longText));
    for (int i = 0; i < 5000; ++i)
        repeated.pieces.push_back(WordPiece{{}, true, longText.size(), 1024});
    files.emplace_back("powtorzenia.doc", repeated.file());

    counting::Limits caps;
    caps.text_length = 1 << 20;
    // The object needs a name: a temporary would be destroyed at the end of this statement, before
    // any file is read.
    const testenv::LoweredLimits lowered(caps);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fileWith(name, bytes);
        // Created after the file is written and anew in each round, so the 64 MiB limit covers the
        // extraction and its check, not the building of the files.
        const testenv::MemoryLimit memory(64 << 20);
        EXPECT_EQ(extraction(path), refused(name));
    }
}

// A document exported by LibreOffice from the flat document beside it
// (tests/fixtures/office/make.sh): the main text with the row end mark after
// the table's cells, then the footnote and the header and footer
// subdocuments, each ending in paragraph marks; the comment is gone and the
// page field shows its result.
TEST(WordBinary, LibreOfficeFile)
{
    // The comparison takes in every line break, including the eight that follow the footer's
    // "Strona 1", so a paragraph mark lost or added anywhere fails the test.
    const QString text = QString::fromUtf8("Umowa o tłumaczenie\n"
                                           "Zleceniodawca: Jan Kowalski, Kraków.\n"
                                           "Cena\t100 zł\n"
                                           "płatne w terminie od odbioru.\n"
                                           "Uwagi na końcu.\n"
                                           "Strony\n"
                                           "12\n"
                                           "\n"
                                           "\n"
                                           "Podpis\n"
                                           "Czternaście dni.\n"
                                           "\n"
                                           "Kancelaria Tłumacza\n"
                                           "\n"
                                           "Strona 1") +
                         QString(8, u'\n');
    EXPECT_EQ(
        counting::extract_text(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/office/umowa.doc")),
        text);
}

// The counter reads several files at once, each on its own thread.
TEST(LegacyFormats, ReadOnSeveralThreadsAtOnce)
{
    const QString doc = QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/office/umowa.doc");
    const QString xls = QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/office/arkusz.xls");
    // These readings, made before any thread starts, are what the threads compare with. The string
    // docText hides the helper function of that name within this test.
    const QString docText = counting::extract_text(doc);
    const QString xlsText = counting::extract_text(xls);
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The counter t is captured by value, since the loop goes on changing it while the thread
        // runs; the paths, expected texts and atomic count are shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Neighbouring threads start with different formats and each one alternates, so
                // .doc and .xls readings can overlap with their own kind and with each other, 400
                // in all.
                const bool word = (t + i) % 2 == 0;
                if (counting::extract_text(word ? doc : xls) != (word ? docText : xlsText))
                    ++differing;
            }
        });
    }
    // Joining must come before the count is read and before the shared locals go out of scope;
    // destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differing.load(), 0);
}

} // namespace
