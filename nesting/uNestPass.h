// The placement pass: one greedy sweep that places parts on one sheet, part by part, at the best
// exactly tested candidate position.
#pragma once

#include <cstdint>
#include <vector>

#include "nesting/uNestContacts.h"
#include "nesting/uNestModels.h"

namespace tess {

// The order in which a pass takes the parts, largest key first.
enum class TNestPassOrder : std::uint8_t {
    OutlineArea,      // area inside the outer outline where parts may nest in holes, else the part's area
    PartArea,         // the part's area
    ShuffledArea,     // the part's area scaled by a factor in [0.75, 1.25] drawn from its index and ShuffleSeed
    ShuffledBoxArea,  // the area of the part's bounding box scaled by a factor in [0.9, 1.1], drawn likewise
};

// Where a pass looks for positions after the corners every mode tries first (of the sheet, of the
// placed parts' boxes, of their open pockets and of the holes parts may nest in).
enum class TNestPassCandidates : std::uint8_t {
    // Estimated vertex contacts with the placed parts, then a grid scan; each part on a short budget.
    VerticesAndGrid,
    // The exact contact positions of a TNestContactCache; each part on an even share of the time left.
    ContactCache,
};

// What a pass minimises when it chooses among the positions that fit.
enum class TNestPassScore : std::uint8_t {
    Low,     // the used height first, then the used width
    Narrow,  // the used width first, then the used height
};

// The modes of a pass. Each is one ordering, one candidate source (Quick: vertices and grid;
// Contact: the contact cache) and one score (see NestPassModeTraits).
enum class TNestPassMode : std::uint8_t {
    QuickOutlineLow,
    QuickAreaNarrow,
    QuickAreaLow,
    QuickShuffledNarrow,
    ContactShuffledLow,
    ContactShuffledNarrow,
    // As ContactShuffledLow on box areas; scores the footprint when the pass shrinks one.
    ContactBoxesLow,
};

struct TNestPassModeTraits {
    TNestPassOrder Order;
    // Draws the factors of a shuffled order; each shuffled mode has its own.
    int ShuffleSeed;
    TNestPassCandidates Candidates;
    TNestPassScore Score;
    // With TNestPassGoal::SmallerFootprint the score is the area of the layout's bounding box.
    bool ScoresFootprint;
};

constexpr TNestPassModeTraits NestPassModeTraits(TNestPassMode Mode) {
    using enum TNestPassOrder;
    using enum TNestPassCandidates;
    using enum TNestPassScore;
    switch (Mode) {
        case TNestPassMode::QuickOutlineLow: return {OutlineArea, 0, VerticesAndGrid, Low, false};
        case TNestPassMode::QuickAreaNarrow: return {PartArea, 0, VerticesAndGrid, Narrow, false};
        case TNestPassMode::QuickAreaLow: return {PartArea, 0, VerticesAndGrid, Low, false};
        case TNestPassMode::QuickShuffledNarrow: return {ShuffledArea, 3, VerticesAndGrid, Narrow, false};
        case TNestPassMode::ContactShuffledLow: return {ShuffledArea, 4, ContactCache, Low, false};
        case TNestPassMode::ContactShuffledNarrow: return {ShuffledArea, 5, ContactCache, Narrow, false};
        case TNestPassMode::ContactBoxesLow: return {ShuffledBoxArea, 6, ContactCache, Low, true};
    }
    return {OutlineArea, 0, VerticesAndGrid, Low, false};
}

constexpr bool UsesContactCache(TNestPassMode Mode) {
    return NestPassModeTraits(Mode).Candidates == TNestPassCandidates::ContactCache;
}

// How a pass starts from the previous layout.
enum class TNestPassStart : std::uint8_t {
    // Ignores Previous.
    EmptySheet,
    // Keeps every placement and tries only the unplaced parts, each in the first rotation that fits.
    KeepPrevious,
    // Keeps every placement and searches the unplaced parts afresh.
    RetryUnplaced,
    // Takes out the placements reaching highest and places them again after the unplaced parts.
    ReopenTop,
    // Likewise the placements reaching furthest right.
    ReopenRight,
    // Likewise the placements starting lowest.
    ReopenBottom,
};

// What a pass is after: more parts placed, or the same parts in a smaller footprint. The latter
// reopens fewer placements (a third, at most eight) and makes a mode that ScoresFootprint score
// the area of the layout's bounding box.
enum class TNestPassGoal : std::uint8_t {
    PlaceMore,
    SmallerFootprint,
};

struct TNestPassInput {
    const std::vector<TNestPart>& Parts;
    // Its TimeLimitSeconds bounds the pass.
    const TNestSettings& Settings;
    TNestPassMode Mode = TNestPassMode::QuickOutlineLow;
    TNestRunHooks Hooks{};
    // Serves the modes that use contact candidates; without it they try only the corners.
    TNestContactCache* Contacts = nullptr;
    // A result over the same parts; needed unless Start is EmptySheet (none is an empty layout).
    const TNestResult* Previous = nullptr;
    TNestPassStart Start = TNestPassStart::EmptySheet;
    TNestPassGoal Goal = TNestPassGoal::PlaceMore;
};

// One greedy sweep over one sheet. Result may be the record Input.Previous points to.
void CalculateNestPass(TNestResult& Result, const TNestPassInput& Input);

}  // namespace tess
