#pragma once

#include "Main/main.h"

#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testenv {

// A prepared data folder (defaults from an empty bundled folder) in which
// tests open main windows, one at a time.
class WindowFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the window opened before, then opens a new one.
    main_::MyMainWindow& openWindow();
    // The list with the window shown and the list's tab in front, as the
    // user sees it: a list behind the first screen is filled then.
    QTableWidget* shownList(QTableWidget* list);
    // Runs one statement on the database file directly, as another program would.
    void sql(const char* statement, const QVariantList& params = {});
    // One column of the translator row, read through the window's connection.
    QVariant translator(const char* column);

    QTemporaryDir bundled;
    std::unique_ptr<main_::MyMainWindow> window;
};

} // namespace testenv
