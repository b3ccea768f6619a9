/*
 * Implements Python's string operations as free functions that share no state. Since a QString
 * holds UTF-16, at() and slice() index it directly when it has no surrogates and otherwise go
 * through UCS-4; their indexes must already be resolved against length(). The splitting functions
 * collect their parts through appendPart(), which asks the budget before the list grows, and
 * splits from the right gather parts backwards and then turn the list round. Functions that can
 * lengthen text, repr() and replace(), ask the budget too.
 */
#include "Main/jinja/pystr.h"

#include "Main/jinja/budget.h"
#include "Main/jinja/errors.h"

#include "Main/pycompat.h"

#include <algorithm>
#include <limits>

namespace jinja::pystr {

namespace {

// Without surrogates every code point is one unit, so code point indexes and QString indexes are
// the same.
bool hasSurrogates(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// Python's str.isprintable(): no control, format, surrogate, private-use,
// unassigned or separator characters except the plain space.
bool isPrintable(char32_t cp)
{
    // The plain space is itself a Separator_Space, so it must be let through before the switch
    // turns that category down.
    if (cp == U' ')
        return true;
    switch (QChar::category(cp)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString escapeCodePoint(char32_t cp)
{
    switch (cp) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (cp < 0x100)
        return QStringLiteral("\\x%1").arg(uint(cp), 2, 16, QLatin1Char('0'));
    if (cp < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(cp), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(cp), 8, 16, QLatin1Char('0'));
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x1c:
    case 0x1d:
    case 0x1e:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// title() starts a new word after any character for which this is false, such as a digit or an
// apostrophe.
bool isCased(QChar c)
{
    return c.isUpper() || c.isLower() || c.isTitleCase();
}

// The parts of a split become the items of a list.
void appendPart(QStringList& parts, QString part)
{
    budget::affordItems(parts.size() + 1);
    parts.append(std::move(part));
}

// Skipping a whole run of white space before each part means no part is ever empty, and blank text
// gives an empty list. A negative maxsplit sets no limit.
QStringList splitAtSpace(const QString& text, qsizetype maxsplit)
{
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && pycompat::is_space(text[i]))
            ++i;
        if (i == n)
            break;
        // The remainder keeps its inner and trailing white space: " a b c " with maxsplit 1 gives
        // "a" and "b c ".
        if (maxsplit >= 0 && parts.size() == maxsplit) {
            appendPart(parts, text.mid(i));
            break;
        }
        const qsizetype start = i;
        while (i < n && !pycompat::is_space(text[i]))
            ++i;
        appendPart(parts, text.mid(start, i - start));
    }
    return parts;
}

QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// Works on code points, as reversing the units would swap the halves of a surrogate pair.
QString reversedText(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (auto it = ucs4.rbegin(); it != ucs4.rend(); ++it) {
        const char32_t cp = *it;
        out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

} // namespace

// The limit is inclusive: a size of exactly 33554432 still passes.
void checkBuiltSize(std::int64_t size)
{
    if (size > maxBuiltSize)
        throw TemplateRuntimeError(QStringLiteral("result too large"));
}

QString repr(const QString& text)
{
    // With both kinds of quote in the text, single quotes are used and each ' inside is escaped.
    const bool useDouble = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'));
    const QChar quote = useDouble ? QLatin1Char('"') : QLatin1Char('\'');
    QString out(quote);
    out.reserve(text.size() + 2);
    // Printable characters are copied a run at a time.
    qsizetype run = 0;
    // `run` is where the text not yet written begins. Plain characters only move `i` on; the run
    // is written when something needs replacing, or after the loop.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool paired =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // A lone surrogate reads as U+FFFD, as QString::toUcs4() gives it.
        const bool lone = c.isSurrogate() && !paired;
        const char32_t cp = paired ? QChar::surrogateToUcs4(c, text[i + 1])
                            : lone ? char32_t(QChar::ReplacementCharacter)
                                   : char32_t(c.unicode());
        const qsizetype width = paired ? 2 : 1;
        const bool plain = cp != U'\\' && cp != quote.unicode() && isPrintable(cp);
        // U+FFFD counts as printable, so a lone surrogate is `plain` as well. It must still break
        // the run, or the raw unit would be copied instead of U+FFFD.
        if (plain && !lone) {
            i += width - 1;
            continue;
        }
        out += QStringView(text).mid(run, i - run);
        run = i + width;
        // The loop adds the other step, so a pair moves `i` on by two in all.
        i += width - 1;
        // Escapes make the text longer, up to ten times.
        if (plain)
            out += QChar(QChar::ReplacementCharacter);
        else if (cp == U'\\' || cp == quote.unicode())
            budget::append(out, QLatin1Char('\\') + QString::fromUcs4(&cp, 1));
        else
            budget::append(out, escapeCodePoint(cp));
    }
    out += QStringView(text).mid(run);
    return out + quote;
}

qsizetype length(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair is counted once, by its high half: "a", U+1F600, "b" is four units but gives 3.
        if (!text[i].isLowSurrogate())
            ++n;
    }
    return n;
}

QString at(const QString& text, qsizetype index)
{
    if (!hasSurrogates(text))
        return QString(text[index]);
    const char32_t cp = text.toUcs4().at(index);
    return QString::fromUcs4(&cp, 1);
}

QString slice(const QString& text, qsizetype start, qsizetype stop, qsizetype step)
{
    if (step == 1) {
        // An empty range has to return here, because mid() takes a length of -1 as the rest of the
        // text.
        if (stop <= start)
            return {};
        if (!hasSurrogates(text))
            return text.mid(start, stop - start);
    }
    // This is the whole text backwards, as in `[::-1]`. A stop of -1 means just before the first
    // character here, not the last one.
    if (step == -1 && start == length(text) - 1 && stop == -1)
        return reversedText(text);
    const QList<uint> ucs4 = text.toUcs4();
    QString out;
    // `stop` is excluded in both directions: start 4, stop 0, step -2 takes 4 and 2.
    for (qsizetype i = start; step > 0 ? i < stop : i > stop; i += step) {
        const char32_t cp = ucs4.at(i);
        out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

QStringList split(const QString& text, const std::optional<QString>& sep, qsizetype maxsplit,
                  bool fromRight)
{
    if (!sep) {
        if (!fromRight)
            return splitAtSpace(text, maxsplit);
        // Splitting the mirrored text from the left spends maxsplit at the right end. For "a b c"
        // and maxsplit 1, "c b a" gives "c" and "b a", which turn back into "a b" and "c".
        QStringList parts = splitAtSpace(reversedText(text), maxsplit);
        for (QString& part : parts)
            part = reversedText(part);
        return reversed(parts);
    }
    QStringList parts;
    if (!fromRight) {
        qsizetype from = 0;
        // Each split adds one part, so the size of the list is also the number of splits made. The
        // rest follows after the loop, giving at most maxsplit + 1 parts. Adjacent separators
        // yield empty parts: "a,,b" gives "a", "" and "b".
        while (maxsplit < 0 || parts.size() < maxsplit) {
            const qsizetype at = text.indexOf(*sep, from);
            if (at < 0)
                break;
            appendPart(parts, text.mid(from, at - from));
            from = at + sep->size();
        }
        appendPart(parts, text.mid(from));
        return parts;
    }
    qsizetype end = text.size();
    while (maxsplit < 0 || parts.size() < maxsplit) {
        // The search starts at the last place where the separator still fits before `end`. A
        // negative position would make lastIndexOf() count from the end of the text and find
        // separators already used, hence the test.
        const qsizetype at = end - sep->size() < 0 ? -1 : text.lastIndexOf(*sep, end - sep->size());
        if (at < 0)
            break;
        appendPart(parts, text.mid(at + sep->size(), end - at - sep->size()));
        end = at;
    }
    appendPart(parts, text.left(end));
    return reversed(parts);
}

QString strip(const QString& text, const std::optional<QString>& chars, bool left, bool right)
{
    // `chars` is a set of characters, not a prefix or suffix: stripping "xy" from "yxay" leaves
    // "a".
    const auto stripped = [&](QChar c) {
        return chars ? chars->contains(c) : pycompat::is_space(c);
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (left && begin < end && stripped(text[begin]))
        ++begin;
    while (right && end > begin && stripped(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString replace(const QString& text, const QString& before, const QString& after, qsizetype count)
{
    // The largest count stands for "no limit", so std::min() and the loops need no special case;
    // it also selects the QString::replace() path below.
    if (count < 0)
        count = std::numeric_limits<qsizetype>::max();
    if (after.size() > before.size()) {
        // Counted with overlaps, which is never fewer than are replaced.
        const qsizetype found =
            std::min(count, before.isEmpty() ? text.size() + 1 : text.count(before));
        // Asked before anything is built. For "aaa" with "aa" replaced by "bbb", two overlapping
        // matches are counted and 5 is asked for, while the result "bbba" has 4.
        budget::affordText(text.size() + found * (after.size() - before.size()));
    }
    if (before.isEmpty()) {
        // Python inserts the replacement between all characters and at both ends.
        QString out;
        qsizetype done = 0;
        // The loop runs one step past the last character to reach the gap at the end: "ab" with
        // "-" gives "-a-b-", and with count 2 "-a-b".
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (done < count) {
                out += after;
                ++done;
            }
            if (i < text.size())
                out += text[i];
        }
        return out;
    }
    if (count == std::numeric_limits<qsizetype>::max()) {
        // Both scan left to right; the one-character form copies nothing
        // when the character does not occur, as in `replace(',', ' ')`.
        if (before.size() == 1 && after.size() == 1)
            return QString(text).replace(before[0], after[0]);
        return QString(text).replace(before, after);
    }
    QString out;
    qsizetype from = 0;
    for (qsizetype done = 0; done < count; ++done) {
        const qsizetype at = text.indexOf(before, from);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += after;
        // The search goes on behind the match in the original text, so inserted text is never
        // searched itself.
        from = at + before.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString capitalize(const QString& text)
{
    if (text.isEmpty())
        return text;
    const qsizetype firstSize = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // Title case differs from upper case for some letters: U+01C6 becomes U+01C5, not U+01C4.
    const char32_t first = QChar::toTitleCase(char32_t(text.left(firstSize).toUcs4().front()));
    return QString::fromUcs4(&first, 1) + text.mid(firstSize).toLower();
}

QString title(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool previousCased = false;
    for (const QChar c : text) {
        if (isCased(c)) {
            // Only the first letter of a cased run is raised: "they're 2nd" becomes "They'Re 2Nd".
            out += previousCased ? c.toLower() : c.toTitleCase();
            previousCased = true;
        } else {
            out += c;
            previousCased = false;
        }
    }
    return out;
}

QStringList splitlines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isLineBreak(text[i])) {
            ++i;
            continue;
        }
        appendPart(lines, text.mid(start, i - start));
        // A "\r\n" pair is one break; without this step it would give an extra empty line.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = ++i;
    }
    // Text that ends in a break gets no empty last line: "a\n\nb\n" gives "a", "" and "b".
    if (start < text.size())
        appendPart(lines, text.mid(start));
    return lines;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    // Comparing with ASCII ranges keeps out the digits of other scripts, which QChar::isDigit()
    // accepts.
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace jinja::pystr
