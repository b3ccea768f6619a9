// One libFuzzer target per reader: the input is written to a file of the
// reader's extension and counted as a user's document would be.
#include "Main/counting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

// extract_text reads from a path only; a folder in memory-backed /dev/shm
// keeps every run off the disk.
QString scratch_path()
{
    static QTemporaryDir dir(QStringLiteral("/dev/shm/kwedrix-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("dokument") + QStringLiteral(ZEQ_FUZZ_EXTENSION));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_reader";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QString path = scratch_path();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    try {
        counting::extract_text(path);
    } catch (const std::exception&) {
        // The content error and its nested cause are the expected answers.
    }
    return 0;
}
