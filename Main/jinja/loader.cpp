/*
 * Turns a template name into source text, read from a folder or looked up in memory. Each load
 * also returns a small check that tells later whether the source has changed. A file's name is
 * first made into a path by pathOf, then the file is stamped, read and decoded as UTF-8; its check
 * takes a new stamp and compares the two. Refused names and missing or unopenable files all end in
 * TemplateNotFound.
 */
#include "Main/jinja/loader.h"

#include "Main/jinja/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace jinja {

namespace {

// A file's identity for change detection: modification time and size.
struct Stamp {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const std::filesystem::path& path)
{
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return Stamp{modified, size};
}

// As Jinja2 words it: the name alone.
[[noreturn]] void notFound(const QString& name)
{
    throw TemplateNotFound(name);
}

} // namespace

std::optional<QString> FileSystemLoader::pathOf(const QString& name) const
{
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return std::nullopt;
    QStringList pieces;
    // Empty and "." pieces drop out, so "a//./b" becomes "a/b", while a single ".." refuses the
    // whole name.
    for (const QString& piece : name.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            return std::nullopt;
        if (!piece.isEmpty() && piece != QLatin1String("."))
            pieces.append(piece);
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return folder + QLatin1Char('/') + pieces.join(QLatin1Char('/'));
}

TemplateSource FileSystemLoader::load(const QString& name) const
{
    const std::optional<QString> path = pathOf(name);
    if (!path || !QFileInfo(*path).isFile())
        notFound(name);
    const std::filesystem::path fsPath = QFileInfo(*path).filesystemFilePath();
    // Stamped before the read: a write that lands in between makes the later check fail, instead
    // of letting the old text pass as current.
    const std::optional<Stamp> stamp = stampOf(fsPath);
    QFile file(*path);
    if (!stamp || !file.open(QIODevice::ReadOnly))
        notFound(name);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(file.readAll());
    if (decoder.hasError()) {
        throw TemplateError(QStringLiteral("template '%1' is not valid UTF-8 text").arg(name));
    }
    // A deleted file gives no stamp, which differs from the saved one, so the check reports a
    // change.
    return {text, [fsPath, stamp] { return stampOf(fsPath) == stamp; }};
}

TemplateSource DictLoader::load(const QString& name) const
{
    const auto it = sources.constFind(name);
    if (it == sources.constEnd())
        notFound(name);
    const QString text = *it;
    // The check reads this loader's own hash, so the loader must outlive it.
    return {text, [this, name, text] { return sources.value(name) == text; }};
}

} // namespace jinja
