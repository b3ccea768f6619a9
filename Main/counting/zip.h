#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

struct zip;

// What the readers of zipped XML formats (Word, PowerPoint, OpenDocument,
// Excel) share: an archive read from memory and a guarded XML token stream.
// Every failure of either is a ContentError, which extract_text words for the
// user; the caps come from counting::limits().
namespace counting {

// A ZIP archive of a file read whole through read_file (its cap and its
// FileAccessError apply). ContentError when the file is no archive or is
// damaged. Entries are read whole, one at a time, through libzip (stored,
// deflated and whatever else it unpacks).
class ZipArchive {
public:
    explicit ZipArchive(const QString& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names in the archive's order, folders among them.
    const QStringList& names() const { return entryNames; }
    bool contains(const QString& name) const { return entryNames.contains(name); }

    // The inflated bytes of entry `index` of names(). ContentError for an
    // encrypted entry, a method libzip cannot unpack, a damaged entry (bad
    // checksum, more or fewer bytes than declared), and for bytes over
    // Limits::entry_bytes or, with the entries read before, over
    // Limits::archive_bytes. The declared size is believed only as a limit.
    QByteArray read(qsizetype index);
    // The same for the first entry named exactly `name`; ContentError when
    // there is none.
    QByteArray read(const QString& name);

private:
    QByteArray bytes;
    zip* archive = nullptr;
    QStringList entryNames;
    qint64 inflated = 0;
};

// One XML part as a stream of tokens, with namespaces processed: compare
// reader().namespaceUri() and reader().name(). No external entity is
// loaded; an entity expanding past Qt's limit is an error. ContentError for
// XML that is not well formed, for more elements open at once than
// Limits::xml_depth, and for more characters than Limits::entry_bytes (text
// and attribute values, with entities expanded), so that entities cannot
// multiply the work.
class XmlStream {
public:
    explicit XmlStream(const QByteArray& xml);

    // Reads up to the start of the root element.
    void enter_root();
    // Reads the next token and returns its type; EndDocument at the end.
    QXmlStreamReader::TokenType next();
    // Reads, after a StartElement, up to and including its end.
    void skip_element();
    // Reads the rest of the document, so that what follows the root is
    // checked too.
    void finish();

    // Elements open: the one just started counts, the one just ended not.
    int depth() const { return open; }
    const QXmlStreamReader& reader() const { return xml; }
    bool is_element(QStringView ns, QStringView name) const
    {
        return xml.name() == name && xml.namespaceUri() == ns;
    }
    // The value of an attribute of the element just started, if it has it.
    std::optional<QStringView> attribute(QStringView ns, QStringView name) const;

private:
    [[noreturn]] void malformed() const;
    void add_characters(qint64 count);

    QXmlStreamReader xml;
    int open = 0;
    bool entities = false;
    qint64 characters = 0;
    qint64 depthCap;
    qint64 characterCap;
};

} // namespace counting
