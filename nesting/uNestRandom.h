// A small, fast random generator (xoshiro256**) with its own conversions, so that a seeded search
// gives the same sequence with every compiler and standard library.
#pragma once

#include <cstdint>

namespace tess {

class TNestRandom {
public:
    explicit TNestRandom(std::uint64_t Seed) {
        // splitmix64 spreads the seed over the four words of state.
        for (auto& Word : FState) {
            Seed += 0x9E3779B97F4A7C15ull;
            std::uint64_t Z = Seed;
            Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
            Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
            Word = Z ^ (Z >> 31);
        }
    }

    std::uint64_t Next() {
        const std::uint64_t Result = Rotl(FState[1] * 5, 7) * 9;
        const std::uint64_t T = FState[1] << 17;
        FState[2] ^= FState[0];
        FState[3] ^= FState[1];
        FState[1] ^= FState[2];
        FState[0] ^= FState[3];
        FState[2] ^= T;
        FState[3] = Rotl(FState[3], 45);
        return Result;
    }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Uniform in [Lo, Hi]; Lo when the range is empty.
    double Uniform(double Lo, double Hi) { return Hi > Lo ? Lo + (Hi - Lo) * Unit() : Lo; }
    // Uniform in 0 .. Count - 1 (Count > 0).
    int Below(int Count) { return static_cast<int>((Next() >> 33) % static_cast<std::uint64_t>(Count)); }

private:
    std::uint64_t FState[4];
    static std::uint64_t Rotl(std::uint64_t X, int K) { return (X << K) | (X >> (64 - K)); }
};

}  // namespace tess
