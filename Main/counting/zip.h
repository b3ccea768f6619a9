#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <vector>

struct zip;
struct zip_file;

// What the readers of zipped XML formats (Word, PowerPoint, OpenDocument,
// Excel) share: an archive read from memory and a guarded XML token stream.
// Every failure of either is a ContentError, which extract_text words for the
// user; the caps come from counting::limits().
namespace counting {

// One entry of a ZipArchive, inflated a piece at a time, so that no more of
// it is held than the XML reader is working on. The archive outlives it.
class ZipEntry {
public:
    ZipEntry(ZipEntry&& other) noexcept;
    ~ZipEntry();
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;
    ZipEntry& operator=(ZipEntry&&) = delete;

    // The next inflated bytes, at most `most` of them; empty at the end.
    // ContentError for a damaged entry (bad checksum, more or fewer bytes
    // than declared).
    QByteArray next(qint64 most);

private:
    friend class ZipArchive;
    ZipEntry(zip_file* file, qint64 declared);

    zip_file* file;
    qint64 declared;
    qint64 given = 0;
};

// A ZIP archive of a file read whole through read_file (its cap and its
// FileAccessError apply). ContentError when the file is no archive, is
// damaged, holds more than 65,535 entries, when its local and central
// headers disagree, or when its entries overlap: their stored bytes add up
// to more than the file, which would let a small file inflate to any size.
// Entries are read through libzip (stored, deflated and whatever else it
// unpacks), each at most once.
class ZipArchive {
public:
    explicit ZipArchive(const QString& path);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names in the archive's order, folders among them.
    const QStringList& names() const { return entryNames; }
    bool contains(const QString& name) const { return entryNames.contains(name); }

    // Entry `index` of names(), to be read. ContentError, before anything is
    // inflated, for an entry opened before, an encrypted entry, a method
    // libzip cannot unpack, and a declared size over Limits::entry_bytes or,
    // with the entries opened before, over Limits::archive_bytes. The
    // declared size is believed only as a limit.
    ZipEntry open(qsizetype index);
    // The same for the first entry named exactly `name`; ContentError when
    // there is none.
    ZipEntry open(const QString& name);

private:
    struct Discard {
        void operator()(zip* archive) const;
    };

    QByteArray bytes;
    // Owned from its opening, so that a refusal in the constructor frees it.
    std::unique_ptr<zip, Discard> archive;
    QStringList entryNames;
    // The declared sizes of the entries opened, and which they are.
    qint64 opened = 0;
    std::vector<bool> taken;
};

// One XML part as a stream of tokens, with namespaces processed: compare
// reader().namespaceUri() and reader().name(). The part is given to Qt a
// piece at a time, in UTF-8 (a part in another encoding, by its mark or its
// declaration, is converted first).
//
// ContentError for XML that is not well formed; a prolog that does not end
// in the first 64 KiB, or more than 64 KiB left after the root; a document
// type declaration (neither Office nor OpenDocument writes one; its
// entities and default attributes could make Qt build any amount of text
// from a few bytes, and it is refused before Qt reads it); more elements
// open at once than Limits::xml_depth; and a token (a text between tags, a
// tag with its attributes, a comment) that spans more characters than
// Limits::xml_token, refused while Qt is still building it.
class XmlStream {
public:
    explicit XmlStream(const QByteArray& xml);
    explicit XmlStream(ZipEntry entry);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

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
    class Utf8Source;

    explicit XmlStream(std::unique_ptr<Utf8Source> source);
    [[noreturn]] void malformed() const;
    QXmlStreamReader::TokenType read_token();
    // ContentError when the token being read is over the cap.
    void check_token() const;
    // Gives Qt the next piece; false at the end of the part.
    bool feed();
    // Qt ends a document with its root when it has no more bytes: what is
    // left of the part may hold only white space, comments and processing
    // instructions, and no more than a piece of them.
    void check_tail();

    std::unique_ptr<Utf8Source> source;
    QXmlStreamReader xml;
    int open = 0;
    qint64 tokenStart = 0;
    qint64 depthCap;
    qint64 tokenCap;
};

} // namespace counting
