/*
 * Counts characters, words and pages of listed documents and of typed text. addFiles() lists a
 * path as pending and starts a pool task for it; the result returns through the carrier's signal
 * to fileExtracted(), which puts a tally or a note in the entry, and showFiles() draws the table
 * from the list. The list and its tokens are touched on the window's thread only, so they need no
 * lock. The options are applied when rows are made, not when documents are read, so changing one
 * reads no file again.
 */
#include "Main/MyCounter.h"

#include "Main/config.h"
#include "Main/gui/dialogs.h"
#include "Main/main.h"
#include "Main/ui_scale.h"
#include "Main/ui_theme.h"

#include "ui_licznik.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QShortcut>
#include <QSignalBlocker>
#include <QThreadPool>

#include <algorithm>

namespace MyCounter {

namespace {

QString file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Shown in the number columns of an entry without counts, pending or failed.
const QString DASH = QStringLiteral("–");

} // namespace

MyCounter::MyCounter(main_::MyMainWindow* mainWindow)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , mainUI(mainWindow->ui.get())
    , counter_ui(std::make_unique<Ui_counterWidget>())
    // Tasks may hold the carrier past the window; it goes on its own thread.
    , extracted(new Extracted, [](Extracted* carrier) { carrier->deleteLater(); })
{
    // A queued signal stores copies of its arguments, for which Qt must know the type; the static
    // registers it once, before the connection below.
    static const int registered = qRegisterMetaType<Extraction>();
    Q_UNUSED(registered);
    counter_ui->setupUi(this);
    Ui_counterWidget& ui = *counter_ui;

    // The carrier lives on this thread while tasks emit from pool threads, so the automatic
    // connection queues the call and fileExtracted() runs here, from the event loop.
    connect(extracted.get(), &Extracted::done, this, &MyCounter::fileExtracted);

    QHeaderView* header = ui.filesTable->horizontalHeader();
    for (int column : {CHARS, WORDS, PAGES})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    for (int column : {FILE, NOTES})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    setAcceptDrops(true);
    // Before the option signals are connected, so that setting a box from the settings neither
    // writes it back nor starts a count.
    loadSettings();

    connect(ui.addFilesButton, &QPushButton::clicked, this, &MyCounter::chooseFiles);
    connect(ui.removeFilesButton, &QPushButton::clicked, this, &MyCounter::removeSelectedFiles);
    connect(ui.clearFilesButton, &QPushButton::clicked, this, &MyCounter::clearFiles);
    connect(ui.copyResultButton, &QPushButton::clicked, this, &MyCounter::copyResult);
    auto* remove = new QShortcut(QKeySequence::Delete, ui.filesTable);
    // Delete removes files only while the table itself has the focus; in the text field it must go
    // on deleting text.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &MyCounter::removeSelectedFiles);
    connect(ui.textField, &QPlainTextEdit::textChanged, this, &MyCounter::countText);
    connect(ui.textField, &QPlainTextEdit::selectionChanged, this, &MyCounter::countText);

    for (const CheckboxSetting& setting : CHECKBOX_SETTINGS) {
        auto* box = findChild<QCheckBox*>(QLatin1String(setting.checkBox));
        const QString key = QLatin1String(setting.key);
        connect(box, &QCheckBox::toggled, this, [this, key](bool checked) {
            saveSetting(key, checked);
            recount();
        });
    }
    connect(ui.pageChars, &QSpinBox::valueChanged, this, [this](int value) {
        saveSetting(QLatin1String(PAGE_CHARS_SETTING), value);
        recount();
    });

    updateColors();
    // The first count: the options were set while nothing was connected, so the totals and the
    // text's line have not been written yet.
    recount();
    ui_scale::fit_to_screen(this);
    show();
}

MyCounter::~MyCounter() = default;

void MyCounter::loadSettings()
{
    const std::unique_ptr<QSettings> settings = config::local_settings();
    for (const CheckboxSetting& setting : CHECKBOX_SETTINGS) {
        // Found by object name, so each name in CHECKBOX_SETTINGS has to be that of a check box in
        // the form; for another name findChild() gives null.
        auto* box = findChild<QCheckBox*>(QLatin1String(setting.checkBox));
        box->setChecked(settings->value(QLatin1String(setting.key), setting.fallback).toBool());
    }
    // A missing or non-numeric value leaves ok false and gives the default; a number outside the
    // spin box's range is brought into it by setValue().
    bool ok = false;
    const int stored = settings->value(QLatin1String(PAGE_CHARS_SETTING)).toInt(&ok);
    counter_ui->pageChars->setValue(ok ? stored : DEFAULT_PAGE_CHARS);
}

void MyCounter::saveSetting(const QString& key, const QVariant& value)
{
    try {
        config::save_local_setting(key, value);
    } catch (const config::IoError&) {
        // The option still holds in this window; only the next one loses it.
    }
}

void MyCounter::updateColors()
{
    // The red depends on the palette, so it is set again from changeEvent() whenever the palette
    // changes.
    counter_ui->filesTotal->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui_theme::alert_red(palette()).name()));
}

void MyCounter::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateColors();
    QWidget::changeEvent(event);
}

void MyCounter::closeEvent(QCloseEvent* event)
{
    mainWindow->showMaximized();
    event->accept();
}

void MyCounter::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance no drop would follow. Whether the addresses are local files is
    // looked at only in dropEvent().
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MyCounter::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    addFiles(paths);
    event->acceptProposedAction();
}

counting::CountOptions MyCounter::options() const
{
    return {counter_ui->spacesCheckBox->isChecked(), counter_ui->tabsCheckBox->isChecked(),
            counter_ui->entersCheckBox->isChecked()};
}

void MyCounter::chooseFiles()
{
    addFiles(dialogs::open_files(
        this, QStringLiteral("Wybierz pliki, których znaki chcesz policzyć"), {}, FILE_FILTER()));
}

// A path already listed is passed over, as is a second copy within paths, since the first is in
// the list by then. Paths are compared as text, so two spellings of one file make two entries.
void MyCounter::addFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (find(path))
            continue;
        // The entry and its task share a new token. If a path added with token 4 is removed and
        // added again with token 5, the late result of task 4 finds token 5 and is dropped.
        files.push_back({path, ++lastToken, {}});
        startTask(path, lastToken);
    }
    showFiles();
}

void MyCounter::startTask(const QString& path, quint64 token)
{
    // The task takes copies and a share of the carrier, but not this, so it can run on after the
    // window is destroyed.
    counting::reader_pool().start([path, token, carrier = extracted, extract = extract] {
        Extraction result;
        try {
            result = extract(path);
        } catch (const counting::UnsupportedFormat& error) {
            // The error travels as a value of the variant, in place of the text; fileExtracted()
            // makes a note of it.
            result = error;
        } catch (const counting::FileAccessError& error) {
            result = error;
        }
        Q_EMIT carrier->done(path, token, result);
    });
}

MyCounter::Document* MyCounter::find(const QString& path)
{
    const auto at = std::find_if(files.begin(), files.end(),
                                 [&path](const Document& entry) { return entry.path == path; });
    // Points into the vector, so it holds only until an entry is next added or removed.
    return at == files.end() ? nullptr : &*at;
}

void MyCounter::fileExtracted(const QString& path, quint64 token, const Extraction& result)
{
    Document* entry = find(path);
    // A removed entry, one added anew since this task started, or one
    // filled already.
    if (!entry || entry->token != token || entry->state.index() != 0)
        return;
    // The entry keeps the tally and not the text; the tally is enough to count again under other
    // options.
    if (const auto* text = std::get_if<QString>(&result))
        entry->state = counting::tally(*text);
    else
        entry->state = error_message(result);
    showFiles();
}

void MyCounter::removeSelectedFiles()
{
    QList<int> rows;
    for (const QModelIndex& index : counter_ui->filesTable->selectionModel()->selectedRows())
        rows << index.row();
    // From the highest row down, as each erasure moves later entries up. With rows 1 and 3
    // selected, erasing 1 first would bring the old row 4 to place 3, and that one would be lost
    // instead. Row i of the table is entry i of the list.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows)
        files.erase(files.begin() + row);
    showFiles();
}

void MyCounter::clearFiles()
{
    // Running tasks are not stopped; their results find no entry and are dropped.
    files.clear();
    showFiles();
}

void MyCounter::recount()
{
    showFiles();
    countText();
}

// The common source of the table and of the copied text. Characters and words are set together or
// not at all, so callers test only the characters.
std::vector<MyCounter::Row> MyCounter::fileRows() const
{
    const counting::CountOptions counted = options();
    std::vector<Row> rows;
    rows.reserve(files.size());
    for (const Document& entry : files) {
        Row row{entry.path, {}, {}, {}};
        if (const auto* counts = std::get_if<counting::Tally>(&entry.state)) {
            row.characters = counts->characters(counted);
            row.words = counts->words;
        } else if (const auto* notes = std::get_if<QString>(&entry.state)) {
            row.notes = *notes;
        } else {
            row.notes = QString::fromUtf16(PENDING_NOTE);
        }
        rows.push_back(row);
    }
    return rows;
}

void MyCounter::showFiles()
{
    const int pageChars = counter_ui->pageChars->value();
    const std::vector<Row> rows = fileRows();
    QTableWidget* table = counter_ui->filesTable;
    // Done before the model's signals are blocked: the view has to hear of rows added and removed.
    table->setRowCount(int(rows.size()));
    // One change for the whole table: the columns sized to their contents
    // would measure every row again at each changed cell.
    std::optional<QSignalBlocker> quiet(table->model());
    qint64 chars = 0;
    qint64 words = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& row = rows[size_t(i)];
        setCell(i, FILE, file_name(row.path), row.path);
        if (row.characters) {
            setCell(i, CHARS, counting::format_number(*row.characters));
            setCell(i, WORDS, counting::format_number(*row.words));
            setCell(i, PAGES, counting::format_pages(*row.characters, pageChars));
            chars += *row.characters;
            words += *row.words;
        } else {
            for (int column : {CHARS, WORDS, PAGES})
                setCell(i, column, DASH);
        }
        setCell(i, NOTES, row.notes, row.notes);
    }
    // Unblocked first, or the single dataChanged that makes the view measure and repaint would be
    // lost as well. An empty table has no range of cells to report.
    quiet.reset();
    if (!rows.empty())
        Q_EMIT table->model()->dataChanged(table->model()->index(0, FILE),
                                           table->model()->index(int(rows.size()) - 1, NOTES));
    // The pages of the total are worked out from the summed characters, not by adding up the
    // column of pages; pending and failed entries add nothing.
    counter_ui->filesTotal->setText(QStringLiteral("Razem: ") +
                                    counting::describe(chars, words, pageChars));
}

void MyCounter::setCell(int row, int column, const QString& text, const QString& tooltip)
{
    // An item is made at the first use of its cell and then kept, owned by the table. After a
    // removal it may show another document, so both text and tooltip are set each time, an empty
    // tooltip clearing the old one.
    QTableWidgetItem* item = counter_ui->filesTable->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        if (column == CHARS || column == WORDS || column == PAGES)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counter_ui->filesTable->setItem(row, column, item);
    }
    item->setText(text);
    item->setToolTip(tooltip);
}

void MyCounter::countText()
{
    const int pageChars = counter_ui->pageChars->value();
    const counting::CountOptions counted = options();
    const auto describe = [&](const QString& text) {
        return counting::describe(counting::count_characters(text, counted),
                                  counting::count_words(text), pageChars);
    };
    counter_ui->textStats->setText(QStringLiteral("Tekst: ") +
                                   describe(counter_ui->textField->toPlainText()));
    // The cursor gives paragraph breaks as U+2029 where toPlainText() gives '\n'; they are
    // replaced so that breaks count alike in both lines.
    const QString selection = counter_ui->textField->textCursor().selectedText().replace(
        QChar::ParagraphSeparator, QLatin1Char('\n'));
    counter_ui->selectionStats->setVisible(!selection.isEmpty());
    counter_ui->selectionStats->setText(QStringLiteral("Zaznaczenie: ") + describe(selection));
}

void MyCounter::copyResult()
{
    const int pageChars = counter_ui->pageChars->value();
    QStringList lines = {QStringLiteral("Plik\tZnaki\tSłowa\tStrony\tStrony dokładnie\tUwagi")};
    qint64 chars = 0;
    qint64 words = 0;
    for (const Row& row : fileRows()) {
        const QString name = file_name(row.path);
        if (!row.characters) {
            // Five tabs leave columns two to five empty and put the note in the sixth, under its
            // heading.
            lines << name + QStringLiteral("\t\t\t\t\t") + row.notes;
            continue;
        }
        lines << resultLine(name, *row.characters, *row.words, pageChars);
        chars += *row.characters;
        words += *row.words;
    }
    lines << resultLine(QStringLiteral("Razem"), chars, words, pageChars);
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString MyCounter::resultLine(const QString& name, qint64 chars, qint64 words, qint64 page_chars)
{
    // The numbers go out as bare digits, not through the format_number() of the table. The empty
    // last text keeps the column of notes, so the line has six columns like the heading.
    const auto [pages, exact] = counting::page_count(chars, page_chars);
    return QStringList{name,
                       QString::number(chars),
                       QString::number(words),
                       QString::number(pages),
                       counting::format_exact(exact),
                       QString()}
        .join(QLatin1Char('\t'));
}

} // namespace MyCounter
