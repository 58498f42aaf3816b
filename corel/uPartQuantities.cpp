/*
 * Settles how many copies of each shape are nested, and afterwards counts how many found a place.
 * Command line text becomes a request, object data becomes each shape's own quantity and names,
 * and ResolveQuantities merges the two into one number per part. ExpandCopies then repeats the
 * parts by those numbers for the engine, and the tally folds the result back by SourceIndex. The
 * vectors are matched by position, so parts, subjects and copies must keep the same order
 * throughout.
 */
#include "corel/uPartQuantities.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "corel/uCorelConnection.h"
#include "corel/uCorelTexts.h"
#include "support/uText.h"

namespace tess {

namespace {

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// The rule text is appended after formatting, so it is never read as a format string itself.
std::string Invalid(const std::string& What, const std::string& Text) {
    return FormatText(QuantityInvalidFormat, What.c_str(), Text.c_str()) + QuantityRuleText;
}

constexpr const char* CopiesName = "copies";

}  // namespace

// Copies is written only on success, so a caller's value survives a refused text.
bool TryParseQuantity(const std::string& Text, std::int32_t& Copies) {
    const std::string T = Trim(Text);
    if (T.empty()) return false;
    std::int64_t Value = 0;
    for (const char C : T) {
        if (C < '0' || C > '9') return false;
        Value = Value * 10 + (C - '0');
        // Leading zeros are harmless; anything past the limit is refused before it can overflow.
        if (Value > MaxPartCopies) return false;
    }
    if (Value < 1) return false;
    Copies = static_cast<std::int32_t>(Value);
    return true;
}

std::int32_t ParseQuantity(const std::string& Text, const std::string& What) {
    std::int32_t Copies = 0;
    if (!TryParseQuantity(Text, Copies)) throw EQuantityError(Invalid(What, Text));
    return Copies;
}

TQuantityRequest ParseQuantityRequest(const std::string& Value) {
    TQuantityRequest R;
    if (Trim(Value).empty())
        throw EQuantityError(FormatText(CopiesEmptyFormat, CopiesName));
    // Without a colon the whole value must be one number, so "3,4" fails in ParseQuantity at the
    // comma instead of being split into entries.
    if (Value.find(':') == std::string::npos) {
        R.ForEveryPart = true;
        R.Copies = ParseQuantity(Value, CopiesName);
        return R;
    }
    std::set<std::string> Keys;
    std::size_t Start = 0;
    // Commas are split first, so a key can never contain one. A trailing comma leaves Start at the
    // end of Value, where substr yields an empty entry that is refused.
    while (true) {
        const std::size_t Comma = Value.find(',', Start);
        const std::string Raw = Value.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
        const std::string Entry = Trim(Raw);
        if (Entry.empty())
            throw EQuantityError(FormatText(CopiesEmptyEntryFormat, CopiesName));
        // The last colon separates the number: "a:b:3" gives key "a:b" and 3 copies.
        const std::size_t Colon = Entry.rfind(':');
        if (Colon == std::string::npos)
            throw EQuantityError(FormatText(CopiesEntryFormFormat, CopiesName, Entry.c_str()));
        TQuantityEntry E;
        E.Key = Trim(Entry.substr(0, Colon));
        if (E.Key.empty()) throw EQuantityError(FormatText(CopiesNoKeyFormat, CopiesName, Entry.c_str()));
        E.Copies = ParseQuantity(Entry.substr(Colon + 1), FormatText(CopiesKeyWhatFormat, CopiesName, E.Key.c_str()));
        // Keys are compared after trimming, so "a:2, a :2" is refused as a repeat even though the
        // quantities agree.
        if (!Keys.insert(E.Key).second)
            throw EQuantityError(FormatText(CopiesKeyTwiceFormat, CopiesName, E.Key.c_str()));
        R.Entries.push_back(E);
        if (Comma == std::string::npos) break;
        Start = Comma + 1;
    }
    return R;
}

// Works on final quantities from whatever source, so each is checked again even if it was parsed
// before. The 64-bit total lets the message show the full sum; two parts of 6000 pass singly but
// fail together at 12000.
void CheckJobCopies(const std::vector<std::int32_t>& Copies) {
    std::int64_t Total = 0;
    for (const std::int32_t C : Copies) {
        if (C < 1 || C > MaxPartCopies) throw EQuantityError(Invalid(QuantityWhat, std::to_string(C)));
        Total += C;
    }
    if (Total > MaxJobCopies)
        throw EQuantityError(FormatText(JobCopiesFormat, static_cast<long long>(Total), static_cast<long long>(MaxJobCopies)));
}

std::vector<std::int32_t> ResolveQuantities(const TQuantityRequest& Request, const std::vector<TQuantitySubject>& Parts) {
    std::vector<std::int32_t> Copies(Parts.size());
    // Start from the general quantity or the drawing's own; parts that no key names keep this
    // value.
    for (std::size_t I = 0; I < Parts.size(); ++I) Copies[I] = Request.ForEveryPart ? Request.Copies : Parts[I].Own;
    // The entry that set each part, to catch two keys that name one part and disagree.
    std::vector<const TQuantityEntry*> SetBy(Parts.size(), nullptr);
    for (const TQuantityEntry& E : Request.Entries) {
        bool Named = false;
        for (std::size_t I = 0; I < Parts.size(); ++I) {
            const std::vector<std::string>& Names = Parts[I].Names;
            if (std::find(Names.begin(), Names.end(), E.Key) == Names.end()) continue;
            Named = true;
            // With keys a and b both naming one part, "a:2,b:2" passes and "a:2,b:3" raises.
            // Because disagreement is refused, the order of entries cannot change the outcome.
            if (SetBy[I] && SetBy[I]->Copies != E.Copies) {
                const std::string Name = Names.empty() ? std::string() : Names.front();
                throw EQuantityError(
                    FormatText(CopiesKeysDisagreeFormat, CopiesName, SetBy[I]->Key.c_str(), E.Key.c_str(), Name.c_str()));
            }
            SetBy[I] = &E;
            Copies[I] = E.Copies;
        }
        // A key that matches nothing is an error, so a mistyped name does not silently leave a
        // part at its default quantity.
        if (!Named)
            throw EQuantityError(FormatText(CopiesKeyUnknownFormat, CopiesName, E.Key.c_str()));
    }
    CheckJobCopies(Copies);
    return Copies;
}

std::vector<std::pair<std::string, std::string>> ReadObjectData(const TVariant& Shape) {
    std::vector<std::pair<std::string, std::string>> Data;
    const TVariant Items = Shape.Get("ObjectData");
    const int Count = Items.Get("Count").AsInteger();
    // The host's collection counts from 1, hence the inclusive upper bound.
    for (int I = 1; I <= Count; ++I) {
        const TVariant Item = Items.Get("Item", {TVariant(I)});
        Data.emplace_back(Item.Get("Name").AsString(), Item.Get("Value").AsString());
    }
    return Data;
}

void ApplyShapeObjectData(TCorelShapeInfo& Info, const std::vector<std::pair<std::string, std::string>>& Data,
                          int Position) {
    // Resetting first lets the same Info be filled again without piling up names or keeping an old
    // quantity. Name, StaticID and LayerName must already be set, as the code below reads them.
    Info.OtherNames.clear();
    Info.Copies = 1;
    for (const auto& [Field, Value] : Data) {
        if (Field == IdDataField) {
            // An id equal to the shape's name would add no new key, so it is left out.
            if (!Value.empty() && Value != Info.Name) Info.OtherNames.push_back(Value);
        } else if (Field == QuantityDataField) {
            std::int32_t Copies = 0;
            if (!TryParseQuantity(Value, Copies)) {
                // The message identifies the shape by its position plus its quoted name, or by
                // StaticID when it has no name.
                std::string Shape = FormatText(QuantityShapeFormat, Position) +
                                    (Info.Name.empty() ? FormatText(QuantityShapeIdFormat, static_cast<int>(Info.StaticID))
                                                       : Quoted(Info.Name));
                if (!Info.LayerName.empty()) Shape += FormatText(QuantityShapeLayerFormat, Info.LayerName.c_str());
                throw ECorelError(Shape + FormatText(QuantityDataInvalidFormat, QuantityDataField, Value.c_str()) +
                                  QuantityRuleText);
            }
            Info.Copies = Copies;
        }
    }
}

std::vector<TQuantitySubject> QuantitySubjects(const TCorelSelectionInfo& Info) {
    std::vector<TQuantitySubject> Subjects;
    Subjects.reserve(Info.Shapes.size());
    for (const TCorelShapeInfo& S : Info.Shapes) {
        TQuantitySubject Q;
        // The name goes first because the disagreement message uses the first entry; an unnamed
        // shape is then shown by its first other name, if it has one.
        if (!S.Name.empty()) Q.Names.push_back(S.Name);
        Q.Names.insert(Q.Names.end(), S.OtherNames.begin(), S.OtherNames.end());
        Q.Own = S.Copies;
        Subjects.push_back(std::move(Q));
    }
    return Subjects;
}

std::vector<TNestPart> ExpandCopies(const std::vector<TNestPart>& Parts, const std::vector<std::int32_t>& Copies) {
    // Compared before anything is indexed, since the loop below reads Copies[I] for every part.
    if (Copies.size() != Parts.size())
        throw EQuantityError(FormatText(CopiesMismatchFormat, Copies.size(), Parts.size()));
    // Rules out negative quantities before the cast to size_t, and bounds the memory reserved.
    CheckJobCopies(Copies);
    std::vector<TNestPart> Out;
    std::size_t Total = 0;
    for (const std::int32_t C : Copies) Total += static_cast<std::size_t>(C);
    Out.reserve(Total);
    // Copies of one shape end up next to each other: quantities {2, 1} for parts A and B give A,
    // A, B.
    for (std::size_t I = 0; I < Parts.size(); ++I)
        for (std::int32_t K = 0; K < Copies[I]; ++K) Out.push_back(Parts[I]);
    return Out;
}

std::vector<TPartTally> TallyCopies(const std::vector<TNestPart>& Parts, const TNestResult& R) {
    std::vector<TPartTally> Tally;
    std::map<std::int32_t, std::size_t> Slot;
    std::vector<std::size_t> SlotOfPart(Parts.size());
    for (std::size_t P = 0; P < Parts.size(); ++P) {
        const std::int32_t Source = Parts[P].SourceIndex;
        // emplace keeps an existing slot, so Tally.size() is used only for a source met for the
        // first time. Sources 4, 4, 1 give slots 0, 0, 1 and wanted counts 2 and 1.
        auto [It, New] = Slot.emplace(Source, Tally.size());
        if (New) Tally.push_back(TPartTally{Source, 0, 0});
        ++Tally[It->second].Wanted;
        SlotOfPart[P] = It->second;
    }
    for (const TNestPlacement& Pl : R.Placements) {
        // A negative PartIndex turns into a huge unsigned value, so the single comparison below
        // rejects it too.
        const std::size_t P = static_cast<std::size_t>(Pl.PartIndex);
        if (P < Parts.size()) ++Tally[SlotOfPart[P]].Placed;
    }
    return Tally;
}

std::string LeftoverTallyLines(const std::vector<TNestPart>& Parts, const TNestResult& R,
                               const std::function<std::string(std::int32_t SourceIndex)>& NameOf) {
    std::string Text;
    for (const TPartTally& T : TallyCopies(Parts, R)) {
        if (T.Left() <= 0) continue;
        const std::string Name = NameOf(T.SourceIndex);
        const std::string Line = FormatText(LeftoverTallyFormat, Name.c_str(), T.Placed, T.Wanted, T.Left());
        // The break goes before each line but the first, which leaves none at the end.
        if (!Text.empty()) Text += '\n';
        Text += Line;
    }
    return Text;
}

std::string LeftoverTallyLines(const std::vector<TNestPart>& Parts, const TNestResult& R,
                               const TCorelSelectionInfo& Info) {
    return LeftoverTallyLines(Parts, R, [&](std::int32_t Source) {
        const std::size_t S = static_cast<std::size_t>(Source);
        // A source outside the selection has no name or layer to show, so it is reported by its
        // 1-based number alone.
        if (Source < 0 || S >= Info.Shapes.size()) return ShapeReportName(std::string(), std::string(), Source + 1);
        return ShapeReportName(Info.Shapes[S].Name, Info.Shapes[S].LayerName, Source + 1);
    });
}

}  // namespace tess
