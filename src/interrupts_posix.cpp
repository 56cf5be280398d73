// POSIX systems: the signals that would otherwise leave the temporary file
// behind, each taken over so that it removes the file and then ends the
// run as it would have.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "at_names_posix.hpp"
#include "platform.hpp"

namespace {

// The file a signal removes: its folder's descriptor (or AT_FDCWD) and its
// name there. A signal handler can reach nothing but process-wide state, so
// this is the program's one piece of it: written only while the signals are
// held, read only by the handler.
volatile int folder_to_remove_in = AT_FDCWD;
const char* volatile name_to_remove = nullptr;
// The file's open descriptor, closed before it is removed: a FUSE folder
// hides a file removed while open by renaming it, which one that denies
// renames refuses, and the file stays. One whole value, which the handler
// reads at any moment.
volatile std::sig_atomic_t descriptor_to_close = -1;

// Signal numbers run from 1 to below signal_count.
#if defined(NSIG)
constexpr int signal_count = NSIG;
#else
constexpr int signal_count = 65;
#endif
// Those of the signals that hold_interrupts blocked: one that was blocked
// already when the program started stays blocked.
sigset_t newly_held;

// Every signal whose default action ends the process, and that can be
// caught: the C library's and POSIX's, those some systems add, and the
// real-time ones. A signal that only stops the process, or is ignored by
// default (SIGCHLD, SIGWINCH, SIGURG), leaves the run going and the
// temporary with it.
sigset_t make_interrupting_set() {
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int signal_number : {SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGINT, SIGPIPE, SIGPROF, SIGQUIT,
                                    SIGSEGV, SIGSYS, SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ}) {
        (void)sigaddset(&set, signal_number);
    }
#if defined(SIGPOLL)
    (void)sigaddset(&set, SIGPOLL);
#endif
#if defined(SIGIO) && defined(__linux__)
    (void)sigaddset(&set, SIGIO);  // SIGPOLL by another name there
#endif
#if defined(SIGSTKFLT)
    (void)sigaddset(&set, SIGSTKFLT);
#endif
#if defined(SIGPWR)
    (void)sigaddset(&set, SIGPWR);
#endif
#if defined(SIGEMT)
    (void)sigaddset(&set, SIGEMT);
#endif
#if defined(SIGLOST)
    (void)sigaddset(&set, SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX && signal_number < signal_count; ++signal_number) {
        (void)sigaddset(&set, signal_number);
    }
#endif
    return set;
}

// That set, built once.
const sigset_t& interrupting_set() {
    static const sigset_t set = make_interrupting_set();
    return set;
}

extern "C" void remove_and_end(int signal_number) {
    if (const char* const name = name_to_remove) {
        if (const int descriptor = descriptor_to_close; descriptor >= 0) {
            (void)close(descriptor);
        }
        (void)unlinkat(folder_to_remove_in, name, 0);
    }
    // SA_RESETHAND has restored the default action, and the signal stays
    // blocked until this handler returns: then it ends the process, which
    // make and shells see as the interrupt it was.
    (void)raise(signal_number);
}

}  // namespace

void hold_interrupts() {
    const sigset_t& set = interrupting_set();
    sigset_t blocked_before;
    (void)sigprocmask(SIG_BLOCK, &set, &blocked_before);
    (void)sigemptyset(&newly_held);
    for (int signal_number = 1; signal_number < signal_count; ++signal_number) {
        if (sigismember(&set, signal_number) == 1 && sigismember(&blocked_before, signal_number) == 0) {
            (void)sigaddset(&newly_held, signal_number);
        }
    }
}

void allow_interrupts() {
    (void)sigprocmask(SIG_UNBLOCK, &newly_held, nullptr);
}

void close_on_interrupt(std::FILE* file) {
    descriptor_to_close = file == nullptr ? -1 : fileno(file);
}

void remove_on_interrupt(const file_place* file) {
    folder_to_remove_in = file == nullptr ? AT_FDCWD : at_folder(*file);
    name_to_remove = file == nullptr ? nullptr : at_name(*file);
    if (file == nullptr) {
        // The handlers stay: with no file to remove, each only ends the
        // run, as the signal's default action would.
        descriptor_to_close = -1;
        return;
    }
    // Each signal taken over in one call. Only one at its default action
    // keeps the handler: one ignored stays ignored, one handled (by a
    // sanitizer's runtime) keeps its handler, each given back at once,
    // while the signals are held, so that none comes in between.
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
        const bool was_default = (before.sa_flags & SA_SIGINFO) == 0 &&
                                 (before.sa_handler == SIG_DFL || before.sa_handler == remove_and_end);
        if (taken && !was_default) {
            (void)sigaction(signal_number, &before, nullptr);
        }
    }
}
