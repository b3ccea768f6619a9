#pragma once

#include "Main/counting.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class Ui_MainWindow;
class Ui_counterWidget;

namespace main_ {
class MyMainWindow;
}

// The character counter: documents read on counting::reader_pool(), counted
// with the options of the moment, beside a field of typed text.
namespace MyCounter {

inline constexpr int FILE = 0;
inline constexpr int CHARS = 1;
inline constexpr int WORDS = 2;
inline constexpr int PAGES = 3;
inline constexpr int NOTES = 4;

struct CheckboxSetting {
    const char* key;
    const char* checkBox;
    bool fallback;
};
inline constexpr std::array CHECKBOX_SETTINGS = {
    CheckboxSetting{"zliczacz/spacje", "spacesCheckBox", true},
    CheckboxSetting{"zliczacz/tabulacje", "tabsCheckBox", true},
    CheckboxSetting{"zliczacz/entery", "entersCheckBox", false},
};
inline constexpr char PAGE_CHARS_SETTING[] = "zliczacz/znaki_na_strone";
inline constexpr int DEFAULT_PAGE_CHARS = 1125;
inline constexpr char16_t PENDING_NOTE[] = u"liczę…";

using counting::error_message;
using counting::Extraction;
using counting::FILE_FILTER;

// Carries results from pool threads to the window's thread. Shared by the
// window and its tasks and deleted on its own thread, so a task that ends
// after its window is gone reaches no one.
class Extracted : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void done(const QString& path, quint64 token, const ::MyCounter::Extraction& result);
};

class MyCounter : public QWidget {
    Q_OBJECT

public:
    // A listed document. `token` names the addition that made the entry:
    // only that addition's task may fill it.
    struct Document {
        QString path;
        quint64 token = 0;
        // No value while pending; the notes of a failure; or the counted text.
        std::variant<std::monostate, QString, counting::Tally> state;
    };
    struct Row {
        QString path;
        std::optional<qint64> characters;
        std::optional<qint64> words;
        QString notes;
    };
    using Extract = std::function<QString(const QString& path)>;

    explicit MyCounter(main_::MyMainWindow* mainWindow);
    ~MyCounter() override;

    void loadSettings();
    void saveSetting(const QString& key, const QVariant& value);
    void updateColors();

    counting::CountOptions options() const;
    void chooseFiles();
    void addFiles(const QStringList& paths);
    void fileExtracted(const QString& path, quint64 token, const Extraction& result);
    void removeSelectedFiles();
    void clearFiles();
    void recount();
    std::vector<Row> fileRows() const;
    void showFiles();
    void setCell(int row, int column, const QString& text, const QString& tooltip = {});
    void countText();
    void copyResult();
    static QString resultLine(const QString& name, qint64 chars, qint64 words, qint64 page_chars);

    main_::MyMainWindow* mainWindow;
    Ui_MainWindow* mainUI;
    std::unique_ptr<Ui_counterWidget> counter_ui;
    std::vector<Document> files;
    std::shared_ptr<Extracted> extracted;
    // What a task runs; tests hold tasks through it.
    Extract extract = counting::extract_text;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startTask(const QString& path, quint64 token);
    Document* find(const QString& path);

    quint64 lastToken = 0;
};

} // namespace MyCounter

Q_DECLARE_METATYPE(MyCounter::Extraction)
