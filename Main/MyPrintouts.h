#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>

class Ui_printoutsWidget;

namespace main_ {
class MyMainWindow;
}

// The windows that list the printout templates: one opens a template for
// editing, the other prints the chosen orders with it.
namespace MyPrintouts {

// An entry's name less its last extension: from the last point on, unless
// that point is the name's first or last character.
QString template_title(const QString& name);

// Every entry of the folder but "." and "..", of whatever kind, sorted by
// whole name by code point and case-sensitively. Throws fsutil::IoError
// when the folder cannot be read.
QStringList template_entries(const QString& folder);

class MyPrintouts : public QWidget {
    Q_OBJECT

public:
    // Builds, fills and shows the template list.
    explicit MyPrintouts(main_::MyMainWindow* mainWindow);
    ~MyPrintouts() override;

    // The whole file name of the first selected template; empty when none
    // is selected.
    QString selected_template() const;
    void init_list_widget();
    // Opens the selected template in the desktop's program for its type.
    virtual void edit();

    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_printoutsWidget> printouts_ui;
};

class MyPrintoutsPrint : public MyPrintouts {
    Q_OBJECT

public:
    // With no ids the printout takes the orders selected in the main window
    // at the moment a template is chosen.
    explicit MyPrintoutsPrint(main_::MyMainWindow* mainWindow, QVariantList id_list = {});

    // Prints the chosen orders with the selected template, then closes.
    void edit() override;

    QVariantList id_list;
};

} // namespace MyPrintouts
