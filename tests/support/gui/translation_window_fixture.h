#pragma once

// Translation windows opened over a main window on a database with its two
// stock pairs and the customers and orders a test adds.
#include "support/gui/main_tabs_fixture.h"

#include "Main/MyTranslation.h"

#include "support/texts.h"
#include "ui_tlumaczenie.h"

#include <QComboBox>

#include <memory>
#include <vector>

namespace testenv {

// A database with its two stock pairs ("z angielskiego na polski" priced
// 44.07, 74.94, 40, 90, copies 5, certification 22.03) and the customers a
// test adds.
class TranslationWindow : public testenv::TabsFixture {
protected:
    void TearDown() override
    {
        windows.clear();
        TabsFixture::TearDown();
    }

    MyTranslation::MyTranslation& open(qint64 id = 0)
    {
        if (!window)
            openWindow();
        windows.push_back(std::make_unique<MyTranslation::MyTranslation>(window.get(), id));
        return *windows.back();
    }

    Ui_translationWidget& ui() { return *windows.back()->trans_ui; }

    void prices(qint64 id, QVariantMap columns) { insert("prices", id, columns); }

    // Picks an entry as the user would: a changed current entry, and for the
    // customer list the activation that only a user's pick sends.
    static void pick(QComboBox* list, const QString& text)
    {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    std::vector<std::unique_ptr<MyTranslation::MyTranslation>> windows;
};

// A stored order with a value in every column the window loads.
inline QVariantMap storedOrder()
{
    return {
        {"translation_type", "Pisemne zwykłe"},
        {"translation_comb", TO_ENGLISH},
        {"customer_id", 2},
        {"page_count", "3.0"},
        {"page_price", "50.0"},
        {"copies", "2"},
        {"page_copy_price", "6.0"},
        {"final_price", "999.0"}, // not what the fields give: stored, never recomputed
        {"expenses", "10.0"},
        {"payment_type", "karta"},
        {"author_tax", "20%"},
        {"payment_days", "21"},
        {"start_date", "2024-03-01"},
        {"end_date", "2024-03-05"},
        {"document_type", "Akt urodzenia"},
        {"document_date", "1999-12-31"},
        {"document_creator", "USC Kraków"},
        {"notes", "Stan dobry\ndruga linia"},
        {"skorvenal_id", "12/2024"},
        {"invoice_id", "3/2024"},
        {"invoice_date", "2024-03-20"},
        {"payed", "TAK"},
        {"delivery_price", "15.5"},
        {"delivery_on_bill", "TAK"},
        {"VAT", "23"},
        {"currency", "EUR"},
        {"count_type", "Dokumenty"},
        {"accounting_sent", "TAK"},
        {"translation_path", "/dokumenty/zlecenie"},
        {"tag", "pilne"},
        {"comments", "zadzwonić"},
        {"document_language", "niemiecki"},
        {"empty_document_date", "NIE"},
    };
}

} // namespace testenv
