// A test that cannot run here for want of what a machine can be given (root,
// a mount, a file attribute, a kernel setting) skips with its reason; in CI
// (CI=true, which .ci/run sets), whose machine is made to have all of it, it
// fails instead, so that CI never counts a check it did not make as passed.
// A skip for what no machine changes (the test run under valgrind, say)
// stays a plain GTEST_SKIP().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace skip_in_ci {

inline bool in_ci() {
    const char* const ci = std::getenv("CI");
    return ci != nullptr && std::string_view{ci} == "true";
}

}  // namespace skip_in_ci

// Used as a statement: SKIP_OR_FAIL_IN_CI("needs root" << more);
#define SKIP_OR_FAIL_IN_CI(reason)                                               \
    do {                                                                         \
        if (skip_in_ci::in_ci()) {                                               \
            GTEST_FAIL() << "CI=true, where every check must run, but this one " \
                         << "would skip: " << reason;                            \
        }                                                                        \
        GTEST_SKIP() << reason;                                                  \
    } while (false)
