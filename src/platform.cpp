#include "platform.hpp"

#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

bool names_directory(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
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
