/*
 * Builds failure values and carries them, or ready-made text, to the end of the process. A factory
 * sets the message, status, stream and kind, and end_run acts on the message, status and stream.
 * Running out of memory takes a shorter path through fail_with, which needs no Failure and so no
 * string. Both endings flush standard output before they exit, and a flush that fails turns the
 * status into 1.
 */
#include "base/failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/standard_output.h"

Failure Failure::out_of_memory() {
    return {"Out of memory\n", 1, false, Kind::kOutOfMemory};
}

Failure Failure::cannot_open(const char* path) {
    return {"Can't open font file: '" + std::string(path) + "'\n", 1, false, Kind::kCannotOpen};
}

Failure Failure::directory_cut_short(int index) {
    return {"Read failed on table #" + std::to_string(index) + "\n", -1, true, Kind::kDirectoryCutShort};
}

Failure Failure::write_failed(int error) {
    return {"Write failed on standard output: " + std::string(std::strerror(error)) + "\n", 1, false,
            Kind::kWriteFailed};
}

Failure Failure::refused(const std::string& what) {
    return {"zelk: " + what + "\n", 2, false, Kind::kRefused};
}

Failure Failure::failed(const std::string& what) {
    return {"zelk: " + what + "\n", 1, false, Kind::kFailed};
}

void end_run(const Failure& failure) {
    // A write that failed came before whatever ended the run (text mode
    // remembers it until the line is written): the scene is not all there,
    // and that is what the run says.
    if (!standard_output::failed()) {
        // Queued behind the scene text still in the buffer; the flush below sends both in order.
        if (failure.on_standard_output) {
            standard_output::write(failure.message.data(), failure.message.size());
        } else {
            std::fputs(failure.message.c_str(), stderr);
        }
        // Comes back false just where failures are remembered; otherwise a failed write has
        // already exited inside flush().
        if (standard_output::flush()) std::exit(failure.status);
    }
    std::fprintf(stderr, "Write failed on standard output: %s\n", std::strerror(standard_output::error()));
    std::exit(1);
}

void fail_with(const char* message, int status) {
    std::fputs(message, stderr);
    if (!standard_output::flush()) {
        std::fprintf(stderr, "Write failed on standard output: %s\n", std::strerror(standard_output::error()));
        std::exit(1);
    }
    std::exit(status);
}

void fail_out_of_memory() {
    // Without allocating: memory has run out.
    fail_with("Out of memory\n", 1);
}

void memory_ran_out() {
    // A handler that returns, or none set, leads on to the throw.
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
}

void end_run_when_new_fails() {
    std::set_new_handler(fail_out_of_memory);
}

void fail_cannot_open(const char* path) {
    end_run(Failure::cannot_open(path));
}

void fail_silently() {
    // With an empty message the flush still happens, so a failed write is reported even here.
    end_run({"", 1, false});
}

void fail_directory_read(int index) {
    end_run(Failure::directory_cut_short(index));
}
