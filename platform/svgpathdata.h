// SVG path data (the d attribute of <path>): every command, absolute and relative, with repeated
// arguments, implicit line-tos after a moveto and numbers that run together; arcs become cubics and
// quadratics are raised to cubics. The curve is built in the element's user units, the caller applies
// its transform.
#pragma once

#include <cstddef>
#include <string>

#include "platform/svgdocument.h"

namespace tess {

// Curve nodes of a whole drawing counted against its limit (TSvgLimits::MaxNodes): every sub-path's
// start and every segment is one node.
class TSvgNodeCounter {
public:
    explicit TSvgNodeCounter(std::size_t Max) : FMax(Max) {}
    // Raises ESvgError once the count passes the limit.
    void Add(std::size_t Nodes);
    std::size_t Count() const { return FCount; }

private:
    std::size_t FCount = 0;
    std::size_t FMax;
};

// The curve that Data draws. Where names the element in messages (as in "<path id=\"a\">"): data out
// of the grammar raises ESvgError "SVG: <Where> yol verisi (d): <what> (<where in the text>)."; nodes
// are counted in Nodes as they are made, so a path beyond the limit is refused where it passes it.
THostCurve ParseSvgPathData(const std::string& Data, const std::string& Where, TSvgNodeCounter& Nodes);

}  // namespace tess
