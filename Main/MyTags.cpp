/*
 * Builds the tag editor window: hands ListEditor its table description and a callback that
 * rebuilds the main window's tag filters, then wires the form's buttons to the row actions.
 */
#include "Main/MyTags.h"

#include "Main/main.h"

#include "ui_tagi.h"

namespace MyTags {

MyTags::MyTags(main_::MyMainWindow* mainWindow)
    : ListEditor(
          mainWindow,
          {QStringLiteral("tags"), QStringLiteral("tag"), QStringLiteral("nazwa klasyfikacji")},
          [mainWindow] { mainWindow->initTagFilters(); })
    , tags_ui(std::make_unique<Ui_tagsWidget>())
{
    tags_ui->setupUi(this);
    initTable(tags_ui->tagsTableView);
    connect(tags_ui->addButton, &QPushButton::clicked, this, &MyTags::addTag);
    connect(tags_ui->delButton, &QPushButton::clicked, this, &MyTags::delTag);
    connect(tags_ui->saveButton, &QPushButton::clicked, this, &MyTags::saveTag);
    present();
}

// Defined here because the header only forward-declares Ui_tagsWidget, and unique_ptr needs the
// complete type to delete it.
MyTags::~MyTags() = default;

} // namespace MyTags
