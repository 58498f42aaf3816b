// Writing SVG drawings (WriteSvgText, WriteSvgFile of platform/svgdocument.h): a drawing that was read
// comes back as its own text with what changed spliced in; any other page is written whole.
#include "geometry/uTolerances.h"
#include "platform/svgdocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include <pugixml.hpp>

#include "platform/svgshared.h"
#include "support/uFileWrite.h"

namespace tess {

namespace SvgInternal {

namespace {

// Renders a page of layers and shapes as SVG text. TSvgWriter turns them into pugixml nodes;
// TSpliceWriter works on the text a drawing was read from, compares fingerprints, copies unchanged
// stretches by their offsets and has TSvgWriter render the rest. WriteSvgText splices when
// Extras.Source is set and otherwise builds a new document, and WriteSvgFile puts the text on
// disk. Pages are in millimetres with y up, so a TSvgWriter has to be given the frame of the
// element its nodes go into.
constexpr const char* SvgNamespace = "http://www.w3.org/2000/svg";
constexpr const char* XLinkNamespace = "http://www.w3.org/1999/xlink";

// The shortest spelling within rounding noise of the value (RoundingRelativeEpsilon), so that what the host
// computed is written as 20, not 19.999999999999975.
std::string Num(double V) {
    if (V == 0) return "0";  // also turns -0 into 0
    char Buffer[64];
    // Relative above 1 and absolute below, so a tiny value may keep no more than its first digit.
    const double Noise = RoundingRelativeEpsilon * std::max(1.0, std::fabs(V));
    // Tries one significant digit, then two and so on, until the text reads back within the noise.
    // 19.999999999999975 hits at once: one digit gives 2e+01, which reads back as 20 and is
    // printed below as 20. Seventeen digits identify a double, so a finite value is found by then.
    // The charconv functions ignore the locale, which keeps the decimal separator a point.
    for (int Digits = 1; Digits <= 17; ++Digits) {
        auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V, std::chars_format::general, Digits);
        if (Ec != std::errc()) break;
        double Back = 0;
        std::from_chars(Buffer, Ptr, Back);
        if (std::fabs(Back - V) <= Noise) {
            if (Back == 0) return "0";
            V = Back;  // written in its shortest form below (no exponent where none is needed)
            break;
        }
    }
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
    if (Ec != std::errc()) return "0";
    return std::string(Buffer, Ptr);
}

// SVG's order of the six numbers: x' = A*x + C*y + E and y' = B*x + D*y + F.
std::string MatrixText(const TAffine& M) {
    return "matrix(" + Num(M.A) + " " + Num(M.B) + " " + Num(M.C) + " " + Num(M.D) + " " + Num(M.E) + " " +
           Num(M.F) + ")";
}

// Relative slack within which a copy's coordinate still counts as its source's.
constexpr double CopyValueToleranceRelative = 1e-6;

// Copies of drawing elements: the copy is written as its source element's text with one transform
// as long as nothing but moves changed it since it was made.
bool NearValue(double A, double B) {
    // The added 1 gives coordinates near zero an absolute slack. For 100 and 100.0001 the limit is
    // about 0.0002, so they count as equal; a NaN is near nothing.
    return std::fabs(A - B) <= CopyValueToleranceRelative * (1.0 + std::fabs(A) + std::fabs(B));
}
bool NearPoint(const TPointD& A, const TPointD& B) { return NearValue(A.X, B.X) && NearValue(A.Y, B.Y); }

// Pairs sub-paths and segments by position, so the same outline started at another node or run the
// other way counts as different.
bool SameOutline(const THostCurve& A, const THostCurve& B) {
    if (A.SubPaths.size() != B.SubPaths.size()) return false;
    for (std::size_t I = 0; I < A.SubPaths.size(); ++I) {
        const THostSubPath& P = A.SubPaths[I];
        const THostSubPath& Q = B.SubPaths[I];
        if (P.Closed != Q.Closed || P.Segments.size() != Q.Segments.size()) return false;
        for (std::size_t K = 0; K < P.Segments.size(); ++K) {
            const THostSegment& G = P.Segments[K];
            const THostSegment& H = Q.Segments[K];
            if (G.Type != H.Type || !NearPoint(G.P0, H.P0) || !NearPoint(G.P1, H.P1) || !NearPoint(G.P2, H.P2) ||
                !NearPoint(G.P3, H.P3))
                return false;
        }
    }
    return true;
}

// Tests whether S is its base state moved as a whole. The base is carried over by the difference
// between the two CopyFrame values and must then land on S in outline and matrix. An edit that
// changes Curve without a matching change of CopyFrame fails the test, and the shape is written
// from its own geometry.
bool MovedCopyOnly(const THostShape& S) {
    if (!S.CopyXml || !S.CopyBase || !S.Children.empty() || S.Foreign) return false;
    const THostShape& Base = *S.CopyBase;
    if (S.Type != Base.Type || S.Name != Base.Name || S.Style != Base.Style || S.WindingFill != Base.WindingFill ||
        S.EffectCount != Base.EffectCount || !Base.Children.empty())
        return false;
    try {
        const TAffine Delta = Compose(S.CopyFrame, Invert(Base.CopyFrame));
        if (!Delta.IsFinite()) return false;
        THostShape Expected = Base;
        Expected.CopyXml.reset();
        TransformShape(Expected, Delta);
        const TAffine& M = Expected.Matrix;
        return SameOutline(Expected.Curve, S.Curve) && NearValue(M.A, S.Matrix.A) && NearValue(M.B, S.Matrix.B) &&
               NearValue(M.C, S.Matrix.C) && NearValue(M.D, S.Matrix.D) && NearValue(M.E, S.Matrix.E) &&
               NearValue(M.F, S.Matrix.F);
    } catch (const EGeometryError&) {
        // When the geometry cannot be worked out, the shape counts as changed and takes the
        // ordinary path.
        return false;
    }
}

// A plain append_attribute would put a second attribute of the same name on the element, which is
// not well-formed XML.
void SetAttribute(pugi::xml_node& E, const char* Name, const std::string& Value) {
    pugi::xml_attribute A = E.attribute(Name);
    if (!A) A = E.append_attribute(Name);
    A = Value.c_str();
}

// Holds nothing but the frame, so one writer can serve a whole page. Paths and polygons have their
// coordinates taken through FFlip (baked), while rectangles, ellipses, copied elements and foreign
// markup keep their local numbers and get a transform attribute where one is needed.
class TSvgWriter {
public:
    // Frame maps page millimetres (y up) to the user units of the element written into.
    explicit TSvgWriter(const TAffine& Frame)
        : FFlip(Frame), FFrameScale(std::sqrt(std::fabs(Frame.Determinant()))) {}

    // Segments give their end point alone, so a segment has to start where the one before it
    // ended. A closed triangle of three lines comes out as M, L, L, Z. The test for the closing
    // line is exact: a last line that misses the start by a little is written, and Z draws the
    // remaining gap.
    std::string PathData(const THostCurve& C) const {
        std::string D;
        for (const THostSubPath& P : C.SubPaths) {
            if (P.Segments.empty()) continue;
            TPointD S0 = Out(P.Segments.front().P0);
            D += (D.empty() ? "M " : " M ") + Num(S0.X) + " " + Num(S0.Y);
            std::size_t Count = P.Segments.size();
            for (std::size_t I = 0; I < Count; ++I) {
                const THostSegment& G = P.Segments[I];
                // The closing line of a closed sub-path is what Z draws.
                if (P.Closed && I + 1 == Count && G.Type == hsgLine && G.P3.X == P.Segments.front().P0.X &&
                    G.P3.Y == P.Segments.front().P0.Y)
                    break;
                TPointD E = Out(G.P3);
                if (G.Type == hsgCurve) {
                    TPointD A = Out(G.P1), B = Out(G.P2);
                    D += " C " + Num(A.X) + " " + Num(A.Y) + " " + Num(B.X) + " " + Num(B.Y) + " " + Num(E.X) + " " +
                         Num(E.Y);
                } else {
                    D += " L " + Num(E.X) + " " + Num(E.Y);
                }
            }
            if (P.Closed) D += " Z";
        }
        return D;
    }

    // Collects the pairs into one style attribute and puts class beside it, since class is no CSS
    // property. Baked says that the coordinates were already transformed, so no transform
    // attribute will scale the stroke and its width is scaled here. Both attributes are appended,
    // so E must not carry them yet.
    void WriteStyle(pugi::xml_node& E, const std::vector<TStyleProperty>& Style, double Scale, bool Baked,
                    const THostShape* Shape) const {
        std::string Text;
        std::string Class;
        for (const TStyleProperty& P : Style) {
            if (P.first == "class") {
                Class = P.second;
                continue;
            }
            // A shape's own rule is written from WindingFill below; a group keeps what it declared.
            if (P.first == "fill-rule" && Shape && Shape->Type != hstGroup) continue;
            std::string Value = P.second;
            // A width read as 0.5 with Scale 4 and a frame scale of 1 becomes 2. At a product of
            // exactly 1 the text stays as it is; so does a value that ParseLength refuses or
            // throws ESvgError for.
            if (P.first == "stroke-width" && Baked && Scale * FFrameScale != 1.0) {
                double V;
                try {
                    if (ParseLength(Value.c_str(), "stroke-width", V)) Value = Num(V * Scale * FFrameScale);
                } catch (const ESvgError&) {
                }
            }
            Text += (Text.empty() ? "" : ";") + P.first + ":" + Value;
        }
        if (Shape && Shape->Type != hstGroup && !Shape->Foreign)
            Text += std::string(Text.empty() ? "" : ";") + "fill-rule:" + (Shape->WindingFill ? "nonzero" : "evenodd");
        if (!Text.empty()) E.append_attribute("style") = Text.c_str();
        if (!Class.empty()) E.append_attribute("class") = Class.c_str();
    }

    void WriteNames(pugi::xml_node& E, const std::string& SvgId, const std::string& Name) const {
        if (!SvgId.empty()) E.append_attribute("id") = SvgId.c_str();
        if (!Name.empty() && Name != SvgId) E.append_attribute("inkscape:label") = Name.c_str();
    }

    // The copy as its source element: the same markup (curves, arcs, attributes of any namespace),
    // one transform that puts it where the copy is, its own id and none below it (they would repeat
    // the source's), no data-* attributes (the object data stays with the source), the source's
    // label or id as its label, and the style it had where it was read.
    bool WriteElementCopy(pugi::xml_node Parent, const THostShape& S) const {
        pugi::xml_document Source;
        // The false returns come before append_copy, so Parent is untouched and WriteShape can go
        // on with its ordinary output.
        if (!Source.load_buffer(S.CopyXml->data(), S.CopyXml->size(), pugi::parse_default)) return false;
        pugi::xml_node Element = Source.first_child();
        while (Element && Element.type() != pugi::node_element) Element = Element.next_sibling();
        if (!Element) return false;
        // CopyFrame takes the element's inner coordinates to the page. It has to contain the
        // element's own transform, because that attribute is replaced below.
        const TAffine M = Compose(FFlip, S.CopyFrame);
        if (!M.IsFinite()) return false;
        pugi::xml_node E = Parent.append_copy(Element);
        for (pugi::xml_node N = E.first_child(); N; N = N.next_sibling())
            if (N.type() == pugi::node_element) {
                for (pugi::xpath_node D : N.select_nodes("descendant-or-self::*[@id]")) D.node().remove_attribute("id");
            }
        if (S.SvgId.empty()) E.remove_attribute("id");
        else SetAttribute(E, "id", S.SvgId);
        // A copy has no object data of its own (a data-copies on it would multiply the next nest).
        for (pugi::xml_attribute A = E.first_attribute(); A;) {
            // Fetched first, as a removed attribute cannot lead to the next one.
            const pugi::xml_attribute Next = A.next_attribute();
            if (std::strncmp(A.name(), "data-", 5) == 0) E.remove_attribute(A);
            A = Next;
        }
        if (!E.attribute("inkscape:label") && !S.Name.empty() && S.Name != S.SvgId)
            E.append_attribute("inkscape:label") = S.Name.c_str();
        // Replaces the style in the markup. class is left out because a class attribute comes
        // along with the copied element, and stroke widths stay unscaled since the transform
        // scales them.
        std::string Style;
        for (const TStyleProperty& P : S.Style)
            if (P.first != "class" && P.first != "fill-rule") Style += (Style.empty() ? "" : ";") + P.first + ":" + P.second;
        Style += std::string(Style.empty() ? "" : ";") + "fill-rule:" + (S.WindingFill ? "nonzero" : "evenodd");
        SetAttribute(E, "style", Style);
        SetAttribute(E, "transform", MatrixText(M));
        return true;
    }

    // Tries the source element of a moved copy, foreign markup, group, then rect, ellipse and
    // polygon where these can express the shape, and path for the rest. A shape that fails a
    // condition falls through to the next form, so path has to stay last.
    void WriteShape(pugi::xml_node Parent, const THostShape& S) const {
        if (MovedCopyOnly(S) && WriteElementCopy(Parent, S)) return;
        if (S.Foreign) {
            // Kept verbatim, with the frame it now sits in put in front of its own transform.
            for (pugi::xml_node N : S.Foreign->children()) {
                pugi::xml_node E = Parent.append_copy(N);
                // When S.Matrix undoes the frame exactly, M is the identity and the element's own
                // transform is written unchanged. Otherwise the matrix goes in front, which
                // applies it after the element's own: the rightmost entry of a transform list acts
                // first.
                TAffine M = Compose(FFlip, S.Matrix);
                std::string Own = E.attribute("transform").value();
                std::string Frame = M.IsIdentity() ? std::string() : MatrixText(M);
                std::string Text = Frame + (Frame.empty() || Own.empty() ? "" : " ") + Own;
                E.remove_attribute("transform");
                if (!Text.empty()) E.append_attribute("transform") = Text.c_str();
                std::string Id = E.attribute("id").value();
                if (Id != S.SvgId) {
                    E.remove_attribute("id");
                    if (!S.SvgId.empty()) E.append_attribute("id") = S.SvgId.c_str();
                    Id = S.SvgId;
                }
                E.remove_attribute("inkscape:label");
                if (!S.Name.empty() && S.Name != Id) E.append_attribute("inkscape:label") = S.Name.c_str();
                // The style it inherited where it was read goes with it (its own declarations are in it).
                if (!S.Style.empty()) {
                    std::string Text;
                    for (const TStyleProperty& P : S.Style) Text += (Text.empty() ? "" : ";") + P.first + ":" + P.second;
                    E.remove_attribute("style");
                    E.append_attribute("style") = Text.c_str();
                }
            }
            return;
        }
        // A group gets no transform: its children are rendered through the same FFlip, so their
        // coordinates already fit the enclosing element.
        if (S.Type == hstGroup) {
            pugi::xml_node G = Parent.append_child("g");
            WriteNames(G, S.SvgId, S.Name);
            WriteStyle(G, S.Style, S.StyleScale, true, &S);
            for (const THostShape& C : S.Children) WriteShape(G, C);
            return;
        }
        TAffine M = Compose(FFlip, S.Matrix);
        const THostPrimitive& P = S.Primitive;
        // A rect element has one rx and one ry, so corners with different radii need a path. So
        // does a matrix that is not finite or flattens the shape to a line.
        bool EqualRadii = P.Radius[0] == P.Radius[1] && P.Radius[1] == P.Radius[2] && P.Radius[2] == P.Radius[3];
        if (S.Type == hstRectangle && EqualRadii && M.IsFinite() && M.Determinant() != 0) {
            pugi::xml_node E = Parent.append_child("rect");
            WriteNames(E, S.SvgId, S.Name);
            E.append_attribute("x") = Num(P.X).c_str();
            E.append_attribute("y") = Num(P.Y).c_str();
            E.append_attribute("width") = Num(P.Width).c_str();
            E.append_attribute("height") = Num(P.Height).c_str();
            if (P.Radius[0] > 0) {
                E.append_attribute("rx") = Num(P.Radius[0]).c_str();
                // A negative RadiusY stands for the same radius as in x: Radius 5 with RadiusY -1
                // gives rx 5 and ry 5.
                E.append_attribute("ry") = Num(P.RadiusY >= 0 ? P.RadiusY : P.Radius[0]).c_str();
            }
            if (!M.IsIdentity()) E.append_attribute("transform") = MatrixText(M).c_str();
            WriteStyle(E, S.Style, 1.0, false, &S);
            return;
        }
        // Equal angles mean the full ellipse; different ones go on to the path below.
        if (S.Type == hstEllipse && P.StartAngle == P.EndAngle && M.IsFinite() && M.Determinant() != 0) {
            pugi::xml_node E = Parent.append_child("ellipse");
            WriteNames(E, S.SvgId, S.Name);
            E.append_attribute("cx") = Num(P.CX).c_str();
            E.append_attribute("cy") = Num(P.CY).c_str();
            E.append_attribute("rx") = Num(P.RX).c_str();
            E.append_attribute("ry") = Num(P.RY).c_str();
            if (!M.IsIdentity()) E.append_attribute("transform") = MatrixText(M).c_str();
            WriteStyle(E, S.Style, 1.0, false, &S);
            return;
        }
        if (S.Type == hstPolygon && S.Curve.SubPaths.size() == 1 && S.Curve.SubPaths[0].Closed) {
            const THostSubPath& Sp = S.Curve.SubPaths[0];
            bool AllLines = std::all_of(Sp.Segments.begin(), Sp.Segments.end(),
                                        [](const THostSegment& G) { return G.Type == hsgLine; });
            if (AllLines) {
                pugi::xml_node E = Parent.append_child("polygon");
                WriteNames(E, S.SvgId, S.Name);
                std::string Pts;
                std::size_t Count = Sp.Segments.size();
                // Lists the start of each segment and leaves the closing line to the element, so a
                // triangle of three segments gives three points.
                for (std::size_t I = 0; I < Count; ++I) {
                    const THostSegment& G = Sp.Segments[I];
                    TPointD Q = Out(G.P0);
                    Pts += (Pts.empty() ? "" : " ") + Num(Q.X) + "," + Num(Q.Y);
                    // A last segment that does not end at the first node leaves its end point too.
                    if (I + 1 == Count && (G.P3.X != Sp.Segments[0].P0.X || G.P3.Y != Sp.Segments[0].P0.Y)) {
                        TPointD R = Out(G.P3);
                        Pts += " " + Num(R.X) + "," + Num(R.Y);
                    }
                }
                E.append_attribute("points") = Pts.c_str();
                WriteStyle(E, S.Style, S.StyleScale, true, &S);
                return;
            }
        }
        // Curve is in page coordinates, so no transform is written and the stroke width is scaled
        // instead.
        pugi::xml_node E = Parent.append_child("path");
        WriteNames(E, S.SvgId, S.Name);
        E.append_attribute("d") = PathData(S.Curve).c_str();
        WriteStyle(E, S.Style, S.StyleScale, true, &S);
    }

    // Marked: with inkscape:groupmode="layer"; a drawing whose layers are plain groups gets a plain
    // group, so that its other groups stay layers when it is read again.
    void WriteLayer(pugi::xml_node Parent, const THostLayer& L, bool Marked = true) const {
        pugi::xml_node G = Parent.append_child("g");
        if (!L.SvgId.empty()) G.append_attribute("id") = L.SvgId.c_str();
        if (Marked) G.append_attribute("inkscape:groupmode") = "layer";
        G.append_attribute("inkscape:label") = L.Name.c_str();
        // Null for the shape keeps a fill-rule the layer declared instead of deriving one.
        WriteStyle(G, L.Style, L.StyleScale, true, nullptr);
        for (const THostShape& S : L.Shapes) WriteShape(G, S);
    }

private:
    TPointD Out(const TPointD& P) const { return FFlip.Apply(P); }
    TAffine FFlip;
    // Length factor of the frame, the square root of its area factor: a determinant of 4 doubles
    // lengths. WriteStyle needs it for stroke widths.
    double FFrameScale = 1.0;
};

// Searches the whole subtree, as the prefix may sit on a nested shape while the declaration goes
// on the top element.
bool UsesInkscapePrefix(const pugi::xml_node& N) {
    for (const pugi::xml_attribute& A : N.attributes())
        if (std::strncmp(A.name(), "inkscape:", 9) == 0) return true;
    for (pugi::xml_node C : N.children())
        if (C.type() == pugi::node_element && UsesInkscapePrefix(C)) return true;
    return false;
}

// Writes a drawing that was read: its text, with every layer and shape that changed, and everything
// new, spliced in at the place of the element it came from.
class TSpliceWriter {
public:
    // Keeps references to the page, the source and its text, so these have to outlive the writer.
    // FFlipDown measures y down from the top edge: with a PageHeight of 297, y = 297 becomes 0 and
    // y = 0 becomes 297.
    TSpliceWriter(const THostPage& Page, const TSvgSourceDocument& Source)
        : FPage(Page), FSource(Source), FText(Source.Text), FFlipDown{1, 0, 0, -1, 0, Source.PageHeight} {}

    // Pairs layers and loose shapes with the root's children by their Source pointer, walks the
    // children in text order and copies, renders or drops them, then adds what has no partner
    // before the end tag.
    std::string Write() {
        const TSvgElementSource& Root = FSource.Root;
        std::map<const TSvgElementSource*, const THostLayer*> Layers;
        std::map<const TSvgElementSource*, const THostShape*> Loose;
        std::vector<const THostLayer*> NewLayers;
        std::vector<const THostShape*> NewLoose;
        std::set<const TSvgElementSource*> Known;
        for (const auto& C : Root.Children) Known.insert(C.get());
        for (const THostLayer& L : FPage.Layers) {
            // A virtual layer has no element of its own to match; its shapes are looked up one by
            // one among the root's children.
            if (L.Source && L.Source->Virtual) {
                for (const THostShape& S : L.Shapes)
                    if (!(S.Source && Known.count(S.Source.get()) && Loose.emplace(S.Source.get(), &S).second))
                        NewLoose.push_back(&S);
            } else if (!(L.Source && Known.count(L.Source.get()) && Layers.emplace(L.Source.get(), &L).second)) {
                // Reached with no source, with one that is not a child of the root, or with one
                // already taken: emplace refuses a second layer with the same source, which then
                // counts as new.
                NewLayers.push_back(&L);
            }
        }
        std::string Out = FText.substr(0, Root.Begin) + StartTag(Root);
        std::size_t Pos = Root.InnerBegin;
        std::string Indent = "\n  ";
        for (const auto& Child : Root.Children) {
            // The gap is copied even when the child after it was removed, so comments between
            // elements survive.
            Gap(Out, Pos, Child->Begin, Indent);
            Pos = Child->End;
            if (auto L = Layers.find(Child.get()); L != Layers.end()) Out += RenderLayer(*L->second, *Child);
            else if (auto S = Loose.find(Child.get()); S != Loose.end()) Out += RenderShape(*S->second, Root, 1);
        }
        const TAffine Frame = FrameOf(Root);
        for (const THostShape* S : NewLoose) Out += Indent + Fresh(*S, Frame, 1);
        for (const THostLayer* L : NewLayers) Out += Indent + FreshLayer(*L, Frame);
        Out += EndOfContent(Root, Pos);
        if (Root.End < FText.size()) Out.append(FText, Root.End, std::string::npos);
        return Out;
    }

private:
    // Opens a self-closing element so that content can follow: its last two characters are cut and
    // '>' takes their place. EndOfContent then supplies the end tag, so the two must be used as a
    // pair.
    std::string StartTag(const TSvgElementSource& E) const {
        if (E.SelfClosing) return FText.substr(E.Begin, E.End - 2 - E.Begin) + ">";
        return FText.substr(E.Begin, E.InnerBegin - E.Begin);
    }
    // Pos is the end of the last member, and the text from there runs through the end tag. A
    // self-closing element has no such text, so Pos is ignored and the tag is made.
    std::string EndOfContent(const TSvgElementSource& E, std::size_t Pos) const {
        if (E.SelfClosing) return "</" + E.Name + ">";
        return FText.substr(Pos, E.End - Pos);
    }
    // The text between two elements; the indentation before the next one is remembered for new ones.
    void Gap(std::string& Out, std::size_t From, std::size_t To, std::string& Indent) const {
        if (To < From) return;
        Out.append(FText, From, To - From);
        // To - 1 would wrap at 0. A newline counts when it lies inside this gap and white space
        // alone follows it; Indent then holds the newline plus the spaces before the next element,
        // and otherwise keeps its former value.
        std::size_t NewLine = FText.rfind('\n', To == 0 ? 0 : To - 1);
        if (NewLine != std::string::npos && NewLine >= From) {
            bool Blank = true;
            for (std::size_t I = NewLine + 1; I < To; ++I)
                if (!IsWsp(FText[I])) Blank = false;
            if (Blank) Indent = FText.substr(NewLine, To - NewLine);
        }
    }

    // Page millimetres (y up) to the user units of the element's content.
    TAffine FrameOf(const TSvgElementSource& E) const { return Compose(Invert(E.Matrix), FFlipDown); }
    // Has to hold before a container's content is spliced, since that needs FrameOf; the
    // determinant is tested first so that Invert does not meet a singular matrix.
    bool Invertible(const TSvgElementSource& E) const {
        return E.Matrix.IsFinite() && E.Matrix.Determinant() != 0 && Compose(Invert(E.Matrix), FFlipDown).IsFinite();
    }

    std::string Print(const pugi::xml_document& Doc, int Depth) const {
        std::string Out;
        for (pugi::xml_node N : Doc.children()) {
            if (N.type() != pugi::node_element) continue;
            // A piece spliced into text that does not declare the inkscape prefix needs the
            // declaration on itself, or the prefix would be unbound.
            if (!FSource.DeclaresInkscape && UsesInkscapePrefix(N))
                N.prepend_attribute("xmlns:inkscape") = InkscapeNamespace;
            std::ostringstream Stream;
            // Depth indents the inner lines. The indentation before the first line and the newline
            // after the last are cut off, because the caller's gap or Indent already supplies
            // them.
            N.print(Stream, "  ", pugi::format_indent, pugi::encoding_utf8, static_cast<unsigned>(Depth));
            std::string Text = Stream.str();
            std::size_t B = 0;
            while (B < Text.size() && (Text[B] == ' ' || Text[B] == '\t')) ++B;
            std::size_t E = Text.size();
            while (E > B && (Text[E - 1] == '\n' || Text[E - 1] == '\r')) --E;
            Out += Text.substr(B, E - B);
        }
        return Out;
    }

    // Goes through a throwaway document, as TSvgWriter writes nodes and the splicing needs text.
    // Frame must be that of the element the text ends up in.
    std::string Fresh(const THostShape& S, const TAffine& Frame, int Depth) const {
        pugi::xml_document Doc;
        TSvgWriter(Frame).WriteShape(Doc, S);
        return Print(Doc, Depth);
    }

    std::string FreshLayer(const THostLayer& L, const TAffine& Frame) const {
        pugi::xml_document Doc;
        TSvgWriter(Frame).WriteLayer(Doc, L, FSource.MarksLayers);
        return Print(Doc, 1);
    }

    // An equal fingerprint returns the old text. An equal own fingerprint puts the change among
    // the members, so the start tag stays and they are spliced. Otherwise, or when the element's
    // matrix cannot be inverted, the layer is written whole and its unchanged shapes are rendered
    // anew too.
    std::string RenderLayer(const THostLayer& L, const TSvgElementSource& Source) const {
        if (LayerPrint(L) == Source.Fingerprint) return FText.substr(Source.Begin, Source.End - Source.Begin);
        if (LayerOwnPrint(L) == Source.OwnFingerprint && Invertible(Source))
            return StartTag(Source) + SpliceChildren(L.Shapes, Source, 2);
        return FreshLayer(L, FrameOf(FSource.Root));
    }

    // A shape in the element it was read from (Parent).
    std::string RenderShape(const THostShape& S, const TSvgElementSource& Parent, int Depth) const {
        const TSvgElementSource& Source = *S.Source;
        if (ShapePrint(S) == Source.Fingerprint) return FText.substr(Source.Begin, Source.End - Source.Begin);
        if (S.Type == hstGroup && !S.Foreign && ShapeOwnPrint(S) == Source.OwnFingerprint && Invertible(Source))
            return StartTag(Source) + SpliceChildren(S.Children, Source, Depth + 1);
        // The frame is the parent's, whose start tag stays in the text with its transform; the
        // source's own transform goes with its tag.
        return Fresh(S, FrameOf(Parent), Depth);
    }

    // The content of a kept element and its end tag: kept members in their places, changed ones
    // written anew there, removed ones left out, new ones after the last member.
    std::string SpliceChildren(const std::vector<THostShape>& Shapes, const TSvgElementSource& Container, int Depth) const {
        std::set<const TSvgElementSource*> Known;
        for (const auto& C : Container.Children) Known.insert(C.get());
        std::map<const TSvgElementSource*, const THostShape*> Kept;
        std::vector<const THostShape*> New;
        for (const THostShape& S : Shapes)
            if (!(S.Source && Known.count(S.Source.get()) && Kept.emplace(S.Source.get(), &S).second)) New.push_back(&S);
        std::string Out;
        std::size_t Pos = Container.InnerBegin;
        // Used until Gap finds a real indentation: two spaces a level, so Depth 2 gives a newline
        // and four spaces.
        std::string Indent = "\n" + std::string(2 * static_cast<std::size_t>(Depth), ' ');
        for (const auto& Child : Container.Children) {
            Gap(Out, Pos, Child->Begin, Indent);
            Pos = Child->End;
            if (auto K = Kept.find(Child.get()); K != Kept.end()) Out += RenderShape(*K->second, Container, Depth);
        }
        const TAffine Frame = FrameOf(Container);
        for (const THostShape* S : New) Out += Indent + Fresh(*S, Frame, Depth);
        return Out + EndOfContent(Container, Pos);
    }

    const THostPage& FPage;
    const TSvgSourceDocument& FSource;
    const std::string& FText;
    TAffine FFlipDown;
};

}  // namespace

}  // namespace SvgInternal

std::string WriteSvgText(const THostPage& Page, int Unit, const TSvgExtras& Extras) {
    using SvgInternal::InkscapeNamespace, SvgInternal::Num, SvgInternal::PageSizeAttribute, SvgInternal::SvgNamespace,
        SvgInternal::TSvgWriter, SvgInternal::XLinkNamespace;
    // Unit and the other extras play no part on this path.
    if (Extras.Source) return SvgInternal::TSpliceWriter(Page, *Extras.Source).Write();
    pugi::xml_document Doc;
    pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
    Decl.append_attribute("version") = "1.0";
    Decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node Root = Doc.append_child("svg");
    Root.append_attribute("xmlns") = SvgNamespace;
    bool HasInkscape = false, HasXLink = false;
    for (const TStyleProperty& A : Extras.RootAttributes) {
        // The default namespace is already there, and a second xmlns would break the document; the
        // two flags below prevent the same for the prefixes.
        if (A.first == "xmlns") continue;
        if (A.first == "xmlns:inkscape") HasInkscape = true;
        if (A.first == "xmlns:xlink") HasXLink = true;
        Root.append_attribute(A.first.c_str()) = A.second.c_str();
    }
    if (!HasInkscape) Root.append_attribute("xmlns:inkscape") = InkscapeNamespace;
    if (!HasXLink) Root.append_attribute("xmlns:xlink") = XLinkNamespace;
    double PerUnit = 1.0;
    const char* Suffix = "mm";
    switch (Unit) {
        case huInch: Suffix = "in"; break;
        case huCentimeter: Suffix = "cm"; break;
        case huPoint: Suffix = "pt"; break;
        case huPica: Suffix = "pc"; break;
        case huPixel: Suffix = "px"; break;
        // An unknown unit falls back to millimetres, which keeps the factor from UnitToMM and
        // Suffix in step.
        default: Unit = huMillimeter; break;
    }
    UnitToMM(Unit, PerUnit);
    // The canvas is the page, widened to everything drawn outside it (user units are millimetres and
    // y runs down from the page's top edge).
    TBoundsD Canvas{0.0, 0.0, Page.Width, Page.Height, true};
    for (const THostLayer& L : Page.Layers)
        for (const THostShape& S : L.Shapes) Canvas.Unite(ShapeBounds(S));
    const bool Widened = Canvas.MinX < 0.0 || Canvas.MinY < 0.0 || Canvas.MaxX > Page.Width || Canvas.MaxY > Page.Height;
    const double CanvasW = Canvas.MaxX - Canvas.MinX, CanvasH = Canvas.MaxY - Canvas.MinY;
    // Width and height are in the chosen unit and the viewBox in millimetres: at 25.4 mm an inch,
    // a canvas of 254 mm gives 10in beside a viewBox width of 254.
    Root.append_attribute("width") = (Num(CanvasW / PerUnit) + Suffix).c_str();
    Root.append_attribute("height") = (Num(CanvasH / PerUnit) + Suffix).c_str();
    // A page 100 high with a shape reaching up to y = 120 gives a top of 100 - 120 = -20 and a
    // height of 120.
    Root.append_attribute("viewBox") = (Num(Canvas.MinX) + " " + Num(Page.Height - Canvas.MaxY) + " " + Num(CanvasW) +
                                        " " + Num(CanvasH)).c_str();
    // Width and height describe the widened canvas, so the page's own size has to be stated
    // separately.
    if (Widened)
        Root.append_attribute(PageSizeAttribute) = (Num(Page.Width) + " " + Num(Page.Height)).c_str();
    Root.append_attribute("version") = "1.1";
    if (Extras.Elements)
        for (pugi::xml_node N : Extras.Elements->children()) Root.append_copy(N);

    // Flips y about the page height and not the canvas: what lies above the page gets a negative
    // y, which the viewBox covers.
    TSvgWriter W(TAffine{1, 0, 0, -1, 0, Page.Height});
    for (const THostLayer& L : Page.Layers) W.WriteLayer(Root, L);
    std::ostringstream Out;
    Doc.save(Out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return Out.str();
}

void WriteSvgFile(const std::string& Path, const THostPage& Page, int Unit, const TSvgExtras& Extras) {
    // The text is complete before the file is touched, so a failure while rendering leaves the
    // file as it was.
    const std::string Text = WriteSvgText(Page, Unit, Extras);
    try {
        WriteFileSafely(Path, Text);
    } catch (const EFileWriteError& E) {
        throw ESvgError(E.what());
    }
}

}  // namespace tess
