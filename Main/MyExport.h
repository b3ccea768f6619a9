#pragma once

#include <QWidget>

#include <memory>

class Ui_exportWidget;

namespace main_ {
class MyMainWindow;
}

// The register export window: the period and the form of the export, handed
// on OK to the main window's saveSkorvenal, which does the work.
namespace MyExport {

class MyExport : public QWidget {
    Q_OBJECT

public:
    explicit MyExport(main_::MyMainWindow* mainWindow);
    ~MyExport() override;

    // Names the sheet choices for pages while PDF is chosen; wrapping is
    // then left as it is but disabled, since a PDF does not use it.
    void file_format_changed(const QString& file_format);
    void export_skorvenal();

    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_exportWidget> export_ui;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace MyExport
