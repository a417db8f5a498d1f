/*
 * A "shell" for hyperfine that passes arguments byte for byte. hyperfine
 * takes commands as text and splits them at spaces, which cannot carry the
 * bytes 128-255 or quotes that some workloads need. This program runs
 *
 *   argv_shell -c "PROGRAM ARG ARG @FILE ..."
 *
 * splitting at single spaces and replacing every @FILE by the bytes of
 * FILE, then exec'ing PROGRAM. hyperfine measures its cost with an empty
 * command and takes it off every run, as it does for a real shell. Used by
 * bench/bench.py only.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char* file_contents(const char* path) {
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return NULL;
    char* bytes = malloc((size_t)st.st_size + 1);
    if (bytes == NULL || read(fd, bytes, (size_t)st.st_size) != st.st_size) return NULL;
    bytes[st.st_size] = '\0';
    close(fd);
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 3 || strcmp(argv[1], "-c") != 0) return 2;
    char* command = argv[2];
    char* args[64];
    int n = 0;
    for (char* token = strtok(command, " "); token != NULL && n < 63; token = strtok(NULL, " ")) {
        args[n] = token[0] == '@' ? file_contents(token + 1) : token;
        if (args[n] == NULL) return 127;
        ++n;
    }
    if (n == 0) return 0;
    args[n] = NULL;
    execv(args[0], args);
    perror(args[0]);
    return 127;
}
