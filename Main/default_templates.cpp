/*
 * Renews users' template copies that still hold an earlier default text. A copy is recognised by
 * its digest alone, so one whose text was edited stays as it is. Each template is handled by
 * itself, and a failure is logged before the next one.
 */
#include "Main/default_templates.h"

#include "Main/fsutil.h"
#include "Main/logs.h"
#include "Main/pycompat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace default_templates {

namespace {

const logs::Logger logger(QStringLiteral("Main.default_templates"));

} // namespace

// An empty set matches no copy, so that template is left alone.
const PreviousDefaults PREVIOUS_DEFAULTS = {
    {QStringLiteral("faktura.txt"), {}},        {QStringLiteral("faktura_bez_vat.txt"), {}},
    {QStringLiteral("instrukcja.txt"), {}},     {QStringLiteral("rachunek.txt"), {}},
    {QStringLiteral("rachunek_organ.txt"), {}}, {QStringLiteral("raport.txt"), {}},
    {QStringLiteral("umowa.txt"), {}},          {QStringLiteral("wezwanie_do_zaplaty.html"), {}},
};

// A copy saved with a byte order mark, CR LF or extra blank lines at the end gives the same digest
// as the plain text.
QString template_hash(const QString& text)
{
    QString normalised = text;
    normalised.remove(QChar(0xFEFF));
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray bytes = pycompat::strip(normalised).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void refresh_unmodified_templates(const QString& templates_dir, const QString& bundled_dir,
                                  const PreviousDefaults& previous)
{
    for (const auto& [name, digests] : previous) {
        const QString copy = QDir(templates_dir).filePath(name);
        // A missing copy is not created here.
        if (!QFileInfo(copy).isFile())
            continue;
        // Inside the loop, so one unreadable copy does not stop the others.
        try {
            if (!digests.contains(template_hash(fsutil::read_utf8_strictly(copy))))
                continue;
            fsutil::copy2(QDir(bundled_dir).filePath(name), copy);
            logger.info(QStringLiteral("Wzorzec %s zastąpiony nową wersją"), {name});
        } catch (const std::exception&) {
            logger.exception(logs::Level::Warning, QStringLiteral("Nie sprawdzono wzorca %s"),
                             {copy}, std::current_exception());
        }
    }
}

} // namespace default_templates
