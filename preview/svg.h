// SVG pictures of scene text outlines.
#ifndef ZELK_PREVIEW_SVG_H
#define ZELK_PREVIEW_SVG_H

#include <string>

#include "preview/scene_text.h"

struct SvgOptions {
    bool mark_points = false;  // on-curve points filled, off-curve hollow
    double margin = 0.05;      // em units around the points
    // How contours fill: "nonzero", as font rasterizers fill, or
    // "evenodd", to see what a scene that fills even-odd will show.
    std::string fill_rule = "nonzero";
};

// Path data of one contour as TrueType draws it: quadratic pieces, with the
// implied on-curve point midway between two off-curve points. y is negated,
// so that it points up in the picture as in the font.
std::string contour_path(const SceneContour& contour);

std::string render_svg(const Scene& scene, const SvgOptions& options);

#endif
