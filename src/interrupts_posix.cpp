// POSIX systems: the signals that would otherwise leave the temporary file
// behind, each taken over so that it removes the file and then ends the
// run as it would have.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "at_names_posix.hpp"
#include "platform.hpp"

namespace {

// What a signal removes. A handler can reach only process-wide state, so
// this is the program's one piece of it: written with the signals blocked
// (the descriptor, one whole value, at any moment), read by the handler.
volatile int folder_to_remove_in = AT_FDCWD;
const char* volatile name_to_remove = nullptr;
// Closed before the removal: a FUSE folder hides a file removed while open
// by renaming it, which one that denies renames refuses, and it stays.
volatile std::sig_atomic_t descriptor_to_close = -1;

#if defined(NSIG)
constexpr int signal_count = NSIG;  // signal numbers run below it, from 1
#else
constexpr int signal_count = 65;
#endif

// Every catchable signal whose default action ends the process (one that
// only stops it, or is ignored by default, leaves the run going), and the
// real-time ones below. SIGIO is SIGPOLL on Linux, ignored elsewhere.
constexpr std::array interrupting_signals {
    SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGINT, SIGPIPE, SIGPROF, SIGQUIT, SIGSEGV, SIGSYS, SIGTERM,
        SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#if defined(SIGPOLL)
        SIGPOLL,
#endif
#if defined(SIGSTKFLT)
        SIGSTKFLT,
#endif
#if defined(SIGPWR)
        SIGPWR,
#endif
#if defined(SIGEMT)
        SIGEMT,
#endif
#if defined(SIGLOST)
        SIGLOST,
#endif
};

// Those signals as a set, built once.
const sigset_t& interrupting_set() {
    static const sigset_t set = [] {
        sigset_t made;
        (void)sigemptyset(&made);
        for (const int signal_number : interrupting_signals) {
            (void)sigaddset(&made, signal_number);
        }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
        // One past the signal numbers (signal_count) would only be refused.
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
            (void)sigaddset(&made, signal_number);
        }
#endif
        return made;
    }();
    return set;
}

extern "C" void remove_and_end(int signal_number) {
    if (const char* const name = name_to_remove) {
        if (const int descriptor = descriptor_to_close; descriptor >= 0) {
            (void)close(descriptor);
        }
        (void)unlinkat(folder_to_remove_in, name, 0);
    }
    // SA_RESETHAND has put back the default action, and the signal stays
    // blocked until the handler returns: then it ends the process, which
    // make and shells see as the interrupt it was.
    (void)raise(signal_number);
}

}  // namespace

signals_blocked::signals_blocked() {
    (void)sigprocmask(SIG_BLOCK, &interrupting_set(), &before_);
}

signals_blocked::~signals_blocked() {
    (void)sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void close_on_interrupt(std::FILE* file) {
    descriptor_to_close = file == nullptr ? -1 : fileno(file);
}

void remove_on_interrupt(const file_place* file) {
    folder_to_remove_in = file == nullptr ? AT_FDCWD : at_folder(*file);
    name_to_remove = file == nullptr ? nullptr : at_name(*file);
    if (file == nullptr) {
        // The handlers stay: with nothing named, each only ends the run.
        descriptor_to_close = -1;
        return;
    }
    // Each signal taken over in one call; one that was not at its default
    // action (ignored, or a sanitizer's) is given back at once, with the
    // signals blocked, so that none comes in between.
    const sigset_t& set = interrupting_set();
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_mask = set;
    action.sa_flags = static_cast<int>(SA_RESETHAND);  // unsigned on some systems
    for (int signal_number = 1; signal_number < signal_count; ++signal_number) {
        if (sigismember(&set, signal_number) != 1) {
            continue;
        }
        struct sigaction before {};
        const bool taken = sigaction(signal_number, &action, &before) == 0;
        // A file is named once a run: no handler before is this one.
        const bool was_default = (before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_DFL;
        if (taken && !was_default) {
            (void)sigaction(signal_number, &before, nullptr);
        }
    }
}
