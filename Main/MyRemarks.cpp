/*
 * Ties the remarks form to the row operations of ListEditor, so that its three buttons add, delete
 * and save rows.
 */
#include "Main/MyRemarks.h"

#include "ui_uwagi.h"

namespace MyRemarks {

MyRemarks::MyRemarks(main_::MyMainWindow* mainWindow)
    : ListEditor(mainWindow, {QStringLiteral("remarks"), QStringLiteral("value"),
                              QStringLiteral("Uwagi o dokumencie")})
    , remarks_ui(std::make_unique<Ui_remarksWidget>())
{
    // The widgets exist only after setupUi, so initTable and the connections must follow it.
    remarks_ui->setupUi(this);
    initTable(remarks_ui->remarksTableView);
    connect(remarks_ui->addButton, &QPushButton::clicked, this, &MyRemarks::addRemark);
    connect(remarks_ui->delButton, &QPushButton::clicked, this, &MyRemarks::delRemark);
    connect(remarks_ui->saveButton, &QPushButton::clicked, this, &MyRemarks::saveRemark);
    present();
}

MyRemarks::~MyRemarks() = default;

} // namespace MyRemarks
