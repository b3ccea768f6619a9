#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace jinja {

enum class TokenType {
    Data,
    VariableBegin,
    VariableEnd,
    BlockBegin,
    BlockEnd,
    Name,
    String,
    Integer,
    Float,
    Add,
    Sub,
    Div,
    FloorDiv,
    Mul,
    Mod,
    Pow,
    Tilde,
    LBracket,
    RBracket,
    LParen,
    RParen,
    LBrace,
    RBrace,
    Eq,
    Ne,
    Gt,
    GtEq,
    Lt,
    LtEq,
    Assign,
    Dot,
    Colon,
    Pipe,
    Comma,
    Semicolon,
    Eof,
};

struct Token {
    TokenType type;
    QString text; // the name, the decoded string, the template data
    int line = 1;
    std::size_t hash = 0; // textHash(text) of a name
    std::int64_t integer = 0;
    double number = 0.0;

    bool is(TokenType t) const { return type == t; }
    bool isName(QLatin1String name) const { return type == TokenType::Name && text == name; }
};

// How a token is named in syntax error messages, as Jinja2 names it.
QString describe(const Token& token);
QString describe(TokenType type);

// Splits template source into tokens with Jinja2's default delimiters and
// whitespace rules: line ends become "\n" and one final line end is dropped;
// "-" at a tag's edge strips the white space beside it; "+" is accepted.
// Raises TemplateSyntaxError.
std::vector<Token> tokenize(const QString& source, const QString& templateName);

} // namespace jinja
