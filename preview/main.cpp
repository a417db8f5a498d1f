// zelk-svg [--points] [--margin EM] [--fill-rule RULE]: draws zelk's scene text, read on
// standard input, as an SVG picture on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "preview/scene_text.h"
#include "preview/svg.h"

namespace {

// Goes to standard output for --help, to standard error after an unknown argument.
const char kUsage[] =
    "usage: zelk-svg [--points] [--margin EM] [--fill-rule nonzero|evenodd] < scene-text > picture.svg\n"
    "  --points      mark on-curve points (filled) and off-curve points (hollow)\n"
    "  --margin EM   space around the outlines, in em units (default 0.05)\n"
    "  --fill-rule R nonzero (the default, as fonts are drawn) or evenodd (as some scenes fill)\n";

}  // namespace

// Exit status: 0 after a picture or the help, 1 for malformed scene text or a failed flush, 2 for
// a bad argument.
int main(int argc, char** argv) {
    SvgOptions options;
    // Read left to right: a repeated option overrides the earlier one, and a value option in last
    // place counts as unknown for want of its value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--points") == 0) {
            options.mark_points = true;
        } else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.margin = std::strtod(argv[++i], &end);
            // The whole argument must be read, so "0.1x" fails; the negated comparison also turns
            // away NaN, and the upper limit infinity.
            if (*end != '\0' || !(options.margin >= 0) || options.margin > 1e6) {
                std::fprintf(stderr, "zelk-svg: bad margin '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--fill-rule") == 0 && i + 1 < argc) {
            options.fill_rule = argv[++i];
            if (options.fill_rule != "nonzero" && options.fill_rule != "evenodd") {
                std::fprintf(stderr, "zelk-svg: --fill-rule is nonzero or evenodd, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zelk-svg: unknown argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }

    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    try {
        const Scene scene = parse_scene_text(text);
        // Warnings only: the picture is still drawn without these lines.
        for (const auto& [line, content] : scene.skipped_lines) {
            std::fprintf(stderr, "zelk-svg: warning: line %zu is not scene text, skipped: %s\n", line,
                         content.c_str());
        }
        // Rendered in full before the first byte is written, so malformed text leaves standard
        // output empty.
        const std::string svg = render_svg(scene, options);
        std::fwrite(svg.data(), 1, svg.size(), stdout);
    } catch (const SceneTextError& error) {
        std::fprintf(stderr, "zelk-svg: malformed scene text at %s\n", error.what());
        return 1;
    }
    // Flushed here because a failure at exit could no longer change the status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
