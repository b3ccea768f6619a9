// The module that reads PDF documents through poppler for the PDF reader.
#include "Main/counting/poppler/pdf_text.h"

#include <poppler-qt6.h>

#include <memory>

namespace counting::poppler_text {

namespace {

Poppler::Document* document_of(const void* document)
{
    return static_cast<Poppler::Document*>(const_cast<void*>(document));
}

// Ownership passes to the caller, who must hand the pointer to close(); it is null when poppler
// makes no document of the bytes.
void* open(const QByteArray& data)
{
    return Poppler::Document::loadFromData(data).release();
}

void close(void* document)
{
    delete document_of(document);
}

bool locked(const void* document)
{
    return document_of(document)->isLocked();
}

int pages(const void* document)
{
    return document_of(document)->numPages();
}

bool words(const void* document, int number, std::vector<Word>& words)
{
    const std::unique_ptr<Poppler::Page> page = document_of(document)->page(number);
    if (!page)
        return false;
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = page->textList();
    // The caller's vector is replaced only once the page exists, so a false result leaves it as it
    // was.
    words.clear();
    words.reserve(boxes.size());
    for (const std::unique_ptr<Poppler::TextBox>& box : boxes)
        words.push_back({box->text(), box->nextWord() == nullptr, box->hasSpaceAfter()});
    return true;
}

// The error function is one for the whole process, but each thread has its own list, so documents
// read in parallel do not mix their messages.
thread_local QStringList* listening = nullptr;

void listen(QStringList* heard)
{
    // Installed by the first call only; later calls just switch the list. With a null list the
    // messages are dropped.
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
    listening = heard;
}

const Reader READER{&open, &close, &locked, &pages, &words, &listen};

} // namespace

} // namespace counting::poppler_text

// C linkage keeps the name unmangled, so that dlsym finds it under READER_FUNCTION.
extern "C" __attribute__((visibility("default"))) const counting::poppler_text::Reader*
kwedrix_poppler_reader()
{
    return &counting::poppler_text::READER;
}
