// Preloaded into the program by the end-to-end tests: every aligned
// allocation of FAILING_ALIGNED_ALLOC_FROM bytes or more fails, as it would
// with no memory left. The program's large aligned block is the listing's
// buffer; the input's copy is not aligned, and goes through.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

bool fails(std::size_t size) {
    const char* const from = std::getenv("FAILING_ALIGNED_ALLOC_FROM");
    return from != nullptr && size >= std::strtoull(from, nullptr, 10);
}

}  // namespace

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (fails(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    using aligned_alloc_function = void* (*)(std::size_t, std::size_t);
    static const auto real = reinterpret_cast<aligned_alloc_function>(dlsym(RTLD_NEXT, "aligned_alloc"));
    return real(alignment, size);
}

extern "C" int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    if (fails(size)) {
        return ENOMEM;
    }
    using posix_memalign_function = int (*)(void**, std::size_t, std::size_t);
    static const auto real = reinterpret_cast<posix_memalign_function>(dlsym(RTLD_NEXT, "posix_memalign"));
    return real(block, alignment, size);
}
