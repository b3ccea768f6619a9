#pragma once

#include "Main/gui/list_editor.h"

#include <memory>

class Ui_tagsWidget;

namespace MyTags {

// The editor of the translator's own tags (table `tags`). "Zapisz" also
// rebuilds the main window's tag filter, which follows the table only then.
class MyTags : public list_editor::ListEditor {
    Q_OBJECT

public:
    explicit MyTags(main_::MyMainWindow* mainWindow);
    ~MyTags() override;

    void addTag() { addRow(); }
    void saveTag() { saveRows(); }
    void delTag() { deleteRow(); }

    std::unique_ptr<Ui_tagsWidget> tags_ui;
};

} // namespace MyTags
