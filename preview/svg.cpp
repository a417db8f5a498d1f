#include "preview/svg.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value == 0 ? 0.0 : value);  // no "-0"
    return text;
}

std::string point_text(double x, double y) {
    return number(x) + " " + number(-y);
}

ScenePoint midway(const ScenePoint& a, const ScenePoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, true};
}

}  // namespace

std::string contour_path(const SceneContour& contour) {
    const std::size_t n = contour.size();
    if (n == 0) return "";
    // Start on a point of the curve: the first one if it is on the curve, else
    // the last one if that is, else the point implied between the two. The
    // walk then visits every other point once and comes back to the start.
    ScenePoint start;
    // With the first point as start, indexes 1 to n-1 are walked; with the last one, 0 to n-2;
    // with the implied one, all n.
    std::size_t first = 0;
    std::size_t count = n;
    if (contour[0].on_curve) {
        start = contour[0];
        first = 1;
        count = n - 1;
    } else if (contour[n - 1].on_curve) {
        start = contour[n - 1];
        count = n - 1;
    } else {
        start = midway(contour[n - 1], contour[0]);
    }
    std::string path = "M" + point_text(start.x, start.y);
    // The off-curve point still waiting for the end of its piece. On (0,0), off (1,1), on (2,0)
    // gives "M0 0Q1 -1 2 0Z".
    const ScenePoint* control = nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        const ScenePoint& p = contour[first + k];
        if (p.on_curve) {
            path += control != nullptr ? "Q" + point_text(control->x, control->y) + " " : "L";
            path += point_text(p.x, p.y);
            control = nullptr;
        } else {
            if (control != nullptr) {
                const ScenePoint mid = midway(*control, p);
                path += "Q" + point_text(control->x, control->y) + " " + point_text(mid.x, mid.y);
            }
            control = &p;
        }
    }
    // A control point is left over when the walk ends off the curve; the last piece must bend back
    // to the start, where Z alone would draw a straight line.
    if (control != nullptr) {
        path += "Q" + point_text(control->x, control->y) + " " + point_text(start.x, start.y);
    }
    return path + "Z";
}

std::string render_svg(const Scene& scene, const SvgOptions& options) {
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    for (const SceneGlyph& glyph : scene.glyphs) {
        for (const SceneContour& contour : glyph.contours) {
            for (const ScenePoint& p : contour) {
                min_x = std::min(min_x, p.x);
                max_x = std::max(max_x, p.x);
                min_y = std::min(min_y, p.y);
                max_y = std::max(max_y, p.y);
            }
        }
    }
    if (min_x > max_x) min_x = max_x = min_y = max_y = 0;  // nothing to draw
    const double m = options.margin;
    const double width = max_x - min_x + 2 * m;
    const double height = max_y - min_y + 2 * m;
    const double stroke = std::max(width, height) / 400;

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + number(min_x - m) + " " + number(-max_y - m) +
           " " + number(width) + " " + number(height) + "\" width=\"" + number(width * 200) + "\" height=\"" +
           number(height * 200) + "\">\n";
    svg += "<rect x=\"" + number(min_x - m) + "\" y=\"" + number(-max_y - m) + "\" width=\"" + number(width) +
           "\" height=\"" + number(height) + "\" fill=\"white\"/>\n";
    for (const SceneGlyph& glyph : scene.glyphs) {
        std::string d;
        for (const SceneContour& contour : glyph.contours) d += contour_path(contour);
        if (d.empty()) continue;
        // A colour of the glyph's own, "#rrggbbaa" as SVG's fill and its
        // opacity.
        std::string fill = glyph.colour.empty() ? "black" : glyph.colour.substr(0, 7);
        if (glyph.colour.size() == 9) {
            fill += "\" fill-opacity=\"" + number(std::stoi(glyph.colour.substr(7), nullptr, 16) / 255.0);
        }
        svg += "<path fill=\"" + fill + "\" fill-rule=\"" + options.fill_rule + "\" d=\"" + d + "\"/>\n";
    }
    if (options.mark_points) {
        const std::string r = number(stroke * 2.5);
        for (const SceneGlyph& glyph : scene.glyphs) {
            for (const SceneContour& contour : glyph.contours) {
                for (const ScenePoint& p : contour) {
                    svg += "<circle cx=\"" + number(p.x) + "\" cy=\"" + number(-p.y) + "\" r=\"" + r + "\" " +
                           (p.on_curve ? "fill=\"red\"" : "fill=\"white\" stroke=\"blue\" stroke-width=\"" +
                                                               number(stroke) + "\"") +
                           "/>\n";
                }
            }
        }
    }
    svg += "</svg>\n";
    return svg;
}
