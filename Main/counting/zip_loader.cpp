// The functions of libzip the readers and writers call are defined here and
// forward to the library, loaded once: linked, it cost 3 ms of the start-up.
// Without it each fails as libzip fails on an unreadable archive.
#include "Main/counting/zip_loader.h"

#include "Main/counting/shared_library.h"

#include <zip.h>

namespace {

// The static is built on the first call, and only once even when threads arrive together, so the
// first forwarder or loaded() to run pays for the load.
const counting::SharedLibrary& library()
{
    static const counting::SharedLibrary libzip("libzip.so.4");
    return libzip;
}

// Leaves a pointer called `function` in the enclosing body. Each forwarder tests it before
// calling, since it is null when there is nothing to forward to.
#define ZEQ_REAL(name) ZEQ_LIBRARY_FUNCTION(library(), name)

} // namespace

namespace counting::libzip {

// Asking is itself enough to load the library. ZipArchive asks before it declares its zip_error_t,
// because without the library zip_error_init would leave that struct unset.
bool loaded()
{
    return library().loaded();
}

} // namespace counting::libzip

extern "C" {

zip_t* zip_open(const char* path, int flags, int* error)
{
    ZEQ_REAL(zip_open);
    if (function)
        return function(path, flags, error);
    // Callers may pass null for `error`; the others get a code they can read instead of an unset
    // int.
    if (error)
        *error = ZIP_ER_INTERNAL;
    return nullptr;
}

// A null result leaves `source` with the caller, as in libzip: ZipArchive then frees it itself. On
// success the archive owns it.
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error)
{
    ZEQ_REAL(zip_open_from_source);
    return function ? function(source, flags, error) : nullptr;
}

// After -1 the archive is still open and still has to be discarded.
int zip_close(zip_t* archive)
{
    ZEQ_REAL(zip_close);
    return function ? function(archive) : -1;
}

void zip_discard(zip_t* archive)
{
    ZEQ_REAL(zip_discard);
    if (function)
        function(archive);
}

void zip_error_init(zip_error_t* error)
{
    ZEQ_REAL(zip_error_init);
    if (function)
        function(error);
}

void zip_error_fini(zip_error_t* error)
{
    ZEQ_REAL(zip_error_fini);
    if (function)
        function(error);
}

// Empty rather than null, because ZipArchive builds a std::string from the result. The same holds
// for the other two message functions.
const char* zip_error_strerror(zip_error_t* error)
{
    ZEQ_REAL(zip_error_strerror);
    return function ? function(error) : "";
}

const char* zip_strerror(zip_t* archive)
{
    ZEQ_REAL(zip_strerror);
    return function ? function(archive) : "";
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags)
{
    ZEQ_REAL(zip_get_num_entries);
    return function ? function(archive, flags) : -1;
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    ZEQ_REAL(zip_get_name);
    return function ? function(archive, index, flags) : nullptr;
}

zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags)
{
    ZEQ_REAL(zip_name_locate);
    return function ? function(archive, name, flags) : -1;
}

void zip_stat_init(zip_stat_t* stat)
{
    ZEQ_REAL(zip_stat_init);
    if (function)
        function(stat);
}

// On -1 nothing is written to `stat`, so its fields, `valid` included, may be read only after a 0.
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat)
{
    ZEQ_REAL(zip_stat_index);
    return function ? function(archive, index, flags, stat) : -1;
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    ZEQ_REAL(zip_fopen_index);
    return function ? function(archive, index, flags) : nullptr;
}

// The failure must be -1, not 0: ZipEntry::next takes 0 for the end of the entry.
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size)
{
    ZEQ_REAL(zip_fread);
    return function ? function(file, buffer, size) : -1;
}

int zip_fclose(zip_file_t* file)
{
    ZEQ_REAL(zip_fclose);
    return function ? function(file) : -1;
}

const char* zip_file_strerror(zip_file_t* file)
{
    ZEQ_REAL(zip_file_strerror);
    return function ? function(file) : "";
}

zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t size, int free)
{
    ZEQ_REAL(zip_source_buffer);
    return function ? function(archive, data, size, free) : nullptr;
}

// With `free` 0, as ZipArchive passes, the caller keeps `data` and must hold it unchanged while
// the source is in use.
zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t size, int free,
                                       zip_error_t* error)
{
    ZEQ_REAL(zip_source_buffer_create);
    return function ? function(data, size, free, error) : nullptr;
}

void zip_source_free(zip_source_t* source)
{
    ZEQ_REAL(zip_source_free);
    if (function)
        function(source);
}

// The archive takes over `source` only on success; after -1 the caller must still free it.
int zip_file_replace(zip_t* archive, zip_uint64_t index, zip_source_t* source, zip_flags_t flags)
{
    ZEQ_REAL(zip_file_replace);
    return function ? function(archive, index, source, flags) : -1;
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method,
                             zip_uint32_t level)
{
    ZEQ_REAL(zip_set_file_compression);
    return function ? function(archive, index, method, level) : -1;
}

int zip_file_set_mtime(zip_t* archive, zip_uint64_t index, time_t mtime, zip_flags_t flags)
{
    ZEQ_REAL(zip_file_set_mtime);
    return function ? function(archive, index, mtime, flags) : -1;
}

} // extern "C"
