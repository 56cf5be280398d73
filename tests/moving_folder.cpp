// Preloaded into the program by the end-to-end tests: just before the
// program's rename, the folder MOVING_FOLDER_FROM is renamed to
// MOVING_FOLDER_TO, as a build tool or a user tidying up might move the
// output's folder while the run is on; then the rename goes ahead.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {
using rename_function = int (*)(const char*, const char*);
using renameat_function = int (*)(int, const char*, int, const char*);

rename_function real_rename() {
    static const auto function = reinterpret_cast<rename_function>(dlsym(RTLD_NEXT, "rename"));
    return function;
}

void move_the_folder() {
    const char* const from = std::getenv("MOVING_FOLDER_FROM");
    const char* const to = std::getenv("MOVING_FOLDER_TO");
    if (from != nullptr && to != nullptr) {
        (void)real_rename()(from, to);
    }
}
}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    move_the_folder();
    return real_rename()(from, to);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
    move_the_folder();
    static const auto real_renameat = reinterpret_cast<renameat_function>(dlsym(RTLD_NEXT, "renameat"));
    return real_renameat(from_folder, from, to_folder, to);
}
