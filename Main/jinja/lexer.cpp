/*
 * Turns template source into a flat list of tokens in one pass from left to right. The lexer
 * alternates between two modes: plain text is searched for the next opening tag, and the inside of
 * a tag is read as numbers, names, strings and operators until its closing sign. Comments leave no
 * token and raw blocks leave only text. The methods share one position and line counter, which
 * move together, and a stack of open brackets that decides when a closing sign may end a tag.
 * Errors are thrown as TemplateSyntaxError with the template name and a line.
 */
#include "Main/jinja/lexer.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/pystr.h"
#include "Main/jinja/value.h"

#include "Main/pycompat.h"

#include <array>
#include <limits>
#include <optional>
#include <unordered_map>

namespace jinja {

namespace {

// Read in both directions: the lexer goes from text to type, and describe() from type back to
// text.
struct Operator {
    QLatin1String text;
    TokenType type;
};

// Longest first, so that "//" is not read as two "/".
const std::array<Operator, 26> operators{{
    {QLatin1String("//"), TokenType::FloorDiv}, {QLatin1String("**"), TokenType::Pow},
    {QLatin1String("=="), TokenType::Eq},       {QLatin1String("!="), TokenType::Ne},
    {QLatin1String(">="), TokenType::GtEq},     {QLatin1String("<="), TokenType::LtEq},
    {QLatin1String("+"), TokenType::Add},       {QLatin1String("-"), TokenType::Sub},
    {QLatin1String("/"), TokenType::Div},       {QLatin1String("*"), TokenType::Mul},
    {QLatin1String("%"), TokenType::Mod},       {QLatin1String("~"), TokenType::Tilde},
    {QLatin1String("["), TokenType::LBracket},  {QLatin1String("]"), TokenType::RBracket},
    {QLatin1String("("), TokenType::LParen},    {QLatin1String(")"), TokenType::RParen},
    {QLatin1String("{"), TokenType::LBrace},    {QLatin1String("}"), TokenType::RBrace},
    {QLatin1String(">"), TokenType::Gt},        {QLatin1String("<"), TokenType::Lt},
    {QLatin1String("="), TokenType::Assign},    {QLatin1String("."), TokenType::Dot},
    {QLatin1String(":"), TokenType::Colon},     {QLatin1String("|"), TokenType::Pipe},
    {QLatin1String(","), TokenType::Comma},     {QLatin1String(";"), TokenType::Semicolon},
}};

// ASCII digits only, as number literals are written; digits of other scripts count only inside
// names.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || c.isLetter();
}

// Digits, combining marks and connector punctuation may continue a name but not begin one, apart
// from the underscore.
bool isNamePart(QChar c)
{
    return isNameStart(c) || c.isDigit() || c.isMark() ||
           c.category() == QChar::Punctuation_Connector;
}

// "\r\n" has to go first, or the second replacement would make two line ends of it and put the
// line count off. Just one final newline is dropped: "a\n\n" becomes "a\n".
QString normalizeNewlines(const QString& source)
{
    QString text = source;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Text of nothing but whitespace becomes empty, and emitData then emits no token for it.
QString rstrip(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && pycompat::is_space(text[end - 1]))
        --end;
    return text.left(end);
}

// Holds the state of one pass over one template. The lex methods start at pos and leave it behind
// what they consumed; those returning bool leave it untouched when they return false, so the next
// kind of token can be tried.
class Lexer {
public:
    Lexer(const QString& source, const QString& name)
        : src(normalizeNewlines(source))
        , name(name)
    {
    }

    std::vector<Token> run()
    {
        while (pos < src.size())
            lexDataAndTag();
        // As Jinja2 numbers it: the line of the last token.
        emit(TokenType::Eof, tokens.empty() ? 1 : tokens.back().line);
        // The tokens are moved out, so a Lexer is good for a single run.
        return std::move(tokens);
    }

private:
    [[noreturn]] void fail(const QString& message, int at) const
    {
        throw TemplateSyntaxError(message, name, at);
    }

    // Past the end this gives a null character, which equals none of the characters looked for, so
    // lookahead needs no bounds check of its own.
    QChar peek(qsizetype at) const { return at < src.size() ? src[at] : QChar(); }
    bool startsWith(qsizetype at, QLatin1String text) const
    {
        return QStringView(src).mid(at).startsWith(text);
    }

    // Moves to `to`, counting the line ends passed.
    void advance(qsizetype to)
    {
        // The only place where pos changes. Going around it would lose line ends and give later
        // tokens and errors a wrong line.
        for (; pos < to; ++pos) {
            if (src[pos] == QLatin1Char('\n'))
                ++line;
        }
    }

    void skipSpace()
    {
        qsizetype end = pos;
        while (end < src.size() && pycompat::is_space(src[end]))
            ++end;
        advance(end);
    }

    // The reference lets the caller fill in number, integer or hash; it holds only until the next
    // emit, which may move the vector's storage.
    Token& emit(TokenType type, int at, QString text = {})
    {
        tokens.push_back(Token{type, std::move(text), at});
        return tokens.back();
    }

    // Empty text is dropped, so two tags side by side have no Data token between them.
    void emitData(const QString& text, int at)
    {
        if (!text.isEmpty())
            emit(TokenType::Data, at, text);
    }

    // A brace counts only when "{", "%" or "#" follows; others stay text. In "a { b {{ c" the
    // result is 6, the second opening.
    qsizetype nextTag(qsizetype from) const
    {
        for (qsizetype at = src.indexOf(QLatin1Char('{'), from); at >= 0;
             at = src.indexOf(QLatin1Char('{'), at + 1)) {
            const QChar c = peek(at + 1);
            if (c == QLatin1Char('{') || c == QLatin1Char('%') || c == QLatin1Char('#'))
                return at;
        }
        return -1;
    }

    // The end of "raw" and its closing "%}" when the block tag opening at
    // `at` (after its sign) is a raw block; -1 otherwise. `strip` tells
    // whether it ends in "-%}".
    qsizetype rawTagEnd(qsizetype at, bool& strip) const
    {
        while (at < src.size() && pycompat::is_space(src[at]))
            ++at;
        // No check for the end of the word is needed: only whitespace may stand before the closing
        // sign, so "{% rawdata %}" gives -1 and is read as an ordinary block.
        if (!startsWith(at, QLatin1String("raw")))
            return -1;
        at += 3;
        while (at < src.size() && pycompat::is_space(src[at]))
            ++at;
        strip = startsWith(at, QLatin1String("-%}"));
        if (strip)
            return at + 3;
        return startsWith(at, QLatin1String("%}")) ? at + 2 : -1;
    }

    // One step of the outer loop: emits the text up to the next opening, then reads that whole
    // tag. Without a further opening, the rest of the source is text.
    void lexDataAndTag()
    {
        const qsizetype at = nextTag(pos);
        if (at < 0) {
            // Emitted before advancing, so that the token carries the line its text starts on.
            emitData(src.mid(pos), line);
            advance(src.size());
            return;
        }
        const QChar kind = src[at + 1];
        const QChar sign = peek(at + 2);
        // The comparison adds 1 when a sign is present: for "{%- if" inner is at + 3, for "{% if"
        // it is at + 2.
        const qsizetype inner = at + 2 + (sign == QLatin1Char('-') || sign == QLatin1Char('+'));
        const QString text = src.mid(pos, at - pos);
        // A "-" strips the whitespace before the tag; a "+" is skipped over and leaves the text as
        // it is.
        emitData(sign == QLatin1Char('-') ? rstrip(text) : text, line);
        advance(at);
        const int tagLine = line;
        bool rawStrip = false;
        if (kind == QLatin1Char('%')) {
            // Raw blocks are looked for before any token is emitted, because their content must
            // not be read as tags and the parser gets no sign of the block itself.
            const qsizetype rawEnd = rawTagEnd(inner, rawStrip);
            if (rawEnd >= 0) {
                advance(rawEnd);
                if (rawStrip)
                    skipSpace();
                lexRaw(tagLine);
                return;
            }
        }
        advance(inner);
        if (kind == QLatin1Char('#')) {
            lexComment(tagLine);
            return;
        }
        const bool block = kind == QLatin1Char('%');
        emit(block ? TokenType::BlockBegin : TokenType::VariableBegin, tagLine);
        lexTag(block);
    }

    void lexComment(int tagLine)
    {
        const qsizetype end = src.indexOf(QLatin1String("#}"), pos);
        if (end < 0)
            fail(QStringLiteral("Missing end of comment tag"), tagLine);
        // pos is already past the opening's own sign. The end > pos test keeps "{#-#}" from
        // counting its single dash a second time as a closing one.
        const bool strip = end > pos && src[end - 1] == QLatin1Char('-');
        advance(end + 2);
        if (strip)
            skipSpace();
    }

    // The position after an "endraw" tag starting at `at` ("{%"), or -1.
    qsizetype endRawTag(qsizetype at, bool& stripBefore, bool& stripAfter) const
    {
        // Both flags matter only when a position is returned. On -1 they may hold leftovers of the
        // attempt, so lexRaw starts each try with fresh ones.
        qsizetype i = at + 2;
        stripBefore = peek(i) == QLatin1Char('-');
        if (stripBefore || peek(i) == QLatin1Char('+'))
            ++i;
        while (i < src.size() && pycompat::is_space(src[i]))
            ++i;
        if (!startsWith(i, QLatin1String("endraw")))
            return -1;
        i += 6;
        while (i < src.size() && pycompat::is_space(src[i]))
            ++i;
        stripAfter = startsWith(i, QLatin1String("-%}"));
        if (stripAfter || startsWith(i, QLatin1String("+%}")))
            return i + 3;
        return startsWith(i, QLatin1String("%}")) ? i + 2 : -1;
    }

    // Other block tags inside are stepped over: in "{% raw %}{% if %}{% endraw %}" the first "{%"
    // yields -1 and the search goes on, so "{% if %}" comes out as text. A missing end is reported
    // at the opening tag's line.
    void lexRaw(int tagLine)
    {
        for (qsizetype at = src.indexOf(QLatin1String("{%"), pos); at >= 0;
             at = src.indexOf(QLatin1String("{%"), at + 1)) {
            bool stripBefore = false;
            bool stripAfter = false;
            const qsizetype end = endRawTag(at, stripBefore, stripAfter);
            if (end < 0)
                continue;
            const QString text = src.mid(pos, at - pos);
            emitData(stripBefore ? rstrip(text) : text, line);
            advance(end);
            if (stripAfter)
                skipSpace();
            return;
        }
        fail(QStringLiteral("Missing end of raw directive"), tagLine);
    }

    bool lexTagEnd(bool block)
    {
        const QLatin1String close = block ? QLatin1String("%}") : QLatin1String("}}");
        const TokenType type = block ? TokenType::BlockEnd : TokenType::VariableEnd;
        // Kept before advancing, since skipSpace may pass line ends and the token belongs to the
        // line of the closing sign.
        const int at = line;
        if (peek(pos) == QLatin1Char('-') && QStringView(src).mid(pos + 1).startsWith(close)) {
            advance(pos + 3);
            // Only "-" eats the whitespace after the tag; the "+" form, accepted for blocks alone,
            // and the plain form leave it to the following text.
            skipSpace();
        } else if (block && peek(pos) == QLatin1Char('+') &&
                   QStringView(src).mid(pos + 1).startsWith(close)) {
            advance(pos + 3);
        } else if (startsWith(pos, close)) {
            advance(pos + 2);
        } else {
            return false;
        }
        emit(type, at);
        return true;
    }

    void lexTag(bool block)
    {
        while (pos < src.size()) {
            // A closing sign counts only outside brackets. In "{{ {'a': {}}}}" the first two
            // braces close the dicts and empty the stack, and only then does "}}" end the tag.
            if (balance.empty() && lexTagEnd(block))
                return;
            const QChar c = src[pos];
            // lexOperator comes last because it throws when nothing matches, so each pass either
            // moves forward or fails. The other three return false for a character that is not
            // theirs.
            if (pycompat::is_space(c))
                skipSpace();
            else if (!lexNumber() && !lexName() && !lexString())
                lexOperator();
        }
        // A tag left open ends the stream; the parser reports what it expected.
    }

    // The end of `(\d+_)*\d+` starting at `at`, or -1.
    qsizetype digitsEnd(qsizetype at) const
    {
        // An underscore is taken only between two digits: "1_000" ends at 5, while "1_" ends at 1
        // and leaves the underscore to be read as a name.
        if (!isDigit(peek(at)))
            return -1;
        qsizetype i = at;
        while (true) {
            while (isDigit(peek(i)))
                ++i;
            if (peek(i) == QLatin1Char('_') && isDigit(peek(i + 1))) {
                ++i;
                continue;
            }
            return i;
        }
    }

    // Without digits after the "e" there is no exponent, so "1e" is read as the integer 1 and the
    // name e.
    qsizetype exponentEnd(qsizetype at) const
    {
        if (peek(at) != QLatin1Char('e') && peek(at) != QLatin1Char('E'))
            return -1;
        ++at;
        if (peek(at) == QLatin1Char('+') || peek(at) == QLatin1Char('-'))
            ++at;
        return digitsEnd(at);
    }

    qsizetype floatEnd() const
    {
        // After a dot, digits are an item lookup: "a.0.1" must give the integers 0 and 1, not the
        // float 0.1.
        if (pos > 0 && src[pos - 1] == QLatin1Char('.'))
            return -1;
        const qsizetype whole = digitsEnd(pos);
        if (whole < 0)
            return -1;
        // For "1.5e3" whole is 1, fraction 3 and the result 5. A dot without digits behind it is
        // no part of the number, so in "1.x" the 1 stays an integer.
        if (peek(whole) == QLatin1Char('.')) {
            const qsizetype fraction = digitsEnd(whole + 1);
            if (fraction >= 0) {
                const qsizetype exponent = exponentEnd(fraction);
                return exponent >= 0 ? exponent : fraction;
            }
        }
        // An exponent alone makes a float too, as in "1e5"; with neither part this is -1 and
        // integerEnd gets its turn.
        return exponentEnd(whole);
    }

    // The end of `(_?digit)+` in the given base starting at `at`, or -1.
    qsizetype prefixedEnd(qsizetype at, int base) const
    {
        qsizetype i = at;
        while (true) {
            // d skips one underscore but i moves only once a digit is found there, so a trailing
            // underscore stays outside: "ff_" ends after the second f.
            const qsizetype d = peek(i) == QLatin1Char('_') ? i + 1 : i;
            const int v = pystr::hexValue(peek(d));
            if (v < 0 || v >= base)
                return i == at ? -1 : i;
            i = d + 1;
        }
    }

    // Returns the end and the base, with an end of -1 when no integer starts here.
    std::pair<qsizetype, int> integerEnd() const
    {
        if (peek(pos) == QLatin1Char('0')) {
            const QChar p = peek(pos + 1).toLower();
            const int base = p == QLatin1Char('b')   ? 2
                             : p == QLatin1Char('o') ? 8
                             : p == QLatin1Char('x') ? 16
                                                     : 0;
            if (base) {
                const qsizetype end = prefixedEnd(pos + 2, base);
                if (end >= 0)
                    return {end, base};
            }
            // Also reached by a prefix without digits: "0x" gives the integer 0 and then the name
            // x. After a leading zero only more zeros belong to the number, so "007" is read as 00
            // and then 7.
            qsizetype i = pos + 1;
            while ((peek(i) == QLatin1Char('_') && peek(i + 1) == QLatin1Char('0')) ||
                   peek(i) == QLatin1Char('0'))
                i += peek(i) == QLatin1Char('_') ? 2 : 1;
            return {i, 10};
        }
        return {isDigit(peek(pos)) ? digitsEnd(pos) : -1, 10};
    }

    bool lexNumber()
    {
        // The float is tried first, or "1.5" would be cut after the 1.
        const qsizetype fEnd = floatEnd();
        if (fEnd >= 0) {
            const QString text = src.mid(pos, fEnd - pos).remove(QLatin1Char('_'));
            emit(TokenType::Float, line, text).number = pycompat::parse_float(text).value_or(0.0);
            advance(fEnd);
            return true;
        }
        const auto [end, base] = integerEnd();
        if (end < 0)
            return false;
        // Underscores go before the prefix does: "0x_1f" becomes "0x1f", then "1f", and is read in
        // base 16 as 31. The token's text keeps the literal as written.
        QString digits = src.mid(pos, end - pos).remove(QLatin1Char('_'));
        if (base != 10)
            digits = digits.mid(2);
        bool ok = false;
        const qlonglong value = digits.toLongLong(&ok, base);
        // Integers have to fit 64 signed bits; 9223372036854775807 is the largest that passes.
        if (!ok)
            fail(QStringLiteral("integer literal too large"), line);
        emit(TokenType::Integer, line, src.mid(pos, end - pos)).integer = value;
        advance(end);
        return true;
    }

    // Keywords come out as Name tokens as well; telling them apart is left to whoever reads the
    // tokens. The hash is kept so that later lookups need not compute it again.
    bool lexName()
    {
        if (!isNameStart(src[pos]))
            return false;
        qsizetype end = pos + 1;
        while (end < src.size() && isNamePart(src[end]))
            ++end;
        const QStringView text = QStringView(src).mid(pos, end - pos);
        const std::size_t hash = textHash(text);
        emit(TokenType::Name, line, interned(text, hash)).hash = hash;
        advance(end);
        return true;
    }

    // One shared text per name, so that a variable's name in a frame and
    // the name looking it up are the same storage and compare at once.
    QString interned(QStringView name, std::size_t hash)
    {
        // Different names may share a hash, so every entry under it is compared by text before a
        // new one is added.
        const auto [first, last] = names.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (QStringView(it->second) == name)
                return it->second;
        }
        return names.emplace(hash, name.toString())->second;
    }

    bool lexString()
    {
        const QChar quote = src[pos];
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"'))
            return false;
        qsizetype i = pos + 1;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. This step of 2 can land beyond the end, hence the >= below.
        while (i < src.size() && src[i] != quote)
            i += src[i] == QLatin1Char('\\') ? 2 : 1;
        if (i >= src.size())
            fail(QStringLiteral("unexpected char %1 at %2")
                     .arg(pystr::repr(quote), QString::number(pos)),
                 line);
        // A string may span lines; its token and the errors of its escapes use the line it starts
        // on.
        const int at = line;
        emit(TokenType::String, at, unescape(src.mid(pos + 1, i - pos - 1), at));
        advance(i + 1);
        return true;
    }

    // The first entry that matches wins, which is what makes the order of the table matter.
    void lexOperator()
    {
        for (const Operator& op : operators) {
            if (!startsWith(pos, op.text))
                continue;
            // Must run before advance, as checkBalance reads the bracket at pos.
            checkBalance(op.type);
            emit(op.type, line, op.text);
            advance(pos + op.text.size());
            return;
        }
        fail(QStringLiteral("unexpected char %1 at %2")
                 .arg(pystr::repr(QString(src[pos])), QString::number(pos)),
             line);
    }

    // An opening bracket pushes the closer it needs, and a closing one must equal the top: "(]"
    // fails with ']' found where ')' was expected. Other operators leave the stack alone.
    void checkBalance(TokenType type)
    {
        switch (type) {
        case TokenType::LParen:
            balance.push_back(QLatin1Char(')'));
            return;
        case TokenType::LBracket:
            balance.push_back(QLatin1Char(']'));
            return;
        case TokenType::LBrace:
            balance.push_back(QLatin1Char('}'));
            return;
        case TokenType::RParen:
        case TokenType::RBracket:
        case TokenType::RBrace: {
            const QChar c = src[pos];
            if (balance.empty())
                fail(QStringLiteral("unexpected '%1'").arg(c), line);
            const QChar expected = balance.back();
            balance.pop_back();
            if (expected != c)
                fail(QStringLiteral("unexpected '%1', expected '%2'").arg(c, expected), line);
            return;
        }
        default:
            return;
        }
    }

    // Python's unicode-escape decoding of a string literal's body.
    QString unescape(const QString& body, int at) const
    {
        // Most strings have no escapes and are returned without being rebuilt.
        if (!body.contains(QLatin1Char('\\')))
            return body;
        QString out;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i] != QLatin1Char('\\') || i + 1 == body.size()) {
                out += body[i];
                continue;
            }
            // escape takes i by reference and leaves it on the last character used, so the loop's
            // own ++i goes to the next one.
            out += escape(body, ++i, at);
        }
        return out;
    }

    // The text of the escape whose letter is at `i`; leaves `i` on its last character.
    QString escape(const QString& body, qsizetype& i, int at) const
    {
        const QChar c = body[i];
        switch (c.unicode()) {
        // A backslash before a line end joins the two lines: both characters vanish.
        case '\n':
            return {};
        case '\\':
        case '\'':
        case '"':
            return QString(c);
        case 'a':
            return QStringLiteral("\a");
        case 'b':
            return QStringLiteral("\b");
        case 'f':
            return QStringLiteral("\f");
        case 'n':
            return QStringLiteral("\n");
        case 'r':
            return QStringLiteral("\r");
        case 't':
            return QStringLiteral("\t");
        case 'v':
            return QStringLiteral("\v");
        case 'x':
            return hexEscape(body, i, 2, at);
        case 'u':
            return hexEscape(body, i, 4, at);
        case 'U':
            return hexEscape(body, i, 8, at);
        case 'N':
            fail(QStringLiteral("named unicode escapes are not supported"), at);
        default:
            break;
        }
        // Takes up to three octal digits: "\101" is 1 * 64 + 0 * 8 + 1 = 65, the letter A. The
        // count includes the digit at i, hence n - 1 when moving on.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
            char32_t cp = 0;
            qsizetype n = 0;
            for (; n < 3 && i + n < body.size() && body[i + n] >= QLatin1Char('0') &&
                   body[i + n] <= QLatin1Char('7');
                 ++n)
                cp = cp * 8 + char32_t(body[i + n].unicode() - '0');
            i += n - 1;
            return QString::fromUcs4(&cp, 1);
        }
        // An unknown escape keeps its backslash, so "\d" remains two characters.
        return QLatin1Char('\\') + QString(c);
    }

    QString hexEscape(const QString& body, qsizetype& i, int digits, int at) const
    {
        bool ok = false;
        const QString hex = body.mid(i + 1, digits);
        // mid returns fewer characters near the end of the body, so the length has to be checked
        // before the digits are converted.
        const uint cp = hex.size() == digits ? hex.toUInt(&ok, 16) : 0;
        // toUInt accepts a leading sign, which is no hex digit, so "\x+5" has to be refused
        // separately.
        if (!ok || hex.contains(QLatin1Char('+')) || hex.contains(QLatin1Char('-'))) {
            const char* kind = digits == 2 ? "\\xXX" : (digits == 4 ? "\\uXXXX" : "\\UXXXXXXXX");
            fail(QStringLiteral("truncated %1 escape").arg(QLatin1String(kind)), at);
        }
        // Only the eight-digit form can reach beyond the last Unicode code point.
        if (cp > 0x10FFFF)
            fail(QStringLiteral("illegal Unicode character"), at);
        // From the letter to the last digit: for "\x41" i goes from 1 to 3, and the result is the
        // letter A.
        i += digits;
        const char32_t c = cp;
        return QString::fromUcs4(&c, 1);
    }

    // The text after normalizeNewlines; pos and the positions in error messages count in this
    // text.
    QString src;
    QString name;
    qsizetype pos = 0;
    int line = 1;
    std::vector<Token> tokens;
    // Keeps one text for each distinct name; the tokens hold copies that share its storage.
    std::unordered_multimap<std::size_t, QString> names; // by textHash
    // The closers still awaited, innermost last. It is not reset between tags and need not be,
    // since a tag can end only while it is empty.
    std::vector<QChar> balance;
};

} // namespace

// Operators are described by their own text, the other listed types by a phrase; a type in neither
// gives an empty string.
QString describe(TokenType type)
{
    for (const Operator& op : operators) {
        if (op.type == type)
            return op.text;
    }
    switch (type) {
    case TokenType::Data:
        return QStringLiteral("template data / text");
    case TokenType::VariableBegin:
        return QStringLiteral("begin of print statement");
    case TokenType::VariableEnd:
        return QStringLiteral("end of print statement");
    case TokenType::BlockBegin:
        return QStringLiteral("begin of statement block");
    case TokenType::BlockEnd:
        return QStringLiteral("end of statement block");
    case TokenType::Name:
        return QStringLiteral("name");
    case TokenType::String:
        return QStringLiteral("string");
    case TokenType::Integer:
        return QStringLiteral("integer");
    case TokenType::Float:
        return QStringLiteral("float");
    case TokenType::Eof:
        return QStringLiteral("end of template");
    default:
        return {};
    }
}

// A name is shown as written, since a message about "endfor" says more than one about a name.
QString describe(const Token& token)
{
    return token.type == TokenType::Name ? token.text : describe(token.type);
}

// Each call has its own Lexer, so names are shared within one template but not between templates.
// The result ends with an Eof token even for empty source.
std::vector<Token> tokenize(const QString& source, const QString& templateName)
{
    return Lexer(source, templateName).run();
}

} // namespace jinja
