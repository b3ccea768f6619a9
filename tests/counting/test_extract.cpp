/*
 * Checks how a file becomes the text that is counted: its extension picks a reader or a test of
 * the first bytes, the bytes are decoded, and what cannot be read ends in a typed error. Typically
 * a test walks a table of cases, writes a case to a file with fileWith and compares the result of
 * extraction(), where a refusal appears as a string that starts with "! ". The decoder and the
 * text test are also called directly for edges at the level of single bytes. The two
 * HostileDocuments tests form a pair: one writes the documents and starts the other in a child
 * process with limited address space.
 */
#include "Main/counting.h"

#include "support/childprocess.h"
#include "support/countingtest.h"
#include "support/hostiledocuments.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

// Takes a view, which carries its length, so that zero bytes inside the data survive. A plain char
// pointer would end at the first zero, which is why the callers write their literals with the sv
// suffix.
QByteArray bytes(std::string_view data)
{
    return QByteArray(data.data(), qsizetype(data.size()));
}

using testenv::extraction;
using testenv::fileWith;

// The form in which extraction() reports a refusal, so that a table can hold texts and refusals in
// one QString column.
QString refused(const char* message)
{
    return QStringLiteral("! ") + QString::fromUtf8(message);
}

// A dot that opens the file name starts no extension, so ".profile" has none, while in "..x" the
// last dot is the second character and counts. A dot with nothing after it gives an empty
// extension, and dots in folder names are not looked at. The result is in lower case.
TEST(Extension, FromTheLastDotOfTheFileName)
{
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"Raport.DOCX", ".docx"},
        {"archiwum.tar.gz", ".gz"},
        {".profile", ""},
        {"plik.", ""},
        {"plik", ""},
        {"/tmp/a.b/plik", ""},
        {"/tmp/a.b/Strona.HTM", ".htm"},
        {"..x", ".x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(counting::extension_of(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.extension));
    }
}

TEST(Extract, ChoosesTheReaderByExtensionOrTheTextTest)
{
    // The zero is byte 8192 counted from 0, the first one past the sample that the text test
    // reads. The .log case below therefore passes, and its text keeps the zero.
    const QByteArray zeroAfterSample = QByteArray(8192, 'a') + bytes("\0b"sv);
    const struct {
        const char* name;
        QByteArray content;
        // Refusals differ by stage: a file that fails the text test is refused by its format,
        // while one with a listed extension whose bytes cannot be decoded is refused by its file
        // name. The byte 0x81 shows both, in dane.dat and in zle.txt.
        QString expected;
    } cases[] = {
        {"notatki.txt", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", QString::fromUtf8("Zażółć")},
        {"notatki.md", "# Ala\r\nma kota", "# Ala\nma kota"},
        {"strona.HTM", "<p>Ala</p><p>ma kota</p>", "Ala\nma kota"},
        {"strona.html", "<p>a&amp;b</p>", "a&b"},
        // Listed extensions are read without the text test.
        {"zera.txt", bytes("a\0b"sv), QString("a") + QChar(0) + u'b'},
        {"pusty.txt", "", ""},
        {"pusty.html", "", ""},
        {"pusty.log", "", ""},
        {"archiwum.tar.gz", bytes("\x1F\x8B\0\0"sv), refused("Format .gz nie jest obsługiwany")},
        {"dane.bin", bytes("abc\0"sv), refused("Format .bin nie jest obsługiwany")},
        {"plik", bytes("abc\0"sv), refused("Format bez rozszerzenia nie jest obsługiwany")},
        {"plik.", bytes("abc\0"sv), refused("Format bez rozszerzenia nie jest obsługiwany")},
        {"dane.dat", "a\x81", refused("Format .dat nie jest obsługiwany")},
        {"zle.txt", "a\x81", refused("Niepoprawna zawartość pliku zle.txt")},
        {"Zła Strona.HTML", "<p>\x90</p>", refused("Niepoprawna zawartość pliku Zła Strona.HTML")},
        {"dziennik.log", zeroAfterSample, QString(8192, u'a') + QChar(0) + u'b'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(fileWith(QString::fromUtf8(c.name), c.content)), c.expected);
    }
}

TEST(Extract, MessagesAreInvalidValuesWithTheCauseNested)
{
    // 0x98 is a lone continuation byte in UTF-8 and has no character in Windows-1250, so neither
    // decoding accepts it.
    const QString path = fileWith(QStringLiteral("zle.txt"), "\x98");
    try {
        counting::extract_text(path);
        FAIL() << "no error";
    } catch (const errors::InvalidValue& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8("Niepoprawna zawartość pliku zle.txt"));
        // rethrow_if_nested does nothing when no cause is attached, so this also fails if the
        // nested exception gets lost on the way.
        EXPECT_THROW(std::rethrow_if_nested(error), counting::ContentError);
    }
}

TEST(Extract, AccessErrorsPassUnchanged)
{
    const QString folder = testenv::dataDir();
    // Folders stand in for files that exist but cannot be read as files, one with a listed
    // extension and one without.
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("katalog.txt")));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("katalog")));
    // The names cover the text reader, the HTML reader and the text test. A missing file must be
    // reported as such on all of these paths, not as an unsupported format when its name has no
    // extension.
    for (const char* name :
         {"brak.txt", "brak.html", "brak.md", "brak", "katalog.txt", "katalog"}) {
        SCOPED_TRACE(name);
        const QString path = folder + u'/' + QString::fromUtf8(name);
        try {
            counting::extract_text(path);
            // Unlike FAIL, this does not leave the function, so the remaining names are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const counting::FileAccessError& error) {
            EXPECT_FALSE(error.description().isEmpty());
            // Access errors carry the full path, whereas the content errors above name just the
            // file.
            EXPECT_EQ(error.message(), path + QStringLiteral(": ") + error.description());
        }
    }
}

// A mark decides first; without one UTF-8 is tried on the whole input, then Windows-1250. In
// "\xC5\x82 \xB3" the first two bytes would be a valid UTF-8 "ł", but the lone 0xB3 fails, so the
// whole is read as Windows-1250 and those two bytes become "Ĺ‚".
TEST(Decode, TextEncodingsAndLineEnds)
{
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\xBF" directly before an "a" would be read as one escape that is too large for a byte.
    const struct {
        const char* label;
        QByteArray data;
        // A view with its length, since the last case expects zeros inside the text.
        QStringView text;
    } cases[] = {
        {"UTF-8 mark dropped once",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         u"\uFEFFa"},
        {"CR LF and lone CR", "a\r\r\nb\rc\n", u"a\n\nb\nc\n"},
        {"Windows-1250 letters",
         "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF \xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF",
         u"ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż"},
        {"Windows-1250 when UTF-8 fails anywhere", "\xC5\x82 \xB3", u"Ĺ‚ ł"},
        {"UTF-16LE",
         bytes("\xFF\xFE"
               "A\0l\0a\0\r\0\n\0\x42\x01"sv),
         u"Ala\nł"},
        {"UTF-16BE", bytes("\xFE\xFF\0A\0l\0a\0\r\x01\x42"sv), u"Ala\nł"},
        {"UTF-16 pair", bytes("\xFF\xFE\x35\xD8\x04\xDD"sv), u"\U0001D504"},
        {"UTF-16 mark only", "\xFF\xFE", u""},
        // Without a mark UTF-16 is not told apart.
        {"UTF-16 without mark", bytes("A\0l\0"sv), QStringView(u"A\0l\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(counting::_decode(c.data), c.text.toString());
    }
}

// The five single bytes have no character in Windows-1250 and are stray continuation bytes in
// UTF-8. The UTF-16 cases show that a mark is binding: 0xFF and 0xFE are letters or signs in
// Windows-1250, yet broken UTF-16 does not fall back to it.
TEST(Decode, FailsOnBytesOfNoEncoding)
{
    const struct {
        const char* label;
        QByteArray data;
    } cases[] = {
        {"0x81", "a\x81"},
        {"0x83", "\x83"},
        {"0x88", "\x88"},
        {"0x90", "\x90"},
        {"0x98", "\x98"},
        {"UTF-16 of odd length", bytes("\xFF\xFE"
                                       "A\0l"sv)},
        {"UTF-16 lone high surrogate", bytes("\xFF\xFE\x35\xD8"
                                             "A\0"sv)},
        {"UTF-16 lone low surrogate", bytes("\xFF\xFE\x04\xDD"sv)},
        {"UTF-16 cut pair", bytes("\xFE\xFF\xD8\x35"sv)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(counting::_decode(c.data), counting::ContentError);
    }
}

// A UTF-16 file ("Unicode" in Windows editors) counts its letters, not a
// zero after each.
TEST(Extract, Utf16FilesWithTheirMark)
{
    const QString text = QString::fromUtf8("Zażółć gęślą jaźń\n");
    QByteArray little("\xFF\xFE");
    // Low byte first, as the mark FF FE announces: "ż", U+017C, becomes 7C 01.
    for (const QChar c : text)
        little += char(c.unicode() & 0xFF), little += char(c.unicode() >> 8);
    // The name without an extension goes through the text test, which therefore has to accept the
    // zero bytes of marked UTF-16.
    for (const char* name : {"tekst.txt", "tekst.csv", "tekst"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(extraction(fileWith(QString::fromUtf8(name), little)), text);
    }
}

// The first 8192 bytes of a longer file may end inside a character.
TEST(TextTest, SampleCutInsideACharacter)
{
    // These bytes make the fallback useless: 0x81, 0x83 and 0x98 fail in Windows-1250 too. A
    // sample wrongly rejected as UTF-8 because of its cut end is thus rejected altogether, and the
    // case fails instead of passing by luck.
    const QByteArray polish = "\xC5\x81\xC5\x83\xC4\x98\xE2\x80\x98"; // ŁŃĘ‘, 0x81 0x83 0x98 in it
    const struct {
        const char* label;
        QByteArray character;
        // How many bytes of the character fall before the cut at 8192.
        qsizetype inSample;
        bool accepted;
    } cases[] = {
        {"2 bytes, 1 in the sample", "\xC5\x81", 1, true},
        {"3 bytes, 1 in the sample", "\xE2\x80\x98", 1, true},
        {"3 bytes, 2 in the sample", "\xE2\x80\x98", 2, true},
        {"4 bytes, 3 in the sample", "\xF0\x9F\x98\x80", 3, true},
        {"whole in the sample", "\xC5\x81", 2, true},
        // Not a beginning of any character: the sample is no UTF-8.
        {"invalid second byte", "\xE0\x80\x80", 2, false},
        {"stray continuation", "\x81\x81", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The prefix is 9 bytes long, so with one byte in the sample 8182 letters follow and the
        // character starts at byte 8191, the last one of the sample.
        const QByteArray sample = polish + QByteArray(8192 - polish.size() - c.inSample, 'a');
        const QByteArray content = sample + c.character + QByteArray("koniec");
        const QString path = fileWith(QStringLiteral("tekst.md"), content);
        EXPECT_EQ(counting::_looks_like_text(path), c.accepted);
    }

    // A file of just 8192 bytes that ends inside a character is no UTF-8.
    const QByteArray whole = polish + QByteArray(8192 - polish.size() - 1, 'a') + "\xC5";
    // Here 9 + 8182 + 1 bytes make exactly 8192. Nothing follows the 0xC5, so the cut is the end
    // of the file and is not forgiven.
    EXPECT_FALSE(counting::_looks_like_text(fileWith(QStringLiteral("krotki.md"), whole)));

    // UTF-16: the sample ends between the halves of a surrogate pair.
    QByteArray utf16("\xFF\xFE");
    // Two bytes of mark plus pairs up to 8190 leave room for just the high half of the surrogate
    // pair, bytes 8190 and 8191; the low half is the first thing outside the sample.
    while (utf16.size() < 8190)
        utf16 += bytes("a\0"sv);
    utf16 += bytes("\x3D\xD8\x00\xDE"
                   "a\0"sv); // U+1F600, then "a"
    EXPECT_TRUE(counting::_looks_like_text(fileWith(QStringLiteral("tekst.csv"), utf16)));
}

TEST(TextTest, AValidUtf8FileIsCountedWhateverItsSampleEndsIn)
{
    // One repetition takes 32 bytes, and 8192 is a multiple of 32, so the shift alone decides
    // which byte lands at the cut. With a shift of 31 it is byte 1 of the repetition, the second
    // half of "Ł".
    const QByteArray words = "Łódź, Ńa, Ęsa ‘cytat’. ";
    const struct {
        const char* name;
        qsizetype shift;
    } cases[] = {
        {"notatki.md", 31}, // Ł
        {"napisy.srt", 4},  // ’, two bytes in the sample
        {"dane.csv", 3},    // ’, one byte in the sample
        {"tekst.md", 22},   // Ń
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray content = QByteArray(c.shift, 'x') + words.repeated(700);
        // Continuation bytes have the form 10xxxxxx. Should the words or a shift be edited, this
        // stops the test rather than let it pass without a character at the cut.
        ASSERT_EQ(content[8192] & 0xC0, 0x80) << "byte 8192 lies inside a character";
        EXPECT_EQ(extraction(fileWith(QString::fromUtf8(c.name), content)),
                  QString::fromUtf8(content));
    }
}

TEST(Limits, AFileOrATextOverItsCapIsRefused)
{
    // The first number caps the bytes of the file, the second the characters of the text, as the
    // cases show: 101 bytes bring the "too large" message although the text cap is exceeded as
    // well, 51 bytes the content message. Exactly 50 characters still pass.
    const testenv::LoweredLimits caps({100, 50});
    const struct {
        const char* name;
        QByteArray content;
        QString expected;
    } cases[] = {
        {"rowno.txt", QByteArray(50, 'a'), QString(50, u'a')},
        {"duzy.txt", QByteArray(101, 'a'),
         refused("Plik duzy.txt jest zbyt duży, aby go policzyć")},
        {"duzy.md", QByteArray(101, 'a'), refused("Plik duzy.md jest zbyt duży, aby go policzyć")},
        {"dlugi.txt", QByteArray(51, 'a'), refused("Niepoprawna zawartość pliku dlugi.txt")},
        // The markup fits the file cap; the text does not.
        {"strona.html", "<p>" + QByteArray(50, 'a') + "</p>", QString(50, u'a')},
        {"dluga.html", "<p>" + QByteArray(51, 'a') + "</p>",
         refused("Niepoprawna zawartość pliku dluga.html")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(fileWith(QString::fromUtf8(c.name), c.content)), c.expected);
    }
}

TEST(Limits, DefaultsLetA5000PageDocumentThrough)
{
    // Dense pages of two-byte letters, as plain text and as markup-heavy HTML.
    const QByteArray line = QByteArray("żółw ").repeated(20);
    // "żółw " is 5 characters in 8 bytes, so a line has 100 characters and a page 1800 characters
    // in 2880 bytes. The 5000 pages make 9 million characters in 14.4 million bytes.
    const QByteArray page = line.repeated(18);
    const QByteArray markup = "<p class=MsoNormal style='margin:0cm;line-height:150%'><span "
                              "lang=PL style='font-size:12.0pt;font-family:\"Times New Roman\"'>" +
                              line + "</span></p>\n";
    const QString text = counting::extract_text(fileWith("duzy.txt", page.repeated(5000)));
    EXPECT_EQ(counting::count_characters(text), 5000 * 18 * 100);
    const QString html = counting::extract_text(fileWith("duzy.html", markup.repeated(18 * 5000)));
    // Words are compared here because the space that ends each paragraph is trimmed in HTML, which
    // would change a count of characters but not of words.
    EXPECT_EQ(counting::count_words(html), 5000 * 18 * 20);
}

// Refused for what it holds, not for the memory it took.
bool refusedForItsContent(const counting::UnsupportedFormat& error)
{
    try {
        // Throws the attached cause, if there is one. Another cause, such as a failed allocation,
        // is swallowed below, and an error without a cause falls through; both give false.
        std::rethrow_if_nested(error);
    } catch (const counting::ContentError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The prefix keeps this out of an ordinary run. It writes no documents itself but reads those the
// next test has put in the data folder, so it makes sense only as that test's child.
TEST(HostileDocuments, DISABLED_EachEndsWithItsNotes)
{
    for (const testenv::HostileDocument& document : testenv::hostileDocuments()) {
        SCOPED_TRACE(document.name.toStdString());
        const QString path = QDir(testenv::dataDir()).filePath(document.name);
        try {
            counting::extract_text(path);
            ADD_FAILURE() << "read";
        } catch (const counting::FileAccessError& error) {
            EXPECT_EQ(counting::error_message(error), document.notes);
        } catch (const counting::UnsupportedFormat& error) {
            EXPECT_EQ(counting::error_message(error), document.notes);
            EXPECT_TRUE(refusedForItsContent(error));
        }
    }
}

// Each read in a child that may map no more than a gigabyte: for a
// document that asks for more, the limit fails the allocation.
TEST(HostileDocuments, EachEndsWithItsNotesWithinAGigabyteOfAddressSpace)
{
    for (const testenv::HostileDocument& document : testenv::hostileDocuments())
        document.write(QDir(testenv::dataDir()).filePath(document.name));
    // The string has to match the suite and name of the test above, so renaming one means changing
    // the other. The limit is 2^30 bytes; the cast comes before the shift so that it is done in
    // the type of the limit.
    testenv::ChildTest child(QStringLiteral("HostileDocuments.DISABLED_EachEndsWithItsNotes"),
                             rlim_t(1) << 30);
    EXPECT_TRUE(child.passes(std::chrono::seconds(60))) << child.output().toStdString();
}

} // namespace
