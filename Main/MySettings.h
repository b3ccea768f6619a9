#pragma once

#include "Main/translator_settings.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class Ui_MainWindow;
class Ui_settingsWidget;

namespace main_ {
class MyMainWindow;
}

// The window of the translator row, the machine-local interface options and
// the editors behind them.
namespace MySettings {

// The exemption item that stands for the user's own wording.
inline const QString OTHER_EXEMPTION = QStringLiteral("Inna…");

// A translator column and the line edit or combo box that edits it.
struct Field {
    QString column;
    QWidget* widget;
};

class MySettings : public QWidget {
    Q_OBJECT

public:
    // Loads and shows itself.
    explicit MySettings(main_::MyMainWindow* mainWindow);
    ~MySettings() override;

    // The 27 stored fields; the query reads its columns by this order, and
    // the rate is loaded before the VAT status that may park it.
    QList<Field> fields() const;
    void loadSettings();
    // The fields' texts, trimmed for line edits, then the exemption basis.
    translator_settings::FormValues formValues() const;
    void saveSettings();

    void loadVatExemption();
    QString vatExemptionBasis() const;
    // A non-payer has no rate: it is parked while the status is "nie" and
    // comes back into an empty field.
    void usingVatChanged();
    void updateVatControls();

    // Each writes its option only when it differs from the stored one.
    void saveUiScale();
    void saveColorScheme();

    void chooseBackupDirectory();
    void updateGoogleDisconnectButton();
    void disconnectGoogle();

    void showLanguagesSettings();
    void showAccountingSettings();
    void showRemarks();
    void showTags();
    void showPrintoutsSettings();

    main_::MyMainWindow* mainWindow;
    Ui_MainWindow* mainUI;
    std::unique_ptr<Ui_settingsWidget> settings_ui;
    QString hiddenDefaultVAT;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillChoiceLists();
    // The row was written: the main window takes the new defaults.
    void passOnSaved(const translator_settings::FormValues& values);
};

} // namespace MySettings
