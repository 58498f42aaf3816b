#include "bench/uPeerNest.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include <libnest2d/libnest2d.hpp>

#include "geometry/uPolygon.h"

namespace tess::bench {

namespace {

// Integer grid steps across the strip: coordinates stay far inside the 64-bit range of the
// peer's clipping while the grid is finer than any contact the layouts rely on.
constexpr double GridPerStrip = 1e6;
// Weight of the part's own height in the strip-length objective; small enough never to beat a
// real difference in length.
constexpr double StripTieWeight = 1e-3;

// Added to the score of a position whose pile would be wider than the strip: more than any
// length the pile can reach inside the bin (lengths are measured in strip widths).
constexpr double OverflowPenalty = 1e6;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The peer wants clockwise outlines with the first vertex repeated at the end.
ClipperLib::Path ToPeerPath(const std::vector<TPointD>& Points, double Scale) {
    ClipperLib::Path Path;
    for (const TPointD& P : Points)
        Path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(P.X * Scale)),
                          static_cast<ClipperLib::cInt>(std::llround(P.Y * Scale)));
    if (ClipperLib::Orientation(Path)) ClipperLib::ReversePath(Path);  // Orientation() is true for CCW
    Path.push_back(Path.front());
    return Path;
}

TPolygonD FromPeerPath(const ClipperLib::Path& Path, double Scale) {
    std::vector<TPointD> Points;
    for (const ClipperLib::IntPoint& P : Path) Points.push_back(MakePointD(P.X / Scale, P.Y / Scale));
    if (Points.size() > 1 && Points.front().X == Points.back().X && Points.front().Y == Points.back().Y)
        Points.pop_back();
    return MakePolygon(Points, true);
}

}  // namespace

std::string PeerObjectiveName(TPeerObjective Objective) {
    return Objective == poStripLength ? "strip-length" : "library-default";
}

std::string PeerShapesName(TPeerShapes Shapes) { return Shapes == psConvexHull ? "convex hulls" : "outlines"; }

TPeerLayout RunPeerNest(const TEsicupInstance& Instance, double StripLength, const TPeerOptions& Options) {
    using namespace libnest2d;
    const double Scale = GridPerStrip / Instance.StripHeight;

    std::vector<Item> Items;
    std::vector<ClipperLib::Path> Outlines;  // per item, what the layout is checked with
    for (const TEsicupItem& Source : Instance.Items) {
        const ClipperLib::Path Outline = ToPeerPath(Source.Points, Scale);
        ClipperLib::Path Placed = Outline;
        if (Options.Shapes == psConvexHull) Placed = sl::convexHull(Outline);
        for (int K = 0; K < Source.Demand; ++K) {
            Items.emplace_back(Placed);
            Outlines.push_back(Outline);
        }
    }

    NfpPlacer::Config Placer;
    Placer.rotations.clear();
    // The same angles Tessarant tries: multiples of the instance's rotation step below 360.
    const double Step = EsicupRotationStep(Instance);
    for (int K = 0; K * Step < 360.0 - 1e-9; ++K) Placer.rotations.emplace_back(K * Step * Pi / 180.0);
    Placer.accuracy = static_cast<float>(Options.Accuracy);
    Placer.parallel = Options.Parallel;
    Placer.explore_holes = false;
    // The first part starts in the middle of the bin so the pile can grow in every direction; at
    // the end the whole pile moves into the bottom-left corner, where the used length is measured.
    Placer.starting_point = NfpPlacer::Config::Alignment::CENTER;
    Placer.alignment = NfpPlacer::Config::Alignment::BOTTOM_LEFT;

    if (Options.Objective == poStripLength) {
        // The pile's box is captured before each search; a candidate is scored by how long the
        // pile becomes along the strip (Y), then by how high the part itself reaches.
        const auto PileBox = std::make_shared<Box>();
        const auto HasPile = std::make_shared<bool>(false);
        Placer.before_packing = [PileBox, HasPile](const nfp::Shapes<PolygonImpl>& Merged, const auto&,
                                                   const auto&) {
            *HasPile = !Merged.empty();
            if (*HasPile) *PileBox = sl::boundingBox(Merged);
        };
        // A pile wider than the strip is penalised like the library's own fitting function does:
        // the placer rejects an optimum that overflows the bin instead of trying the next best.
        const double Norm = GridPerStrip;
        const double BinWidth = GridPerStrip;
        Placer.object_function = [PileBox, HasPile, Norm, BinWidth](const Item& Candidate) {
            const Box ItemBox = Candidate.boundingBox();
            const Box Full = *HasPile ? sl::boundingBox(*PileBox, ItemBox) : ItemBox;
            const double Low = *HasPile ? double(getY(PileBox->minCorner())) : double(getY(ItemBox.minCorner()));
            const double Overflow = std::max(0.0, double(Full.width()) - BinWidth) / Norm;
            return double(Full.height()) / Norm + StripTieWeight * (double(getY(ItemBox.maxCorner())) - Low) / Norm +
                   (Overflow > 0 ? OverflowPenalty + Overflow : 0.0);
        };
    }

    const Box Bin(PointImpl{0, 0},
                  PointImpl{static_cast<ClipperLib::cInt>(std::llround(Instance.StripHeight * Scale)),
                            static_cast<ClipperLib::cInt>(std::llround(StripLength * Scale))});

    TPeerLayout Layout;
    Layout.TotalCount = static_cast<int>(Items.size());
    const Clock::time_point Start = Clock::now();
    NestControl Control;
    if (Options.TimeLimitSeconds > 0) {
        const double Limit = Options.TimeLimitSeconds;
        Control.stopcond = [Start, Limit] { return SecondsSince(Start) >= Limit; };
    }
    Layout.BinCount = static_cast<int>(
        nest<NfpPlacer, FirstFitSelection>(Items, Bin, 0, NestConfig<NfpPlacer, FirstFitSelection>(Placer), Control));
    Layout.Seconds = SecondsSince(Start);
    Layout.Stopped = Options.TimeLimitSeconds > 0 && Layout.Seconds >= Options.TimeLimitSeconds;

    for (std::size_t K = 0; K < Items.size(); ++K) {
        const Item& Placed = Items[K];
        if (Placed.binId() != 0) continue;
        // The outline takes its placed shape's transform, computed by the peer's own arithmetic.
        Item Outline(Outlines[K]);
        Outline.rotation(Placed.rotation());
        Outline.translation(Placed.translation());
        Layout.Placed.push_back(FromPeerPath(Outline.transformedShape().Contour, Scale));
        Layout.AnglesDeg.push_back(double(Placed.rotation()) * 180.0 / Pi);
    }
    return Layout;
}

}  // namespace tess::bench
