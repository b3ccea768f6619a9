/*
 * Builds a DOCX and an ODT archive of pseudo-random words in a temporary directory and times two
 * readers on each. word_parts and odf_parts make the XML in memory, make writes it to a file and
 * keeps the entry names, and docx and odt hold the result for the whole process. The count
 * benchmarks hand only the path to bench::count_document, while the bare ones go through baseline
 * to bare_pass, which needs the names as well. Both readers of a format work on the same file.
 */
#include "bench/counted_documents.h"

#include "Main/counting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

// A 300-page DOCX and a 300-page ODT read by extract_text and counted,
// beside a bare pass of libzip and QXmlStreamReader over the same parts that
// keeps all character data.

namespace {

constexpr int PAGES = 300;
constexpr int PARAGRAPHS_PER_PAGE = 6;
constexpr int RUNS_PER_PARAGRAPH = 5;
// Seven words a run, five runs a paragraph, six paragraphs and a note a
// page, a table every tenth page: about 1,800 characters a page.
constexpr int WORDS_PER_RUN = 7;

using Part = std::pair<const char*, QByteArray>;

// Filler text whose words depend on how many were drawn before, so moving a call changes the text
// of everything after it. Each format's builder starts its own, from the same seed.
class Words {
public:
    // The last word gets a space too, so that texts joined run after run do not melt two words
    // into one.
    QByteArray next(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            text += bench::random_word(random);
            text += ' ';
        }
        return text;
    }

private:
    std::mt19937 random{2024};
};

// QXmlStreamReader resolves namespaces by default and stops with an error at an undeclared prefix,
// so every root element gets these declarations.
constexpr const char* WORD_NAMESPACES =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The text goes in unescaped and must hold no angle bracket or ampersand. The xml:space attribute
// marks the space at its end as content to keep.
QByteArray word_run(const QByteArray& text)
{
    return "<w:r w:rsidRPr=\"00C41A2B\"><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
           "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/>"
           "<w:szCs w:val=\"24\"/><w:lang w:val=\"pl-PL\"/></w:rPr><w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r>";
}

QByteArray word_paragraph(Words& words, int runs)
{
    QByteArray paragraph = "<w:p w:rsidR=\"00A77B3E\" w:rsidRDefault=\"00F1C2D4\"><w:pPr>"
                           "<w:spacing w:after=\"120\" w:line=\"360\" w:lineRule=\"auto\"/>"
                           "<w:jc w:val=\"both\"/><w:rPr><w:lang w:val=\"pl-PL\"/></w:rPr>"
                           "</w:pPr>";
    for (int r = 0; r < runs; ++r)
        paragraph += word_run(words.next(WORDS_PER_RUN));
    return paragraph + "</w:p>";
}

QByteArray word_table(Words& words)
{
    QByteArray table = "<w:tbl><w:tblPr><w:tblStyle w:val=\"Tabela\"/><w:tblW w:w=\"0\" "
                       "w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/>"
                       "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
    for (int row = 0; row < 4; ++row) {
        table += "<w:tr>";
        for (int cell = 0; cell < 3; ++cell)
            table += "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" +
                     word_paragraph(words, 1) + "</w:tc>";
        table += "</w:tr>";
    }
    return table + "</w:tbl>";
}

// Body and notes grow in the same loop, because a reference in document.xml finds its text in
// footnotes.xml by the shared id.
std::vector<Part> word_parts()
{
    Words words;
    QByteArray body;
    // The two separator notes take the ids -1 and 0, which leaves 1 to 300 free for the notes of
    // the pages.
    QByteArray notes = "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/>"
                       "</w:r></w:p></w:footnote><w:footnote w:type=\"continuationSeparator\" "
                       "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
    for (int page = 1; page <= PAGES; ++page) {
        for (int p = 0; p < PARAGRAPHS_PER_PAGE; ++p)
            body += word_paragraph(words, RUNS_PER_PARAGRAPH);
        const QByteArray id = QByteArray::number(page);
        body += "<w:p><w:r><w:t>Przypis</w:t></w:r><w:r><w:rPr><w:rStyle "
                "w:val=\"Odwolanieprzypisu\"/></w:rPr><w:footnoteReference w:id=\"" +
                id + "\"/></w:r></w:p>";
        notes += "<w:footnote w:id=\"" + id + "\">" + word_paragraph(words, 1) + "</w:footnote>";
        if (page % 10 == 0)
            body += word_table(words);
    }
    const auto part = [](const char* root, const QByteArray& content) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<") +
               root + WORD_NAMESPACES + ">" + content + "</" + root + ">";
    };
    return {
        {"word/document.xml", part("w:document", "<w:body>" + body + "</w:body>")},
        {"word/footnotes.xml", part("w:footnotes", notes)},
        {"word/header1.xml", part("w:hdr", word_paragraph(words, 1))},
        {"word/footer1.xml", part("w:ftr", word_paragraph(words, 1))},
    };
}

constexpr const char* ODF_NAMESPACES =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"";

// The style names cycle through T1 to T3: five spans get T1, T2, T3, T1, T2. The text:s element
// stands for two spaces without being character data, so bare_pass adds nothing for it.
QByteArray odf_paragraph(Words& words, int spans)
{
    QByteArray paragraph = "<text:p text:style-name=\"P1\">";
    for (int s = 0; s < spans; ++s)
        paragraph += "<text:span text:style-name=\"T" + QByteArray::number(s % 3 + 1) + "\">" +
                     words.next(WORDS_PER_RUN - 1) + "<text:s text:c=\"2\"/>" + words.next(1) +
                     "</text:span>";
    return paragraph + "</text:p>";
}

QByteArray odf_table(Words& words)
{
    QByteArray table = "<table:table table:name=\"Tabela\" table:style-name=\"Tabela1\">"
                       "<table:table-column table:number-columns-repeated=\"3\"/>";
    for (int row = 0; row < 4; ++row) {
        table += "<table:table-row>";
        for (int cell = 0; cell < 3; ++cell)
            table += "<table:table-cell office:value-type=\"string\">" + odf_paragraph(words, 1) +
                     "</table:table-cell>";
        table += "</table:table-row>";
    }
    return table + "</table:table>";
}

// Here a note sits inside the paragraph that cites it, so text and notes share content.xml and no
// id has to match across parts. The header and the footer belong to the master page in styles.xml.
std::vector<Part> odf_parts()
{
    Words words;
    QByteArray body;
    for (int page = 1; page <= PAGES; ++page) {
        for (int p = 0; p < PARAGRAPHS_PER_PAGE; ++p)
            body += odf_paragraph(words, RUNS_PER_PARAGRAPH);
        body += "<text:p>Przypis<text:note text:id=\"ftn" + QByteArray::number(page) +
                "\" text:note-class=\"footnote\"><text:note-citation>" + QByteArray::number(page) +
                "</text:note-citation><text:note-body>" + odf_paragraph(words, 1) +
                "</text:note-body></text:note></text:p>";
        if (page % 10 == 0)
            body += odf_table(words);
    }
    const auto part = [](const char* root, const QByteArray& content) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + ODF_NAMESPACES +
               " office:version=\"1.3\">" + content + "</" + root + ">";
    };
    const QByteArray styles =
        "<office:master-styles><style:master-page style:name=\"Standard\"><style:header>" +
        odf_paragraph(words, 1) + "</style:header><style:footer>" + odf_paragraph(words, 1) +
        "</style:footer></style:master-page></office:master-styles>";
    return {
        {"content.xml",
         part("office:document-content",
              "<office:automatic-styles><style:style style:name=\"P1\" style:family=\"paragraph\">"
              "<style:paragraph-properties fo:text-align=\"justify\"/></style:style>"
              "</office:automatic-styles><office:body><office:text>" +
                  body + "</office:text></office:body>")},
        {"styles.xml", part("office:document-styles", styles)},
    };
}

// libzip only borrows each buffer and reads it in zip_close, so parts must stay alive and
// unchanged until then. The last argument 0 of zip_source_buffer keeps libzip from freeing memory
// that the QByteArray owns.
void write_archive(const QString& path, const std::vector<Part>& parts)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path.toStdString());
    for (const auto& [name, data] : parts) {
        zip_source_t* source = zip_source_buffer(archive, data.constData(), data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, 0);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

struct Document {
    QString path;
    // Entry names in archive order. They point at string literals and stay valid after the vector
    // of parts is gone.
    std::vector<const char*> parts;
};

Document make(const QTemporaryDir& dir, const char* name, const std::vector<Part>& parts)
{
    Document document{dir.filePath(QString::fromUtf8(name)), {}};
    write_archive(document.path, parts);
    for (const auto& part : parts)
        document.parts.push_back(part.first);
    return document;
}

// The baseline: every part inflated and parsed, all its character data kept.
// Never inlined, so that a profiler can weigh it alone.
Q_NEVER_INLINE QString bare_pass(const Document& document)
{
    QFile file(document.path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // The source neither copies nor frees bytes, which therefore has to live until zip_discard.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, nullptr);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, nullptr);
    QString text;
    for (const char* name : document.parts) {
        zip_stat_t stat;
        zip_stat(archive, name, 0, &stat);
        // stat.size is the inflated size, so the buffer has room for the whole part and a single
        // read asks for all of it. Uninitialized saves zeroing memory that is about to be
        // overwritten.
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* entry = zip_fopen(archive, name, 0);
        zip_fread(entry, data.data(), stat.size);
        zip_fclose(entry);
        QXmlStreamReader xml(data);
        // atEnd also turns true after a parse error, so the loop ends on broken XML, with the text
        // up to there kept.
        while (!xml.atEnd()) {
            // text() is a view into the reader's own buffer, valid until the next token; appending
            // copies it.
            if (xml.readNext() == QXmlStreamReader::Characters)
                text += xml.text();
        }
    }
    zip_discard(archive);
    return text;
}

// Created on first use and deleted with its contents at exit, so both documents stay readable
// through every benchmark.
const QTemporaryDir& folder()
{
    static const QTemporaryDir dir;
    return dir;
}

// The document is generated on the first call. The benchmarks make that call before their timed
// loop, so generation is not measured, and a run filtered to ODT never builds this file.
const Document& docx()
{
    static const Document document = make(folder(), "dokument.docx", word_parts());
    return document;
}

const Document& odt()
{
    static const Document document = make(folder(), "dokument.odt", odf_parts());
    return document;
}

void baseline(benchmark::State& state, const Document& document)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bare_pass(document).size());
}

void countDocx(benchmark::State& state)
{
    bench::count_document(state, docx().path);
}
void bareDocx(benchmark::State& state)
{
    baseline(state, docx());
}
void countOdt(benchmark::State& state)
{
    bench::count_document(state, odt().path);
}
void bareOdt(benchmark::State& state)
{
    baseline(state, odt());
}

BENCHMARK(countDocx)->Unit(benchmark::kMillisecond);
BENCHMARK(bareDocx)->Unit(benchmark::kMillisecond);
BENCHMARK(countOdt)->Unit(benchmark::kMillisecond);
BENCHMARK(bareOdt)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
