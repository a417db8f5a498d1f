#include "text/faces/font_catalogue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "base/memory_pages.h"

namespace {

const FcChar8* text_of(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// What fontconfig reads when no configuration file can be read (its own
// fallback: the system's font folder and the user's, the caches fc-cache
// writes for them).
constexpr char kFallbackConfiguration[] =
    "<fontconfig><dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir><dir prefix=\"xdg\">fonts</dir>"
    "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";

// A font zelk draws: scalable outlines in a TrueType or OpenType file
// (FreeType names the latter's CFF outlines "CFF").
bool drawn_by_zelk(const Fontconfig& fc, FcPattern* font) {
    FcBool outline = FcFalse;
    FcBool scalable = FcFalse;
    FcChar8* format = nullptr;
    if (fc.get_bool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline != FcTrue) return false;
    if (fc.get_bool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable != FcTrue) return false;
    if (fc.get_string(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const char* name = reinterpret_cast<const char*>(format);
    return std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "CFF") == 0;
}

// Whether the file begins as a font zelk draws does (TrueType or
// OpenType, a collection, a web font): a file that does not is passed over
// unread, whatever its size.
bool looks_like_a_font(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char tag[4] = {};
    const bool read_whole = pread(fd, tag, sizeof tag, 0) == static_cast<ssize_t>(sizeof tag);
    close(fd);
    if (!read_whole) return false;
    static const char* const kSignatures[] = {"\x00\x01\x00\x00", "OTTO", "true", "ttcf", "wOFF", "wOF2"};
    for (const char* signature : kSignatures) {
        if (std::memcmp(tag, signature, sizeof tag) == 0) return true;
    }
    return false;
}

class Reader {
public:
    Reader(FontCatalogue& catalogue) : fc_(catalogue.fc), catalogue_(catalogue) {}

    CatalogueEnd read() {
        if (!read_configuration()) return CatalogueEnd::kOutOfMemory;
        catalogue_.fonts = fc_.create_set();
        if (catalogue_.fonts == nullptr) return CatalogueEnd::kOutOfMemory;
        FcStrList* listed = fc_.font_dirs(catalogue_.config);
        if (listed == nullptr) return CatalogueEnd::kOutOfMemory;
        while (FcChar8* dir = fc_.next_string(listed)) folders_.emplace_back(reinterpret_cast<const char*>(dir));
        fc_.done_strings(listed);
        // Folders in the order fontconfig takes them: those configured,
        // then the folders found in them, breadth first.
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            const std::string folder = folders_[i];
            // A folder is told from another by its device and inode, not
            // its path: links that lead back to a folder (`a -> .`) would
            // give it new paths without end.
            struct stat about {};
            if (stat(folder.c_str(), &about) != 0) continue;  // not there: nothing to list
            if (!seen_.insert({about.st_dev, about.st_ino}).second) continue;
            if (!read_folder(folder)) return CatalogueEnd::kOutOfMemory;
        }
        return CatalogueEnd::kRead;
    }

private:
    bool read_configuration() {
        catalogue_.config = fc_.create_config();
        if (catalogue_.config == nullptr) return false;
        // FONTCONFIG_FILE, or the system's fonts.conf and what it includes.
        if (fc_.parse_config(catalogue_.config, nullptr, FcTrue)) return true;
        if (!memory_to_spare(kFontconfigRoom)) return false;
        // None could be read: fontconfig's own fallback, as it takes it.
        fc_.destroy_config(catalogue_.config);
        catalogue_.config = fc_.create_config();
        return catalogue_.config != nullptr &&
               fc_.parse_config_text(catalogue_.config, text_of(kFallbackConfiguration), FcFalse);
    }

    // Adds a font of fontconfig's (a cache's or a scan's) when zelk draws
    // it; false when memory ran out.
    bool add(FcPattern* font) {
        if (!drawn_by_zelk(fc_, font)) return true;
        fc_.reference(font);
        if (fc_.add_to_set(catalogue_.fonts, font)) return true;
        fc_.destroy(font);
        return false;
    }

    bool read_folder(const std::string& folder) {
        // Read-only: the cache fc-cache wrote, if it is there and newer
        // than the folder. It stays mapped for the run: its fonts are the
        // catalogue's. fontconfig answers "no cache" and "no memory to map
        // it" alike; a cache that is there is read the second time.
        FcCache* cache = fc_.load_cache(text_of(folder.c_str()), catalogue_.config, nullptr);
        if (cache == nullptr) cache = fc_.load_cache(text_of(folder.c_str()), catalogue_.config, nullptr);
        if (cache == nullptr) return scan_folder(folder);
        FcFontSet* fonts = fc_.cache_fonts(cache);
        if (fonts == nullptr) return false;
        bool added = true;
        for (int i = 0; i < fonts->nfont && added; ++i) added = add(fonts->fonts[i]);
        fc_.destroy_set(fonts);
        if (!added) return false;
        for (int i = 0; i < fc_.cache_subdir_count(cache); ++i) {
            folders_.emplace_back(reinterpret_cast<const char*>(fc_.cache_subdir(cache, i)));
        }
        return true;
    }

    // A folder without a cache it can read (new fonts fc-cache has not
    // seen yet): its files asked of FreeType, as fc-cache would, with the
    // configuration's scan rules; nothing is written.
    bool scan_folder(const std::string& folder) {
        struct stat about {};
        if (stat(folder.c_str(), &about) != 0 || !S_ISDIR(about.st_mode)) return true;  // not there: nothing to list
        if (!memory_to_spare(kFontconfigRoom)) return false;
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) return true;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            if (stat(path.c_str(), &about) != 0) continue;
            if (S_ISDIR(about.st_mode)) {
                folders_.push_back(path);
            } else if (S_ISREG(about.st_mode) && looks_like_a_font(path) &&
                       !scan_file(path, static_cast<std::size_t>(about.st_size))) {
                return false;
            }
        }
        return true;
    }

    bool scan_file(const std::string& path, std::size_t size) {
        FcFontSet* found = fc_.create_set();
        if (found == nullptr) return false;
        const unsigned count = fc_.query_all(text_of(path.c_str()), static_cast<unsigned>(-1), nullptr, nullptr, found);
        bool added = true;
        // FreeType reads no font from a file that is none, and from a
        // font it has no memory for.
        if (count == 0 && !memory_to_spare(kFontconfigRoom + size)) added = false;
        for (int i = 0; i < found->nfont && added; ++i) {
            added = fc_.substitute(catalogue_.config, found->fonts[i], FcMatchScan) && add(found->fonts[i]);
        }
        fc_.destroy_set(found);
        return added;
    }

    const Fontconfig& fc_;
    FontCatalogue& catalogue_;
    std::vector<std::string> folders_;
    std::set<std::pair<dev_t, ino_t>> seen_;  // the folders read
};

struct Opened {
    FontCatalogue catalogue;
    CatalogueEnd end = CatalogueEnd::kRead;
    std::string error;

    // At the run's end: fontconfig keeps a pattern's parts by offsets, not
    // pointers, so that what it still holds then would look lost to a
    // leak checker.
    ~Opened() {
        if (catalogue.fonts != nullptr) catalogue.fc.destroy_set(catalogue.fonts);
        if (catalogue.config != nullptr) catalogue.fc.destroy_config(catalogue.config);
    }
};

// Whether `count` more descriptors can be had: fontconfig holds a folder
// and a file open at once while it reads. False with `error` saying why
// not.
bool descriptors_to_spare(int count, std::string& error) {
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            break;
        }
        held.push_back(fd);
    }
    for (const int fd : held) close(fd);
    return static_cast<int>(held.size()) == count;
}

Opened open_now() {
    Opened opened;
    // fontconfig 2.14 does not survive every allocation that fails while
    // it parses its configuration (it frees a rule it never made): it is
    // started only with room to spare, far more than it takes.
    if (!memory_to_spare(kFontconfigRoom)) {
        opened.end = CatalogueEnd::kOutOfMemory;
        return opened;
    }
    std::string error;
    if (!descriptors_to_spare(2, error)) {
        opened.end = CatalogueEnd::kNoDescriptors;
        opened.error = "no file descriptor to read the font catalogue: " + error;
        return opened;
    }
    switch (load_fontconfig(opened.catalogue.fc, opened.error)) {
        case FontconfigLoad::kLoaded: break;
        case FontconfigLoad::kMissing: opened.end = CatalogueEnd::kNoFontconfig; return opened;
        case FontconfigLoad::kOutOfMemory: opened.end = CatalogueEnd::kOutOfMemory; return opened;
    }
    opened.end = Reader(opened.catalogue).read();
    return opened;
}

bool has(const Fontconfig& fc, FcPattern* pattern, const char* object) {
    FcValue value;
    return fc.get(pattern, object, 0, &value) == FcResultMatch;
}

}  // namespace

CatalogueEnd open_font_catalogue(const FontCatalogue*& catalogue, std::string& error) {
    static const Opened opened = open_now();
    catalogue = &opened.catalogue;
    error = opened.error;
    return opened.end;
}

bool prepare_pattern(const FontCatalogue& catalogue, FcPattern* pattern) {
    const Fontconfig& fc = catalogue.fc;
    if (!fc.substitute(catalogue.config, pattern, FcMatchPattern)) return false;
    fc.default_substitute(pattern);
    for (const char* object : {FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SIZE, FC_PIXEL_SIZE, FC_FONTVERSION, FC_NAMELANG,
                               FC_FAMILYLANG, FC_LANG}) {
        if (!has(fc, pattern, object)) return false;
    }
    return true;
}
