// Replays fuzz inputs without libFuzzer: every file named on the command
// line, or every file of every directory named, runs through the fuzz entry
// point once.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Feeds saved inputs to the fuzz entry point one after another in a single process. Arguments are
// files, or directories whose entries are replayed; main adds up the files that did not open and
// derives the exit status from that.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int replay_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses keep this from parsing as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede the first input: it creates the files that inputs are written to.
    LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        // A path stat fails on goes to replay_file, which reports it.
        if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            DIR* dir = opendir(argv[i]);
            if (dir == nullptr) return 1;
            while (dirent* entry = readdir(dir)) {
                // Skips "." and "..", and hidden files with them.
                if (entry->d_name[0] == '.') continue;
                failures += replay_file(std::string(argv[i]) + "/" + entry->d_name);
                ++replayed;
            }
            closedir(dir);
        } else {
            failures += replay_file(argv[i]);
            ++replayed;
        }
    }
    std::fprintf(stderr, "replayed %d inputs\n", replayed);
    // Replaying nothing, as with an empty directory, also exits with 1.
    return failures == 0 && replayed > 0 ? 0 : 1;
}
