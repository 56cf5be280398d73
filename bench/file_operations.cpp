// The file operations of a small picture's conversion, and nothing else:
// the picture read whole, a new file made beside the output, the listing's
// length of bytes written to it, closed and renamed over the output.
// bench/run.sh times the converter against it: the difference is the
// converter's own work (its checks, the signals it takes over, the
// output's attributes, the conversion).
// Usage: file_operations PICTURE OUTPUT LISTING_BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: file_operations PICTURE OUTPUT LISTING_BYTES\n", stderr);
        return 2;
    }
    const int picture = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (picture < 0 || fstat(picture, &status) != 0) {
        return 1;
    }
    std::vector<char> bytes(static_cast<std::size_t>(status.st_size));
    const bool read_whole = read(picture, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (close(picture) != 0 || !read_whole) {
        return 1;
    }
    const std::vector<char> listing(std::strtoul(argv[3], nullptr, 10), '.');
    const std::string temporary = std::string(argv[2]) + ".tmp";
    const int output = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0) {
        return 1;
    }
    const bool written = write(output, listing.data(), listing.size()) == static_cast<ssize_t>(listing.size());
    if (close(output) != 0 || !written || rename(temporary.c_str(), argv[2]) != 0) {
        return 1;
    }
    return 0;
}
