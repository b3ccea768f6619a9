// Shared main of the template engine's tests, which link the engine alone.
#include "support/testmain.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    if (const int ended = testenv::prepare_test_process(argc, argv); ended >= 0)
        return ended;
    QCoreApplication app(argc, argv);
    return testenv::run_all_tests();
}
