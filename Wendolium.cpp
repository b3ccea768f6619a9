/*
 * Runs the program; an escaping exception is reported and gives exit status 1.
 */
#include "Main/logs.h"
#include "Main/main/entry.h"

int main(int argc, char** argv)
{
    try {
        return main_::main(argc, argv);
    } catch (...) {
        logs::report_uncaught(std::current_exception());
        return 1;
    }
}
