// Shared main of the tests of logic modules: no widget exists in them, so a
// GUI application object (fonts, painting, PDF) and a password store in memory
// for each test are all they get.
#include "support/memorycredentials.h"
#include "support/testmain.h"

#include "Main/logs.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    if (const int ended = testenv::prepare_test_process(argc, argv); ended >= 0)
        return ended;
    // Exceptions thrown in slots reach the program's hook, as in the program.
    logs::ReportingApplication<QGuiApplication> app(argc, argv);
    testenv::installMemoryCredentialsPerTest();
    return testenv::run_all_tests();
}
