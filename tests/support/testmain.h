#pragma once

// What the shared mains of the test programs have in common; each main adds
// the application object of its layer.
namespace testenv {

// Sets up the process before its application object exists: the offscreen
// platform, a runtime folder, no real web address and GoogleTest's flags.
// Returns an exit code when the process is a lock-holding helper (see
// LockHolder) that has ended, and -1 when the tests are to run.
int prepare_test_process(int& argc, char** argv);

// Runs every test, each in a fresh data folder of its own.
int run_all_tests();

} // namespace testenv
