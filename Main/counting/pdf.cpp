#include "Main/counting.h"

#include "Main/counting/poppler/pdf_text.h"
#include "Main/pycompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <dlfcn.h>

namespace counting {

namespace {

using Poppler = poppler_text::Reader;
using poppler_text::Word;

// The module beside the program, loaded once; without it no PDF is read.
const Poppler* reader()
{
    static const Poppler* const loaded = []() -> const Poppler* {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const QString module = QFileInfo(program).absoluteDir().filePath(
            QString::fromLatin1(poppler_text::MODULE_FILE));
        void* const library = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        const auto function =
            reinterpret_cast<const Poppler* (*)()>(dlsym(library, poppler_text::READER_FUNCTION));
        return function ? function() : nullptr;
    }();
    if (!loaded)
        throw ContentError("the PDF module cannot be loaded");
    return loaded;
}

// The words of a page in the order poppler reads them. A word that ends its
// line has no next word; the page's own spaces between words are kept, and
// nothing is added for the room a layout leaves between them.
void append_page(const std::vector<Word>& words, QString& text)
{
    qint64 length = text.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        const bool last = i + 1 == words.size();
        length += word.text.size() + 1;
        check_text_length(length);
        text += word.text;
        if (last)
            break;
        if (word.endsLine)
            text += u'\n';
        else if (word.spaceAfter)
            text += u' ';
    }
}

// What poppler reports about the document read on this thread, while a
// PdfComplaints lives there. Poppler reports each flaw of a damaged file on
// its own; the reader's failure says all the user needs, so nothing is
// printed.
class PdfComplaints {
public:
    explicit PdfComplaints(const Poppler& poppler)
        : poppler(poppler)
    {
        poppler.listen(&heard);
    }
    ~PdfComplaints() { poppler.listen(nullptr); }
    PdfComplaints(const PdfComplaints&) = delete;
    PdfComplaints& operator=(const PdfComplaints&) = delete;

    // Whether all poppler found wrong with the page tree, if anything, is
    // that it counts no pages: an empty document, not one it cannot walk.
    bool only_no_pages() const
    {
        return std::all_of(heard.begin(), heard.end(), [](const QString& message) {
            return message.endsWith(QStringLiteral("Invalid page count 0"));
        });
    }

private:
    const Poppler& poppler;
    QStringList heard;
};

// A document of the module, closed with its holder.
class Document {
public:
    Document(const Poppler& poppler, const QByteArray& data)
        : poppler(poppler)
        , document(poppler.open(data))
    {
    }
    ~Document()
    {
        if (document)
            poppler.close(document);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const void* get() const { return document; }

private:
    const Poppler& poppler;
    void* document;
};

} // namespace

QString _pdf(const QString& path)
{
    const Poppler& poppler = *reader();
    const PdfComplaints complaints(poppler);
    const Document document(poppler, read_file(path));
    if (!document.get())
        throw ContentError("no PDF document");
    if (poppler.locked(document.get()))
        throw ContentError("PDF locked by a password");
    // Poppler gives no pages for a page tree without a page count, or with
    // a count it does not believe, and no page where the tree loops.
    const int pages = poppler.pages(document.get());
    if (pages == 0 && !complaints.only_no_pages())
        throw ContentError("PDF whose page tree cannot be walked");
    QString text;
    std::vector<Word> words;
    for (int number = 0; number < pages; ++number) {
        if (number > 0)
            text += u'\n';
        if (!poppler.words(document.get(), number, words))
            throw ContentError("PDF whose page tree cannot be walked");
        append_page(words, text);
    }
    text.replace(u'\t', u' ');
    if (pages > 0 && pycompat::stripped(text).isEmpty())
        throw UnsupportedFormat(
            QStringLiteral("PDF bez tekstu (skan) – nie da się policzyć znaków"));
    return text;
}

} // namespace counting
