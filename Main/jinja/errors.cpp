/*
 * Builds the text of what() ahead of time, since what() is noexcept and hands out a pointer into
 * the stored bytes.
 */
#include "Main/jinja/errors.h"

namespace jinja {

TemplateError::TemplateError(const QString& message, const QString& templateName, int line)
    : text(message)
    , name(templateName)
    , lineNumber(line)
{
    updateWhat();
}

void TemplateError::locate(const QString& templateName, int line)
{
    if (hasLocation() || line <= 0)
        return;
    name = templateName;
    lineNumber = line;
    updateWhat();
}

void TemplateError::updateWhat()
{
    if (!hasLocation()) {
        whatText = text.toUtf8();
        return;
    }
    const QString where = name.isEmpty() ? QStringLiteral("<template>") : name;
    // This arg() fills all three places in one pass, so a "%1" within the message stays as it is.
    whatText =
        QStringLiteral("%1, line %2: %3").arg(where, QString::number(lineNumber), text).toUtf8();
}

} // namespace jinja
