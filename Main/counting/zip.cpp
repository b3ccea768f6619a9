#include "Main/counting/zip.h"

#include "Main/counting.h"
#include "Main/counting/zip_loader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <zip.h>

#include <algorithm>
#include <functional>

namespace counting {

namespace {

// What Qt is given of a part at a time, and where its prolog must end.
constexpr qint64 PIECE = 64 << 10;
// What a ZIP archive without its 64-bit extension holds at most, and no
// document comes near.
constexpr zip_int64_t MOST_ENTRIES = 65535;

[[noreturn]] void refuse(const std::string& what)
{
    throw ContentError(what);
}

// Where the white space, comments and processing instructions at the
// start of `xml` end; -1 when the bytes end inside one of them.
qsizetype misc_end(QByteArrayView xml)
{
    qsizetype at = 0;
    while (at < xml.size()) {
        const QByteArrayView rest = xml.sliced(at);
        const auto after = [&](QByteArrayView end, qsizetype from) {
            const qsizetype found = rest.indexOf(end, from);
            return found < 0 ? found : at + found + end.size();
        };
        if (rest.startsWith("<?"))
            at = after("?>", 2);
        else if (rest.startsWith("<!--"))
            at = after("-->", 4);
        else if (QByteArrayView("<!--").startsWith(rest))
            return -1;
        else if (QByteArrayView(" \t\r\n").contains(rest.front()))
            ++at;
        else
            return at;
        if (at < 0)
            return at;
    }
    return at;
}

enum class Prolog { Root, DocumentType, Unfinished };

// What ends the prolog of a part in UTF-8: the start of the root element,
// or of anything else, which Qt refuses before it reads on; a document
// type declaration; Unfinished when the bytes end first.
Prolog prolog_end(QByteArrayView xml)
{
    if (xml.startsWith("\xEF\xBB\xBF"))
        xml = xml.sliced(3);
    const qsizetype at = misc_end(xml);
    if (at < 0 || at == xml.size())
        return Prolog::Unfinished;
    return xml.sliced(at).startsWith("<!") ? Prolog::DocumentType : Prolog::Root;
}

// The encoding a declaration at the start of `text` names, if any.
std::optional<QString> declared_encoding(QStringView text)
{
    if (!text.startsWith(u"<?xml"))
        return std::nullopt;
    const qsizetype end = text.indexOf(u"?>");
    static const QRegularExpression encoding(QStringLiteral(R"(\sencoding\s*=\s*(["'])(.*?)\1)"));
    const QRegularExpressionMatch match = encoding.match(end < 0 ? text : text.first(end));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2);
}

// The decoder of a part that is not in UTF-8, chosen as Qt chooses: by a
// byte order mark or the way its first character is written, then by the
// encoding its declaration names. None for UTF-8.
std::optional<QStringDecoder> decoder_for(QByteArrayView head)
{
    const QStringConverter::Encoding marked =
        QStringConverter::encodingForData(head, u'<').value_or(QStringConverter::Utf8);
    // A declaration is far shorter.
    const QString start =
        QStringDecoder(marked).decode(head.first(std::min<qsizetype>(head.size(), 512)));
    const std::optional<QString> name = declared_encoding(start);
    if (!name)
        return marked == QStringConverter::Utf8
                   ? std::nullopt
                   : std::optional<QStringDecoder>(std::in_place, marked);
    const QByteArray encoding = name->toLatin1();
    if (marked == QStringConverter::Utf8 &&
        QStringConverter::encodingForName(encoding.constData()) == QStringConverter::Utf8)
        return std::nullopt;
    QStringDecoder named(encoding.constData());
    if (!named.isValid())
        refuse("XML in an unknown encoding " + encoding.toStdString());
    return named;
}

} // namespace

ZipEntry::ZipEntry(zip_file* file, qint64 declared)
    : file(file)
    , declared(declared)
{
}

ZipEntry::ZipEntry(ZipEntry&& other) noexcept
    : file(std::exchange(other.file, nullptr))
    , declared(other.declared)
    , given(other.given)
{
}

ZipEntry::~ZipEntry()
{
    if (file)
        zip_fclose(file);
}

QByteArray ZipEntry::next(qint64 most)
{
    // One byte past the declared size is enough to tell a lie.
    QByteArray piece(std::min(most, declared + 1 - given), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < piece.size()) {
        const zip_int64_t got =
            zip_fread(file, piece.data() + filled, zip_uint64_t(piece.size() - filled));
        if (got < 0)
            refuse("damaged entry: " + std::string(zip_file_strerror(file)));
        if (got == 0)
            break;
        filled += got;
        given += got;
    }
    if (given > declared)
        refuse("entry inflating past its declared " + std::to_string(declared) + " bytes");
    if (filled < piece.size() && given < declared)
        refuse("entry shorter than its declared " + std::to_string(declared) + " bytes");
    piece.truncate(filled);
    return piece;
}

ZipArchive::ZipArchive(const QString& path)
    : bytes(read_file(path))
{
    if (!libzip::loaded())
        refuse("libzip cannot be loaded");
    zip_error_t error;
    zip_error_init(&error);
    // The source only points at `bytes`, which outlives the archive.
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source)
        archive.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        refuse("no readable ZIP archive: " + message);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > MOST_ENTRIES)
        refuse("archive of more than " + std::to_string(MOST_ENTRIES) + " entries");
    entryNames.reserve(qsizetype(count));
    taken.resize(std::size_t(count));
    zip_uint64_t stored = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_COMP_SIZE))
            stored += std::min(stat.comp_size, zip_uint64_t(bytes.size()) + 1);
        if (stored > zip_uint64_t(bytes.size()))
            refuse("entries that overlap");
        const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        entryNames.append(name ? QString::fromUtf8(name) : QString());
    }
}

void ZipArchive::Discard::operator()(zip* archive) const
{
    zip_discard(archive);
}

ZipEntry ZipArchive::open(const QString& name)
{
    const qsizetype index = entryNames.indexOf(name);
    if (index < 0)
        refuse("no entry " + name.toStdString());
    return open(index);
}

ZipEntry ZipArchive::open(qsizetype index)
{
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        refuse("unreadable entry: " + std::string(zip_strerror(archive.get())));
    const Limits caps = limits();
    const qint64 allowed = std::min(caps.entry_bytes, caps.archive_bytes - opened);
    if (stat.size > zip_uint64_t(std::max<qint64>(allowed, 0)))
        refuse("entry of " + std::to_string(stat.size) + " bytes, over the cap");
    if (taken[std::size_t(index)])
        refuse("entry read twice");
    taken[std::size_t(index)] = true;
    zip_file_t* file = zip_fopen_index(archive.get(), zip_uint64_t(index), 0);
    if (!file)
        refuse("unreadable entry: " + std::string(zip_strerror(archive.get())));
    opened += qint64(stat.size);
    return ZipEntry(file, qint64(stat.size));
}

// The pieces of a part, converted to UTF-8 when it is in another encoding.
class XmlStream::Utf8Source {
public:
    explicit Utf8Source(std::function<QByteArray(qint64)> raw)
        : raw(std::move(raw))
        , head(this->raw(PIECE))
        , decoder(decoder_for(*head))
    {
    }

    // The next piece, the first one at most PIECE bytes of the part; empty
    // at the end.
    QByteArray next()
    {
        QByteArray piece = head ? *std::exchange(head, std::nullopt) : raw(PIECE);
        if (!decoder || piece.isEmpty())
            return piece;
        const QString text = decoder->decode(piece);
        if (decoder->hasError())
            refuse("XML bytes that are not of its encoding");
        return encoder.encode(text);
    }

private:
    std::function<QByteArray(qint64)> raw;
    std::optional<QByteArray> head;
    std::optional<QStringDecoder> decoder;
    // Keeps a surrogate that one piece of text ends in for the next.
    QStringEncoder encoder{QStringConverter::Utf8};
};

XmlStream::XmlStream(const QByteArray& xml)
    : XmlStream(std::make_unique<Utf8Source>([xml, at = qsizetype(0)](qint64 most) mutable {
        const QByteArray piece = xml.mid(at, qsizetype(most));
        at += piece.size();
        return piece;
    }))
{
}

XmlStream::XmlStream(ZipEntry entry)
    : XmlStream(std::make_unique<Utf8Source>([entry = std::make_shared<ZipEntry>(std::move(entry))](
                                                 qint64 most) { return entry->next(most); }))
{
}

XmlStream::XmlStream(std::unique_ptr<Utf8Source> utf8)
    : source(std::move(utf8))
    , depthCap(limits().xml_depth)
    , tokenCap(limits().xml_token)
{
    const QByteArray head = source->next();
    switch (prolog_end(head)) {
    case Prolog::Root:
        break;
    case Prolog::DocumentType:
        refuse("XML with a document type declaration");
    case Prolog::Unfinished:
        refuse("XML without a root element in its first " + std::to_string(PIECE) + " bytes");
    }
    // Qt then reads every piece as UTF-8, whatever the declaration says,
    // so that it reads what the prolog was checked in.
    xml.addData(QString());
    xml.addData(head);
}

XmlStream::~XmlStream() = default;

void XmlStream::malformed() const
{
    throw ContentError("malformed XML: " + xml.errorString().toStdString());
}

void XmlStream::check_tail()
{
    QByteArray tail;
    for (QByteArray piece = source->next(); !piece.isEmpty(); piece = source->next()) {
        tail += piece;
        if (tail.size() > PIECE)
            refuse("XML with more than " + std::to_string(PIECE) + " bytes after its root");
    }
    if (misc_end(tail) != tail.size())
        refuse("XML with more than white space, comments and instructions after its root");
}

bool XmlStream::feed()
{
    const QByteArray piece = source->next();
    if (piece.isEmpty())
        return false;
    xml.addData(piece);
    return true;
}

void XmlStream::check_token() const
{
    if (xml.characterOffset() - tokenStart > tokenCap)
        refuse("XML token of more than " + std::to_string(tokenCap) + " characters");
}

QXmlStreamReader::TokenType XmlStream::read_token()
{
    while (true) {
        const QXmlStreamReader::TokenType type = xml.readNext();
        const bool starved = type == QXmlStreamReader::Invalid &&
                             xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        // Qt builds a token whole before it reports it: checked between
        // pieces, it never grows far past the cap.
        if (starved)
            check_token();
        if (starved && feed())
            continue;
        if (type == QXmlStreamReader::EndDocument)
            check_tail();
        // The same for a token that fits in a piece, so that where the
        // pieces end never decides.
        check_token();
        tokenStart = xml.characterOffset();
        return type;
    }
}

QXmlStreamReader::TokenType XmlStream::next()
{
    const QXmlStreamReader::TokenType type = read_token();
    switch (type) {
    case QXmlStreamReader::StartElement:
        if (++open > depthCap)
            refuse("XML nested deeper than " + std::to_string(depthCap) + " elements");
        break;
    case QXmlStreamReader::EndElement:
        --open;
        break;
    case QXmlStreamReader::DTD:
        // Kept out by the check of the prolog.
        refuse("XML with a document type declaration");
    case QXmlStreamReader::Invalid:
        malformed();
    default:
        break;
    }
    return type;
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
