#include "skip_in_ci.hpp"

// Always wants to skip: tests/skip_in_ci_check.sh runs it, with CI
// set and without, to see the skip fail in CI and only there (a program
// of its own, which no ctest run discovers).
TEST(skip_in_ci, a_test_that_cannot_run_here) {
    SKIP_OR_FAIL_IN_CI("the machine lacks what it needs");
}
