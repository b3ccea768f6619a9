/*
 * Counts the characters, words and pages of a text, words the figures in Polish, and gets the text
 * out of document files. For a file, extract_text picks a reader from EXTRACTORS by extension,
 * checks the length of what it returns and turns failures into exceptions worded for the user,
 * which error_message later makes into notes. For a text, tally gathers the counts, from which
 * CharacterTally::characters answers for any options by subtraction alone; page_count supplies
 * both page figures to the formatting functions.
 */
#include "Main/counting.h"

#include "Main/pycompat.h"

#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <exception>

namespace counting {

namespace {

// pycompat::is_space of every UTF-16 unit, looked up rather than called:
// words are counted over whole documents.
const std::bitset<0x10000>& white_units()
{
    // Built on the first call; the language makes concurrent first calls wait for the one that
    // builds it.
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> units;
        for (char32_t u = 0; u < 0x10000; ++u)
            units[u] = pycompat::is_space(QChar(char16_t(u)));
        return units;
    }();
    return table;
}

Reader reader_for(const QString& extension)
{
    // The comparison is exact, so the extension must come with its dot and lower-cased, as
    // extension_of gives it.
    for (const Extractor& row : EXTRACTORS) {
        if (extension == QLatin1String(row.extension))
            return row.reader;
    }
    return nullptr;
}

QString unsupported_message(const QString& extension)
{
    const QString shown = extension.isEmpty() ? QStringLiteral("bez rozszerzenia") : extension;
    return QStringLiteral("Format ") + shown + QStringLiteral(" nie jest obsługiwany");
}

} // namespace

qint64 count_characters(const QString& text, const CountOptions& options)
{
    return tally_characters(text).characters(options);
}

qint64 CharacterTally::characters(const CountOptions& options) const
{
    // Returns are taken off whatever the options say. For "a\r\nb" the default options give 4 - 1
    // - 1 = 2.
    return codePoints - returns - (options.spaces ? 0 : spaces) - (options.tabs ? 0 : tabs) -
           (options.newlines ? 0 : newlines);
}

CharacterTally tally_characters(const QString& text)
{
    CharacterTally counts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The second half of a surrogate pair belongs to the first.
        if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
            continue;
        // A surrogate without its partner still counts as one character.
        ++counts.codePoints;
        counts.returns += c == u'\r';
        counts.spaces += c == u' ';
        counts.tabs += c == u'\t';
        counts.newlines += c == u'\n';
    }
    return counts;
}

qint64 count_words(const QString& text)
{
    qint64 words = 0;
    // Words are counted at their first character, so starting outside a word catches one at the
    // very start, and trailing white space adds nothing.
    bool inWord = false;
    const std::bitset<0x10000>& white = white_units();
    for (const QChar c : text) {
        const bool space = white[c.unicode()];
        // Added, not branched on: word starts come too often to be predicted.
        words += qint64(!space & !inWord);
        inWord = !space;
    }
    return words;
}

Tally tally(const QString& text)
{
    return {tally_characters(text), count_words(text)};
}

std::pair<qint64, double> page_count(qint64 chars, qint64 page_chars)
{
    // The maximum keeps the divisor from being zero or negative. 3601 characters at 1800 a page
    // give 3 whole pages and an exact 2.0006.
    const double exact = double(chars) / double(std::max<qint64>(page_chars, 1));
    return {qint64(std::ceil(exact)), exact};
}

QString plural(qint64 number, const QString& one, const QString& few, const QString& many)
{
    if (number == 1)
        return one;
    // 22 takes the few form, but 12 to 14 take many, as do 0, 5 and 21. Negative numbers have
    // remainders of zero or below and so take many.
    const qint64 last = number % 10;
    const qint64 lastTwo = number % 100;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

QString format_number(qint64 number)
{
    QString digits = QString::number(number);
    const qsizetype firstDigit = number < 0 ? 1 : 0;
    // Goes from the right so that an insertion does not shift the positions still to come;
    // stopping at firstDigit keeps a separator from landing right after the minus of -123456.
    for (qsizetype i = digits.size() - 3; i > firstDigit; i -= 3)
        digits.insert(i, QChar::Nbsp);
    return digits;
}

QString format_exact(double number)
{
    return pycompat::format_fixed(number, 2).replace(u'.', u',');
}

QString format_pages(qint64 chars, qint64 page_chars)
{
    const auto [whole, exact] = page_count(chars, page_chars);
    return format_number(whole) + QStringLiteral(" (") + format_exact(exact) + u')';
}

QString describe(qint64 chars, qint64 words, qint64 page_chars)
{
    const auto [whole, exact] = page_count(chars, page_chars);
    const auto figure = [](qint64 number, const char* one, const char* few, const char* many) {
        return format_number(number) + u' ' +
               plural(number, QString::fromUtf8(one), QString::fromUtf8(few),
                      QString::fromUtf8(many));
    };
    return figure(chars, "znak", "znaki", "znaków") + QStringLiteral(", ") +
           figure(words, "słowo", "słowa", "słów") + QStringLiteral(", ") +
           figure(whole, "strona", "strony", "stron") + QStringLiteral(" (") + format_exact(exact) +
           u')';
}

QString extension_of(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // ".profile" and "name." have no extension, while "a.tar.GZ" gives ".gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot).toLower();
}

QString content_failure_message(const QString& path)
{
    return QStringLiteral("Niepoprawna zawartość pliku ") + QFileInfo(path).fileName();
}

QString too_large_message(const QString& path)
{
    return QStringLiteral("Plik ") + QFileInfo(path).fileName() +
           QStringLiteral(" jest zbyt duży, aby go policzyć");
}

QString extract_text(const QString& path)
{
    const QString extension = extension_of(path);
    Reader reader = reader_for(extension);
    if (!reader) {
        // Only an unlisted extension is judged by content; a listed one keeps its reader whatever
        // the file holds.
        if (!_looks_like_text(path))
            throw UnsupportedFormat(unsupported_message(extension));
        reader = &_txt;
    }
    try {
        QString text = reader(path);
        check_text_length(text.size());
        return text;
    } catch (const UnsupportedFormat&) {
        // Already worded for the user; the last clause would replace its message with the general
        // one.
        throw;
    } catch (const FileAccessError&) {
        throw;
    } catch (const FileTooLarge&) {
        // Without this clause the last one would call the content faulty. The original exception
        // stays nested in the new one.
        std::throw_with_nested(UnsupportedFormat(too_large_message(path)));
    } catch (...) {
        // Exhausted memory too: the buffers are gone by now, and the user
        // learns which file was too much.
        std::throw_with_nested(UnsupportedFormat(content_failure_message(path)));
    }
}

const QString& FILE_FILTER()
{
    static const QString filter = [] {
        QStringList patterns;
        for (const Extractor& row : EXTRACTORS)
            patterns << QStringLiteral("*") + QLatin1String(row.extension);
        return QStringLiteral("Dokumenty (") + patterns.join(QLatin1Char(' ')) +
               QStringLiteral(");;Wszystkie pliki (*)");
    }();
    return filter;
}

QThreadPool& reader_pool()
{
    // Never destroyed: its destructor would wait for every reader.
    static QThreadPool* const pool = new QThreadPool;
    return *pool;
}

QString error_message(const Extraction& failure)
{
    if (const auto* format = std::get_if<UnsupportedFormat>(&failure))
        return format->message();
    if (const auto* access = std::get_if<FileAccessError>(&failure)) {
        // The system's words go in brackets where the cause has its own sentence; for Other they
        // follow the colon, or the full message does when they are empty.
        const QString reason = access->description();
        const QString words = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')';
        switch (access->cause()) {
        case FileAccessError::Cause::Folder:
            return QStringLiteral("Nie można odczytać pliku: to jest folder") + words;
        case FileAccessError::Cause::LinkLoop:
            return QStringLiteral("Nie można odczytać pliku: dowiązania symboliczne tworzą pętlę") +
                   words;
        case FileAccessError::Cause::NotRegular:
            return QStringLiteral("Nie można odczytać pliku: to nie jest zwykły plik") + words;
        case FileAccessError::Cause::Other:
            break;
        }
        return QStringLiteral("Nie można odczytać pliku: ") +
               (reason.isEmpty() ? access->message() : reason);
    }
    // Reached when the reading succeeded and holds a text, which has no notes.
    return {};
}

} // namespace counting
