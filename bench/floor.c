/*
 * The floor a workload's time is measured against: what any extractor must
 * at least do. It reads every byte of the font and writes a stored copy of
 * the expected scene text. Used by bench/bench.py only.
 *
 *   floor FONT EXPECTED_OUTPUT
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static char buffer[1 << 20];

/* Reads the whole file; writes it to standard output when `copy` is set. */
static int pass_through(const char* path, int copy) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 1;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t done = 0; copy && done < n;) {
            ssize_t w = write(1, buffer + done, (size_t)(n - done));
            if (w <= 0) return 1;
            done += w;
        }
    }
    close(fd);
    return n < 0;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return pass_through(argv[1], 0) || pass_through(argv[2], 1);
}
