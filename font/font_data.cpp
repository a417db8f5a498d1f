#include "font/font_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/memory_pages.h"

namespace {

// Pieces are read in whole blocks: neighbouring requests (a table header
// and its body, loca entries of nearby glyphs, glyphs drawn together) then
// share one read.
constexpr uint64_t kBlockSize = 16384;

// A piece of the file as it was read. `to_end` says that the file held no
// more bytes behind it when it was read. Its bytes are `pages`, or the
// file's own mapping, or bytes served in the file's place.
struct Extent {
    uint64_t offset;
    uint64_t size;
    uint8_t* bytes;
    FreshPages pages;
    bool to_end;
};

}  // namespace

struct FontData {
    int fd;
    uint64_t file_size;  // at open; bytes behind it are never read
    std::vector<Extent> extents;
    std::size_t last_hit = 0;
    uint8_t* mapping = nullptr;  // the whole file, for map_font_data
    std::vector<uint8_t> replaced;  // bytes served in place of the file's
};

namespace {

// What the signal handlers may know of a run's font files: a fixed table,
// since a handler may touch nothing that is allocated or locked. A run may
// hold several files at once (text mode's faces). A slot is filled before
// the handler can need it, and emptied before what it names goes.
constexpr std::size_t kMostFiles = 64;

// The mapped files, for the SIGBUS handler: [start, start + length).
struct MappedFile {
    std::atomic<uintptr_t> start{0};
    std::atomic<std::size_t> length{0};
};
MappedFile mapped_files[kMostFiles];
std::size_t page_size = 4096;

// A page of a mapping that the file no longer holds becomes a page of
// zeros, and the read that faulted reads it. A fault anywhere else is a
// fault: the default action ends the run.
void on_sigbus(int, siginfo_t* info, void*) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (const MappedFile& file : mapped_files) {
        const uintptr_t start = file.start.load(std::memory_order_acquire);
        if (start != 0 && at >= start && at - start < file.length.load(std::memory_order_relaxed)) {
            void* page = reinterpret_cast<void*>(at / page_size * page_size);
            if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
            break;
        }
    }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

// The leased files, for the SIGIO handler: the descriptor and what to say
// when the lease on it breaks.
struct LeasedFile {
    std::atomic<int> fd{-1};
    std::atomic<const char*> message{nullptr};
};
LeasedFile leased_files[kMostFiles];

// A lease is being broken: a process opens its file to change it. It
// waits until this one has ended.
void on_lease_break(int, siginfo_t* info, void*) {
    const char* message = nullptr;
    for (const LeasedFile& file : leased_files) {
        if (file.fd.load(std::memory_order_acquire) == info->si_fd) message = file.message.load(std::memory_order_relaxed);
    }
    if (message == nullptr) return;  // a file let go of: its lease goes with it
    ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    _exit(1);
}

// Empties the signal handlers' slots that name `data`'s file.
void forget_file(const FontData* data);

}  // namespace

void replace_font_bytes(FontData* data, std::vector<uint8_t>&& bytes) {
    data->extents.clear();
    data->last_hit = 0;
    if (data->mapping != nullptr) {
        forget_file(data);
        munmap(data->mapping, static_cast<std::size_t>(data->file_size));
        data->mapping = nullptr;
    }
    data->replaced = std::move(bytes);
    data->file_size = data->replaced.size();
    data->extents.push_back({0, data->file_size, data->replaced.data(), {}, true});
}

bool end_run_when_font_changes(FontData* data, const char* message) {
    if (data->fd < 0) return false;
    LeasedFile* slot = nullptr;
    for (LeasedFile& file : leased_files) {
        if (file.fd.load(std::memory_order_relaxed) < 0) {
            slot = &file;
            break;
        }
    }
    if (slot == nullptr) return false;  // as many leases as the table holds: nothing guards this one
    struct sigaction action {};
    action.sa_sigaction = on_lease_break;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // The signal names the descriptor whose lease breaks (F_SETSIG).
    if (sigaction(SIGIO, &action, nullptr) != 0 || fcntl(data->fd, F_SETSIG, SIGIO) != 0) return false;
    slot->message.store(message, std::memory_order_relaxed);
    slot->fd.store(data->fd, std::memory_order_release);
    if (fcntl(data->fd, F_SETLEASE, F_RDLCK) == 0) return true;
    slot->fd.store(-1, std::memory_order_release);
    return false;
}

namespace {

// Maps `data`'s file whole, where it can.
FontData* map_whole(FontData* data);

}  // namespace

FontData* map_font_data(const char* path) {
    return map_whole(open_font_data(path));
}

FontData* map_regular_font_data(const char* path, int& error) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = -1;
        close(fd);
        return nullptr;
    }
    return map_whole(new FontData{fd, static_cast<uint64_t>(st.st_size), {}, 0, nullptr, {}});
}

namespace {

FontData* map_whole(FontData* data) {
    if (data == nullptr || data->file_size == 0 || data->file_size > SIZE_MAX) return data;
    MappedFile* slot = nullptr;
    for (MappedFile& file : mapped_files) {
        if (file.start.load(std::memory_order_relaxed) == 0) {
            slot = &file;
            break;
        }
    }
    if (slot == nullptr) return data;  // as many mappings as the table holds: read in pieces instead
    void* bytes = mmap(nullptr, static_cast<std::size_t>(data->file_size), PROT_READ, MAP_PRIVATE, data->fd, 0);
    if (bytes == MAP_FAILED) return data;  // read in pieces instead
    page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    slot->length.store(static_cast<std::size_t>(data->file_size), std::memory_order_relaxed);
    slot->start.store(reinterpret_cast<uintptr_t>(bytes), std::memory_order_release);
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
    data->mapping = static_cast<uint8_t*>(bytes);
    data->extents.push_back({0, data->file_size, data->mapping, {}, true});
    return data;
}

}  // namespace

FontData* open_font_data(const char* path) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st;
    // A file whose size cannot be told (or a directory) is read as empty.
    const uint64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return new FontData{fd, size, {}, 0, nullptr, {}};
}

uint64_t font_data_size(const FontData* data) {
    return data->file_size;
}

void close_font_data(FontData* data) {
    if (data == nullptr) return;
    forget_file(data);
    if (data->mapping != nullptr) munmap(data->mapping, static_cast<std::size_t>(data->file_size));
    if (data->fd >= 0) close(data->fd);
    delete data;
}

namespace {

void forget_file(const FontData* data) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(data->mapping);
    for (MappedFile& file : mapped_files) {
        if (start != 0 && file.start.load(std::memory_order_relaxed) == start) file.start.store(0, std::memory_order_release);
    }
    for (LeasedFile& file : leased_files) {
        if (data->fd >= 0 && file.fd.load(std::memory_order_relaxed) == data->fd) file.fd.store(-1, std::memory_order_release);
    }
}

}  // namespace

namespace {

// The extent holding [offset, offset + length), or holding all of it that
// the file has.
bool covers(const Extent& e, uint64_t offset, uint64_t length) {
    if (offset < e.offset) return false;
    const uint64_t into = offset - e.offset;
    if (into > e.size) return e.to_end;  // the file ended before offset
    return length <= e.size - into || e.to_end;
}

ByteRange range_in(const Extent& e, uint64_t offset, uint64_t length) {
    const uint64_t into = offset - e.offset;
    if (into >= e.size) return {};
    const uint64_t available = e.size - into;
    return {e.bytes + into, static_cast<std::size_t>(length < available ? length : available)};
}

// Reads [start, start + size) of the file; fewer bytes when it has fewer
// (it may have shrunk since it was opened) or a read fails.
uint64_t read_fully(int fd, uint8_t* out, uint64_t start, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, out + done, static_cast<std::size_t>(size - done), static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint64_t>(n);
    }
    return done;
}

}  // namespace

ByteRange font_bytes(FontData* data, uint64_t offset, uint64_t length) {
    if (offset >= data->file_size || length == 0) return {};
    if (length > data->file_size - offset) length = data->file_size - offset;

    if (data->last_hit < data->extents.size() && covers(data->extents[data->last_hit], offset, length)) {
        return range_in(data->extents[data->last_hit], offset, length);
    }
    for (std::size_t i = 0; i < data->extents.size(); ++i) {
        if (covers(data->extents[i], offset, length)) {
            data->last_hit = i;
            return range_in(data->extents[i], offset, length);
        }
    }

    const uint64_t start = offset / kBlockSize * kBlockSize;
    const uint64_t wanted_end = offset + length;
    uint64_t end = (wanted_end + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (end > data->file_size) end = data->file_size;
    // A piece that is the whole file (text mode reads one so where it
    // cannot map the file) comes once per font, on huge pages; the glyph
    // windows of a hostile font, many and large, keep to what they read.
    FreshPages pages;
    if (end - start > SIZE_MAX || !pages.allocate(static_cast<std::size_t>(end - start), start == 0 && end == data->file_size)) {
        memory_ran_out();
    }
    uint8_t* bytes = pages.bytes();
    const uint64_t read = read_fully(data->fd, bytes, start, end - start);
    data->extents.push_back({start, read, bytes, std::move(pages), read < end - start || end == data->file_size});
    data->last_hit = data->extents.size() - 1;
    return range_in(data->extents.back(), offset, length);
}

bool copy_font_bytes(const FontData* data, uint64_t offset, uint64_t length, uint8_t* out) {
    if (offset > data->file_size || length > data->file_size - offset) return false;
    if (!data->replaced.empty()) {
        std::memcpy(out, data->replaced.data() + offset, length);
        return true;
    }
    return read_fully(data->fd, out, offset, length) == length;
}

bool only_the_superuser_changes_font(const FontData* data) {
    struct stat st;
    if (data->fd < 0 || fstat(data->fd, &st) != 0) return false;
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && geteuid() != 0;
}
