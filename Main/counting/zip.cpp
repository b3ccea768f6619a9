#include "Main/counting/zip.h"

#include "Main/counting.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace counting {

namespace {

constexpr qint64 CHUNK = 64 << 10;

[[noreturn]] void refuse(const std::string& what)
{
    throw ContentError(what);
}

// The most the entry's stored bytes can inflate to, which unlike the
// declared size cannot be faked beyond the file; 0 when unknown.
qint64 inflation_bound(const zip_stat_t& stat, qint64 fileBytes)
{
    constexpr zip_uint64_t WANTED = ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if ((stat.valid & WANTED) != WANTED)
        return 0;
    const qint64 stored = qint64(std::min(stat.comp_size, zip_uint64_t(fileBytes)));
    switch (stat.comp_method) {
    case ZIP_CM_STORE:
        return stored;
    case ZIP_CM_DEFLATE:
        return stored * 1032; // deflate's greatest ratio
    default:
        return 0;
    }
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

ZipArchive::ZipArchive(const QString& path)
    : bytes(read_file(path))
{
    zip_error_t error;
    zip_error_init(&error);
    // The source only points at `bytes`, which outlives the archive.
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source)
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        refuse("no readable ZIP archive: " + message);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    entryNames.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        entryNames.append(name ? QString::fromUtf8(name) : QString());
    }
}

ZipArchive::~ZipArchive()
{
    zip_discard(archive);
}

QByteArray ZipArchive::read(const QString& name)
{
    const qsizetype index = entryNames.indexOf(name);
    if (index < 0)
        refuse("no entry " + name.toStdString());
    return read(index);
}

QByteArray ZipArchive::read(qsizetype index)
{
    zip_stat_t stat;
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        refuse("unreadable entry: " + std::string(zip_strerror(archive)));
    const Limits caps = limits();
    const qint64 allowed = std::min(caps.entry_bytes, caps.archive_bytes - inflated);
    if (stat.size > zip_uint64_t(std::max<qint64>(allowed, 0)))
        refuse("entry of " + std::to_string(stat.size) + " bytes, over the cap");
    const qint64 declared = qint64(stat.size);

    const std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(archive, zip_uint64_t(index), 0));
    if (!file)
        refuse("unreadable entry: " + std::string(zip_strerror(archive)));
    // Grown as the bytes come, so a faked size costs nothing; one byte past
    // the declared size is enough to tell a lie.
    QByteArray data;
    data.reserve(std::min(declared, inflation_bound(stat, bytes.size())) + 1);
    while (true) {
        const qsizetype filled = data.size();
        const qint64 want = std::min(CHUNK, declared + 1 - filled);
        data.resize(filled + want);
        const zip_int64_t got = zip_fread(file.get(), data.data() + filled, zip_uint64_t(want));
        if (got < 0)
            refuse("damaged entry: " + std::string(zip_file_strerror(file.get())));
        data.resize(filled + got);
        if (data.size() > declared)
            refuse("entry inflating past its declared " + std::to_string(declared) + " bytes");
        if (got == 0)
            break;
    }
    if (data.size() != declared)
        refuse("entry shorter than its declared " + std::to_string(declared) + " bytes");
    inflated += data.size();
    return data;
}

XmlStream::XmlStream(const QByteArray& xml)
    : xml(xml)
    , depthCap(limits().xml_depth)
    , characterCap(limits().entry_bytes)
{
}

void XmlStream::malformed() const
{
    throw ContentError("malformed XML: " + xml.errorString().toStdString());
}

QXmlStreamReader::TokenType XmlStream::next()
{
    const QXmlStreamReader::TokenType type = xml.readNext();
    switch (type) {
    case QXmlStreamReader::StartElement:
        if (++open > depthCap)
            refuse("XML nested deeper than " + std::to_string(depthCap) + " elements");
        if (entities) {
            // Iterated as const, so the copy shares the reader's list.
            for (const QXmlStreamAttributes attributes = xml.attributes();
                 const QXmlStreamAttribute& attribute : attributes)
                add_characters(attribute.value().size());
        }
        break;
    case QXmlStreamReader::EndElement:
        --open;
        break;
    case QXmlStreamReader::Characters:
        if (entities)
            add_characters(xml.text().size());
        break;
    case QXmlStreamReader::DTD:
        // Only what a document type declares (entities, default attribute
        // values) can give more characters than the part has bytes, which
        // the entry cap already bounds.
        entities = true;
        break;
    case QXmlStreamReader::Invalid:
        malformed();
    default:
        break;
    }
    return type;
}

void XmlStream::add_characters(qint64 count)
{
    characters += count;
    if (characters > characterCap)
        refuse("XML of more than " + std::to_string(characterCap) + " characters");
}

std::optional<QStringView> XmlStream::attribute(QStringView ns, QStringView name) const
{
    for (const QXmlStreamAttributes attributes = xml.attributes();
         const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() == name && attribute.namespaceUri() == ns)
            return attribute.value();
    }
    return std::nullopt;
}

void XmlStream::enter_root()
{
    while (true) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            return;
        case QXmlStreamReader::EndDocument:
            refuse("XML without a root element");
        default:
            break;
        }
    }
}

void XmlStream::skip_element()
{
    const int level = open;
    while (open >= level) {
        if (next() == QXmlStreamReader::EndDocument)
            refuse("XML ending inside an element");
    }
}

void XmlStream::finish()
{
    while (next() != QXmlStreamReader::EndDocument) {
    }
}

} // namespace counting
