// One libFuzzer target per reader: the input is written to a file of the
// reader's extension and counted as a user's document would be. A parts
// target takes a package's entries (package_parts.h) and stores them in an
// archive first.
#include "Main/counting.h"

#ifdef ZEQ_FUZZ_PARTS
#include "package_parts.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

// The readers take a path; a folder in memory-backed /dev/shm keeps every
// run off the disk.
QString scratch_path()
{
    static QTemporaryDir dir(QStringLiteral("/dev/shm/kwedrix-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("dokument") + QStringLiteral(ZEQ_FUZZ_EXTENSION));
}

bool write_document(const QString& path, const QByteArray& input)
{
#ifdef ZEQ_FUZZ_PARTS
    try {
        testenv::writeZip(path, fuzz::package_entries(input));
        return true;
    } catch (const std::exception&) {
        // Entries no archive can hold, such as two of one name.
        return false;
    }
#else
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(input) == input.size();
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_reader";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QString path = scratch_path();
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!write_document(path, input))
        return 0;
    try {
        counting::extract_text(path);
    } catch (const std::exception&) {
        // The content error and its nested cause are the expected answers.
    }
    return 0;
}
