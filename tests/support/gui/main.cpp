// Shared main of the tests of windows: the program's own application object,
// services that fail a test for any box, dialog or browser it did not ask for,
// and a password store in memory for each test.
#include "support/memorycredentials.h"
#include "support/testmain.h"

#include "Main/gui/browser.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/messages.h"
#include "Main/main/entry.h"

#include <gtest/gtest.h>

namespace {

// A box no test asked for would wait for a click that never comes.
class UnexpectedBoxes : public messages::Service {
public:
    QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString& title,
                                     const QString& text) override
    {
        ADD_FAILURE() << "unexpected message box: " << title.toStdString() << ": "
                      << text.toStdString();
        return QMessageBox::No;
    }
};

// Likewise a file dialog no test answered.
class UnexpectedDialogs : public dialogs::Service {
public:
    QString ask(const dialogs::Request& request) override
    {
        ADD_FAILURE() << "unexpected dialog: " << request.caption.toStdString();
        return {};
    }
    QStringList ask_files(const dialogs::Request& request) override
    {
        ask(request);
        return {};
    }
};

// Nor may a test start the desktop's browser.
class UnexpectedBrowser : public browser::Service {
public:
    bool open(const QUrl& url) override
    {
        ADD_FAILURE() << "unexpected browser: " << url.toString().toStdString();
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (const int ended = testenv::prepare_test_process(argc, argv); ended >= 0)
        return ended;
    // The program's own application object, which hands exceptions thrown in
    // slots to the program's hook.
    main_::Application app(argc, argv);
    messages::install(std::make_unique<UnexpectedBoxes>());
    dialogs::install(std::make_unique<UnexpectedDialogs>());
    browser::install(std::make_unique<UnexpectedBrowser>());
    testenv::installMemoryCredentialsPerTest();
    return testenv::run_all_tests();
}
