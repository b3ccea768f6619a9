#pragma once

#include "Main/accounting/registry.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class Ui_AccountingWidget;

namespace main_ {
class MyMainWindow;
}

// The window in which the user chooses the online accounting service and
// enters its credentials; its rows follow the chosen service.
namespace MyAccounting {

class MyAccounting : public QWidget {
    Q_OBJECT

public:
    // It shows itself, then warns when the stored key cannot be read.
    explicit MyAccounting(main_::MyMainWindow* mainWindow);
    ~MyAccounting() override;

    // The service of the selected item.
    accounting::registry::ProviderInfo provider() const;
    // Fills the rows of the selected service with its stored credentials
    // when it is the stored service, else empties them: what was typed for
    // another service is dropped.
    void loadCredentials();
    // The selected service and the typed texts, stripped.
    accounting::registry::AccountingSettings settings() const;
    void save();
    void showApiHelpPage();

    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_AccountingWidget> accounting_ui;
    // As stored: read when the window opens, replaced by each successful save.
    accounting::registry::AccountingSettings _stored;

private:
    // The offered services, and the stored one where this build no longer
    // offers it, so that the choice stays shown.
    void fillProviders();
};

} // namespace MyAccounting
