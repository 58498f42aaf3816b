// How many copies of each selected shape a job nests.
//
// Every shape is wanted once unless something says otherwise; the first of these that speaks wins:
//   1. the headless nest's command line: copies=N for every part, or copies=KEY:N,KEY:N,... for the
//      parts a key names;
//   2. the drawing: the shape's object data field "data-copies" (an SVG element's data-copies="N");
//   3. one.
// The window shows the drawing's quantity in the shape list's "Adet" column, where the user may change
// it before nesting.
//
// A key names a part when it equals one of the names the part answers to: its name (an SVG shape's
// label, else its id) and its SVG id; a DXF part answers to its block name (when it comes from one
// block) and its layer name. A key that names several parts (a label shared by several shapes)
// sets them all; two keys that name one part must agree. Keys are compared exactly, letter case
// included, as ids are.
//
// The copies of a shape are parts of their own with the shape's SourceIndex, so the export draws one
// copy of the source shape for every placement, and leftovers are counted per source shape.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corel/uCorelModels.h"
#include "corel/uCorelTexts.h"
#include "geometry/uGeometryTypes.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"

namespace tess {

// The largest quantity of one shape, and the most parts one job may hold in all.
inline constexpr std::int32_t MaxPartCopies = 10000;
inline constexpr std::int64_t MaxJobCopies = 10000;

// Object data fields of a shape that this module reads: the quantity the drawing asks for, and the
// drawing's own id of the shape (an SVG element's id), which is a key besides the shape's name.
inline constexpr const char* QuantityDataField = "data-copies";
inline constexpr const char* IdDataField = "id";

// A quantity that is not a whole number from 1 to MaxPartCopies, a copies= value that does not read, a
// key that names no part, a key given twice, or a job beyond MaxJobCopies parts.
class EQuantityError : public ESettingsError {
public:
    using ESettingsError::ESettingsError;
    std::string ClassName() const override { return "EQuantityError"; }
};

// Reads a quantity: ASCII digits only (blanks around them are ignored), 1 to MaxPartCopies. False for
// anything else: empty, a sign, a fraction, an exponent, zero, or a number beyond the limit.
bool TryParseQuantity(const std::string& Text, std::int32_t& Copies);
// The same; raises EQuantityError `What: "Text" geçersiz. ` + QuantityRuleText.
std::int32_t ParseQuantity(const std::string& Text, const std::string& What);

struct TQuantityEntry {
    std::string Key;
    std::int32_t Copies = 1;
};

// The value of copies= on the command line.
struct TQuantityRequest {
    bool ForEveryPart = false;  // copies=N
    std::int32_t Copies = 1;    // that N
    std::vector<TQuantityEntry> Entries;  // copies=KEY:N,... in the order given
    bool Empty() const { return !ForEveryPart && Entries.empty(); }
};

// Reads "N" or "KEY:N,KEY:N,...": entries are split at commas, each at its last colon (so a key may
// hold colons), blanks around keys and numbers are ignored. Raises EQuantityError naming the entry for
// an empty value or entry, a missing key or number, a bad quantity, or a key given twice.
TQuantityRequest ParseQuantityRequest(const std::string& Value);

// One part as the quantities see it: the names it answers to (the first is the one reports use) and
// the quantity its drawing asks for.
struct TQuantitySubject {
    std::vector<std::string> Names;
    std::int32_t Own = 1;
};

// The copies of every part: Request where it speaks, else the part's own. Raises EQuantityError for a
// key that names no part, two keys that name one part with different quantities, or a total beyond
// MaxJobCopies.
std::vector<std::int32_t> ResolveQuantities(const TQuantityRequest& Request, const std::vector<TQuantitySubject>& Parts);

// Raises EQuantityError when a quantity is out of range or the total is beyond MaxJobCopies.
void CheckJobCopies(const std::vector<std::int32_t>& Copies);

// ---------------------------------------------------------------------------------------------
// The drawing host's side.

// The object data of a shape, field name and text value, in the host's order (Shape.ObjectData).
std::vector<std::pair<std::string, std::string>> ReadObjectData(const TVariant& Shape);

// Takes the quantity and the further names of the shape at Position (1-based) of a selection from its
// object data into Info. Raises ECorelError naming the shape and its layer when data-copies is not a
// quantity.
void ApplyShapeObjectData(TCorelShapeInfo& Info, const std::vector<std::pair<std::string, std::string>>& Data,
                          int Position);

// The subjects of a selection, shape by shape.
std::vector<TQuantitySubject> QuantitySubjects(const TCorelSelectionInfo& Info);

// Copies[I] parts for every part I, in order, each a copy of its source (same SourceIndex). Copies
// must have one entry per part (EQuantityError otherwise) and pass CheckJobCopies.
std::vector<TNestPart> ExpandCopies(const std::vector<TNestPart>& Parts, const std::vector<std::int32_t>& Copies);

// ---------------------------------------------------------------------------------------------
// The count of a result, per source shape.

struct TPartTally {
    std::int32_t SourceIndex = 0;
    std::int32_t Wanted = 0;
    std::int32_t Placed = 0;
    std::int32_t Left() const { return Wanted - Placed; }
};

// One entry per source shape, in the order of the parts' first copies.
std::vector<TPartTally> TallyCopies(const std::vector<TNestPart>& Parts, const TNestResult& R);

// `NAME: P / W adet yerleşti, L adet yerleşmedi.` for every source shape with a copy left over, one
// per line with two blanks in front, no line end after the last; empty when every copy was placed.
// NameOf gives the report name of a source shape.
std::string LeftoverTallyLines(const std::vector<TNestPart>& Parts, const TNestResult& R,
                               const std::function<std::string(std::int32_t SourceIndex)>& NameOf);
// The same with every source shape named as the headless nest's reports name it (label or id, and
// layer) from the selection it was read with.
std::string LeftoverTallyLines(const std::vector<TNestPart>& Parts, const TNestResult& R,
                               const TCorelSelectionInfo& Info);

}  // namespace tess
