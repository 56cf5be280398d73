/* The file operations of a small picture's conversion, and nothing else:
 * the picture read whole, a new file made beside the output, the listing's
 * length of bytes written to it, closed and renamed over the output; in C,
 * so that no runtime of its own is loaded. bench/run.sh times the converter
 * against it: the difference is the converter's own work (its C++ runtime,
 * its checks, the signals it takes over, the output's attributes, the
 * conversion).
 * Usage: file_operations PICTURE OUTPUT LISTING_BYTES */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        fputs("usage: file_operations PICTURE OUTPUT LISTING_BYTES\n", stderr);
        return 2;
    }
    struct stat status;
    const int picture = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (picture < 0 || fstat(picture, &status) != 0) {
        return 1;
    }
    char* const bytes = malloc((size_t)status.st_size);
    const size_t listing_size = strtoul(argv[3], NULL, 10);
    char* const listing = malloc(listing_size);
    if (bytes == NULL || listing == NULL || read(picture, bytes, (size_t)status.st_size) != status.st_size ||
        close(picture) != 0) {
        return 1;
    }
    memset(listing, '.', listing_size);
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", argv[2]) >= (int)sizeof temporary) {
        return 1;
    }
    const int output = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0 || write(output, listing, listing_size) != (ssize_t)listing_size || close(output) != 0 ||
        rename(temporary, argv[2]) != 0) {
        return 1;
    }
    free(bytes);
    free(listing);
    return 0;
}
