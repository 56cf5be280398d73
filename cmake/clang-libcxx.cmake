# Builds with clang++ and LLVM's C++ library, libc++, as on macOS and the
# BSDs (Debian: clang libc++-dev libc++abi-dev):
#   cmake -S . -B build-libcxx -DCMAKE_TOOLCHAIN_FILE=cmake/clang-libcxx.cmake
# GoogleTest is then built from its sources against libc++ as well.
find_program(CMAKE_C_COMPILER NAMES clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++ REQUIRED)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -stdlib=libc++)
endforeach()
