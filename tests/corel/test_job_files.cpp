// Diagnostic job files: the 80-bit number conversion, the exact byte image the writer produces, the
// round trip, the reader's limits and errors, a fuzz run of the reader against mutated files, and
// the job replay through the diagnostics runner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "selftest/uNestJobDiagnostics.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestJobFile.h"
#include "support/uText.h"
#include "tests/support/file_fixtures.h"

// ---------------------------------------------------------------------------------------------
// The largest single allocation request, so the fuzz run can prove that no count read from a file
// turns into an allocation of its own size.
namespace {
// Written from the replaced operator new, so it can be touched by any thread of the binary, hence
// atomic. It is constant-initialised to 0 and thus ready for allocations made while other statics
// are still being constructed. Tests store 0 just before the calls they measure.
std::atomic<std::size_t> GLargestAllocation{0};
}

// Replaces the global allocator for the whole test binary. The default operator new[] forwards
// here, so array buffers are seen too. The size is recorded before malloc runs, so a huge request
// counts even when it then fails.
void* operator new(std::size_t Size) {
    std::size_t Seen = GLargestAllocation.load(std::memory_order_relaxed);
    // Keeps a running maximum without a lock. A failed exchange reloads Seen, so the size is
    // compared again: with Seen 100 and Size 300, if another thread stores 500 first, Seen becomes
    // 500 and the loop ends. Relaxed order is enough because no other data depends on this number.
    while (Size > Seen && !GLargestAllocation.compare_exchange_weak(Seen, Size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* P = std::malloc(Size ? Size : 1)) return P;
    throw std::bad_alloc();
}
// The replacement pair is malloc/free by design; GCC cannot see that the two belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* P) noexcept { std::free(P); }
// The sized form must be replaced as well, because the compiler may call it for types of known
// size and the memory came from malloc.
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
#pragma GCC diagnostic pop

using namespace tess;

namespace {

namespace fs = std::filesystem;

// A scratch folder per test, removed afterwards.
class JobFileTest : public ::testing::Test {
protected:
    // The folder name joins suite, test and process ID, so tests run in parallel processes do not
    // share files.
    void SetUp() override {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        FDir = fs::temp_directory_path() /
               ("tessarant_jobs_" + std::string(Info->test_suite_name()) + "_" + Info->name() + "_" +
                std::to_string(::getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override {
        std::error_code Ec;
        // The error_code overload reports a failed removal through Ec instead of throwing, so a
        // leftover folder cannot fail a test that has passed.
        fs::remove_all(FDir, Ec);
    }
    std::string PathOf(const std::string& Name) const { return (FDir / Name).string(); }

    fs::path FDir;
};

// A file that cannot be opened gives an empty vector, so a caller that needs content has to check
// the size or compare the bytes.
std::vector<std::uint8_t> ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
    // Truncation matters for paths that are rewritten in a loop, such as cut.job and mutant.job:
    // without it the tail of a longer earlier file could follow the new bytes.
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 differ, and a NaN equals
// itself only with the same payload. memcpy avoids the undefined behaviour of reading a double
// through an integer pointer.
std::uint64_t Bits(double V) {
    std::uint64_t B;
    std::memcpy(&B, &V, sizeof B);
    return B;
}

// The inverse of Bits; it builds subnormals and NaNs with a chosen payload, which ordinary
// literals cannot express.
double FromBits(std::uint64_t B) {
    double V;
    std::memcpy(&V, &B, sizeof V);
    return V;
}

// Builds job files value by value, with explicit tags, for the cases the writer never produces.
struct TBytes {
    // Public so that tests can compare it with a written file, or cut and patch single bytes after
    // building.
    std::vector<std::uint8_t> Data;

    TBytes& Byte(std::uint8_t B) {
        Data.push_back(B);
        return *this;
    }
    // Writes the Count lowest bytes, lowest first: 300 (0x012C) with Count 2 gives 2C 01. Count
    // must not exceed 8, since a shift by 64 or more is undefined.
    TBytes& LE(std::uint64_t V, int Count) {
        for (int I = 0; I < Count; ++I) Data.push_back(static_cast<std::uint8_t>(V >> (8 * I)));
        return *this;
    }
    // Picks the narrowest tag that holds the value: 127 takes a tag and one byte, 128 a tag and
    // two, 32768 a tag and four. Values outside 32 bits would lose their upper half here, so
    // 64-bit integers are spelled out with jtInt64 and LE.
    TBytes& Int(std::int64_t V) {
        if (V >= -128 && V <= 127) return Byte(jtInt8).LE(static_cast<std::uint64_t>(V), 1);
        if (V >= -32768 && V <= 32767) return Byte(jtInt16).LE(static_cast<std::uint64_t>(V), 2);
        return Byte(jtInt32).LE(static_cast<std::uint64_t>(V), 4);
    }
    // One tag and ten bytes, 11 in all. The bytes come from the program's own DoubleToExtended, so
    // tests built on this helper rely on the Extended80 tests to prove the conversion itself.
    TBytes& Float(double V) {
        Byte(jtExtended);
        const TExtended80 E = DoubleToExtended(V);
        Data.insert(Data.end(), E.begin(), E.end());
        return *this;
    }
    TBytes& Bool(bool B) { return Byte(B ? jtTrue : jtFalse); }
    // The length is a single byte, so S may hold at most 255 bytes; a longer string would store a
    // wrapped count and shift every later value.
    TBytes& ShortString(const std::string& S) {
        Byte(jtString).Byte(static_cast<std::uint8_t>(S.size()));
        Data.insert(Data.end(), S.begin(), S.end());
        return *this;
    }
    TBytes& Settings(const TNestSettings& S) {
        // The list order is the order in the file and must match the reader. Eight numbers of 11
        // bytes and one tag-only Boolean make 89 bytes, a size that offset calculations below
        // depend on.
        for (double V : {S.SheetWidth, S.SheetHeight, S.Clearance, S.BorderGap, S.RotationStep, S.SearchStep,
                         S.TimeLimitSeconds, S.FlattenTolerance})
            Float(V);
        return Bool(S.AllowInsideHoles);
    }
    // A version-2 part head up to (not including) its contour count.
    TBytes& PartHead(int SourceIndex, int ShapeID, const std::string& Name, double Tolerance = 0.0) {
        // The two zeros are the origin, the Boolean is LinearContours and the last number
        // ContourTolerance. A version 1 head ends after the origin, so it cannot be built with
        // this method.
        return Int(SourceIndex).Int(ShapeID).ShortString(Name).Float(0).Float(0).Bool(true).Float(Tolerance);
    }
    // Writes the point count and then the corners without repeating the first one; the closing
    // edge is implied.
    TBytes& Square(double X0, double Y0, double Side) {
        Int(4);
        for (const auto& [X, Y] : {std::pair{X0, Y0}, {X0 + Side, Y0}, {X0 + Side, Y0 + Side}, {X0, Y0 + Side}})
            Float(X).Float(Y);
        return *this;
    }
};

TNestSettings SmallSheet() {
    TNestSettings S = DefaultNestSettings();
    // The width of 200 also serves the failed-load check, which expects the settings back at their
    // defaults: that check can tell a reset from an untouched record only while the default width
    // is not 200.
    S.SheetWidth = 200;
    S.SheetHeight = 100;
    S.Clearance = 2;
    S.BorderGap = 2;
    S.TimeLimitSeconds = 1;
    return S;
}

TPolygonD Poly(std::vector<TPointD> Points) { return MakePolygon(Points, true); }

TPolygonD Rect(double X0, double Y0, double X1, double Y1) {
    return Poly({{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}});
}

// Contours go through BuildRegion, the source of the depths, hole flags and parent links that the
// round trip later compares with those of the loaded part.
TNestPart MakePart(int Index, int ID, const std::string& Name, const TPolygonArray& Contours) {
    TNestPart P;
    P.SourceIndex = Index;
    P.SourceShapeID = ID;
    P.Name = Name;
    P.Geometry = BuildRegion(Contours);
    return P;
}

// Expects Proc to raise ExceptionClass with exactly Message.
template <typename ExceptionClass, typename Proc>
void ExpectRaises(Proc&& P, const std::string& Message, const std::string& Context = "") {
    // The specific handler must come before the one for Exception, or the base would catch
    // everything first. A class derived from ExceptionClass is accepted too, so the message is
    // compared exactly. Exceptions outside the Exception family pass through to googletest.
    try {
        P();
        ADD_FAILURE() << "nothing raised; expected " << Message << " " << Context;
    } catch (const ExceptionClass& E) {
        EXPECT_EQ(E.Message(), Message) << Context;
    } catch (const Exception& E) {
        ADD_FAILURE() << "raised " << E.ClassName() << ": " << E.Message() << "; expected " << Message << " "
                      << Context;
    }
}

// ---------------------------------------------------------------------------------------------
// 80-bit extended numbers

TEST(Extended80, KnownEncodings) {
    // SignExp holds the sign in bit 15 and an exponent biased by 16383; the significand keeps its
    // leading 1 explicitly. For 200 = 1.5625 * 2^7 the exponent is 16383 + 7 = 0x4006 and the top
    // byte 0xC8, as 0xC8 / 0x80 = 1.5625. Double subnormals become normal numbers: 2^-1074 has
    // exponent 16383 - 1074 = 0x3BCD.
    struct TCase {
        double Value;
        std::uint64_t Significand;
        unsigned SignExp;
    };
    const TCase Cases[] = {
        {1.0, 0x8000000000000000ull, 0x3FFF},
        {-2.5, 0xA000000000000000ull, 0xC000},
        {200.0, 0xC800000000000000ull, 0x4006},
        {0.1, 0xCCCCCCCCCCCCD000ull, 0x3FFB},
        {0.0, 0, 0},
        {-0.0, 0, 0x8000},
        {HUGE_VAL, 0x8000000000000000ull, 0x7FFF},
        {-HUGE_VAL, 0x8000000000000000ull, 0xFFFF},
        {DBL_MAX, 0xFFFFFFFFFFFFF800ull, 0x43FE},
        {DBL_MIN, 0x8000000000000000ull, 0x3C01},
        {FromBits(1), 0x8000000000000000ull, 0x3BCD},                    // smallest subnormal, 2^-1074
        {FromBits(0x000FFFFFFFFFFFFFull), 0xFFFFFFFFFFFFF000ull, 0x3C00},  // largest subnormal
    };
    for (const TCase& C : Cases) {
        const TExtended80 E = DoubleToExtended(C.Value);
        std::uint64_t Significand = 0;
        // Bytes 0 to 7 hold the significand, lowest first, so the loop runs from the top byte down
        // and shifts each one in.
        for (int I = 7; I >= 0; --I) Significand = (Significand << 8) | E[I];
        EXPECT_EQ(Significand, C.Significand) << C.Value;
        EXPECT_EQ(E[8] | (E[9] << 8), static_cast<int>(C.SignExp)) << C.Value;
        // The way back is compared by bits, as an ordinary comparison would let -0.0 come back as
        // 0.0.
        EXPECT_EQ(Bits(ExtendedToDouble(E)), Bits(C.Value)) << C.Value;
    }
}

TEST(Extended80, EveryDoubleRoundTripsBitForBit) {
    // The fixed seed makes every run test the same doubles, so a failing bit pattern can be
    // reproduced.
    std::mt19937_64 Random(20240611);
    for (int I = 0; I < 200000; ++I) {
        std::uint64_t B = Random();
        // Clearing the 11 exponent bits while keeping sign and fraction yields a subnormal, a
        // range that plain random bits would hit only about once in 2048 draws.
        if (I % 4 == 1) B &= 0x800FFFFFFFFFFFFFull;  // subnormals
        // Setting all exponent bits gives a NaN unless the 52 fraction bits are all zero. The
        // bitwise comparison below then requires the payload and the quiet bit to survive the trip
        // as well.
        if (I % 4 == 2) B |= 0x7FF0000000000000ull;  // NaNs with payloads, and infinities
        const double V = FromBits(B);
        ASSERT_EQ(Bits(ExtendedToDouble(DoubleToExtended(V))), B) << std::hex << B;
    }
}

#if LDBL_MANT_DIG == 64
// On x86 the long double is the same 80-bit format, and the hardware conversion is the reference
// for rounding, overflow, underflow and the invalid encodings.
TEST(Extended80, MatchesHardwareConversion) {
    std::mt19937_64 Random(77);
    for (int I = 0; I < 400000; ++I) {
        TExtended80 E{};
        std::uint64_t Significand = Random();
        // I % 6 picks the significand and I % 5 the exponent class. As 5 and 6 share no factor,
        // each significand case meets each exponent case once in every 30 rounds.
        switch (I % 6) {
        // A double keeps 53 of the 64 significand bits, so for normal results the low 11 are
        // rounded away and 0x400 is exactly half. Rounds with I % 12 == 0 plant that tie, which
        // must go to the even neighbour; those with I % 12 == 6 plant 0x3FF, just below it, which
        // must round down.
        case 0: Significand = (Significand & ~0x7FFull) | (I % 12 < 6 ? 0x400 : 0x3FF); break;  // near ties
        // This clears the explicit leading bit. With a nonzero exponent such an encoding is
        // invalid on x86; with exponent 0 it is an ordinary denormal.
        case 1: Significand &= 0x7FFFFFFFFFFFFFFFull; break;                                     // unnormals
        default: break;
        }
        unsigned Exponent;
        switch (I % 5) {
        case 0: Exponent = 15360 + static_cast<unsigned>(Random() % 60); break;     // double subnormal range
        // The largest double exponent is 1023, stored here as 16383 + 1023 = 17406. The range
        // 17400 to 17439 therefore covers values that still fit and values that must become
        // infinity.
        case 1: Exponent = 17400 + static_cast<unsigned>(Random() % 40); break;     // overflow edge
        case 2: Exponent = static_cast<unsigned>(Random() % 0x8000); break;         // anything
        case 3: Exponent = (I % 10 == 3) ? 0x7FFF : 0; break;                       // specials, denormals
        default: Exponent = 16383 - 30 + static_cast<unsigned>(Random() % 60); break;
        }
        const unsigned SignExp = Exponent | ((Random() & 1) ? 0x8000u : 0u);
        for (int K = 0; K < 8; ++K) E[K] = static_cast<std::uint8_t>(Significand >> (8 * K));
        E[8] = static_cast<std::uint8_t>(SignExp);
        E[9] = static_cast<std::uint8_t>(SignExp >> 8);

        long double Hardware = 0;
        // Only the ten value bytes are copied, because a long double object on x86 is larger than
        // that and ends in padding.
        std::memcpy(&Hardware, E.data(), E.size());
        // This cast is the reference: the processor rounds to the nearest double, ties to even, in
        // the default rounding mode.
        const double Expected = static_cast<double>(Hardware);
        const double Actual = ExtendedToDouble(E);
        // For NaNs only the kind is compared, not the bits; both sides merely have to agree that
        // the input is no number.
        if (std::isnan(Expected)) {
            ASSERT_TRUE(std::isnan(Actual)) << std::hex << SignExp << " " << Significand;
        } else {
            ASSERT_EQ(Bits(Actual), Bits(Expected)) << std::hex << SignExp << " " << Significand;
        }
    }
    std::mt19937_64 Doubles(5);
    for (int I = 0; I < 100000; ++I) {
        // Every third value is forced to be subnormal, since the widening conversion has to
        // normalise those.
        const double V = FromBits(I % 3 ? Doubles() : Doubles() & 0x800FFFFFFFFFFFFFull);
        if (std::isnan(V)) continue;  // the hardware quietens signalling NaNs
        const long double Wide = V;
        const TExtended80 E = DoubleToExtended(V);
        // The comparison stops after E.size() bytes, because the padding of Wide has no defined
        // content.
        ASSERT_EQ(std::memcmp(E.data(), &Wide, E.size()), 0) << V;
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Writer

TEST_F(JobFileTest, WriterProducesTheExactByteImage) {
    TNestSettings S = SmallSheet();
    S.AllowInsideHoles = false;
    TNestPart P = MakePart(3, 300, "A", {Rect(0, 0, 1, 2)});
    P.OriginMM = {-1.5, 0.1};
    P.LinearContours = true;
    P.ContourTolerance = 0.05;
    SaveDiagnosticJob(PathOf("a.job"), {P}, S);

    TBytes Expected;
    Expected.ShortString("TessarantJob2").Settings(S).Int(1);
    // The shape ID 300 is spelled out as a jtInt16 tag and two bytes, so this check of the
    // writer's tag choice does not depend on the choice made by Int.
    Expected.Int(3).Byte(jtInt16).LE(300, 2).ShortString("A").Float(-1.5).Float(0.1).Bool(true).Float(0.05);
    Expected.Int(1).Int(static_cast<std::int64_t>(P.Geometry.Contours[0].Polygon.Points.size()));
    // The expected points are read from the built region rather than from the rectangle's corners,
    // so the test does not depend on the order in which BuildRegion stores them.
    for (const TPointD& Q : P.Geometry.Contours[0].Polygon.Points) Expected.Float(Q.X).Float(Q.Y);
    EXPECT_EQ(ReadAll(PathOf("a.job")), Expected.Data);
}

TEST_F(JobFileTest, IntegerAndStringTagsFollowTheShortestForm) {
    struct TCase {
        std::string Name;
        std::uint8_t NameTag;
        std::int32_t ShapeID;
        std::uint8_t IDTag;
    };
    // The names sit on both sides of each choice. "çerçeve" needs 9 bytes in UTF-8 and 14 in
    // UTF-16, so UTF-8 wins; "ç" needs 2 in both and takes UTF-16; "日本" needs 6 against 4. Pure
    // ASCII switches from jtString to jtLString at 256 bytes. The IDs are the last value of one
    // integer width and the first of the next.
    const TCase Cases[] = {
        {"Rectangle", jtString, 127, jtInt8},
        {"çerçeve", jtUtf8String, -128, jtInt8},  // any byte of 128 or more: UTF-8
        {"", jtWString, 128, jtInt16},             // empty: UTF-16 with count 0
        {"ç", jtWString, -32768, jtInt16},          // UTF-8 no shorter than UTF-16
        {"日本", jtWString, 32768, jtInt32},
        {std::string(255, 'x'), jtString, -32769, jtInt32},
        {std::string(256, 'x'), jtLString, 2147483647, jtInt32},
        {"a\xF0\x9F\x98\x80z", jtUtf8String, -2147483647 - 1, jtInt32},  // astral: a surrogate pair
    };
    // Offset of SourceShapeID: header 15 bytes, settings 8 * 11 + 1, part count 2, SourceIndex 2.
    const std::size_t IDOffset = 15 + 89 + 2 + 2;
    // Indexed by the tag value itself: the entries 2, 3 and 5 are one tag byte plus 1, 2 or 4
    // value bytes. The name starts that many bytes after the ID, so the table depends on the
    // numeric values of jtInt8, jtInt16 and jtInt32.
    const std::size_t IDLength[] = {0, 0, 2, 3, 5};
    for (const TCase& C : Cases) {
        TNestPart P = MakePart(0, C.ShapeID, C.Name, {Rect(0, 0, 1, 1)});
        SaveDiagnosticJob(PathOf("t.job"), {P}, SmallSheet());
        const std::vector<std::uint8_t> Bytes = ReadAll(PathOf("t.job"));
        // Guards the raw indexing below: the furthest byte read is the last of the UTF-16 count,
        // at most IDOffset + 5 + 4.
        ASSERT_GT(Bytes.size(), IDOffset + 10);
        EXPECT_EQ(Bytes[IDOffset], C.IDTag) << C.ShapeID;
        const std::size_t NameOffset = IDOffset + IDLength[C.IDTag];
        EXPECT_EQ(Bytes[NameOffset], C.NameTag) << C.Name;
        if (C.NameTag == jtWString) {
            std::uint32_t Count = 0;
            // The count is in UTF-16 units, not bytes, so "日本" stores 2 although its text takes
            // four bytes. Copying it straight into an integer assumes a little-endian machine.
            std::memcpy(&Count, &Bytes[NameOffset + 1], 4);
            EXPECT_EQ(Count, C.Name.empty() ? 0u : (C.Name == "ç" ? 1u : 2u)) << C.Name;
        }

        std::vector<TNestPart> Loaded;
        TNestSettings S;
        LoadDiagnosticJob(PathOf("t.job"), Loaded, S);
        ASSERT_EQ(Loaded.size(), 1u);
        EXPECT_EQ(Loaded[0].Name, C.Name);
        EXPECT_EQ(Loaded[0].SourceShapeID, C.ShapeID);
    }
}

TEST_F(JobFileTest, WriterRefusesAFileItCannotCreate) {
    ExpectRaises<EFCreateError>([&] { SaveDiagnosticJob(PathOf("no/such/dir/x.job"), {}, SmallSheet()); },
                                "Cannot create file \"" + PathOf("no/such/dir/x.job") + "\". No such file or directory");
    // A FIFO is not opened (which would wait for a reader) and stays a FIFO.
    ASSERT_EQ(::mkfifo(PathOf("fifo.job").c_str(), 0644), 0);
    EXPECT_THROW(SaveDiagnosticJob(PathOf("fifo.job"), {}, SmallSheet()), EFCreateError);
    EXPECT_TRUE(std::filesystem::is_fifo(PathOf("fifo.job")));
}

// A job that does not fit on the disk raises "Stream write error" and leaves the earlier job whole.
TEST_F(JobFileTest, AFullDiskKeepsTheEarlierJob) {
    const std::string Disk = PathOf("disk");
    filetest::TFullDisk Full(Disk, 4096);
    filetest::WriteFile(Disk + "/x.job", "earlier");
    Full.Fill();
    const std::vector<TNestPart> Parts = {MakePart(0, 1, std::string(8192, 'n'), {Rect(0, 0, 10, 10)})};
    ExpectRaises<EWriteError>([&] { SaveDiagnosticJob(Disk + "/x.job", Parts, SmallSheet()); }, StreamWriteErrorMessage);
    EXPECT_EQ(filetest::ReadFile(Disk + "/x.job"), "earlier");
    // The exact number of entries shows that the failed save leaves no partial or temporary file
    // beside the earlier job.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Disk), std::filesystem::directory_iterator()),
              Full.Mounted() ? 2 : 1);
}

// ---------------------------------------------------------------------------------------------
// Round trip

TEST_F(JobFileTest, RoundTripKeepsEveryValueBitForBit) {
    // Several of these numbers have no finite binary form, so a writer that went through decimal
    // text or a shorter float would change their bits. They must also pass the reader's settings
    // check, which refuses, for example, a rotation step of 0.5.
    TNestSettings S;
    S.SheetWidth = 1234.5678901234567;
    S.SheetHeight = 1.0 / 3.0 * 3000;
    S.Clearance = 0.1;
    S.BorderGap = 1e-300;  // far below any range check but still a legal number
    S.RotationStep = 22.5;
    S.SearchStep = 0;
    S.TimeLimitSeconds = 3600;
    S.FlattenTolerance = 0.005;
    S.AllowInsideHoles = false;

    std::vector<TNestPart> Parts;
    // A frame with a hole holding an island: depths 0, 1, 2 are rebuilt from the points alone.
    Parts.push_back(MakePart(0, 17, "Çerçeve ğüşiöı", {Rect(0, 0, 50.1, 40.7), Rect(5.3, 5.1, 45.9, 35.3),
                                                       Rect(10.01, 10.02, 20.03, 20.04)}));
    // The smallest subnormal as an ordinate: a conversion that flushed tiny values to zero would
    // fail here.
    Parts.back().OriginMM = {-123.456789, FromBits(1)};
    Parts.back().LinearContours = true;
    // 0.25 is the largest tolerance the reader accepts; 0.26 is refused in the limits test.
    Parts.back().ContourTolerance = 0.25;
    Parts.push_back(MakePart(7, -5, "", {Poly({{0, 0}, {1.0 / 3, 0.1}, {0.2, 2.0 / 3}})}));
    // 0.1 + 0.2 differs from 0.3 in its last bits, and -0.0 equals 0.0 in a normal comparison, so
    // only the bitwise checks below can notice a loss in either.
    Parts.back().OriginMM = {0.1 + 0.2, -0.0};
    Parts.back().ContourTolerance = 0.0123456789;
    // The source indexes run 0, 7, 2, so a reader that renumbered the parts by position would be
    // caught.
    Parts.push_back(MakePart(2, 2147483647, std::string(300, 'Z'), {Rect(0, 0, 1e5, 1e-3)}));

    SaveDiagnosticJob(PathOf("r.job"), Parts, S);
    std::vector<TNestPart> Loaded;
    TNestSettings L;
    LoadDiagnosticJob(PathOf("r.job"), Loaded, L);

    for (const auto& [A, B] : {std::pair{S.SheetWidth, L.SheetWidth}, {S.SheetHeight, L.SheetHeight},
                               {S.Clearance, L.Clearance}, {S.BorderGap, L.BorderGap},
                               {S.RotationStep, L.RotationStep}, {S.SearchStep, L.SearchStep},
                               {S.TimeLimitSeconds, L.TimeLimitSeconds}, {S.FlattenTolerance, L.FlattenTolerance}})
        EXPECT_EQ(Bits(A), Bits(B));
    EXPECT_EQ(L.AllowInsideHoles, S.AllowInsideHoles);

    ASSERT_EQ(Loaded.size(), Parts.size());
    for (std::size_t I = 0; I < Parts.size(); ++I) {
        const TNestPart& A = Parts[I];
        const TNestPart& B = Loaded[I];
        EXPECT_EQ(B.SourceIndex, A.SourceIndex);
        EXPECT_EQ(B.SourceShapeID, A.SourceShapeID);
        EXPECT_EQ(B.Name, A.Name);
        EXPECT_EQ(Bits(B.OriginMM.X), Bits(A.OriginMM.X));
        EXPECT_EQ(Bits(B.OriginMM.Y), Bits(A.OriginMM.Y));
        EXPECT_EQ(B.LinearContours, A.LinearContours);
        EXPECT_EQ(Bits(B.ContourTolerance), Bits(A.ContourTolerance));
        // A fatal check, because the loop below indexes both contour arrays with the same counter.
        ASSERT_EQ(B.Geometry.Contours.size(), A.Geometry.Contours.size());
        for (std::size_t C = 0; C < A.Geometry.Contours.size(); ++C) {
            const TPolygonContour& CA = A.Geometry.Contours[C];
            const TPolygonContour& CB = B.Geometry.Contours[C];
            // Depth, hole flag and parent are not stored in the file; equality means the reader
            // rebuilds the same nesting from the points.
            EXPECT_EQ(CB.Depth, CA.Depth);
            EXPECT_EQ(CB.IsHole, CA.IsHole);
            EXPECT_EQ(CB.ParentIndex, CA.ParentIndex);
            EXPECT_TRUE(CB.Polygon.Closed);
            ASSERT_EQ(CB.Polygon.Points.size(), CA.Polygon.Points.size());
            for (std::size_t K = 0; K < CA.Polygon.Points.size(); ++K) {
                EXPECT_EQ(Bits(CB.Polygon.Points[K].X), Bits(CA.Polygon.Points[K].X));
                EXPECT_EQ(Bits(CB.Polygon.Points[K].Y), Bits(CA.Polygon.Points[K].Y));
            }
        }
    }
    // The loop proves only that both regions agree. These two lines also fix the result itself:
    // the island is at depth 2 and the contour around it is a hole.
    EXPECT_EQ(Loaded[0].Geometry.Contours[2].Depth, 2);
    EXPECT_TRUE(Loaded[0].Geometry.Contours[1].IsHole);
}

TEST_F(JobFileTest, ReadsOtherTagsAndTheFirstVersion) {
    // Numbers may also come as doubles (tag 21) or integers of any width; version 1 has no
    // LinearContours and ContourTolerance; bytes after the last point are not read.
    TBytes B;
    B.ShortString("TessarantJob1");
    // One number in each form: the width as a double, the height as a short integer, the clearance
    // as a 64-bit integer and the border gap as an extended number.
    B.Byte(jtDouble).LE(Bits(300.25), 8).Int(150).Byte(jtInt64).LE(3, 8).Float(3);
    B.Float(45).Int(0).Float(60).Float(0).Bool(true);
    // The origin is (7, -8), with the -8 sign-extended over eight bytes. A version 1 head ends
    // here, so the contour count follows directly.
    B.Int(1).Int(4).Int(44).ShortString("v1").Float(7).Byte(jtInt64).LE(static_cast<std::uint64_t>(-8), 8);
    B.Int(1).Square(0, 0, 5);
    B.Byte(0xFF).Byte(0xFF);  // trailing garbage
    WriteAll(PathOf("v1.job"), B.Data);

    std::vector<TNestPart> Parts;
    TNestSettings S;
    LoadDiagnosticJob(PathOf("v1.job"), Parts, S);
    EXPECT_EQ(S.SheetWidth, 300.25);
    EXPECT_EQ(S.SheetHeight, 150);
    EXPECT_EQ(S.Clearance, 3);
    EXPECT_EQ(S.RotationStep, 45);
    EXPECT_EQ(S.SearchStep, 0);
    ASSERT_EQ(Parts.size(), 1u);
    EXPECT_EQ(Parts[0].SourceIndex, 4);
    EXPECT_EQ(Parts[0].Name, "v1");
    EXPECT_EQ(Parts[0].OriginMM.Y, -8);
    // The two fields that version 1 does not carry must come out as false and 0.
    EXPECT_FALSE(Parts[0].LinearContours);
    EXPECT_EQ(Parts[0].ContourTolerance, 0);
    ASSERT_EQ(Parts[0].Geometry.Contours.size(), 1u);
    EXPECT_EQ(Parts[0].Geometry.Contours[0].Polygon.Points.size(), 4u);
}

TEST_F(JobFileTest, ReadsTheSampleJobsWrittenByAnotherEncoder) {
    const std::string Dir = std::string(TESSARANT_SOURCE_DIR) + "/samples/jobs/";
    std::vector<TNestPart> Parts;
    TNestSettings S;
    LoadDiagnosticJob(Dir + "small.job", Parts, S);
    EXPECT_EQ(S.SheetWidth, 200);
    EXPECT_EQ(S.FlattenTolerance, 0.1);
    ASSERT_EQ(Parts.size(), 3u);
    EXPECT_EQ(Parts[0].Name, "Çerçeve");
    EXPECT_EQ(Parts[0].OriginMM.X, 10.5);
    EXPECT_EQ(Parts[0].Geometry.Contours.size(), 2u);
    EXPECT_TRUE(Parts[0].Geometry.Contours[1].IsHole);
    EXPECT_EQ(Parts[1].OriginMM.X, 0.1);
    EXPECT_EQ(Parts[2].Name, "");
    EXPECT_EQ(Parts[2].ContourTolerance, 0.05);
    EXPECT_FALSE(Parts[2].LinearContours);

    // Parts and S still hold the first job. Finding 2 parts afterwards, not 5, shows that a load
    // replaces the contents of its output arguments.
    LoadDiagnosticJob(Dir + "oversized.job", Parts, S);
    ASSERT_EQ(Parts.size(), 2u);
    EXPECT_FALSE(S.AllowInsideHoles);
    EXPECT_EQ(Parts[1].SourceShapeID, 8);
}

// ---------------------------------------------------------------------------------------------
// Reader limits and errors

TEST_F(JobFileTest, LimitsAndMalformedValues) {
    const TNestSettings S = SmallSheet();
    // Ends just before the part count, so each case supplies that count and whatever follows it.
    const auto Head = [&](const std::string& Header = "TessarantJob2") {
        TBytes B;
        B.ShortString(Header).Settings(S);
        return B;
    };
    struct TCase {
        std::string Name;
        TBytes Bytes;
        std::string Message;
    };
    std::vector<TCase> Cases;
    Cases.push_back({"lower-case header", Head("tessarantjob2").Int(0), InvalidJobHeaderMessage});
    Cases.push_back({"other header", Head("TessarantJob3").Int(0), InvalidJobHeaderMessage});
    Cases.push_back({"10001 parts", Head().Int(10001), InvalidJobCountMessage});
    Cases.push_back({"negative part count", Head().Int(-1), InvalidJobCountMessage});
    // The counterpart of the 10001 case: the limit itself is accepted, so the reader goes on and
    // fails only when the data runs out. The 200000 and 200001 point cases work the same way.
    Cases.push_back({"10000 parts, then the file ends", Head().Int(10000), StreamReadErrorMessage});
    Cases.push_back({"10001 contours", Head().Int(1).PartHead(0, 1, "a").Int(10001), InvalidJobCountMessage});
    Cases.push_back({"negative contours", Head().Int(1).PartHead(0, 1, "a").Int(-3), InvalidJobCountMessage});
    Cases.push_back({"200001 points", Head().Int(1).PartHead(0, 1, "a").Int(1).Int(200001), InvalidJobCountMessage});
    Cases.push_back({"200000 points, then the file ends", Head().Int(1).PartHead(0, 1, "a").Int(1).Int(200000),
                     StreamReadErrorMessage});
    Cases.push_back({"tolerance 0.26", Head().Int(1).PartHead(0, 1, "a", 0.26).Int(1).Square(0, 0, 1),
                     InvalidContourToleranceMessage});
    Cases.push_back({"negative tolerance", Head().Int(1).PartHead(0, 1, "a", -0.001).Int(1).Square(0, 0, 1),
                     InvalidContourToleranceMessage});
    // Counts are stricter than measurements: a 64-bit integer is accepted for the clearance in the
    // version 1 test but refused as a part count, even though its value of 1 would fit.
    Cases.push_back({"part count as a 64-bit integer", Head().Byte(jtInt64).LE(1, 8), InvalidPropertyValueMessage});
    Cases.push_back({"part count as a number", Head().Float(1), InvalidPropertyValueMessage});
    // Written out by hand because PartHead stores a proper Boolean; here the final integer stands
    // where LinearContours belongs.
    Cases.push_back({"Boolean as an integer", TBytes().ShortString("TessarantJob2").Settings(S).Int(1).Int(0).Int(1)
                                                  .ShortString("a").Float(0).Float(0).Int(1),
                     InvalidPropertyValueMessage});
    Cases.push_back({"unknown tag", TBytes().Byte(7), InvalidPropertyValueMessage});
    Cases.push_back({"header as an integer", TBytes().Int(5), InvalidPropertyValueMessage});
    Cases.push_back({"empty file", TBytes(), StreamReadErrorMessage});
    Cases.push_back({"huge UTF-8 length", TBytes().Byte(jtUtf8String).LE(0x7FFFFFF0, 4).Byte('T'),
                     StreamReadErrorMessage});
    // 0x7FFFFFFF units are 0xFFFFFFFE bytes, more than a signed 32-bit size can hold. The reader
    // must report the missing data, not compute with a wrapped length.
    Cases.push_back({"huge UTF-16 count", TBytes().Byte(jtWString).LE(0x7FFFFFFF, 4).LE('T', 2),
                     StreamReadErrorMessage});
    // Read as a signed number this length is -1, which is an invalid value, whereas a length that
    // is merely too long is a read error.
    Cases.push_back({"negative string length", TBytes().Byte(jtLString).LE(0xFFFFFFFF, 4), InvalidPropertyValueMessage});
    Cases.push_back({"short string past the end", TBytes().Byte(jtString).Byte(13).Byte('T'), StreamReadErrorMessage});
    Cases.push_back({"number cut short", TBytes().ShortString("TessarantJob2").Byte(jtExtended).LE(0, 5),
                     StreamReadErrorMessage});

    for (std::size_t I = 0; I < Cases.size(); ++I) {
        const std::string Path = PathOf("case" + std::to_string(I) + ".job");
        WriteAll(Path, Cases[I].Bytes.Data);
        // Starts with one dummy part, and with settings from SmallSheet, so that the emptying and
        // the reset on failure can be seen.
        std::vector<TNestPart> Parts{TNestPart{}};
        TNestSettings Settings = SmallSheet();
        // Reset only after the file is written, so building the case does not count towards the
        // measured maximum.
        GLargestAllocation = 0;
        ExpectRaises<EReadError>([&] { LoadDiagnosticJob(Path, Parts, Settings); }, Cases[I].Message, Cases[I].Name);
        // A count or length from the file is never trusted for an allocation of its own size.
        EXPECT_LT(GLargestAllocation.load(), std::size_t{8} << 20) << Cases[I].Name;
        EXPECT_TRUE(Parts.empty()) << Cases[I].Name;  // a failed load leaves nothing half-read
        EXPECT_EQ(Settings.SheetWidth, DefaultNestSettings().SheetWidth) << Cases[I].Name;
    }

    // Tolerance at the limit loads; geometry and settings errors keep their own class and message.
    WriteAll(PathOf("ok.job"), Head().Int(1).PartHead(0, 1, "a", 0.25).Int(1).Square(0, 0, 1).Data);
    std::vector<TNestPart> Parts;
    TNestSettings Settings;
    LoadDiagnosticJob(PathOf("ok.job"), Parts, Settings);
    EXPECT_EQ(Parts.at(0).ContourTolerance, 0.25);

    // NaN has its own outcome: EGeometryError with the message about a finite number, not the read
    // error that 0.26 and -0.001 give.
    WriteAll(PathOf("nan.job"), Head().Int(1).PartHead(0, 1, "a", std::nan("")).Int(1).Square(0, 0, 1).Data);
    ExpectRaises<EGeometryError>([&] { LoadDiagnosticJob(PathOf("nan.job"), Parts, Settings); },
                                 "Poligonlaştırma toleransı: sonlu bir sayı gerekiyor.");
    TNestSettings Bad = S;
    Bad.RotationStep = 0.5;
    // The file is complete and holds no parts, so the rotation step is all that can make the load
    // fail.
    WriteAll(PathOf("settings.job"), TBytes().ShortString("TessarantJob2").Settings(Bad).Int(0).Data);
    ExpectRaises<EGeometryError>([&] { LoadDiagnosticJob(PathOf("settings.job"), Parts, Settings); },
                                 RotationStepMessage);
    TBytes TwoPoints = Head();
    TwoPoints.Int(1).PartHead(0, 1, "a").Int(1).Int(2).Float(0).Float(0).Float(1).Float(1);
    WriteAll(PathOf("two.job"), TwoPoints.Data);
    ExpectRaises<EGeometryError>([&] { LoadDiagnosticJob(PathOf("two.job"), Parts, Settings); },
                                 "Kontur en az üç köşe içermelidir.");

    ExpectRaises<EFOpenError>([&] { LoadDiagnosticJob(PathOf("missing.job"), Parts, Settings); },
                              "Cannot open file \"" + PathOf("missing.job") + "\". No such file or directory");
    // Linux lets a directory be opened read-only and fails only at the first read, so this expects
    // the problem to be reported as an open error.
    ExpectRaises<EFOpenError>([&] { LoadDiagnosticJob(FDir.string(), Parts, Settings); },
                              "Cannot open file \"" + FDir.string() + "\". Is a directory");
}

TEST_F(JobFileTest, PointTotalIsLimitedAcrossTheWholeFile) {
    // Ten contours of the largest accepted size in one part: two million points pass the reader's
    // limits. Their points all lie at (0, 0), so the region builder rejects them at once (a
    // quadratic self-contact test on two million real points would dominate the run).
    TBytes B;
    B.ShortString("TessarantJob2").Settings(SmallSheet());
    // Eleven contours are announced so that the reader goes on to the eleventh point count after
    // accepting ten full contours.
    B.Int(1).PartHead(0, 1, "z").Int(11);
    for (int C = 0; C < 10; ++C) {
        B.Int(MaxDiagnosticJobContourPoints);
        // Each point takes four bytes, two tags and two zeros, which keeps the file near 8 MB and
        // makes the offset below easy to calculate.
        for (int K = 0; K < MaxDiagnosticJobContourPoints; ++K) B.Int(0).Int(0);
    }
    const std::size_t TenContours = B.Data.size();
    // The eleventh contour's single point is never written: its count alone must stop the reader.
    B.Int(1);
    WriteAll(PathOf("big.job"), B.Data);
    std::vector<TNestPart> Parts;
    TNestSettings S;
    ExpectRaises<EReadError>([&] { LoadDiagnosticJob(PathOf("big.job"), Parts, S); }, JobTooLargeMessage);

    B.Data.resize(TenContours);
    // Finds the count byte from the end. Each contour has a five-byte point count and 200000
    // points of four bytes, 800005 bytes in all; ten of them start at TenContours - 8000050, and
    // the byte before that is the value 11, changed to 10 here. The sum holds only while the
    // maximum needs a 32-bit tag.
    B.Data[TenContours - 10 * (MaxDiagnosticJobContourPoints * 4 + 5) - 1] = 10;  // contour count
    WriteAll(PathOf("ten.job"), B.Data);
    // Reaching the geometry error proves that exactly two million points pass the reader's total
    // limit, which one more point exceeds above.
    ExpectRaises<EGeometryError>([&] { LoadDiagnosticJob(PathOf("ten.job"), Parts, S); }, "Sıfır uzunluklu kenar: 0.");
}

TEST_F(JobFileTest, EveryTruncationIsAReadError) {
    // The names are stored as UTF-16 and as a long string, and one part has two contours, so cuts
    // fall inside several kinds of value.
    std::vector<TNestPart> Parts = {MakePart(0, 1, "ç", {Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)}),
                                    MakePart(1, 2, std::string(300, 'n'), {Rect(0, 0, 3, 4)})};
    SaveDiagnosticJob(PathOf("full.job"), Parts, SmallSheet());
    const std::vector<std::uint8_t> Full = ReadAll(PathOf("full.job"));
    // Covers each proper prefix, starting with the empty file. Only the full length is left out,
    // as that one loads.
    for (std::size_t Length = 0; Length < Full.size(); ++Length) {
        WriteAll(PathOf("cut.job"), std::vector<std::uint8_t>(Full.begin(), Full.begin() + Length));
        std::vector<TNestPart> Loaded;
        TNestSettings S;
        ExpectRaises<EReadError>([&] { LoadDiagnosticJob(PathOf("cut.job"), Loaded, S); }, StreamReadErrorMessage,
                                 "length " + std::to_string(Length));
    }
}

// ---------------------------------------------------------------------------------------------
// Fuzz run: mutated copies of a valid file either load or fail with one of the program's own
// exceptions; nothing else escapes, and no allocation grows with a count read from the file.

TEST_F(JobFileTest, MutatedFilesFailCleanly) {
    // The names produce a UTF-8, a short and an empty UTF-16 string, so mutations can hit three
    // string forms.
    std::vector<TNestPart> Parts = {
        MakePart(0, 11, "Çerçeve", {Rect(0, 0, 40, 30), Rect(10, 10, 30, 20)}),
        MakePart(1, 12, "Rect", {Rect(0, 0, 15, 8)}),
        MakePart(2, 13, "", {Poly({{0, 0}, {12, 0}, {0, 9}})}),
    };
    SaveDiagnosticJob(PathOf("seed.job"), Parts, SmallSheet());
    const std::vector<std::uint8_t> Seed = ReadAll(PathOf("seed.job"));

    // Values a mutation likes to plant: the edges of every limit and of the integer ranges.
    const std::int64_t Interesting[] = {0, 1, -1, 127, 128, 255, 10000, 10001, 200000, 200001, 2000000,
                                        0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFF, 0x7FFF};
    // A fixed seed makes the round number in a failure message enough to find the same mutant
    // again.
    std::mt19937 Random(4242);
    const std::string Path = PathOf("mutant.job");
    int Loaded = 0;
    GLargestAllocation = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        std::vector<std::uint8_t> Bytes = Seed;
        const int Mutations = 1 + static_cast<int>(Random() % 4);
        // The empty check is needed because a cut at position 0 or repeated erasing can leave no
        // bytes, and the modulo below would then divide by zero.
        for (int M = 0; M < Mutations && !Bytes.empty(); ++M) {
            const std::size_t At = Random() % Bytes.size();
            switch (Random() % 7) {
            case 0: Bytes[At] ^= static_cast<std::uint8_t>(1u << (Random() % 8)); break;
            case 1: Bytes[At] = static_cast<std::uint8_t>(Random()); break;
            // The range 0 to 21 reaches up to the tag for doubles, so the byte often becomes a
            // different but known tag.
            case 2: Bytes[At] = static_cast<std::uint8_t>(Random() % 22); break;  // another tag
            case 3: {
                const std::int64_t V = Interesting[Random() % std::size(Interesting)];
                // Plants the value as four little-endian bytes, stopping at the end of the file:
                // 10001 becomes 11 27 00 00. The tag before it is left alone, so in a narrower
                // field the extra bytes also overwrite what follows.
                for (std::size_t K = 0; K < 4 && At + K < Bytes.size(); ++K)
                    Bytes[At + K] = static_cast<std::uint8_t>(V >> (8 * K));
                break;
            }
            case 4: Bytes.resize(At); break;
            // Inserting or erasing one byte shifts everything after it, so the reader meets tags
            // where it expects values and the reverse.
            case 5: Bytes.insert(Bytes.begin() + static_cast<std::ptrdiff_t>(At), static_cast<std::uint8_t>(Random())); break;
            default: Bytes.erase(Bytes.begin() + static_cast<std::ptrdiff_t>(At)); break;
            }
        }
        WriteAll(Path, Bytes);
        std::vector<TNestPart> Out;
        TNestSettings S;
        try {
            LoadDiagnosticJob(Path, Out, S);
            ++Loaded;
        } catch (const Exception&) {
            // EReadError, EGeometryError: the expected outcome for most mutants
        } catch (const std::exception& E) {
            // Reached by library exceptions such as std::bad_alloc or std::length_error, which
            // would mean that a value from the file got past the reader's checks. The handler for
            // Exception has to stay above this one.
            FAIL() << "round " << Round << ": " << typeid(E).name() << ": " << E.what();
        }
    }
    // The largest legitimate allocation is the part array of a file claiming the maximum part
    // count (10000 records); anything sized by an unchecked count would be gigabytes.
    EXPECT_LT(GLargestAllocation.load(), std::size_t{8} << 20);
    // Guards the test itself: if every mutant were refused, the run would say nothing about files
    // that still load.
    EXPECT_GT(Loaded, 0);  // some mutants (a changed coordinate, a trailing byte) are still valid
}

// ---------------------------------------------------------------------------------------------
// Job replay through the runner

class JobReplayTest : public JobFileTest {
protected:
    int Run(const std::vector<std::string>& Params) {
        const std::optional<TDiagnosticsRequest> Request = ParseDiagnosticsRequest(Params, "/usr/bin/");
        // Not fatal, because ASSERT macros need a function returning void. The -1 below differs
        // from the exit codes 0 and 1 that the tests expect, so a missing request fails the caller
        // too.
        EXPECT_TRUE(Request.has_value());
        return Request ? RunCorelDiagnostics(*Request) : -1;
    }
    // The log's lines, each checked for its CR LF end.
    std::vector<std::string> LogLines(const std::string& Path) {
        std::ifstream In(Path, std::ios::binary);
        std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        std::vector<std::string> Lines;
        std::size_t Start = 0;
        while (Start < Text.size()) {
            const std::size_t End = Text.find("\r\n", Start);
            EXPECT_NE(End, std::string::npos) << "line without CR LF: " << Text.substr(Start);
            // The expectation above does not stop the function. Without this break, npos + 2 would
            // wrap to 1 and the loop would scan the same text again without end.
            if (End == std::string::npos) break;
            const std::string Line = Text.substr(Start, End - Start);
            // Catches a bare line feed inside a line, which the search for CR LF would otherwise
            // pass over.
            EXPECT_EQ(Line.find('\n'), std::string::npos) << Line;
            Lines.push_back(Line);
            Start = End + 2;
        }
        return Lines;
    }
};

// With a start position of 0, rfind can match only at the beginning, so it does not search the
// rest of the string.
bool StartsWith(const std::string& S, const std::string& Prefix) { return S.rfind(Prefix, 0) == 0; }

TEST_F(JobReplayTest, ReplaysAJobThatFits) {
    std::vector<TNestPart> Parts = {MakePart(0, 21, "a", {Rect(0, 0, 30, 20)}),
                                    MakePart(1, 22, "b", {Rect(0, 0, 10, 10)})};
    SaveDiagnosticJob(PathOf("fit.job"), Parts, SmallSheet());
    ASSERT_EQ(Run({"-job-test", PathOf("fit.log"), PathOf("fit.job")}), 0);
    const std::vector<std::string> Lines = LogLines(PathOf("fit.log"));
    ASSERT_GE(Lines.size(), 6u);
    EXPECT_EQ(Lines[0], "Saved job parts: 2");
    EXPECT_TRUE(StartsWith(Lines[1], "Search 1: 2/2; seconds ")) << Lines[1];
    // The number of search and template lines varies from run to run, so the summary is located
    // from the end: placed count, seconds, usage, job and bounds are the last five lines. The size
    // check above keeps this subtraction from wrapping.
    const std::size_t Placed = Lines.size() - 5;
    EXPECT_EQ(Lines[Placed], "Placed: 2/2");
    EXPECT_TRUE(StartsWith(Lines[Placed + 1], "Nesting seconds: ")) << Lines[Placed + 1];
    EXPECT_TRUE(StartsWith(Lines[Placed + 2], "Usage: ")) << Lines[Placed + 2];
    EXPECT_TRUE(StartsWith(Lines[Placed + 4], "Used bounds: ")) << Lines[Placed + 4];
    for (std::size_t I = 2; I < Placed; ++I)
        EXPECT_TRUE(StartsWith(Lines[I], "Search ") || StartsWith(Lines[I], "NFP templates: ")) << Lines[I];
    // Usage of 600 + 100 mm^2 on a 200 x 100 sheet.
    EXPECT_EQ(Lines[Placed + 2], "Usage: " + FormatFloat3(3.5));
    // The job's objective: one sheet, its usage, and the far edge of the parts along the sheet's
    // longer side (X on a 200 x 100 sheet), of 200.
    EXPECT_TRUE(StartsWith(Lines[Placed + 3], "Job: sheets 1; sheet usage " + FormatFloat3(3.5) + "; last sheet length "))
        << Lines[Placed + 3];
    EXPECT_NE(Lines[Placed + 3].find(" of " + FormatFloat3(200)), std::string::npos) << Lines[Placed + 3];
}

TEST_F(JobReplayTest, ReportsUnplacedPartsBySourceID) {
    const std::string Job = std::string(TESSARANT_SOURCE_DIR) + "/samples/jobs/oversized.job";
    // A part that does not fit is a result, not a failure, so the exit code is still 0. The switch
    // is also given with a slash and in capitals, which must work like "-job-test".
    ASSERT_EQ(Run({"/JOB-TEST", PathOf("o.log"), Job}), 0);
    const std::vector<std::string> Lines = LogLines(PathOf("o.log"));
    ASSERT_FALSE(Lines.empty());
    // The 8 is the part's SourceShapeID from the file, not its position in the array, which is 1.
    EXPECT_EQ(Lines.back(), "Unplaced source 8: " + FormatFloat3(150) + " x " + FormatFloat3(10));
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Placed: 1/2"), Lines.end());
}

// The parameters after the executable decide the run: its kind, the log, the job and the options;
// without "corel-test" or "job-test" there is none.
TEST(DiagnosticsRequest, ReadsTheRunFromTheParameters) {
    using K = TDiagnosticsKind;
    struct TCase {
        std::vector<std::string> Params;
        K Kind;
        std::string Log, Job, Drawing;
        bool Improve, Holes, MultiSheet;
    };
    // JobPath is simply the second parameter after the run's switch, even when that is itself a
    // switch, as "-hole-fixtures" shows. Without a log parameter the log goes into the
    // executable's folder. "-job-test" decides the kind wherever it stands, ahead of "-corel-test"
    // and "-benchmark-selection".
    const TCase Cases[] = {
        {{"-corel-test"}, K::IntegrationTest, "/opt/t/CorelTests.log", "", "", false, false, false},
        {{"-corel-test", "a.log", "-hole-fixtures", "-MULTI-SHEET-FIXTURES"},
         K::IntegrationTest, "a.log", "-hole-fixtures", "", false, true, true},
        {{"/JOB-TEST", "a.log", "j.job", "-improve"}, K::JobReplay, "a.log", "j.job", "j.job", true, false, false},
        {{"-corel-test", "a.log", "-benchmark-selection", "-job-test"}, K::JobReplay, "a.log",
         "-benchmark-selection", "", false, false, false},
        // The drawing is the first parameter after the log that is no switch; "/improve" is one,
        // "/home/d.svg" is an absolute path.
        {{"-corel-test", "b.log", "-benchmark-selection", "/improve", "/home/d.svg", "e.svg"},
         K::BenchmarkSelection, "b.log", "-benchmark-selection", "/home/d.svg", true, false, false},
    };
    for (const TCase& C : Cases) {
        const std::string Name = ::testing::PrintToString(C.Params);
        const std::optional<TDiagnosticsRequest> R = ParseDiagnosticsRequest(C.Params, "/opt/t/");
        ASSERT_TRUE(R.has_value()) << Name;
        EXPECT_EQ(R->Kind, C.Kind) << Name;
        EXPECT_EQ(R->LogPath, C.Log) << Name;
        EXPECT_EQ(R->JobPath, C.Job) << Name;
        EXPECT_EQ(R->Integration.BenchmarkDrawing, C.Drawing) << Name;
        EXPECT_EQ(R->Improve, C.Improve) << Name;
        EXPECT_EQ(R->Integration.HoleFixtures, C.Holes) << Name;
        EXPECT_EQ(R->Integration.MultiSheetFixtures, C.MultiSheet) << Name;
        EXPECT_EQ(R->Integration.ExecutableFolder, "/opt/t/") << Name;
    }
    // The benchmark's job file is named after the log, with ".job" appended to the full log name.
    EXPECT_EQ(ParseDiagnosticsRequest({"-corel-test", "b.log"}, "/").value().Integration.BenchmarkJobPath, "b.log.job");
    // "corel-test" lacks the leading dash or slash and so is no switch; "-benchmark-selection"
    // only refines a run that another switch has started.
    for (const std::vector<std::string>& None :
         {std::vector<std::string>{}, {"-self-test"}, {"-nest", "in.svg"}, {"corel-test"}, {"-benchmark-selection"}})
        EXPECT_FALSE(ParseDiagnosticsRequest(None, "/").has_value()) << ::testing::PrintToString(None);
}

TEST_F(JobReplayTest, FailuresWriteOneLineAndExitWithOne) {
    struct TCase {
        std::vector<std::string> Params;
        std::string Line;
    };
    const std::string Hostile = std::string(TESSARANT_SOURCE_DIR) + "/samples/jobs/hostile_count.job";
    // With no job parameter the path is empty, and the open error therefore quotes an empty name.
    // In the last case "-corel-test" comes after the job and does not change the replay.
    const std::vector<TCase> Cases = {
        {{"-job-test", PathOf("x.log")}, "EFOpenError: Cannot open file \"\". No such file or directory"},
        {{"-job-test", PathOf("x.log"), Hostile}, "EReadError: Invalid diagnostic job count"},
        {{"-job-test", PathOf("x.log"), Hostile, "-corel-test"}, "EReadError: Invalid diagnostic job count"},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(Run(C.Params), 1) << C.Line;
        // All cases write to the same log, so comparing the whole list with a single line also
        // shows that each run starts the log afresh instead of appending.
        EXPECT_EQ(LogLines(PathOf("x.log")), std::vector<std::string>{C.Line});
    }
    // A log that cannot be created is not a logged failure: it raises before anything runs.
    EXPECT_THROW(Run({"-job-test", PathOf("no/dir/x.log"), Hostile}), std::ios_base::failure);
}

}  // namespace
