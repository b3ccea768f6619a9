#include "Main/counting.h"

#include "Main/pycompat.h"

#include <QStringList>

#include <poppler-qt6.h>

#include <algorithm>

namespace counting {

namespace {

// The words of a page in the order poppler reads them. A word that ends its
// line has no next word; the page's own spaces between words are kept, and
// nothing is added for the room a layout leaves between them.
void append_page(const Poppler::Page& page, QString& text)
{
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
    qint64 length = text.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Poppler::TextBox& word = *words[i];
        const bool last = i + 1 == words.size();
        const QString content = word.text();
        length += content.size() + 1;
        check_text_length(length);
        text += content;
        if (last)
            break;
        if (!word.nextWord())
            text += u'\n';
        else if (word.hasSpaceAfter())
            text += u' ';
    }
}

// What poppler reports about the document read on this thread, while a
// PdfComplaints lives there. Poppler reports each flaw of a damaged file on
// its own; the reader's failure says all the user needs, so nothing is
// printed.
thread_local QStringList* listening = nullptr;

class PdfComplaints {
public:
    PdfComplaints()
    {
        static const bool installed = [] {
            Poppler::setDebugErrorFunction(
                [](const QString& message, const QVariant&) {
                    if (listening)
                        listening->append(message);
                },
                QVariant());
            return true;
        }();
        (void)installed;
        listening = &heard;
    }
    ~PdfComplaints() { listening = nullptr; }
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
    QStringList heard;
};

} // namespace

QString _pdf(const QString& path)
{
    const PdfComplaints complaints;
    const std::unique_ptr<Poppler::Document> document =
        Poppler::Document::loadFromData(read_file(path));
    if (!document)
        throw ContentError("no PDF document");
    if (document->isLocked())
        throw ContentError("PDF locked by a password");
    // Poppler gives no pages for a page tree without a page count, or with
    // a count it does not believe, and no page where the tree loops.
    const int pages = document->numPages();
    if (pages == 0 && !complaints.only_no_pages())
        throw ContentError("PDF whose page tree cannot be walked");
    QString text;
    for (int number = 0; number < pages; ++number) {
        if (number > 0)
            text += u'\n';
        const std::unique_ptr<Poppler::Page> page = document->page(number);
        if (!page)
            throw ContentError("PDF whose page tree cannot be walked");
        append_page(*page, text);
    }
    text.replace(u'\t', u' ');
    if (pages > 0 && pycompat::stripped(text).isEmpty())
        throw UnsupportedFormat(
            QStringLiteral("PDF bez tekstu (skan) – nie da się policzyć znaków"));
    return text;
}

} // namespace counting
