/*
 * Feeds RTF source to the reader and compares the text that comes out. The first two tests call
 * counting::rtf_text on bytes held in tables; the others turn the source into a file through
 * rtfFile and go by way of extraction, which gives either the text or the refusal that names the
 * file. Bytes written as \'hh depend on a code page, so the expected letters hold only together
 * with the \ansicpg of their source.
 */
#include "Main/counting.h"

#include "support/countingtest.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

using testenv::extraction;
using testenv::refused;

QString rtfFile(const char* name, const QByteArray& source)
{
    return testenv::fileWith(QString::fromUtf8(name), source);
}

TEST(Rtf, GroupsControlWordsAndDestinations)
{
    const struct {
        const char* label;
        QByteArray source;
        QString text;
    } cases[] = {
        {"header tables and info leave no text",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;})"
         R"({\stylesheet{\s1 Heading;}}{\info{\title Tytul}{\author Jan}}\pard Ala\par})",
         "Ala\n"},
        {"breaks, cells and rows end lines; tab is a tab",
         R"({\rtf1 a\line b\sect c\page d\intbl e\cell f\cell\row g\tab h})",
         "a\nb\nc\nde\nf\n\ng\th"},
        {"special symbols", R"({\rtf1 a\~b\_c\-d\\e\{f\}})", "a\u00A0b-cd\\e{f}"},
        {"the space after a control word is its delimiter, others are text",
         R"({\rtf1\b  bold\b0 x})", " boldx"},
        {"ignorable destinations and pictures are skipped",
         R"({\rtf1 a{\*\generator Word;}{\pict\pngblip 89504e47}{\*\bkmkstart x}b})", "ab"},
        {"a field keeps its result, not its instruction",
         R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt strona}} i {\field{\fldinst PAGE}{\fldrslt 3}}})",
         "strona i 3"},
        {"\\u with its fallback skipped, \\uc scoped to the group",
         R"({\rtf1 \u321?\'f3d{\uc2\u380\'bf\'bfx}\u263?y})", "Łódżxćy"},
        {"\\uc0 skips nothing, negative values are the upper half", R"({\rtf1\uc0\u-4064 a})",
         "\uF020a"},
        {"a pair of \\u makes one character beyond the basic plane", R"({\rtf1\u-10179?\u-8704?})",
         "\U0001F600"},
        {"raw 8-bit bytes stay the Latin-1 characters of their codes", "{\\rtf1 \xB3\xF3}",
         "\u00B3\u00F3"},
        {"line ends in the source are no text; a backslash before one is a paragraph",
         "{\\rtf1 a\r\nb\rc\\\nd}", "abc\nd"},
        {"binary data is skipped by its count", "{\\rtf1 a{\\*\\blip\\bin3 }{}}b}", "ab"},
        {"unbalanced closing braces do no harm", "{\\rtf1 a}}}b", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(counting::rtf_text(c.source), c.text);
    }
}

TEST(Rtf, CodePageOfTheFirstAnsicpgAnywhere)
{
    // The page governs bytes that stand before it too: \'e6 opens the third source, yet reads as æ
    // by the 1252 found later inside a group, where 1250 would give ć. In page 932 each character
    // takes two bytes, 82 A0 and 82 A2, so they cannot be decoded singly.
    const struct {
        const char* label;
        QByteArray source;
        QString text;
    } cases[] = {
        {"none: Windows-1250", R"({\rtf1\ansi \'a3\'b9ka \'9c})", "Łąka ś"},
        {"1252 in the header", R"({\rtf1\ansi\ansicpg1252 \'a3\'e9\'80\'9c})", "£é€œ"},
        {"the first one, in the body, wins",
         R"({\rtf1\ansi {\'e6}\par {\fldrslt\ansicpg1252}\ansicpg1250})", "æ\n"},
        {"other pages by name", R"({\rtf1\ansi\ansicpg1251 \'c0\'e1})", "Аб"},
        {"a double-byte page decodes a run of bytes together",
         R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})", "あい"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(counting::rtf_text(c.source), c.text);
    }
}

TEST(Rtf, ReaderReadsTheFileAndRefusesWhatItCannotDecode)
{
    EXPECT_EQ(extraction(rtfFile("list.rtf", "{\\rtf1\\ansi\r\n\\pard Dzie\\'f1 dobry\\par\r\n}")),
              "Dzień dobry\n");

    // Bytes with no character in their page are refused, not replaced: 98 in 1250, 81 in 1252, and
    // 82 in 932, which is the first half of a pair. The \bin count runs past the end of the
    // source.
    const struct {
        const char* name;
        QByteArray source;
    } refusedCases[] = {
        {"nieznana.rtf", R"({\rtf1\ansi\ansicpg99999 a})"},
        {"bajt1250.rtf", R"({\rtf1\ansi \'98})"},
        {"bajt1252.rtf", R"({\rtf1\ansi\ansicpg1252 \'81})"},
        {"bajt932.rtf", R"({\rtf1\ansi\ansicpg932 \'82})"},
        {"hex.rtf", R"({\rtf1 \'zz})"},
        {"bin.rtf", "{\\rtf1 {\\bin999999 abc}}"},
    };
    for (const auto& c : refusedCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraction(rtfFile(c.name, c.source)), refused(c.name));
    }
}

TEST(Rtf, HundredThousandNestedGroupsAreReadWithoutRecursion)
{
    // One level of recursion per group would need a hundred thousand stack frames here.
    const int depth = 100000;
    const QByteArray source =
        "{\\rtf1 " + QByteArray(depth, '{') + "\\b g\\'b3\\'eab" + QByteArray(depth, '}') + "}";
    EXPECT_EQ(extraction(rtfFile("gleboki.rtf", source)), "głęb");
}

TEST(Rtf, TextCapRefusesTheFile)
{
    // Ten characters are just allowed; the line end from \par is the eleventh.
    const testenv::LoweredLimits caps({.text_length = 10});
    EXPECT_EQ(extraction(rtfFile("ok.rtf", "{\\rtf1 0123456789}")), "0123456789");
    EXPECT_EQ(extraction(rtfFile("dlugi.rtf", "{\\rtf1 0123456789\\par}")), refused("dlugi.rtf"));
}

} // namespace
