/*
 * Checks the Polish text that explains to the user why a file could not be written. The first test
 * lays out real folders, files and permissions in the data folder and asks for the words that fit
 * each path and error number. The second builds errors by hand and checks how message and reason
 * are joined.
 */
#include "Main/fsutil.h"

#include "support/ordinaryuser.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QString inData(const QString& name)
{
    return QDir(testenv::dataDir()).filePath(name);
}

TEST(WriteFault, EachReasonAFileCannotBeWrittenIsWordedWithTheSystemsWordsInBrackets)
{
    const QString folder = inData(QStringLiteral("wendolium.xlsx"));
    QDir().mkpath(folder);
    const QString locked = inData(QStringLiteral("zamknięty"));
    QDir().mkpath(locked);
    // The owner may still list and enter the folder but not create anything in it, which is the
    // state that goes with EACCES.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString missing = inData(QStringLiteral("brak"));
    const QString plain = inData(QStringLiteral("plik.xlsx"));
    testenv::writeFile(plain, "zwykły plik");

    // The path counts as well as the number: the folder case passes 0 and still expects "Is a
    // directory". An empty expected text means that no reason can be given.
    const struct {
        const char* name;
        QString path;
        int error_number;
        QString expected;
    } cases[] = {
        {"a folder in place of the file", folder, 0,
         QStringLiteral("W miejscu pliku jest folder (Is a directory)")},
        {"a file in place of the folder", plain + QStringLiteral("/plik.xlsx"), ENOTDIR,
         QStringLiteral("W miejscu folderu %1 jest plik (Not a directory)").arg(plain)},
        {"a missing folder", missing + QStringLiteral("/plik.xlsx"), ENOENT,
         QStringLiteral("Folder %1 nie istnieje (No such file or directory)").arg(missing)},
        {"a read-only folder", locked + QStringLiteral("/plik.xlsx"), EACCES,
         QStringLiteral("Brak uprawnień do zapisu w folderze %1 (Permission denied)").arg(locked)},
        {"a write past the file-size limit", plain, EFBIG,
         QStringLiteral("Brak miejsca na dysku (File too large)")},
        {"a full disk", plain, ENOSPC,
         QStringLiteral("Brak miejsca na dysku (No space left on device)")},
        {"a failing disk", plain, EIO,
         QStringLiteral("Zapis został przerwany przez błąd dysku (Input/output error)")},
        // Left behind by a library's unrelated look-up, it says nothing of the write.
        {"a stale errno", plain, ENOENT, QString()},
        {"no errno", plain, 0, QString()},
    };
    // Root passes permission checks, so the read-only case needs an ordinary user. The folders and
    // files are already made by then.
    const testenv::OrdinaryUser user;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fsutil::write_fault(c.path, c.error_number), c.expected);
    }
}

TEST(WriteFault, AnIoErrorNamesItsReasonAfterItsMessage)
{
    const fsutil::IoError known(QStringLiteral("Nie udało się zapisać pliku a.xlsx"),
                                QStringLiteral("Brak miejsca na dysku"));
    EXPECT_EQ(known.message(),
              QStringLiteral("Nie udało się zapisać pliku a.xlsx: Brak miejsca na dysku"));
    EXPECT_EQ(known.reason(), QStringLiteral("Brak miejsca na dysku"));
    // With no reason given, the message must end without a dangling colon.
    const fsutil::IoError unknown(QStringLiteral("Nie udało się zapisać pliku a.xlsx"));
    EXPECT_EQ(unknown.message(), QStringLiteral("Nie udało się zapisać pliku a.xlsx"));
    EXPECT_TRUE(unknown.reason().isEmpty());
}

} // namespace
