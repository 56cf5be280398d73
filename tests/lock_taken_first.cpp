// Preloaded into the program by the end-to-end tests: plays another run
// that opens the output in the moment after this one made it, takes its
// turn first, writes its whole listing (LOCK_TAKEN_FIRST_TEXT) and lets
// go. The first try for a lock without waiting (LOCK_NB) on a file named
// LOCK_TAKEN_FIRST_NAME (its last part) finds it locked through another
// descriptor of the shim's; the next lock waited for writes the text
// through that descriptor and lets its lock go first.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "shim_files.hpp"

namespace {
int other_run = -1;
}  // namespace

extern "C" int flock(int descriptor, int operation) noexcept {
    using flock_function = int (*)(int, int);
    static const auto real_flock = reinterpret_cast<flock_function>(dlsym(RTLD_NEXT, "flock"));
    const char* const name = std::getenv("LOCK_TAKEN_FIRST_NAME");
    const char* const text = std::getenv("LOCK_TAKEN_FIRST_TEXT");
    if (name != nullptr && text != nullptr && (operation & LOCK_NB) != 0 && other_run < 0) {
        const std::string path = shim::path_of(descriptor);
        if (shim::last_part(path) == name) {
            other_run = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            (void)real_flock(other_run, LOCK_EX);
        }
    } else if (other_run >= 0 && (operation & LOCK_NB) == 0) {
        (void)!write(other_run, text, std::strlen(text));
        (void)close(other_run);
        other_run = -1;
    }
    return real_flock(descriptor, operation);
}
