// Verdicts of the area test for touching pairs of a layout, keyed on the two parts, their angles
// and their relative offset in fixed steps: an open-addressing table, so that a look-up costs a
// probe or two in one array instead of a walk through a node list.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tess {

class TContactVerdicts {
public:
    struct TKey {
        std::int32_t PartA, AngleA, PartB, AngleB;
        double DX, DY;  // offset in steps, whole numbers
        bool operator==(const TKey&) const = default;
    };

    // At most Limit verdicts are kept; storing one more forgets all the others first.
    explicit TContactVerdicts(std::size_t Limit) : FLimit(Limit) {}

    // 1: overlap, 0: no overlap, -1: not known.
    int Find(const TKey& Key) const {
        if (FCount == 0) return -1;
        for (std::size_t I = Hash(Key) & FMask;; I = (I + 1) & FMask) {
            const TSlot& S = FSlots[I];
            if (S.State == Empty) return -1;
            if (S.Key == Key) return S.State == Overlaps ? 1 : 0;
        }
    }

    // Key must not be known yet.
    void Store(const TKey& Key, bool Overlap) {
        if (FCount >= FLimit) Clear();
        if ((FCount + 1) * 2 > FSlots.size()) Grow();
        std::size_t I = Hash(Key) & FMask;
        while (FSlots[I].State != Empty) I = (I + 1) & FMask;
        FSlots[I] = TSlot{Key, Overlap ? Overlaps : NoOverlap};
        ++FCount;
    }

    std::size_t Size() const { return FCount; }

private:
    enum : std::uint8_t { Empty = 0, NoOverlap = 1, Overlaps = 2 };
    struct TSlot {
        TKey Key;
        std::uint8_t State = Empty;
    };
    std::vector<TSlot> FSlots;
    std::size_t FMask = 0;
    std::size_t FCount = 0;
    std::size_t FLimit;

    static std::uint64_t Bits(double V) {
        std::uint64_t B;
        std::memcpy(&B, &V, sizeof B);
        return B;
    }
    static std::size_t Hash(const TKey& K) {
        std::uint64_t H = static_cast<std::uint32_t>(K.PartA) * 0x9E3779B97F4A7C15ull;
        H = (H ^ static_cast<std::uint32_t>(K.AngleA)) * 0xBF58476D1CE4E5B9ull;
        H = (H ^ static_cast<std::uint32_t>(K.PartB)) * 0x94D049BB133111EBull;
        H = (H ^ static_cast<std::uint32_t>(K.AngleB)) * 0x9E3779B97F4A7C15ull;
        H = (H ^ Bits(K.DX)) * 0xBF58476D1CE4E5B9ull;
        H = (H ^ Bits(K.DY)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(H ^ (H >> 31));
    }
    void Clear() {
        for (TSlot& S : FSlots) S.State = Empty;
        FCount = 0;
    }
    void Grow() {
        std::vector<TSlot> Old;
        Old.swap(FSlots);
        FSlots.assign(Old.empty() ? 1024 : Old.size() * 2, TSlot{});
        FMask = FSlots.size() - 1;
        FCount = 0;
        for (const TSlot& S : Old)
            if (S.State != Empty) {
                std::size_t I = Hash(S.Key) & FMask;
                while (FSlots[I].State != Empty) I = (I + 1) & FMask;
                FSlots[I] = S;
                ++FCount;
            }
    }
};

}  // namespace tess
