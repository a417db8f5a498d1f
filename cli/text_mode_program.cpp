#include "cli/text_mode_program.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"

#ifndef ZELK_LIBEXEC_DIR
#error "ZELK_LIBEXEC_DIR is set by the build"
#endif

namespace {

// Where zelk-text may be: beside this program in a build tree, in
// ../libexec/zelk/ beside it once installed, both found from the program's
// own path as the kernel reports it; failing that, the libexec directory
// of the installation the build was made for. Never a path relative to the
// current directory, which may be anyone's.
std::vector<std::string> candidates() {
    std::vector<std::string> found;
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0 && path[0] == '/') {
        std::string self(path, static_cast<std::size_t>(n));
        const std::string directory = self.substr(0, self.rfind('/'));
        found.push_back(directory + "/../libexec/zelk/zelk-text");
        found.push_back(directory + "/zelk-text");
    }
    found.push_back(ZELK_LIBEXEC_DIR "/zelk-text");
    return found;
}

}  // namespace

void run_text_mode_program(char** argv) {
    for (const std::string& candidate : candidates()) {
        if (access(candidate.c_str(), X_OK) != 0) continue;
        execv(candidate.c_str(), argv);
        // It is there but would not run (the command line too long for a
        // second program, a broken file): say why.
        const std::string why = std::string("can't run zelk-text: ") + std::strerror(errno);
        fail_command_line(why.c_str());
    }
    fail_command_line("this build has no text mode: zelk-text, built where HarfBuzz is found, is not installed");
}
