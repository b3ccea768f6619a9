#pragma once

#include <QList>
#include <QWidget>

#include <gtest/gtest.h>

namespace testenv {

// Each widget of `chain` is followed in the focus chain by the next one,
// past widgets that take no focus (a combo box's line edit or inner widget
// may sit between).
inline void expectFocusChain(const QList<QWidget*>& chain)
{
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        SCOPED_TRACE(chain[i]->objectName().toStdString());
        QWidget* next = chain[i]->nextInFocusChain();
        while (next != chain[i + 1] && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, chain[i + 1]);
    }
}

} // namespace testenv
