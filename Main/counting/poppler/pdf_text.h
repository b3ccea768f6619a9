#pragma once

// What the PDF reader asks of poppler, answered by a module of its own that
// the reader loads with the first PDF: poppler and the libraries it brings
// took 8 ms of the program's start-up.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace counting::poppler_text {

// A word of a page, as poppler reads it.
struct Word {
    QString text;
    bool endsLine;   // no next word on its line
    bool spaceAfter; // the page's own space follows it
};

struct Reader {
    // The document of these bytes, or null when poppler reads none.
    void* (*open)(const QByteArray& data);
    void (*close)(void* document);
    bool (*locked)(const void* document);
    int (*pages)(const void* document);
    // False when poppler gives no such page.
    bool (*words)(const void* document, int page, std::vector<Word>& words);
    // What poppler reports on the calling thread goes to `heard`, until
    // null is given.
    void (*listen)(QStringList* heard);
};

// The name of the function of the module that gives its reader.
inline constexpr char READER_FUNCTION[] = "kwedrix_poppler_reader";
// The module's file, beside the program.
inline constexpr char MODULE_FILE[] = "kwedrix_poppler.so";

} // namespace counting::poppler_text
