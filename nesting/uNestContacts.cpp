#include "nesting/uNestContacts.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "geometry/uAffine.h"
#include "nesting/uNestRules.h"

namespace tess {

namespace {

// Decimal places of every Clipper2 call of the contact machinery.
constexpr int ContactPrecision = 6;
// Outlines are simplified on an integer grid of this many units per millimetre.
constexpr double SimplifyScale = 1000000.0;
// The content key quantises coordinates on a grid no coarser than this (mm).
constexpr double MaxKeyGridMM = 0.1;
// A rotation step divides the full turn when steps * step is this close to 360.
constexpr double FullTurnToleranceDeg = 1e-8;
// Below this the output rotation of a template is skipped.
constexpr double ZeroAngleDeg = 1e-12;
// Offsetting of the template union.
constexpr double TemplateMiterLimit = 2.0;
constexpr double TemplateArcToleranceMM = 0.05;

std::string Sha256Hex(const std::string& Text) {
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    if (EVP_Digest(Text.data(), Text.size(), Digest, &Length, EVP_sha256(), nullptr) != 1)
        throw EInternalError("SHA-256 digest failed.");
    static const char Hex[] = "0123456789abcdef";
    std::string Result;
    Result.reserve(2 * Length);
    for (unsigned int i = 0; i < Length; ++i) {
        Result.push_back(Hex[Digest[i] >> 4]);
        Result.push_back(Hex[Digest[i] & 15]);
    }
    return Result;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// two different reserves never yield the same key text.
std::string DoubleText(double Value) {
    char Buffer[64];
    const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return std::string(Buffer, R.ptr);
}

// Nearest integer (halves to even) in plain decimal; its size is not limited to 64 bits.
std::string RoundedText(double Value) {
    double r = std::nearbyint(Value);
    if (r == 0.0) r = 0.0;  // no "-0"
    // The largest finite double has 309 digits before the point, so sign, digits and terminator
    // fit.
    char Buffer[400];
    std::snprintf(Buffer, sizeof Buffer, "%.0f", r);
    return Buffer;
}

Clipper2::PathsD RotatePaths(const Clipper2::PathsD& Paths, double AngleDeg) {
    const TSinCos Turn = SinCosDegrees(AngleDeg);
    const double c = Turn.Cos, s = Turn.Sin;
    Clipper2::PathsD Result = Paths;
    for (auto& P : Result)
        for (auto& Pt : P) Pt = Clipper2::PointD(Pt.x * c - Pt.y * s, Pt.x * s + Pt.y * c);
    return Result;
}

Clipper2::PathD ShiftPath(const Clipper2::PathD& Path, double DX, double DY) {
    Clipper2::PathD Result = Path;
    for (auto& Pt : Result) Pt = Clipper2::PointD(Pt.x + DX, Pt.y + DY);
    return Result;
}

}  // namespace

std::vector<TBoundsD> OpenPocketBounds(const TPolygonRegion& Region) {
    std::vector<TBoundsD> Result;
    for (const auto& C : Region.Contours) {
        if (C.IsHole) continue;
        Clipper2::PathD Path;
        Path.reserve(C.Polygon.Points.size());
        for (const auto& P : C.Polygon.Points) Path.push_back(Clipper2::PointD(P.X, P.Y));
        if (IsConvexPath(Path)) continue;
        const Clipper2::PathD H = ConvexHullPath(Path);
        // Hull minus outline leaves each recess as a path of its own. An L of 10 x 10 whose inner
        // corner is at (4, 4) leaves the triangle (10, 4), (4, 4), (4, 10), so its box runs from
        // (4, 4) to (10, 10).
        const Clipper2::PathsD Pockets = Clipper2::Difference(Clipper2::PathsD{H}, Clipper2::PathsD{Path}, Clipper2::FillRule::NonZero,
                                                      ContactPrecision);
        for (const auto& P : Pockets) {
            if (P.empty()) continue;
            const auto R = Clipper2::GetBounds(P);
            TBoundsD B;
            B.MinX = R.left;
            // Taking the smaller and larger value keeps MinY <= MaxY whichever of top and bottom
            // holds the lower coordinate.
            B.MinY = std::min(R.top, R.bottom);
            B.MaxX = R.right;
            B.MaxY = std::max(R.top, R.bottom);
            B.Valid = true;
            Result.push_back(B);
        }
    }
    return Result;
}

TNestContactCache::TNestContactCache(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                                     double CandidateToleranceMM) {
    EnsureFinite(CandidateToleranceMM, CandidateToleranceCaption);
    if (!(CandidateToleranceMM > 0.0)) throw EGeometryError(CandidateToleranceMessage);
    FStep = Settings.RotationStep;
    FClearance = Settings.Clearance;
    FBorderGap = Settings.BorderGap;
    FCandidateTolerance = CandidateToleranceMM;
    const double t = std::min(CandidateToleranceMM, MaxKeyGridMM);
    const double q = 1.0 / t;

    const std::size_t n = Parts.size();
    FPaths.resize(n);
    FKeys.resize(n);
    FReserves.resize(n);
    FBorderDistances.resize(n);
    std::map<std::string, std::size_t> FirstWithKey;
    for (std::size_t i = 0; i < n; ++i) {
        const TNestPart& Part = Parts[i];
        FReserves[i] = PartSpacingMargin(Settings, Part);
        FBorderDistances[i] = RequiredBorderDistance(Settings, Part);

        // The key covers the reserve and the outer outlines on a grid of the candidate tolerance,
        // so parts that would produce the same templates share them.
        std::string KeyText = DoubleText(FReserves[i]) + ":";
        Clipper2::PathsD Outer;
        for (const auto& C : Part.Geometry.Contours) {
            if (C.Depth != 0) continue;
            Clipper2::PathD Scaled;
            Scaled.reserve(C.Polygon.Points.size());
            for (const auto& P : C.Polygon.Points) {
                KeyText += RoundedText(P.X * q);
                KeyText += ',';
                KeyText += RoundedText(P.Y * q);
                KeyText += ';';
                Scaled.push_back(Clipper2::PointD(std::nearbyint(P.X * SimplifyScale), std::nearbyint(P.Y * SimplifyScale)));
            }
            Clipper2::PathD Simple = Clipper2::SimplifyPath(Scaled, CandidateToleranceMM * SimplifyScale, true);
            if (Simple.size() > 2) {
                for (auto& P : Simple) P = Clipper2::PointD(P.x / SimplifyScale, P.y / SimplifyScale);
                Outer.push_back(std::move(Simple));
                KeyText += '|';
            }
        }
        FKeys[i] = Sha256Hex(KeyText);
        const auto Earlier = FirstWithKey.find(FKeys[i]);
        if (Earlier != FirstWithKey.end()) {
            FPaths[i] = FPaths[Earlier->second];
        } else {
            FirstWithKey.emplace(FKeys[i], i);
            FPaths[i] = std::make_shared<const Clipper2::PathsD>(ConvexPartition(Outer));
        }
    }
}

TNestContactCache::~TNestContactCache() = default;

int TNestContactCache::TemplateCount() const {
    // Sorting works on a copy, because the order of FKeys is the part index.
    std::vector<std::string> Keys = FKeys;
    std::sort(Keys.begin(), Keys.end());
    return static_cast<int>(std::unique(Keys.begin(), Keys.end()) - Keys.begin());
}

// Pairs answered by turning a reversed template add no entry and are not counted.
int TNestContactCache::PairCount() const { return static_cast<int>(FCache.size()); }

const std::string& TNestContactCache::PartKey(int PartIndex) const {
    CheckPartIndex(PartIndex);
    return FKeys[PartIndex];
}

namespace {

// Up to this many sums are united in one call. More are united in groups of this many and the
// groups merged pairwise, with Expired asked between two unions: one union of thousands of
// overlapping sums (two dense wavy outlines) runs for minutes in Clipper's intersection list.
constexpr std::size_t UnionGroupSize = 256;

// The non-zero union of Sums; empty when Expired said stop.
std::optional<Clipper2::PathsD> UniteSums(const Clipper2::PathsD& Sums, const TNestCancel& Expired) {
    if (Sums.size() <= UnionGroupSize) return Clipper2::Union(Sums, Clipper2::FillRule::NonZero, ContactPrecision);
    std::vector<Clipper2::PathsD> Level;
    for (std::size_t I = 0; I < Sums.size(); I += UnionGroupSize) {
        if (Expired && Expired()) return std::nullopt;
        const Clipper2::PathsD Group(Sums.begin() + static_cast<std::ptrdiff_t>(I),
                                     Sums.begin() + static_cast<std::ptrdiff_t>(std::min(I + UnionGroupSize, Sums.size())));
        Level.push_back(Clipper2::Union(Group, Clipper2::FillRule::NonZero, ContactPrecision));
    }
    // A united group's holes wind the other way, so the non-zero union of two groups is their union.
    while (Level.size() > 1) {
        std::vector<Clipper2::PathsD> Next;
        for (std::size_t K = 0; K < Level.size(); K += 2) {
            if (K + 1 == Level.size()) {
                Next.push_back(std::move(Level[K]));
                continue;
            }
            if (Expired && Expired()) return std::nullopt;
            Clipper2::PathsD Both = std::move(Level[K]);
            Both.insert(Both.end(), Level[K + 1].begin(), Level[K + 1].end());
            Next.push_back(Clipper2::Union(Both, Clipper2::FillRule::NonZero, ContactPrecision));
        }
        Level = std::move(Next);
    }
    return std::move(Level.front());
}

}  // namespace

void TNestContactCache::CheckPartIndex(int PartIndex) const {
    // Indices come from the engine's own placements; a wrong one is a defect, never user input.
    if (PartIndex < 0 || static_cast<std::size_t>(PartIndex) >= FKeys.size())
        throw EInternalError("Contact cache: part index " + std::to_string(PartIndex) + " out of range.");
}

std::optional<Clipper2::PathsD> TNestContactCache::PairTemplate(int FixedPart, int FixedAngleIndex, int MovingPart,
                                                            int MovingAngleIndex, const TNestCancel& Expired) {
    const long long n = static_cast<long long>(std::ceil(360.0 / FStep));
    const bool Even = std::fabs(static_cast<double>(n) * FStep - 360.0) < FullTurnToleranceDeg;
    auto Reduce = [&](long long r) { return Even ? ((r % n) + n) % n : r; };

    const long long Rel = Reduce(static_cast<long long>(MovingAngleIndex) - FixedAngleIndex);
    const std::string K1 = FKeys[FixedPart] + "/" + FKeys[MovingPart] + ":" + std::to_string(Rel);
    double Theta = FixedAngleIndex * FStep;

    const Clipper2::PathsD* T = nullptr;
    auto Found = FCache.find(K1);
    if (Found != FCache.end()) {
        T = &Found->second;
    } else {
        // The reversed pair's template, turned by the relative angle and reflected through the
        // origin, is this pair's template.
        const std::string K2 = FKeys[MovingPart] + "/" + FKeys[FixedPart] + ":" + std::to_string(Reduce(-Rel));
        auto Reversed = FCache.find(K2);
        if (Reversed != FCache.end()) {
            T = &Reversed->second;
            Theta += static_cast<double>(Rel) * FStep + 180.0;
        }
    }
    if (T == nullptr) {
        const TSinCos Turn = SinCosDegrees(static_cast<double>(Rel) * FStep);
        const double c = Turn.Cos, s = Turn.Sin;
        Clipper2::PathsD Sums;
        for (const auto& P : *FPaths[FixedPart]) {
            for (const auto& Q : *FPaths[MovingPart]) {
                // Q turned by the relative angle and reflected through the origin.
                Clipper2::PathD Qr;
                Qr.reserve(Q.size());
                for (const auto& Pt : Q) Qr.push_back(Clipper2::PointD(-Pt.x * c + Pt.y * s, -Pt.x * s - Pt.y * c));
                if (IsConvexPath(P) && IsConvexPath(Qr)) {
                    Sums.push_back(ConvexMinkowskiSum(P, Qr));
                } else {
                    const Clipper2::PathsD Swept = Clipper2::MinkowskiSum(Qr, P, true, ContactPrecision);
                    Sums.insert(Sums.end(), Swept.begin(), Swept.end());
                    // The swept sum is hollow where the pattern never reaches; these two fill it.
                    if (!Qr.empty()) Sums.push_back(ShiftPath(P, Qr[0].x, Qr[0].y));
                    if (!P.empty()) Sums.push_back(ShiftPath(Qr, P[0].x, P[0].y));
                }
            }
        }
        // A part without outline pieces gives an empty template (the adapter refuses an empty union).
        Clipper2::PathsD U;
        if (!Sums.empty()) {
            std::optional<Clipper2::PathsD> United = UniteSums(Sums, Expired);
            if (!United) return std::nullopt;
            U = std::move(*United);
            const double Spacing = RequiredPartSpacing(
                TPartSpacingInput{FClearance, FReserves[FixedPart], FReserves[MovingPart], FCandidateTolerance},
                TSpacingPolicy::TemplateSlack);
            U = Clipper2::InflatePaths(U, Spacing,
                                       Clipper2::JoinType::Round, Clipper2::EndType::Polygon, TemplateMiterLimit,
                                       ContactPrecision, TemplateArcToleranceMM);
        }
        T = &FCache.emplace(K1, std::move(U)).first->second;
    }
    if (std::fabs(Theta) < ZeroAngleDeg) return *T;
    return RotatePaths(*T, Theta);
}

std::vector<TPointD> TNestContactCache::Candidates(int PartIndex, int AngleIndex,
                                                   const std::vector<TNestPlacement>& Placed,
                                                   const TBoundsD& Bounds, const TNestSettings& Settings,
                                                   const TNestCancel& Expired) {
    CheckPartIndex(PartIndex);
    for (const auto& Pl : Placed) CheckPartIndex(Pl.PartIndex);
    // The border distance was taken from the settings the cache was built with.
    assert(Settings.BorderGap == FBorderGap);
    const double a = FBorderDistances[PartIndex];
    const double MinX = a - Bounds.MinX, MinY = a - Bounds.MinY;
    const double MaxX = Settings.SheetWidth - a - Bounds.MaxX;
    const double MaxY = Settings.SheetHeight - a - Bounds.MaxY;
    if (MinX > MaxX || MinY > MaxY) return {};

    Clipper2::PathsD Obstacles;
    for (const auto& Pl : Placed) {
        if (Expired && Expired()) break;
        const int FixedAngle = static_cast<int>(std::nearbyint(Pl.Angle / FStep));
        const std::optional<Clipper2::PathsD> T = PairTemplate(Pl.PartIndex, FixedAngle, PartIndex, AngleIndex, Expired);
        if (!T) break;
        for (const auto& P : *T) Obstacles.push_back(ShiftPath(P, Pl.Translation.X, Pl.Translation.Y));
    }
    if (!Placed.empty() && Obstacles.empty()) return {};

    const Clipper2::PathsD Rect{Clipper2::PathD{Clipper2::PointD(MinX, MinY), Clipper2::PointD(MaxX, MinY), Clipper2::PointD(MaxX, MaxY),
                                        Clipper2::PointD(MinX, MaxY)}};
    const Clipper2::PathsD Free = Clipper2::Difference(Rect, Obstacles, Clipper2::FillRule::NonZero, ContactPrecision);
    std::vector<TPointD> Result;
    for (const auto& P : Free)
        for (const auto& Pt : P) Result.push_back(MakePointD(Pt.x + Bounds.MinX, Pt.y + Bounds.MinY));
    return Result;
}

}  // namespace tess
