/*
 * Lists the entries of the templates folder and acts on the one double-clicked. init_list_widget
 * shows each entry by its title but stores the whole file name in the item, and selected_template
 * gives that name back to edit. MyPrintouts opens the file; MyPrintoutsPrint reuses the list and
 * its connection and overrides edit to pass the name and its ids to the main window.
 */
#include "Main/MyPrintouts.h"

#include "Main/fsutil.h"
#include "Main/gui/browser.h"
#include "Main/main.h"
#include "Main/pycompat.h"
#include "Main/ui_scale.h"

#include "ui_wzorce.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace MyPrintouts {

QString template_title(const QString& name)
{
    // faktura.html has its last point at 7 and becomes faktura; a.tar.gz becomes a.tar. A name
    // with no point gives -1 and stays whole, as does .html with its point at 0.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 || dot == name.size() - 1 ? name : name.left(dot);
}

QStringList template_entries(const QString& folder)
{
    QStringList names;
    std::error_code error;
    std::filesystem::directory_iterator it(QFile::encodeName(folder).toStdString(), error);
    // Opening and stepping report failure through error instead of throwing; the loop stops at
    // either, and the check after it then discards the names read so far.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names << QFile::decodeName(QByteArray::fromStdString(it->path().filename()));
    }
    if (error)
        throw fsutil::IoError(QStringLiteral("Nie można odczytać folderu wzorców ") + folder +
                              QStringLiteral(": ") + QString::fromLocal8Bit(error.message()));
    // Code points, not UTF-16 units, so that names beyond the basic plane
    // sort as the file system's names do.
    std::sort(names.begin(), names.end(), pycompat::str_less);
    return names;
}

MyPrintouts::MyPrintouts(main_::MyMainWindow* mainWindow)
    : mainWindow(mainWindow)
    , printouts_ui(std::make_unique<Ui_printoutsWidget>())
{
    printouts_ui->setupUi(this);
    printouts_ui->label->setText(QStringLiteral(
        "Kliknij dwa razy na wybrany element by wyświetlić / edytować wzorzec html"));
    init_list_widget();
    ui_scale::fit_to_screen(this);
    show();
}

MyPrintouts::~MyPrintouts() = default;

QString MyPrintouts::selected_template() const
{
    const QList<QListWidgetItem*> selected = printouts_ui->listWidget->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->data(Qt::UserRole).toString();
}

void MyPrintouts::init_list_widget()
{
    QListWidget* list = printouts_ui->listWidget;
    list->clear();
    for (const QString& name : template_entries(mainWindow->templates_dir)) {
        // Files such as a.html and a.txt show the same title a; the stored name keeps them apart.
        auto* item = new QListWidgetItem(template_title(name), list);
        item->setData(Qt::UserRole, name);
    }
    // The slot is virtual: the chooser prints where the list opens.
    connect(list, &QListWidget::doubleClicked, this, &MyPrintouts::edit);
}

void MyPrintouts::edit()
{
    const QString name = selected_template();
    // A Control double click can clear the selection before it is reported.
    if (name.isEmpty())
        return;
    browser::open_silently(QUrl::fromLocalFile(QDir(mainWindow->templates_dir).filePath(name)));
}

MyPrintoutsPrint::MyPrintoutsPrint(main_::MyMainWindow* mainWindow, QVariantList id_list)
    : MyPrintouts(mainWindow)
    , id_list(std::move(id_list))
{
    // The base constructor has already filled and shown the list, so the entry is taken out
    // afterwards. The match is on the title: instrukcja.html goes, Instrukcja.html stays. Deleting
    // an item also removes it from its list widget.
    QListWidget* list = printouts_ui->listWidget;
    for (QListWidgetItem* item :
         list->findItems(QStringLiteral("instrukcja"), Qt::MatchExactly | Qt::MatchCaseSensitive))
        delete item;
    printouts_ui->label->setText(
        QStringLiteral("Kliknij dwa razy na wybrany element by wygenerować wydruk"));
    list->update();
}

void MyPrintoutsPrint::edit()
{
    const QString name = selected_template();
    if (name.isEmpty())
        return;
    mainWindow->generatePrintout(name, id_list);
    close();
}

} // namespace MyPrintouts
