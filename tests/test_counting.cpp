/*
 * Pins how text is measured and how the results are worded in Polish: characters under three
 * switches, words, pages, plural forms and the summary line, then the file filter, the reusable
 * tally and the messages for files that cannot be read. The expectations mostly sit in tables that
 * a loop walks, with SCOPED_TRACE naming the row that failed. Where an expected text holds an
 * underscore, nbsp turns it into the no-break space that the formatting functions put between
 * groups of digits.
 */
#include "Main/counting.h"

#include "support/qtprint.h"
#include "support/testenv.h"
#include "support/texts.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

using counting::CountOptions;
using testenv::nbsp;

// The white space that parts words, and that the readers strip.
const QString WHITE_SPACE = QString::fromUtf16(u"\t\n\v\f\r\x1C\x1D\x1E\x1F \x85\xA0\x1680"
                                               u"\x2000\x2001\x2002\x2003\x2004\x2005\x2006"
                                               u"\x2007\x2008\x2009\x200A\x2028\x2029\x202F"
                                               u"\x205F\x3000");

TEST(Counting, CharactersUnderEachOption)
{
    // The three switches are positional. One text shows them at work: "a b\tc" gives 5 with both
    // blanks counted, 4 with one of them left out and 3 with neither. With the defaults a line
    // feed is not counted, so "a\r\nb" gives 2.
    const CountOptions defaults;
    const CountOptions noSpaces{false, true, false};
    const CountOptions noBlanks{false, false, false};
    const CountOptions everything{true, true, true};
    const struct {
        const char16_t* text;
        CountOptions options;
        qint64 characters;
    } cases[] = {
        {u"", defaults, 0},
        {u"a\r\nb", defaults, 2},
        {u"a\r\nb", everything, 3},
        {u"\r\r", everything, 0},
        {u"a b\tc", defaults, 5},
        {u"a b\tc", noSpaces, 4},
        {u"a b\tc", noBlanks, 3},
        {u"\u00A0\u2003\u00A0", noBlanks, 3},
        {u"\u00A0\u2003\u00A0", everything, 3},
        {u"a\u200Bb", defaults, 3},
        // Outside the Basic Multilingual Plane: one character, two storage units.
        {u"\U0001D504\U0001F600", defaults, 2},
        // A combining mark is a character of its own.
        {u"e\u0301", defaults, 2},
        {u"\v\f\u2028\u2029\x1C", noBlanks, 5},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(counting::count_characters(text, c.options), c.characters);
    }
}

TEST(Counting, EveryWhiteSpaceCharacterCountsButTheOptionalOnes)
{
    // A \x escape takes in every hex digit that follows it, so a member added to the constant can
    // merge with its neighbour unnoticed. The size check stops the test then: 9 characters up to
    // U+001F, the blank and 19 beyond it make 29.
    ASSERT_EQ(WHITE_SPACE.size(), 29);
    for (const QChar c : WHITE_SPACE) {
        SCOPED_TRACE(int(c.unicode()));
        // Four characters depend on the switches; the other 25 count even with all of them off.
        // The carriage return differs from the other three in giving 0 with all of them on as
        // well.
        const bool optional = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
        EXPECT_EQ(counting::count_characters(c, CountOptions{false, false, false}),
                  optional ? 0 : 1);
        EXPECT_EQ(counting::count_characters(c, CountOptions{true, true, true}),
                  c == u'\r' ? 0 : 1);
    }
}

TEST(Counting, EveryWhiteSpaceCharacterPartsWordsAndNothingElseDoes)
{
    for (const QChar c : WHITE_SPACE) {
        SCOPED_TRACE(int(c.unicode()));
        EXPECT_EQ(counting::count_words(u'a' + QString(c) + u'b'), 2);
        // A run of separators must not leave empty words between its members.
        EXPECT_EQ(counting::count_words(QString(3, c)), 0);
    }
    // Zero-width space, byte-order mark, soft hyphen, Mongolian vowel
    // separator, hyphen, comma.
    for (const char16_t c : {u'\x200B', u'\xFEFF', u'\xAD', u'\x180E', u'-', u','}) {
        SCOPED_TRACE(int(c));
        EXPECT_EQ(counting::count_words(u'a' + QString(QChar(c)) + u'b'), 1);
    }
}

TEST(Counting, Words)
{
    const struct {
        const char16_t* text;
        qint64 words;
    } cases[] = {
        {u"", 0},
        {u"a\r\nb", 2},
        {u"  Ala  ma\tkota \n", 3},
        {u"s\u0142owo-klucz, i tyle.", 3},
        {u"\U0001D504 \U0001D505", 2},
        {u"\u00A0\u2003", 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(counting::count_words(text), c.words);
    }
}

// The whole count rounds the quotient up while the exact one is left as it is: 4512 characters at
// 1125 a page are 4512 / 1125 = 4.0107, hence 5 begun pages shown with 4,01. One character over a
// full page is enough for another page, though two decimals hide it: 1126 gives "2 (1,00)". Only
// the whole count has its digits grouped.
TEST(Counting, PagesCountEveryBegunPage)
{
    const struct {
        qint64 chars;
        qint64 pageChars;
        qint64 whole;
        double exact;
        const char* shown;
    } cases[] = {
        {0, 1125, 0, 0.0, "0 (0,00)"},
        {1, 1125, 1, 1.0 / 1125, "1 (0,00)"},
        {1125, 1125, 1, 1.0, "1 (1,00)"},
        {1126, 1125, 2, 1126.0 / 1125, "2 (1,00)"},
        {4512, 1125, 5, 4512.0 / 1125, "5 (4,01)"},
        {2250000, 1, 2250000, 2250000.0, "2_250_000 (2250000,00)"},
        // No caller passes a page size below 1; it counts as 1 rather than
        // dividing by zero.
        {7, 0, 7, 7.0, "7 (7,00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto [whole, exact] = counting::page_count(c.chars, c.pageChars);
        EXPECT_EQ(whole, c.whole);
        EXPECT_DOUBLE_EQ(exact, c.exact);
        EXPECT_EQ(counting::format_pages(c.chars, c.pageChars), nbsp(c.shown));
    }
}

// Only 1 itself takes the first form; 21, 31 and 101 take the last. The middle form goes to
// numbers ending in 2, 3 or 4 unless they end in 12, 13 or 14, so 22 and 1004 are "few" but 112
// and 1012 are "many".
TEST(Wording, PluralForms)
{
    const struct {
        const char* form;
        std::vector<qint64> numbers;
    } cases[] = {
        {"one", {1}},
        {"few", {2, 3, 4, 22, 23, 24, 32, 102, 122, 1004}},
        {"many", {0, 5, 11, 12, 13, 14, 15, 20, 21, 25, 31, 101, 111, 112, 113, 114, 1012}},
    };
    for (const auto& c : cases) {
        for (const qint64 n : c.numbers)
            EXPECT_EQ(counting::plural(n, "one", "few", "many"), c.form) << n;
    }
}

// Groups of three are counted from the right and the minus sign stays outside them: -1234 becomes
// -1, a no-break space and 234.
TEST(Wording, NumbersGroupedWithNoBreakSpaces)
{
    const struct {
        qint64 number;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1_000"},
        {123456, "123_456"},
        {1234567, "1_234_567"},
        {-1234, "-1_234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(counting::format_number(c.number), nbsp(c.text));
    }
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0,12 and
// 0,38. 2.675 is stored slightly below its decimal form and so gives 2,67. Rounding the decimal
// form instead would turn that into 2,68.
TEST(Wording, ExactPagesRoundTheBinaryValueHalfToEven)
{
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {0.125, "0,12"},          {0.375, "0,38"},         {2.675, "2,67"},
        {1.0 / 1125, "0,00"},     {4512.0 / 1125, "4,01"}, {1234.5, "1234,50"},
        {109.73866666, "109,74"}, {0.0, "0,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(counting::format_exact(c.number), QString::fromUtf8(c.text));
    }
}

// Each noun agrees with its own number. With 22 characters at 10 a page the quotient is 2.2, so 3
// pages are begun and the line reads "3 strony (2,20)".
TEST(Wording, SummaryLine)
{
    const struct {
        qint64 chars;
        qint64 words;
        qint64 pageChars;
        const char* text;
    } cases[] = {
        {0, 0, 1125, "0 znaków, 0 słów, 0 stron (0,00)"},
        {1, 1, 1125, "1 znak, 1 słowo, 1 strona (0,00)"},
        {22, 2, 10, "22 znaki, 2 słowa, 3 strony (2,20)"},
        {4512, 690, 1125, "4_512 znaków, 690 słów, 5 stron (4,01)"},
        {123456, 17000, 1125, "123_456 znaków, 17_000 słów, 110 stron (109,74)"},
        // The page noun agrees with the whole pages, not with the quotient.
        {2251, 5, 1125, "2_251 znaków, 5 słów, 3 strony (2,00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(counting::describe(c.chars, c.words, c.pageChars), nbsp(c.text));
    }
}

TEST(CounterModule, FileFilterOffersEveryExtensionOfTheReadersInTheirOrder)
{
    const QString filter = counting::FILE_FILTER();
    const QString prefix = QStringLiteral("Dokumenty (");
    const QString suffix = QStringLiteral(");;Wszystkie pliki (*)");
    ASSERT_TRUE(filter.startsWith(prefix));
    ASSERT_TRUE(filter.endsWith(suffix));
    const QStringList patterns =
        filter.mid(prefix.size(), filter.size() - prefix.size() - suffix.size()).split(u' ');
    // The loop indexes patterns by the position of each extractor, so the sizes must agree before
    // it starts.
    ASSERT_EQ(patterns.size(), qsizetype(counting::EXTRACTORS.size()));
    for (size_t i = 0; i < counting::EXTRACTORS.size(); ++i)
        EXPECT_EQ(patterns[qsizetype(i)],
                  QStringLiteral("*") + QLatin1String(counting::EXTRACTORS[i].extension));
}

TEST(CounterModule, TallyGivesCountCharactersForEveryChoiceOfOptions)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("Ala ma kota.\r\n\tDrugi\twiersz  \n\n"),
        QStringLiteral("\U0001F600 emoji i\u00a0twarda\u2029spacja"),
        QStringLiteral("\r\r\r"),
    };
    for (const QString& text : texts) {
        const counting::Tally counts = counting::tally(text);
        EXPECT_EQ(counts.words, counting::count_words(text));
        for (int mask = 0; mask < 8; ++mask) {
            // The three bits of mask run through all 8 settings of the switches: 5 is binary 101,
            // which sets the first and the third. The one tally made above has to answer for each
            // of them without seeing the text again.
            const counting::CountOptions options{bool(mask & 1), bool(mask & 2), bool(mask & 4)};
            SCOPED_TRACE(text.toStdString() + " options " + std::to_string(mask));
            EXPECT_EQ(counts.characters(options), counting::count_characters(text, options));
        }
    }
}

TEST(CounterModule, ErrorsAreWordedForTheNotesColumn)
{
    EXPECT_EQ(counting::error_message(counting::UnsupportedFormat(QStringLiteral("Zły plik"))),
              QStringLiteral("Zły plik"));
    EXPECT_EQ(counting::error_message(counting::FileAccessError(QStringLiteral("/a/b.txt"),
                                                                QStringLiteral("No such file"))),
              QStringLiteral("Nie można odczytać pliku: No such file"));
    // Without the system's words the full message, with the path, stands.
    EXPECT_EQ(counting::error_message(counting::FileAccessError(QStringLiteral("/a/b.txt"), {})),
              QStringLiteral("Nie można odczytać pliku: /a/b.txt"));
}

TEST(CounterModule, AFolderALinkLoopAndADeviceAreNamedInPolishWithTheSystemsWordsInBrackets)
{
    const QString folder = QDir(testenv::dataDir()).filePath(QStringLiteral("katalog.txt"));
    QDir().mkpath(folder);
    const QString loop = QDir(testenv::dataDir()).filePath(QStringLiteral("pętla.txt"));
    // The link points at itself, so following it never reaches a file and the system gives up with
    // its "too many levels" error.
    QFile::link(loop, loop);
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {folder, QStringLiteral("Nie można odczytać pliku: to jest folder (file to open is a "
                                "directory)")},
        {loop, QStringLiteral("Nie można odczytać pliku: dowiązania symboliczne tworzą pętlę (Too "
                              "many levels of symbolic links)")},
        // Refused unopened, so the system has no words for it.
        {QStringLiteral("/dev/null"),
         QStringLiteral("Nie można odczytać pliku: to nie jest zwykły plik")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            counting::extract_text(c.path);
            // Reading without an exception would otherwise pass unnoticed. An exception of another
            // type is not caught here and fails the test through the framework.
            ADD_FAILURE() << "read";
        } catch (const counting::FileAccessError& error) {
            EXPECT_EQ(counting::error_message(error), c.expected);
        }
    }
}

} // namespace
