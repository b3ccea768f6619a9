/*
 * Reads named streams out of an OLE compound file held in memory, calling libgsf through function
 * pointers looked up at run time. The constructor of CompoundFile goes through init_gsf, which
 * checks that the library is complete, initialises it once and routes its log messages to the
 * sink, and then opens the root. read() looks a name up among the children of that root and copies
 * the bytes out. It may use gsf() directly, because no CompoundFile exists unless its constructor
 * got through init_gsf. The sink is shared by the whole process and guarded by its own mutex.
 */
#include "Main/counting/ole.h"

#include "Main/counting.h"
#include "Main/counting/shared_library.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace counting {

namespace {

constexpr char SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// libgsf is loaded by the first compound file, not at the program's start:
// with the GLib object system and the eight more libraries it brings it
// took 5 ms of the start-up. Only its headers are built against.
struct Gsf {
    // Must stay the first member: the pointers below are initialised in order of declaration and
    // look their names up in it.
    const SharedLibrary library{"libgsf-1.so.114"};
// One name gives both the pointer's type, taken from the header, and the string looked up, so the
// two cannot drift apart.
#define ZEQ_GSF(member, name) decltype(name)* const member = library.find<decltype(name)>(#name)
    ZEQ_GSF(init, gsf_init);
    ZEQ_GSF(input_memory_new, gsf_input_memory_new);
    ZEQ_GSF(infile_msole_new, gsf_infile_msole_new);
    ZEQ_GSF(infile_get_type, gsf_infile_get_type);
    ZEQ_GSF(infile_num_children, gsf_infile_num_children);
    ZEQ_GSF(infile_name_by_index, gsf_infile_name_by_index);
    ZEQ_GSF(infile_child_by_index, gsf_infile_child_by_index);
    ZEQ_GSF(input_size, gsf_input_size);
    ZEQ_GSF(input_read, gsf_input_read);
    // A GObject function, not one of libgsf: dlsym on a library's handle also searches the
    // libraries it depends on.
    ZEQ_GSF(object_unref, g_object_unref);
    ZEQ_GSF(type_check_instance_is_a, g_type_check_instance_is_a);
#undef ZEQ_GSF

    bool complete() const
    {
        // A name that was not found is null, so one missing function makes the whole library count
        // as unusable before anything is called.
        return init && input_memory_new && infile_msole_new && infile_get_type &&
               infile_num_children && infile_name_by_index && infile_child_by_index && input_size &&
               input_read && object_unref && type_check_instance_is_a;
    }
};

const Gsf& gsf()
{
    // Loaded by the first call; the language makes this initialisation happen once even when
    // threads race for it.
    static const Gsf library;
    return library;
}

// Gives back one GObject reference. unique_ptr skips it for null, so the pointer is needed only
// once libgsf has returned an object.
struct Unref {
    void operator()(gpointer object) const { gsf().object_unref(object); }
};
template <typename T> using GsfPtr = std::unique_ptr<T, Unref>;

struct Sink {
    std::mutex mutex;
    LibraryMessageSink deliver;
};

Sink& sink()
{
    static Sink instance;
    return instance;
}

QString level_name(GLogLevelFlags level)
{
    // The level is a set of bits that may also carry the fatal or recursion flag, so bits are
    // tested rather than values compared: an error with the fatal flag is still "ERROR".
    if (level & G_LOG_LEVEL_ERROR)
        return QStringLiteral("ERROR");
    if (level & G_LOG_LEVEL_CRITICAL)
        return QStringLiteral("CRITICAL");
    if (level & G_LOG_LEVEL_WARNING)
        return QStringLiteral("WARNING");
    if (level & G_LOG_LEVEL_MESSAGE)
        return QStringLiteral("MESSAGE");
    if (level & G_LOG_LEVEL_INFO)
        return QStringLiteral("INFO");
    return QStringLiteral("DEBUG");
}

void pass_on(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    // The sink is copied under the lock and called outside it, so a sink that itself calls
    // set_library_message_sink does not deadlock.
    LibraryMessageSink deliver;
    {
        const std::lock_guard lock(sink().mutex);
        deliver = sink().deliver;
    }
    if (!deliver) {
        g_log_default_handler(domain, level, message, data);
        return;
    }
    deliver(QString::fromUtf8(domain) + u' ' + level_name(level) + QStringLiteral(": ") +
            QString::fromUtf8(message));
}

// The library, set up once; a missing library makes every compound file
// unreadable.
const Gsf& init_gsf()
{
    // Tested on every call and before the once-only set-up, so a missing library throws each time
    // and no null pointer is called.
    if (!gsf().complete())
        throw ContentError("libgsf cannot be loaded");
    static std::once_flag once;
    std::call_once(once, [] {
        gsf().init();
        // The compound-file code logs under its own domain, the rest of the
        // library under the plain one.
        const auto levels =
            GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, levels, &pass_on, nullptr);
    });
    return gsf();
}

} // namespace

// Takes effect for later messages and does not load libgsf. An empty function hands them back to
// GLib's default handler.
void set_library_message_sink(LibraryMessageSink deliver)
{
    const std::lock_guard lock(sink().mutex);
    sink().deliver = std::move(deliver);
}

// Defined here so that the header needs no GLib types.
struct CompoundFile::Handle {
    GsfPtr<GsfInfile> root;
};

bool is_compound_file(QByteArrayView data)
{
    // The array also holds a terminating null, which is left out: 8 bytes are compared, and
    // shorter data is no match.
    return data.startsWith(QByteArrayView(SIGNATURE, sizeof SIGNATURE - 1));
}

CompoundFile::CompoundFile(const QByteArray& data)
    : bytes(data)
    , handle(std::make_unique<Handle>())
{
    const Gsf& library = init_gsf();
    // The input borrows the bytes, which this object keeps alive.
    GsfPtr<GsfInput> input(library.input_memory_new(
        reinterpret_cast<const guint8*>(bytes.constData()), bytes.size(), FALSE));
    GError* error = nullptr;
    // The root goes into the handle, while the local reference to the input is dropped when the
    // constructor ends. The header declares `bytes` before `handle`, so the root is released
    // before the bytes it reads from.
    handle->root.reset(library.infile_msole_new(input.get(), &error));
    if (!handle->root) {
        // The message belongs to the error, so it is copied before the error is freed.
        const std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw ContentError("not a readable compound file: " + reason);
    }
}

// Defined where Handle is complete, as unique_ptr needs to delete it.
CompoundFile::~CompoundFile() = default;

namespace {

// The index of the first direct child with this name, or -1. Nested storages are not searched, and
// a negative count of children simply ends the loop at once.
int child_index(GsfInfile* root, const QString& name)
{
    const int count = gsf().infile_num_children(root);
    for (int i = 0; i < count; ++i) {
        const char* childName = gsf().infile_name_by_index(root, i);
        if (childName && QString::fromUtf8(childName).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QByteArray CompoundFile::read(const QString& name) const
{
    const int index = child_index(handle->root.get(), name);
    if (index < 0)
        throw ContentError("no stream " + name.toStdString());
    const Gsf& library = gsf();
    // The child is a new reference, released on every way out. It passes as a stream if it is no
    // GsfInfile, or is one that reports a negative number of children; an empty storage reports 0
    // and is refused.
    GsfPtr<GsfInput> stream(library.infile_child_by_index(handle->root.get(), index));
    // A storage of that name is no stream.
    if (!stream || (library.type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(stream.get()),
                                                     library.infile_get_type()) &&
                    library.infile_num_children(reinterpret_cast<GsfInfile*>(stream.get())) >= 0))
        throw ContentError("no stream " + name.toStdString());
    const gsf_off_t size = library.input_size(stream.get());
    // Sectors are never shared, so no stream is longer than its file.
    if (size < 0 || size > limits().file_bytes || size > bytes.size())
        throw ContentError("stream " + name.toStdString() + " of " + std::to_string(size) +
                           " bytes");
    // Left uninitialised because the read below either fills it whole or throws. An empty stream
    // skips the read and gives an empty array.
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (size > 0 &&
        !library.input_read(stream.get(), size_t(size), reinterpret_cast<guint8*>(data.data())))
        throw ContentError("stream " + name.toStdString() + " cannot be read");
    return data;
}

} // namespace counting
