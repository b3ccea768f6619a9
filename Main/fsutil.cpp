/*
 * Reads and copies files, builds temporary names, and moves finished files into place, turning
 * failures into exceptions whose text names the path and the reason. A caller that builds a file
 * itself takes a temporary name beside the target, writes there, and then either publishes it,
 * which refuses an existing target, or replaces the target. Copying instead goes through
 * QSaveFile, which does the same within one call. The explanation of a failed write is separate:
 * it inspects the disk afterwards and throws nothing itself. No state is kept between calls.
 */
#include "Main/fsutil.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fsutil {

namespace {

QString describe(const QString& action, const QString& path, const QString& reason)
{
    return action + u' ' + path + QStringLiteral(": ") + reason;
}

QString with_system_words(const QString& words, int error_number)
{
    return words + QStringLiteral(" (") +
           QString::fromStdString(std::generic_category().message(error_number)) + u')';
}

} // namespace

// Goes from the most specific obstacle to the least: a folder standing at the path, a file
// standing where the folder should be, a missing folder, refused rights, a full disk, a disk
// fault. The order matters because each later test relies on the earlier ones; the rights and
// space checks, for instance, need an existing folder.
QString write_fault(const QString& path, int error_number)
{
    const QFileInfo target(path);
    if (target.isDir())
        return with_system_words(QStringLiteral("W miejscu pliku jest folder"), EISDIR);
    const QString folder = target.absolutePath();
    if (QFileInfo::exists(folder) && !QFileInfo(folder).isDir())
        return with_system_words(QStringLiteral("W miejscu folderu %1 jest plik").arg(folder),
                                 ENOTDIR);
    // A non-folder that exists was handled above, so here the folder is missing.
    if (!QFileInfo(folder).isDir())
        return with_system_words(QStringLiteral("Folder %1 nie istnieje").arg(folder), ENOENT);
    // The effective rights: a process that gave up root's must be judged without them.
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) != 0) {
        // Saved at once, since building the messages below may change errno.
        const int refused = errno;
        return with_system_words(
            refused == EROFS ? QStringLiteral("Dysk jest tylko do odczytu")
                             : QStringLiteral("Brak uprawnień do zapisu w folderze %1").arg(folder),
            refused);
    }
    // f_bavail counts the blocks open to ordinary users, so a disk with only root's reserve left
    // counts as full. A file system that reports no blocks at all has no meaningful free space,
    // hence the f_blocks test.
    struct statvfs disk {};
    const bool no_room = statvfs(QFile::encodeName(folder).constData(), &disk) == 0 &&
                         disk.f_bavail == 0 && disk.f_blocks > 0;
    // When only the free-space check shows a full disk, error_number may be unrelated, so the
    // system's words are taken from ENOSPC instead.
    if (is_full_disk(error_number) || no_room)
        return with_system_words(QStringLiteral("Brak miejsca na dysku"),
                                 is_full_disk(error_number) ? error_number : ENOSPC);
    if (error_number == EIO)
        return with_system_words(QStringLiteral("Zapis został przerwany przez błąd dysku"), EIO);
    return {};
}

QString read_utf8_strictly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(
            describe(QStringLiteral("Nie można odczytać pliku"), path, file.errorString()));
    // readAll returns whatever it got before a failure, so the error has to be checked afterwards
    // or a truncated text would pass as the whole file.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(
            describe(QStringLiteral("Nie można odczytać pliku"), path, file.errorString()));
    // Stateless makes a sequence cut off at the end of the file an error; otherwise the decoder
    // would hold it back, waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw NotUtf8Error(QStringLiteral("Plik nie jest zapisany w UTF-8: ") + path);
    return text;
}

namespace {

enum class Times { OfCopying, OfSource };

// Until commit, the content sits in QSaveFile's temporary file. A throw on the way destroys `out`
// uncommitted, which discards that file and leaves the old target as it was.
void copy_file(const QString& source, const QString& target, Times times)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw IoError(
            describe(QStringLiteral("Nie można odczytać pliku"), source, in.errorString()));
    const QFileInfo info(source);

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw IoError(
            describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
    // One mebibyte at a time keeps memory use flat: a file of 2.5 MiB takes reads of 1, 1 and 0.5
    // MiB.
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(chunk);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            throw IoError(
                describe(QStringLiteral("Nie można odczytać pliku"), source, in.errorString()));
        if (out.write(bytes) != bytes.size())
            throw IoError(
                describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
    }
    // Times set before the last buffered bytes reach the disk would be lost.
    if (!out.flush())
        throw IoError(
            describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
    // Set on the temporary file before commit, so that the target already has these bits when it
    // appears under its name.
    out.setPermissions(info.permissions());
    if (times == Times::OfSource) {
        out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    }
    if (!out.commit())
        throw IoError(
            describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
}

} // namespace

void copy(const QString& source, const QString& target)
{
    copy_file(source, target, Times::OfCopying);
}

void copy2(const QString& source, const QString& target)
{
    copy_file(source, target, Times::OfSource);
}

// Takes over `finished`: after a failure it is deleted, so the caller has nothing to clean up but
// must also build it again for another try.
void publish(const QString& finished, const QString& target)
{
    QFile file(finished);
    if (!file.rename(target)) {
        const QString reason = file.errorString();
        QFile::remove(finished);
        throw IoError(describe(QStringLiteral("Nie można utworzyć pliku"), target, reason));
    }
}

void replace(const QString& finished, const QString& target)
{
    std::error_code error;
    // Unlike QFile::rename, this overwrites an existing file. It cannot cross file systems, so
    // `finished` should lie in the target's folder, as names from temporary_name_for do. As in
    // publish, a failure deletes `finished`.
    std::filesystem::rename(finished.toStdU16String(), target.toStdU16String(), error);
    if (error) {
        QFile::remove(finished);
        throw IoError(describe(QStringLiteral("Nie można zapisać pliku"), target,
                               QString::fromStdString(error.message())));
    }
}

bool is_full_disk(int error_number)
{
    return error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT;
}

// Staying in the target's folder keeps the later rename within one file system. For "/a/b.db" the
// result looks like "/a/b.db.tmp-1x9k0q".
QString temporary_name_for(const QString& target)
{
    return target + QStringLiteral(".tmp-") +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Must be changed together with temporary_name_for. The pattern has no anchors, so a caller that
// wants a whole name matched adds them.
QString temporary_suffix_pattern()
{
    // A 64-bit number in base 36 has at most 13 digits.
    return QStringLiteral("\\.tmp-[0-9a-z]{1,13}");
}

// Sleeps only between attempts: the default 20 attempts of 0.25 s give up after 19 pauses, about
// 4.75 s.
void rename_when_released(const QString& source, const QString& target, int attempts, double delay)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QFile file(source);
        if (file.rename(target))
            return;
        // Only this combination is worth waiting for. A vanished source or an existing target
        // would not be cured by another try, so those throw on the first attempt.
        const bool held = file.error() == QFileDevice::RenameError && QFileInfo::exists(source) &&
                          !QFileInfo::exists(target);
        if (!held || attempt == attempts - 1)
            throw IoError(QStringLiteral("Nie można zmienić nazwy pliku ") + source +
                          QStringLiteral(" na ") + target + QStringLiteral(": ") +
                          file.errorString());
        QThread::msleep(static_cast<unsigned long>(delay * 1000));
    }
}

} // namespace fsutil
