#include "Main/default_templates.h"

#include "Main/fsutil.h"
#include "Main/logs.h"
#include "Main/pycompat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace default_templates {

namespace {

const logs::Logger logger(QStringLiteral("Main.default_templates"));

QString read_utf8_strictly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fsutil::IoError(QStringLiteral("Nie można odczytać pliku ") + path +
                              QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fsutil::IoError(QStringLiteral("Nie można odczytać pliku ") + path +
                              QStringLiteral(": ") + file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw fsutil::IoError(QStringLiteral("Plik nie jest zapisany w UTF-8: ") + path);
    return text;
}

} // namespace

const PreviousDefaults PREVIOUS_DEFAULTS = {
    {QStringLiteral("faktura.txt"), {}},        {QStringLiteral("faktura_bez_vat.txt"), {}},
    {QStringLiteral("instrukcja.txt"), {}},     {QStringLiteral("rachunek.txt"), {}},
    {QStringLiteral("rachunek_organ.txt"), {}}, {QStringLiteral("raport.txt"), {}},
    {QStringLiteral("umowa.txt"), {}},          {QStringLiteral("wezwanie_do_zaplaty.html"), {}},
};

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
        if (!QFileInfo(copy).isFile())
            continue;
        try {
            if (!digests.contains(template_hash(read_utf8_strictly(copy))))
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
