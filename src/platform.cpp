#include "platform.hpp"

#include <sys/stat.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// stat() rather than std::filesystem: the same call serves POSIX systems and
// MinGW alike, and std::filesystem would bring a megabyte of locale support
// into a program linked with its runtime.
bool names_directory(const char* path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

void advise_bulk_fill(std::uint8_t* block, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    // Only whole 2 MiB pages inside the block can be backed that way.
    constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20U;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = (begin + size) & ~(large_page - 1);
    if (first < last) {
        // Advice only: when it is refused the block works the same.
        (void)madvise(block + (first - begin), last - first, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)size;
#endif
}
