#pragma once

#include "Main/gui/list_editor.h"

#include <memory>

class Ui_remarksWidget;

namespace MyRemarks {

// The editor of the stock remarks on documents (table `remarks`).
class MyRemarks : public list_editor::ListEditor {
    Q_OBJECT

public:
    explicit MyRemarks(main_::MyMainWindow* mainWindow);
    ~MyRemarks() override;

    void addRemark() { addRow(); }
    void saveRemark() { saveRows(); }
    void delRemark() { deleteRow(); }

    std::unique_ptr<Ui_remarksWidget> remarks_ui;
};

} // namespace MyRemarks
