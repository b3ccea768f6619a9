#pragma once

#include "Main/fsutil.h"

#include <QByteArray>
#include <QString>

#include <memory>

#include <zip.h>

// What the writers of printout and register files share: the failure they
// report, the file built beside its target, and whole entries of an archive.
namespace documents::files {

// "Nie udało się zapisać pliku <path>", with fsutil::write_fault's reason;
// to be made right after the failure, whose errno it reads.
fsutil::IoError write_failure(const QString& path);

// "Nie udało się zapisać pliku <path>" because the library `name` cannot be
// loaded; require_libzip throws it for libzip.
fsutil::IoError missing_library(const QString& path, const QString& name);
void require_libzip(const QString& path);

// A file written under a temporary name beside its target and removed
// unless it is put in the target's place once complete.
class PendingFile {
public:
    explicit PendingFile(const QString& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const QString& path() const { return pending; }

    // Replaces any file at the target; write_failure of the target when the
    // rename fails, the temporary file removed.
    void putInPlace();

private:
    QString target;
    QString pending;
};

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// The `size` inflated bytes of entry `index`; empty when it cannot be read
// whole.
QByteArray read_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size);

} // namespace documents::files
