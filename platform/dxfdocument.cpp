#include "platform/dxfdocument.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "geometry/uTolerances.h"
#include "platform/dxfgeometry.h"
#include "platform/dxftexts.h"
#include "support/uText.h"

namespace tess {

namespace {

// Blocks inside blocks deeper than this are taken for a loop.
constexpr int MaxBlockDepth = 64;
// Files larger than this are refused before they are read.
constexpr std::uintmax_t MaxDxfFileBytes = 512u * 1024u * 1024u;

// Used for error texts, where six significant digits are enough: 1234567 prints as 1.23457e+06.
std::string Num(double V) {
    char B[64];
    std::snprintf(B, sizeof B, "%.6g", V);
    return B;
}

// Changes ASCII letters only and ignores the locale, so the bytes of accented characters pass
// through unaltered.
std::string Upper(std::string S) {
    for (char& C : S)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return S;
}

// An INSERT as read, in the frame of the block (or model space) that holds it.
struct TRawInsert {
    std::string Block;
    std::string Layer;
    // In DXF, colour 256 means "by layer" and 0 means "by block"; the latter is replaced by the
    // insert's colour during expansion.
    int Color = 256;
    TPointD Point;
    double SX = 1, SY = 1, Angle = 0;
    int Cols = 1, Rows = 1;
    double ColSpacing = 0, RowSpacing = 0;
    bool Mirrored = false;  // extrusion (0, 0, -1)
};

// What model space or one block holds. Base is the point of a block that lands on the insertion
// point; expansion subtracts it before scaling.
struct TContainer {
    TPointD Base;
    std::vector<TDxfEntity> Entities;
    std::vector<TRawInsert> Inserts;
    // Entities left out (types the program does not read, or not drawn flat), counted each time the
    // container is expanded.
    std::map<std::string, int> Skipped;
    // Unlike the entities counted in Skipped, these are kept: they also stand in Entities, with
    // the coordinates of their own tilted plane.
    std::map<std::string, int> OwnPlane;
};

// Keys of TDxfDrawing::Skipped for entities that are not drawn flat.
constexpr const char* TiltedSuffix = DxfTiltedSuffix;
constexpr const char* ThreeDSuffix = DxfThreeDSuffix;
constexpr const char* PolyfaceKey = DxfPolyfaceKey;
std::string TiltedKey(const std::string& Type) { return Type + TiltedSuffix; }
std::string ThreeDKey(const std::string& Type) { return Type + ThreeDSuffix + ")"; }

// Heights that differ by no more than this (relative to the entity's size, at least one drawing
// unit) are one height: the entity lies flat.
constexpr double FlatHeightRelative = 1e-6;

// Size is the largest coordinate, not the extent of the entity, so drawings far from the origin
// get a wider tolerance: with coordinates up to 5000 the heights may differ by 0.005.
bool FlatHeights(const std::vector<double>& Z, const std::vector<TPointD>& XY) {
    // 2D polylines record no heights and count as flat here.
    if (Z.empty()) return true;
    double Size = 1.0;
    for (const TPointD& P : XY) Size = std::max({Size, std::fabs(P.X), std::fabs(P.Y)});
    const auto [Low, High] = std::minmax_element(Z.begin(), Z.end());
    return std::isfinite(*Low) && std::isfinite(*High) && *High - *Low <= FlatHeightRelative * Size;
}

class TReader : public DL_CreationAdapter {
public:
    TDxfDrawing Drawing;
    TContainer Model;
    // A std::map leaves its elements in place when others are added, so FCurrent can safely point
    // at one of them.
    std::map<std::string, TContainer> Blocks;
    std::string Failure;  // the first fault found while reading

    void setVariableString(const std::string& Key, const std::string& Value, int) override {
        if (Key == "$ACADVER") Drawing.Version = Trim(Value);
    }
    void setVariableInt(const std::string& Key, int Value, int) override {
        if (Key == "$INSUNITS") {
            Drawing.InsUnits = Value;
            // A header may state the unit code 0, so a flag and not the value tells that the
            // variable was present.
            Drawing.InsUnitsGiven = true;
        }
    }

    void addLayer(const DL_LayerData& Data) override {
        TDxfLayer L;
        L.Name = Data.name;
        // DXF marks a layer that is switched off by a negative colour number; the absolute value
        // is still its colour.
        L.Color = std::abs(attributes.getColor());
        // 0 and 256 are the "by block" and "by layer" codes, which say nothing for a layer itself,
        // so 7 stands in for them and for larger numbers.
        if (L.Color == 0 || L.Color > 255) L.Color = 7;
        L.Linetype = attributes.getLinetype().empty() ? "CONTINUOUS" : attributes.getLinetype();
        Drawing.Layers.push_back(L);
    }

    void addBlock(const DL_BlockData& Data) override {
        // Must come before FCurrent changes, or the pending polyline would be filed under the new
        // block.
        EndPolyline();
        const std::string Name = Upper(Data.name);
        // rfind at position 0 is a prefix test, so numbered names such as *Paper_Space0 match too.
        // What these blocks hold goes to FIgnored, which is never expanded.
        if (Name.rfind("*MODEL_SPACE", 0) == 0 || Name.rfind("*PAPER_SPACE", 0) == 0) {
            FCurrent = &FIgnored;
            return;
        }
        TContainer& C = Blocks[Data.name];
        // A second definition of the same name replaces the first instead of adding to it.
        C = TContainer();
        C.Base = {Data.bpx, Data.bpy};
        FCurrent = &C;
    }
    void endBlock() override {
        EndPolyline();
        FCurrent = &Model;
    }

    void addLine(const DL_LineData& D) override {
        TDxfEntity E = Start(dkLine, "LINE");
        E.P1 = {D.x1, D.y1};
        E.P2 = {D.x2, D.y2};
        // World coordinates: a line whose ends lie at different heights is not drawn flat.
        if (!FlatHeights({D.z1, D.z2}, {E.P1, E.P2})) {
            LeaveOut(ThreeDKey("LINE"));
            return;
        }
        Add(E, false);
    }
    void addArc(const DL_ArcData& D) override {
        TDxfEntity E = Start(dkArc, "ARC");
        E.Center = {D.cx, D.cy};
        E.Radius = D.radius;
        E.StartAngle = D.angle1;
        E.EndAngle = D.angle2;
        Add(E, Reversed());
    }
    void addCircle(const DL_CircleData& D) override {
        TDxfEntity E = Start(dkCircle, "CIRCLE");
        E.Center = {D.cx, D.cy};
        E.Radius = D.radius;
        Add(E, Reversed());
    }
    void addEllipse(const DL_EllipseData& D) override {
        TDxfEntity E = Start(dkEllipse, "ELLIPSE");
        E.Center = {D.cx, D.cy};
        E.MajorAxis = {D.mx, D.my};
        E.Ratio = D.ratio;
        E.StartParam = D.angle1;
        E.EndParam = D.angle2;
        // Centre and axis are in world coordinates; a reversed normal only turns the direction.
        if (Reversed()) {
            E.Center = {-E.Center.X, E.Center.Y};
            E.MajorAxis = {-E.MajorAxis.X, E.MajorAxis.Y};
        }
        Add(E, Reversed());
    }
    void addPolyline(const DL_PolylineData& D) override {
        EndPolyline();
        // Meshes are surfaces in space: nothing of them can be cut from a flat sheet.
        if (D.flags & 16) {
            LeaveOut(std::string("POLYLINE") + ThreeDSuffix + DxfMeshSuffix);
            return;
        }
        if (D.flags & 64) {
            LeaveOut(PolyfaceKey);
            return;
        }
        FPolyline = Start(dkPolyline, (D.flags & 8) ? "POLYLINE" : "LWPOLYLINE");
        FPolyline.Closed = (D.flags & 1) != 0;
        FPolylineOpen = true;
        // A 3D polyline's vertices are world points: it is flat when they all lie at one height. A 2D
        // one lies in its object frame, which the normal of the POLYLINE itself gives.
        FPolyline3D = (D.flags & 8) != 0;
        FPolylineMirror = FPolyline3D ? false : Reversed();
        FPolylineTilted = !FPolyline3D && Tilted();
        FPolylineHeights.clear();
    }
    void addVertex(const DL_VertexData& D) override {
        if (!FPolylineOpen) return;
        FPolyline.Vertices.push_back({{D.x, D.y}, D.bulge});
        if (FPolyline3D) FPolylineHeights.push_back(D.z);
    }
    // Only a 2D POLYLINE ends with SEQEND; its vertices were separate VERTEX entities.
    void endSequence() override {
        if (FPolylineOpen) FPolyline.TypeName = "POLYLINE";
        EndPolyline();
    }

    void addSpline(const DL_SplineData& D) override {
        EndPolyline();
        FSpline = Start(dkSpline, "SPLINE");
        FSpline.Degree = static_cast<int>(D.degree);
        FSpline.Closed = (D.flags & 1) != 0;
        FSplineFit = 0;
        FSplineHeights.clear();
        FSplineOpen = true;
        // The announced counts let MaybeFinishSpline tell when the last control point and knot
        // have arrived.
        FSplineWanted = D.nControl;
        FSplineKnotsWanted = D.nKnots;
    }
    void addControlPoint(const DL_ControlPointData& D) override {
        if (!FSplineOpen) return;
        FSpline.ControlPoints.push_back({D.x, D.y});
        FSplineHeights.push_back(D.z);
        // One weight is stored per control point, in the same order; FinishSpline empties the list
        // if all are 1.
        FSpline.Weights.push_back(D.w);
        MaybeFinishSpline();
    }
    void addKnot(const DL_KnotData& D) override {
        if (!FSplineOpen) return;
        FSpline.Knots.push_back(D.k);
        MaybeFinishSpline();
    }
    void addFitPoint(const DL_FitPointData&) override {
        // Fit points are counted and not stored: the number only picks the message for a spline
        // that has no control points.
        if (FSplineOpen) ++FSplineFit;
    }

    void addInsert(const DL_InsertData& D) override {
        EndPolyline();
        // Inserts do not pass through Start and Add, so paper space has to be tested here.
        if (attributes.isInPaperSpace()) return;
        TRawInsert I;
        I.Block = D.name;
        I.Layer = attributes.getLayer();
        I.Color = attributes.getColor();
        I.Point = {D.ipx, D.ipy};
        I.SX = D.sx;
        I.SY = D.sy;
        I.Angle = D.angle;
        // A row or column count of 0 or less still places the block once.
        I.Cols = std::max(1, D.cols);
        I.Rows = std::max(1, D.rows);
        I.ColSpacing = D.colSp;
        I.RowSpacing = D.rowSp;
        I.Mirrored = Reversed();
        if (Tilted()) {
            // The block's entities lie in the tilted plane of the insert.
            LeaveOut(TiltedKey("INSERT"));
            return;
        }
        // Stored unexpanded, since the block it names may not have been read yet.
        FCurrent->Inserts.push_back(I);
    }

    // The types from here on that call Skip leave nothing but a count under their name in the
    // current container.
    void addPoint(const DL_PointData&) override { Skip("POINT"); }
    void addXLine(const DL_XLineData&) override { Skip("XLINE"); }
    void addRay(const DL_RayData&) override { Skip("RAY"); }
    void addText(const DL_TextData& D) override {
        TDxfEntity E = Start(dkText, "TEXT");
        E.P1 = {D.ipx, D.ipy};
        // Without an alignment point (left-aligned text) the library leaves it undefined.
        E.P2 = (std::isfinite(D.apx) && std::isfinite(D.apy)) ? TPointD{D.apx, D.apy} : E.P1;
        E.Text = D.text;
        E.Height = D.height;
        // dxflib gives the angle of a text in radians; the entity keeps it in degrees.
        E.TextAngle = D.angle / DegToRad;
        E.WidthFactor = D.xScaleFactor;
        E.HJustify = D.hJustification;
        E.VJustify = D.vJustification;
        E.TextFlags = D.textGenerationFlags;
        Add(E, Reversed());
    }
    void addMText(const DL_MTextData&) override { Skip("MTEXT"); }
    void addHatch(const DL_HatchData&) override { Skip("HATCH"); }
    void addSolid(const DL_SolidData&) override { Skip("SOLID"); }
    void addTrace(const DL_TraceData&) override { Skip("TRACE"); }
    void add3dFace(const DL_3dFaceData&) override { Skip("3DFACE"); }
    void addImage(const DL_ImageData&) override { Skip("IMAGE"); }
    void addLeader(const DL_LeaderData&) override { Skip("LEADER"); }
    // The dimension callbacks share one key, so their counts add up to a single total.
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { Skip("DIMENSION"); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { Skip("DIMENSION"); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { Skip("DIMENSION"); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { Skip("DIMENSION"); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { Skip("DIMENSION"); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { Skip("DIMENSION"); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { Skip("DIMENSION"); }

    void endEntity() override {}
    // The library reports this after every entity, so it ends nothing: a polyline's vertices follow it.
    void endSection() override {}

    // To be called once the library is done: a polyline or spline at the end of the file has no
    // later report to close it.
    void Finish() { EndPolyline(); }

private:
    // The normal (extrusion direction) of the entity being reported; dxflib sets it for each one.
    std::array<double, 3> Normal() {
        // Straight up is the DXF default and holds when no extrusion is available.
        std::array<double, 3> N{0, 0, 1};
        if (DL_Extrusion* E = getExtrusion()) E->getDirection(N.data());
        return N;
    }
    // A downward normal counts as reversed only when it is vertical within the tolerance, so an
    // entity is never both reversed and tilted.
    bool Reversed() { return Normal()[2] < 0 && !Tilted(); }
    bool Tilted() {
        const std::array<double, 3> N = Normal();
        const double L = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        // Dividing by the length lets normals of any length through. A zero normal counts as not
        // tilted.
        return L > 0 && std::fabs(std::fabs(N[2]) / L - 1.0) > RelativeEpsilon;
    }

    // Begins an entity from the attributes of the current report. The pending one is closed first,
    // because it still needs the old FPaper, which is overwritten below.
    TDxfEntity Start(TDxfEntityKind Kind, const char* TypeName) {
        EndPolyline();
        TDxfEntity E;
        E.Kind = Kind;
        E.TypeName = TypeName;
        // A missing layer name means layer 0, which inside a block gives way to the layer of the
        // insert.
        E.Layer = attributes.getLayer().empty() ? "0" : attributes.getLayer();
        E.Color = attributes.getColor();
        FPaper = attributes.isInPaperSpace();
        return E;
    }

    void Fail(const std::string& Type, const std::string& Text, const std::string& Layer = "", TPointD At = {}) {
        if (!Failure.empty()) return;
        Failure = Type;
        if (!Layer.empty()) Failure += FormatText(DxfLayerPlaceFormat, Layer.c_str(), Num(At.X).c_str(), Num(At.Y).c_str());
        Failure += ": " + Text;
    }

    // Entities in the object coordinate system of a reversed normal are mirrored in X.
    // A 2D entity in a tilted object frame is a flat shape on a tilted plane: it is read in its own
    // plane, as the part it draws really is, and counted. (Lines and splines are drawn in world
    // coordinates whatever their normal says.)
    void Add(TDxfEntity E, bool Mirror, bool CheckTilt = true) {
        if (FPaper || FCurrent == &FIgnored) return;
        if (CheckTilt && Tilted() && E.Kind != dkLine && E.Kind != dkSpline) {
            ++FCurrent->OwnPlane[E.TypeName];
            FCurrent->Entities.push_back(std::move(E));
            return;
        }
        if (Mirror) {
            for (TDxfEntity& T : TransformDxfEntity(E, TAffine::Scale(-1, 1))) FCurrent->Entities.push_back(T);
            return;
        }
        FCurrent->Entities.push_back(std::move(E));
    }

    void Skip(const char* Type) { LeaveOut(Type); }

    // An entity that is not read, counted by Key where it stands (model space or a block).
    void LeaveOut(const std::string& Key) {
        EndPolyline();
        // Asks the attributes and not FPaper, since skipped types do not pass through Start and
        // FPaper may still describe an earlier entity.
        if (FCurrent == &FIgnored || attributes.isInPaperSpace()) return;
        ++FCurrent->Skipped[Key];
    }

    // Ends a polyline or spline whose parts (vertices, points, knots) came in separate reports.
    void EndPolyline() {
        if (FSplineOpen) FinishSpline();
        if (!FPolylineOpen) return;
        FPolylineOpen = false;
        const bool Was = FPaper;
        if (!FPaper && FCurrent != &FIgnored) {
            std::vector<TPointD> XY;
            // The vertices give FlatHeights the size that its tolerance is scaled by.
            for (const TDxfVertex& V : FPolyline.Vertices) XY.push_back(V.P);
            if (!FPolylineTilted && !FlatHeights(FPolylineHeights, XY)) {
                ++FCurrent->Skipped[ThreeDKey(FPolyline.TypeName)];
                return;
            }
            // On a tilted plane it is read in its own plane: the vertices are coordinates of that plane.
            if (FPolylineTilted) ++FCurrent->OwnPlane[FPolyline.TypeName];
        }
        // The last argument turns off the tilt test in Add: the normal now at hand may belong to
        // the next entity.
        Add(FPolyline, FPolylineMirror, false);
        FPaper = Was;
    }

    void MaybeFinishSpline() {
        if (FSplineWanted > 0 && FSpline.ControlPoints.size() >= FSplineWanted &&
            FSpline.Knots.size() >= FSplineKnotsWanted)
            FinishSpline();
    }
    void FinishSpline() {
        FSplineOpen = false;
        if (FSpline.ControlPoints.empty()) {
            Fail("SPLINE",
                 FSplineFit > 0 ? DxfSplineFitOnlyText : DxfSplineNoControlText,
                 FSpline.Layer, {});
            return;
        }
        bool Uniform = true;
        for (double W : FSpline.Weights) Uniform = Uniform && W == 1.0;
        if (Uniform) FSpline.Weights.clear();
        // Control points are world points: a spline through several heights is a curve in space.
        if (!FlatHeights(FSplineHeights, FSpline.ControlPoints)) {
            if (!FPaper && FCurrent != &FIgnored) ++FCurrent->Skipped[ThreeDKey("SPLINE")];
            return;
        }
        Add(FSpline, false);
    }

    // Points into the object itself or into its map, so a copied TReader would still fill the
    // original.
    TContainer* FCurrent = &Model;
    TContainer FIgnored;
    TDxfEntity FPolyline, FSpline;
    bool FPolylineOpen = false, FPolylineMirror = false, FPolyline3D = false, FPolylineTilted = false;
    bool FSplineOpen = false, FPaper = false;
    std::vector<double> FPolylineHeights, FSplineHeights;
    std::size_t FSplineWanted = 0, FSplineKnotsWanted = 0;
    int FSplineFit = 0;
};

void CheckEntity(const TDxfEntity& E) {
    auto Bad = [&](const std::string& Text) { throw EDxfError(DxfEntityDescription(E) + ": " + Text); };
    auto Finite = [&](const TPointD& P) {
        if (!std::isfinite(P.X) || !std::isfinite(P.Y) || std::fabs(P.X) > 1e12 || std::fabs(P.Y) > 1e12)
            Bad(DxfCoordinateText);
    };
    switch (E.Kind) {
    case dkLine:
        Finite(E.P1);
        Finite(E.P2);
        break;
    case dkArc:
    case dkCircle:
        Finite(E.Center);
        if (!(E.Radius > 0) || !std::isfinite(E.Radius)) Bad(DxfRadiusText);
        if (!std::isfinite(E.StartAngle) || !std::isfinite(E.EndAngle)) Bad(DxfAngleText);
        break;
    case dkEllipse:
        Finite(E.Center);
        Finite(E.MajorAxis);
        if (!(std::hypot(E.MajorAxis.X, E.MajorAxis.Y) > 0)) Bad(DxfMajorAxisText);
        if (!(E.Ratio > 0) || E.Ratio > 1.0 + 1e-9) Bad(DxfAxisRatioText);
        if (!std::isfinite(E.StartParam) || !std::isfinite(E.EndParam)) Bad(DxfAngleText);
        break;
    case dkPolyline:
        if (E.Vertices.empty()) Bad(DxfNoVerticesText);
        for (const TDxfVertex& V : E.Vertices) {
            Finite(V.P);
            if (!std::isfinite(V.Bulge) || std::fabs(V.Bulge) > 1e6) Bad(DxfBulgeText);
        }
        break;
    case dkText:
        Finite(E.P1);
        Finite(E.P2);
        if (!(E.Height > 0) || !std::isfinite(E.Height) || !std::isfinite(E.TextAngle)) Bad(DxfTextHeightText);
        break;
    case dkSpline: {
        const std::size_t N = E.ControlPoints.size();
        if (E.Degree < 1 || E.Degree > 25) Bad(DxfDegreeText);
        if (N < static_cast<std::size_t>(E.Degree) + 1) Bad(DxfFewControlPointsText);
        if (E.Knots.size() != N + static_cast<std::size_t>(E.Degree) + 1)
            Bad(DxfKnotCountText);
        for (std::size_t I = 1; I < E.Knots.size(); ++I)
            if (!(E.Knots[I] >= E.Knots[I - 1])) Bad(DxfKnotOrderText);
        if (!(E.Knots[N] > E.Knots[static_cast<std::size_t>(E.Degree)])) Bad(DxfKnotSpanText);
        for (const TPointD& P : E.ControlPoints) Finite(P);
        for (double W : E.Weights)
            if (!(W > 0) || !std::isfinite(W)) Bad(DxfWeightsText);
        break;
    }
    }
}

// The box of a circular arc from Start over Sweep radians (either sign): its ends and the quarter points
// it passes.
void IncludeArc(TBoundsD& B, const TPointD& C, double R, double Start, double Sweep) {
    const double A0 = Sweep >= 0 ? Start : Start + Sweep, Span = std::fabs(Sweep);
    B.Include(TPointD{C.X + R * std::cos(A0), C.Y + R * std::sin(A0)});
    B.Include(TPointD{C.X + R * std::cos(A0 + Span), C.Y + R * std::sin(A0 + Span)});
    const double Quarter = 3.14159265358979323846 / 2;
    for (double Q = std::ceil(A0 / Quarter) * Quarter; Q < A0 + Span && Q < A0 + 4 * Quarter + 1; Q += Quarter)
        B.Include(TPointD{C.X + R * std::cos(Q), C.Y + R * std::sin(Q)});
}

// What an entity reaches, in drawing units: the box of its curve (of an ellipse, its centre and major
// axis; of a spline, its control points, which hold the curve), not yet flattened.
TBoundsD EntityReach(const TDxfEntity& E) {
    TBoundsD B;
    switch (E.Kind) {
    case dkLine:
    case dkText:
        B.Include(E.P1);
        B.Include(E.P2);
        break;
    case dkCircle:
        B.Include(TPointD{E.Center.X - E.Radius, E.Center.Y - E.Radius});
        B.Include(TPointD{E.Center.X + E.Radius, E.Center.Y + E.Radius});
        break;
    case dkArc: {
        double Sweep = std::fmod(E.EndAngle - E.StartAngle, 360.0);
        if (Sweep <= 0) Sweep += 360.0;
        IncludeArc(B, E.Center, E.Radius, E.StartAngle * DegToRad, Sweep * DegToRad);
        break;
    }
    case dkEllipse: {
        const double A = std::hypot(E.MajorAxis.X, E.MajorAxis.Y);
        B.Include(TPointD{E.Center.X - A, E.Center.Y - A});
        B.Include(TPointD{E.Center.X + A, E.Center.Y + A});
        break;
    }
    case dkPolyline: {
        const std::size_t N = E.Vertices.size();
        for (std::size_t I = 0; I < N; ++I) {
            const TDxfVertex& V0 = E.Vertices[I];
            B.Include(V0.P);
            if (V0.Bulge == 0.0 || (!E.Closed && I + 1 == N)) continue;
            const TPointD& P2 = E.Vertices[(I + 1) % N].P;
            const double Chord = std::hypot(P2.X - V0.P.X, P2.Y - V0.P.Y), Bulge = std::fabs(V0.Bulge);
            if (Bulge <= 1) {
                // At most a half circle: the arc stays within its sagitta of the chord.
                const double Sagitta = Bulge * Chord / 2;
                B.Include(TPointD{std::min(V0.P.X, P2.X) - Sagitta, std::min(V0.P.Y, P2.Y) - Sagitta});
                B.Include(TPointD{std::max(V0.P.X, P2.X) + Sagitta, std::max(V0.P.Y, P2.Y) + Sagitta});
            } else {
                // More than a half circle: within the box of its circle, whose centre lies on the chord's
                // normal, H from the chord's middle.
                const double H = Chord * (1 - Bulge * Bulge) / (4 * Bulge);
                const double R = Chord * (1 + Bulge * Bulge) / (4 * Bulge);
                const TPointD M{(V0.P.X + P2.X) / 2, (V0.P.Y + P2.Y) / 2};
                B.Include(TPointD{M.X - std::fabs(H) - R, M.Y - std::fabs(H) - R});
                B.Include(TPointD{M.X + std::fabs(H) + R, M.Y + std::fabs(H) + R});
            }
        }
        break;
    }
    case dkSpline:
        for (const TPointD& P : E.ControlPoints) B.Include(P);
        break;
    }
    return B;
}

// An entity that reaches beyond ±MaxCoordinateMM (Limit in drawing units) is refused before it is
// flattened: a curve that big would be cut into millions of points only to be refused afterwards.
void CheckReach(const TDxfEntity& E, double Limit) {
    const TBoundsD B = EntityReach(E);
    if (!B.Valid) return;
    const bool Inside = std::fabs(B.MinX) <= Limit && std::fabs(B.MaxX) <= Limit && std::fabs(B.MinY) <= Limit &&
                        std::fabs(B.MaxY) <= Limit;
    if (!Inside) throw EDxfError(DxfEntityDescription(E) + ": " + DxfRangeMessage);
}

// The work an entity adds to the expansion: itself and its points.
std::size_t EntityWork(const TDxfEntity& E) {
    return 1 + E.Vertices.size() + E.ControlPoints.size();
}

class TExpander {
public:
    TExpander(const TReader& R, TDxfDrawing& Out, double UnitMM, std::size_t Budget)
        : FR(R), FOut(Out), FLimit(MaxCoordinateMM / UnitMM), FLeft(Budget), FBudget(Budget) {}

    void Expand(const TContainer& C, const TAffine& M, const std::string& Layer, int Color, int Depth,
                const std::string& TopBlock, int TopInsert, std::vector<std::string>& Stack) {
        for (const auto& [Key, Count] : C.Skipped) FOut.Skipped[Key] += Count;
        for (const auto& [Key, Count] : C.OwnPlane) FOut.OwnPlane[Key] += Count;
        for (const TDxfEntity& Source : C.Entities) {
            TDxfEntity E = Source;
            E.Block = TopBlock;
            E.InsertIndex = TopInsert;
            if (Depth > 0 && E.Layer == "0") E.Layer = Layer;
            if (Depth > 0 && E.Color == 0) E.Color = Color;
            CheckEntity(E);
            if (Depth == 0) {
                Emit(std::move(E));
            } else {
                for (TDxfEntity& T : TransformDxfEntity(E, M)) Emit(std::move(T));
            }
        }
        int Index = 0;
        for (const TRawInsert& I : C.Inserts) {
            const int Top = Depth == 0 ? FTopInserts++ : TopInsert;
            ++Index;
            const std::string Where = "INSERT" + FormatText(DxfLayerBlockPlaceFormat, I.Layer.c_str(), I.Block.c_str(),
                                                            Num(I.Point.X).c_str(), Num(I.Point.Y).c_str());
            auto It = FR.Blocks.find(I.Block);
            if (It == FR.Blocks.end()) throw EDxfError(FormatText(DxfBlockMissingFormat, Where.c_str(), I.Block.c_str()));
            if (std::find(Stack.begin(), Stack.end(), I.Block) != Stack.end() || Depth >= MaxBlockDepth)
                throw EDxfError(FormatText(DxfBlockRecursiveFormat, Where.c_str(), I.Block.c_str()));
            if (!std::isfinite(I.SX) || !std::isfinite(I.SY) || I.SX == 0 || I.SY == 0 || !std::isfinite(I.Angle))
                throw EDxfError(FormatText(DxfInsertScaleFormat, Where.c_str()));
            if (static_cast<double>(I.Cols) * I.Rows > 10000) throw EDxfError(FormatText(DxfInsertArrayFormat, Where.c_str()));
            const std::string Layer2 = (Depth > 0 && I.Layer == "0") ? Layer : I.Layer;
            const int Color2 = (Depth > 0 && I.Color == 0) ? Color : I.Color;
            Stack.push_back(I.Block);
            for (int Col = 0; Col < I.Cols; ++Col)
                for (int Row = 0; Row < I.Rows; ++Row) {
                    TAffine Local = TAffine::Translate(-It->second.Base.X, -It->second.Base.Y)
                                        .Then(TAffine::Scale(I.SX, I.SY))
                                        .Then(TAffine::Translate(Col * I.ColSpacing, Row * I.RowSpacing))
                                        .Then(TAffine::Rotate(I.Angle))
                                        .Then(TAffine::Translate(I.Point.X, I.Point.Y));
                    if (I.Mirrored) Local = Local.Then(TAffine::Scale(-1, 1));
                    // Every copy counts, empty or not: arrays of empty blocks are work too.
                    Spend(1, Where);
                    Expand(It->second, Local.Then(M), Layer2, Color2, Depth + 1, Depth == 0 ? I.Block : TopBlock,
                           Top, Stack);
                }
            Stack.pop_back();
        }
    }

private:
    void Spend(std::size_t Work, const std::string& Where) {
        if (Work > FLeft) {
            FLeft = 0;
            throw EDxfError(Where + ": " + FormatText(DxfExpansionBudgetFormat, DxfCountText(FBudget).c_str()));
        }
        FLeft -= Work;
    }
    void Emit(TDxfEntity E) {
        Spend(EntityWork(E), DxfEntityDescription(E));
        CheckEntity(E);  // once more after the block's transform
        CheckReach(E, FLimit);
        FOut.Entities.push_back(std::move(E));
    }

    const TReader& FR;
    TDxfDrawing& FOut;
    const double FLimit;  // MaxCoordinateMM in drawing units
    std::size_t FLeft, FBudget;
    int FTopInserts = 0;
};

// Group codes on the odd lines, a DXF section at the start: a quick look that tells a DXF from
// anything else before the library reads it (the library reads almost any text without complaint).
void CheckDxfShape(const std::string& Text, const std::string& Path) {
    if (Text.rfind("AutoCAD Binary DXF", 0) == 0)
        throw EDxfError(FormatText(DxfBinaryFormat, Path.c_str()));
    std::istringstream In(Text);
    std::string Code, Value;
    bool First = true, Entities = false, Eof = false;
    long Line = 0;
    while (std::getline(In, Code)) {
        ++Line;
        const std::string C = Trim(Code);
        if (C.empty() && In.peek() == EOF) break;
        char* End = nullptr;
        const long G = std::strtol(C.c_str(), &End, 10);
        if (C.empty() || *End != '\0')
            throw EDxfError(FormatText(DxfGroupCodeExpectedFormat, Line, Path.c_str()));
        if (!std::getline(In, Value))
            throw EDxfError(FormatText(DxfCutShortFormat, Line, Path.c_str()));
        ++Line;
        const std::string V = Trim(Value);
        if (First && G != 999) {
            if (G != 0 || V != "SECTION") throw EDxfError(FormatText(DxfNoSectionFormat, Path.c_str()));
            First = false;
        }
        if (G == 2 && V == "ENTITIES") Entities = true;
        if (G == 0 && V == "EOF") {
            Eof = true;
            break;
        }
    }
    if (First) throw EDxfError(FormatText(DxfEmptyFormat, Path.c_str()));
    if (!Entities) throw EDxfError(FormatText(DxfNoEntitiesFormat, Path.c_str()));
    if (!Eof) throw EDxfError(FormatText(DxfNoEofFormat, Path.c_str()));
}

bool SupportedVersion(const std::string& V) {
    static const std::set<std::string> Known = {"AC1009", "AC1012", "AC1014", "AC1015", "AC1018",
                                                "AC1021", "AC1024", "AC1027", "AC1032"};
    // An empty version passes, as a header need not contain $ACADVER.
    return V.empty() || Known.count(V) > 0;
}

}  // namespace

// Works on the text of the key, so keys for entities that are not flat must be built from the
// suffix constants: "LINE (3B)" and "POLYLINE (3B ağ)" both match.
bool DxfSkippedNotFlat(const std::string& Key) {
    // A 3DFACE is a surface of a model in space.
    return Key.find(TiltedSuffix) != std::string::npos || Key.find(ThreeDSuffix) != std::string::npos ||
           Key == PolyfaceKey || Key == "3DFACE";
}

double DxfUnitToMM(int InsUnits) {
    switch (InsUnits) {
    case 0: return 1.0;
    case 1: return 25.4;
    case 2: return 304.8;
    case 4: return 1.0;
    case 5: return 10.0;
    case 6: return 1000.0;
    default:
        throw EDxfError(FormatText(DxfUnitFormat, InsUnits));
    }
}

std::string DxfUnitName(int InsUnits) {
    switch (InsUnits) {
    case 1: return DxfInchName;
    case 2: return DxfFeetName;
    case 4: return "mm";
    case 5: return "cm";
    case 6: return "m";
    default: return DxfNoUnitName;
    }
}

// A point for finding the entity, not its middle. Empty vertex and control point lists are allowed
// for, because CheckEntity describes an entity while reporting that very fault.
TPointD DxfEntityPosition(const TDxfEntity& E) {
    switch (E.Kind) {
    case dkLine:
    case dkText: return E.P1;
    case dkArc:
    case dkCircle:
    case dkEllipse: return E.Center;
    case dkPolyline: return E.Vertices.empty() ? TPointD{} : E.Vertices.front().P;
    case dkSpline: return E.ControlPoints.empty() ? TPointD{} : E.ControlPoints.front();
    }
    return {};
}

std::string DxfEntityDescription(const TDxfEntity& E) {
    const TPointD P = DxfEntityPosition(E);
    std::string T = E.TypeName.empty() ? std::string(DxfEntityWord) : E.TypeName;
    T += E.Block.empty() ? FormatText(DxfLayerPlaceFormat, E.Layer.c_str(), Num(P.X).c_str(), Num(P.Y).c_str())
                         : FormatText(DxfLayerBlockPlaceFormat, E.Layer.c_str(), E.Block.c_str(), Num(P.X).c_str(),
                                      Num(P.Y).c_str());
    return T;
}

std::string DxfCountText(std::size_t N) {
    std::string Digits = std::to_string(N), T;
    for (std::size_t I = 0; I < Digits.size(); ++I) {
        if (I > 0 && (Digits.size() - I) % 3 == 0) T += '.';
        T += Digits[I];
    }
    return T;
}

TDxfDrawing ReadDxfFile(const std::string& Path, std::size_t MaxExpansion) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw EDxfError(FormatText(DxfOpenFailedFormat, Path.c_str()));
    In.seekg(0, std::ios::end);
    const std::streamoff Size = In.tellg();
    if (Size < 0 || static_cast<std::uintmax_t>(Size) > MaxDxfFileBytes)
        throw EDxfError(FormatText(DxfTooLargeFormat, Path.c_str()));
    In.seekg(0);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    In.read(Text.data(), Size);
    if (!In) throw EDxfError(FormatText(DxfReadFailedFormat, Path.c_str()));
    CheckDxfShape(Text, Path);

    TReader R;
    DL_Dxf Dxf;
    std::istringstream Stream(Text);
    try {
        if (!Dxf.in(Stream, &R)) throw EDxfError(FormatText(DxfUnreadableFormat, Path.c_str()));
    } catch (const EDxfError&) {
        throw;
    } catch (const std::exception& E) {
        throw EDxfError(FormatText(DxfUnreadableBecauseFormat, E.what(), Path.c_str()));
    } catch (...) {
        throw EDxfError(FormatText(DxfUnreadableFormat, Path.c_str()));
    }
    R.Finish();
    TDxfDrawing& D = R.Drawing;
    if (!SupportedVersion(D.Version))
        throw EDxfError(FormatText(DxfVersionFormat, D.Version.c_str(), Path.c_str()));
    if (!R.Failure.empty()) throw EDxfError(R.Failure);
    const double UnitMM = DxfUnitToMM(D.InsUnits);
    std::vector<std::string> Stack;
    TExpander X(R, D, UnitMM, MaxExpansion);
    X.Expand(R.Model, TAffine(), "0", 7, 0, "", -1, Stack);
    return D;
}

}  // namespace tess
