#include "Main/counting.h"

#include "Main/pycompat.h"

#include <poppler-qt6.h>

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

// Poppler reports each flaw of a damaged file on its own; the reader's
// failure says all the user needs.
void silence_poppler()
{
    static const bool silenced = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)silenced;
}

} // namespace

QString _pdf(const QString& path)
{
    silence_poppler();
    const std::unique_ptr<Poppler::Document> document =
        Poppler::Document::loadFromData(read_file(path));
    if (!document)
        throw ContentError("no PDF document");
    if (document->isLocked())
        throw ContentError("PDF locked by a password");
    const int pages = document->numPages();
    QString text;
    for (int number = 0; number < pages; ++number) {
        if (number > 0)
            text += u'\n';
        const std::unique_ptr<Poppler::Page> page = document->page(number);
        if (page)
            append_page(*page, text);
    }
    text.replace(u'\t', u' ');
    if (pages > 0 && pycompat::stripped(text).isEmpty())
        throw UnsupportedFormat(
            QStringLiteral("PDF bez tekstu (skan) – nie da się policzyć znaków"));
    return text;
}

} // namespace counting
