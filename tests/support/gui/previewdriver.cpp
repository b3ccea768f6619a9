#include "support/gui/previewdriver.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace testenv {

void whenPreviewOpens(std::function<void(PrintoutPreview::PrintoutPreview&)> action)
{
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        QPointer preview = qobject_cast<PrintoutPreview::PrintoutPreview*>(modal);
        if (!preview) {
            ADD_FAILURE() << "no printout preview open";
            if (modal)
                modal->close();
            return;
        }
        action(*preview);
        if (preview && preview->isVisible())
            preview->reject();
    });
}

} // namespace testenv
