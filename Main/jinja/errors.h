#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace jinja {

// Every failure of the engine. The template name and line are filled in by
// the innermost template construct the failure passes through, so a fault in
// an included template or a macro names the place where it happened.
class TemplateError : public std::exception {
public:
    explicit TemplateError(const QString& message, const QString& templateName = {}, int line = 0);

    const QString& message() const { return text; }
    const QString& templateName() const { return name; }
    int line() const { return lineNumber; }
    bool hasLocation() const { return lineNumber > 0; }
    // Sets the location unless one is set already.
    void locate(const QString& templateName, int line);

    // "name, line N: message" (UTF-8).
    const char* what() const noexcept override { return whatText.constData(); }

private:
    void updateWhat();

    QString text;
    QString name;
    int lineNumber;
    QByteArray whatText;
};

// The template text cannot be parsed (also an unknown filter or test).
class TemplateSyntaxError : public TemplateError {
public:
    using TemplateError::TemplateError;
};

// The loader has no template of that name, or refuses the name.
class TemplateNotFound : public TemplateError {
public:
    using TemplateError::TemplateError;
};

// Rendering failed: a wrong type, a division by zero, an integer overflow,
// a call with wrong arguments, a nesting too deep.
class TemplateRuntimeError : public TemplateError {
public:
    using TemplateError::TemplateError;
};

// An undefined value was used for more than printing, iterating or testing.
class UndefinedError : public TemplateRuntimeError {
public:
    using TemplateRuntimeError::TemplateRuntimeError;
};

} // namespace jinja
