#include "cli/text_mode_program.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "cli/command_line.h"

namespace {

// The directory of this program: zelk-text lies beside it in a build tree,
// and in ../libexec/zelk/ once installed.
std::string own_directory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string self(path, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

void run_text_mode_program(char** argv) {
    const std::string directory = own_directory();
    for (const std::string& candidate : {directory + "/../libexec/zelk/zelk-text", directory + "/zelk-text"}) {
        if (access(candidate.c_str(), X_OK) != 0) continue;
        execv(candidate.c_str(), argv);
    }
    fail_command_line("this build has no text mode: zelk-text, built where HarfBuzz is found, is not installed");
}
