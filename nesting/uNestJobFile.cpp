/*
 * Saves a nest job to a file as a flat run of values and loads it back. SaveDiagnosticJob and
 * LoadDiagnosticJob walk the same fields in the same order, so a change to one has to be matched
 * in the other. Between them and the disk stand a writer and a reader that put a one-byte tag
 * before each value and move the bytes, low byte first, through a buffer of their own. Numbers go
 * out as 80-bit extended and are rounded back to double on loading. The writer has to be closed to
 * produce a file, and the loader hands over its results after the last part has been read.
 */
#include "nesting/uNestJobFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include "geometry/uPolygonValidation.h"
#include "support/uFileWrite.h"
#include "support/uText.h"

namespace tess {

// ---------------------------------------------------------------------------------------------
// 80-bit extended numbers

namespace {

constexpr int DoubleMantissaBits = 52;
constexpr int DoubleExponentBias = 1023;
constexpr int DoubleExponentMax = 2047;  // all ones: infinities and NaNs
constexpr int ExtendedExponentBias = 16383;
constexpr int ExtendedExponentMax = 0x7FFF;
// Covers the 52 stored fraction bits, 0x000FFFFFFFFFFFFF.
constexpr std::uint64_t DoubleMantissaMask = (std::uint64_t{1} << DoubleMantissaBits) - 1;
constexpr std::uint64_t DoubleQuietBit = std::uint64_t{1} << (DoubleMantissaBits - 1);
// The extended format stores the leading 1 of the significand, which a normal double leaves
// implied, so the conversions have to add it one way and mask it off the other.
constexpr std::uint64_t ExtendedIntegerBit = std::uint64_t{1} << 63;
// The extended significand has 11 more fraction bits than the double's.
constexpr int SignificandShift = 63 - DoubleMantissaBits;

// Copying the bytes is the defined way to see a double's bits; reading it through a pointer of
// another type would break the aliasing rules.
std::uint64_t DoubleBits(double Value) {
    std::uint64_t Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    return Bits;
}

double BitsDouble(std::uint64_t Bits) {
    double Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return Value;
}

// Lays out the significand in bytes 0 to 7, low byte first, then the 15-bit exponent with the sign
// above it in bytes 8 and 9. Exponent must already be biased and within 0 to 0x7FFF, or it would
// spill into the sign. For 1.0 the bytes are seven of 00, then 80 FF 3F.
TExtended80 PackExtended(bool Negative, int Exponent, std::uint64_t Significand) {
    TExtended80 Bytes{};
    for (int I = 0; I < 8; ++I) Bytes[I] = static_cast<std::uint8_t>(Significand >> (8 * I));
    const unsigned SignExp = (Negative ? 0x8000u : 0u) | static_cast<unsigned>(Exponent);
    Bytes[8] = static_cast<std::uint8_t>(SignExp);
    Bytes[9] = static_cast<std::uint8_t>(SignExp >> 8);
    return Bytes;
}

// Significand >> Shift, rounded to nearest with ties to even. Shift is at least 1.
std::uint64_t ShiftRightRounded(std::uint64_t Significand, int Shift) {
    // From 65 on, half of the last place is at least 2^64, more than a 64-bit significand can
    // reach.
    if (Shift > 64) return 0;  // below half of the last place: rounds to zero
    // Shifting a 64-bit value by 64 is undefined, so that case is written out: nothing is kept and
    // the whole significand is the dropped part.
    const std::uint64_t Kept = Shift == 64 ? 0 : Significand >> Shift;
    const std::uint64_t Dropped = Shift == 64 ? Significand : Significand & ((std::uint64_t{1} << Shift) - 1);
    const std::uint64_t Half = std::uint64_t{1} << (Shift - 1);
    // With Shift 2, binary 1011 keeps 2 and drops 3, above the half of 2, and gives 3. The ties
    // 0110 and 1010 both give 2: the first goes up from an odd 1, the second stays at an even 2.
    // The extra 1 can carry into a new top bit, which the caller has to deal with.
    if (Dropped > Half || (Dropped == Half && (Kept & 1) != 0)) return Kept + 1;
    return Kept;
}

}  // namespace

// The conversion is exact, since the extended format has more fraction bits and a wider exponent
// range. The double's fraction moves up 11 bits and its exponent is rebiased; zeros, subnormals,
// infinities and NaNs take their own branches first.
TExtended80 DoubleToExtended(double Value) {
    const std::uint64_t Bits = DoubleBits(Value);
    const bool Negative = (Bits >> 63) != 0;
    const int Exponent = static_cast<int>((Bits >> DoubleMantissaBits) & 0x7FF);
    const std::uint64_t Mantissa = Bits & DoubleMantissaMask;
    // The integer bit has to be set here too: ExtendedToDouble turns a top exponent without it
    // into a NaN, so an infinity would not survive the round trip.
    if (Exponent == DoubleExponentMax)  // infinity (empty mantissa) or NaN with its payload kept
        return PackExtended(Negative, ExtendedExponentMax, ExtendedIntegerBit | (Mantissa << SignificandShift));
    if (Exponent == 0) {
        // The sign is passed on, so -0.0 stays -0.0. Returning here also guarantees the search for
        // the top bit below finds one.
        if (Mantissa == 0) return PackExtended(Negative, 0, 0);
        // Subnormal double: normalise, the extended range holds it as a normal number.
        int Top = 63;
        while ((Mantissa >> Top) == 0) --Top;
        // A subnormal is Mantissa * 2^-1074, so its top bit alone gives the exponent. The smallest
        // one, Mantissa 1, has Top 0 and Unbiased -1074, is stored with exponent 15309, and its
        // single bit moves up to bit 63.
        const int Unbiased = Top - (DoubleExponentBias - 1 + DoubleMantissaBits);
        return PackExtended(Negative, Unbiased + ExtendedExponentBias, Mantissa << (63 - Top));
    }
    // For 1.5 the exponent 1023 becomes 16383 and the significand 0xC000000000000000. Normal
    // doubles land between 15361 and 17406, well inside the extended range.
    return PackExtended(Negative, Exponent - DoubleExponentBias + ExtendedExponentBias,
                        ExtendedIntegerBit | (Mantissa << SignificandShift));
}

// Rounds to the nearest double, ties to even. Too large a value becomes an infinity and too small
// a one a signed zero; neither raises, so a caller that needs a finite number has to check for it.
double ExtendedToDouble(const TExtended80& Bytes) {
    std::uint64_t Significand = 0;
    for (int I = 7; I >= 0; --I) Significand = (Significand << 8) | Bytes[I];
    const unsigned SignExp = Bytes[8] | (static_cast<unsigned>(Bytes[9]) << 8);
    const bool Negative = (SignExp & 0x8000u) != 0;
    const int Exponent = static_cast<int>(SignExp & 0x7FFFu);
    const std::uint64_t Sign = Negative ? std::uint64_t{1} << 63 : 0;
    const std::uint64_t QuietNaN = (std::uint64_t{DoubleExponentMax} << DoubleMantissaBits) | DoubleQuietBit;

    // This has to come before the zero test: a top exponent with an empty significand is a NaN
    // here, not a zero.
    if (Exponent == ExtendedExponentMax) {
        if ((Significand & ExtendedIntegerBit) == 0) return BitsDouble(Sign | QuietNaN);  // pseudo-inf/NaN
        const std::uint64_t Fraction = Significand & ~ExtendedIntegerBit;
        if (Fraction == 0) return BitsDouble(Sign | (std::uint64_t{DoubleExponentMax} << DoubleMantissaBits));
        std::uint64_t Payload = (Fraction >> SignificandShift) & DoubleMantissaMask;
        if (Payload == 0) Payload = DoubleQuietBit;  // a payload only in the low bits must stay a NaN
        return BitsDouble(Sign | (std::uint64_t{DoubleExponentMax} << DoubleMantissaBits) | Payload);
    }
    if (Significand == 0) return BitsDouble(Sign);  // zero (also a zero with a stray exponent)
    if (Exponent != 0 && (Significand & ExtendedIntegerBit) == 0) return BitsDouble(Sign | QuietNaN);  // unnormal

    // Value = Significand * 2^(E - bias - 63), E = 1 for the denormal encodings.
    int Unbiased = (Exponent == 0 ? 1 : Exponent) - ExtendedExponentBias;
    // Only exponent 0 can arrive with the integer bit clear, as other such encodings returned
    // above. The significand is not zero, so the loop ends.
    while ((Significand & ExtendedIntegerBit) == 0) {  // denormal / pseudo-denormal: normalise
        Significand <<= 1;
        --Unbiased;
    }
    int Biased = Unbiased + DoubleExponentBias;
    if (Biased >= DoubleExponentMax) return BitsDouble(Sign | (std::uint64_t{DoubleExponentMax} << DoubleMantissaBits));
    if (Biased >= 1) {
        std::uint64_t Rounded = ShiftRightRounded(Significand, SignificandShift);  // 53 bits with the leading 1
        // A significand of all ones rounds up to 2^53. Halving it gives 2^52, the leading 1 with
        // an empty fraction, and the exponent goes up by one, which may itself reach infinity.
        if (Rounded >> (DoubleMantissaBits + 1)) {  // rounding carried into a new bit
            Rounded >>= 1;
            ++Biased;
            if (Biased >= DoubleExponentMax)
                return BitsDouble(Sign | (std::uint64_t{DoubleExponentMax} << DoubleMantissaBits));
        }
        return BitsDouble(Sign | (static_cast<std::uint64_t>(Biased) << DoubleMantissaBits) |
                          (Rounded & DoubleMantissaMask));
    }
    // Subnormal result: the last place is 2^-1074. A carry into bit 52 yields the smallest normal
    // number, which the bit layout expresses by itself.
    const std::uint64_t Rounded = ShiftRightRounded(Significand, SignificandShift + 1 - Biased);
    // The shift is 12 for Biased 0 and grows by one for each step below it. At Biased -52 it is
    // 64: a value of exactly half of 2^-1074 ties to zero and anything above gives the smallest
    // subnormal. Below that the result is zero.
    return BitsDouble(Sign | Rounded);
}

// ---------------------------------------------------------------------------------------------
// Text conversions

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// UTF-8 to UTF-16 code units; every malformed byte becomes one replacement character.
std::u16string Utf8ToUtf16(const std::string& Text) {
    std::u16string Result;
    Result.reserve(Text.size());
    std::size_t I = 0;
    while (I < Text.size()) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        char32_t Code = ReplacementCharacter;
        std::size_t Length = 1;
        // Needed counts the continuation bytes and Min is the smallest code that deserves that
        // length. Stray continuation bytes and the lead bytes C0, C1 and F5 to FF match no branch,
        // so they keep Needed 0 and the replacement character.
        std::size_t Needed = 0;
        char32_t Min = 0;
        if (C < 0x80) {
            Code = C;
        } else if (C >= 0xC2 && C <= 0xDF) {
            Needed = 1, Code = C & 0x1F, Min = 0x80;
        } else if (C >= 0xE0 && C <= 0xEF) {
            Needed = 2, Code = C & 0x0F, Min = 0x800;
        } else if (C >= 0xF0 && C <= 0xF4) {
            Needed = 3, Code = C & 0x07, Min = 0x10000;
        }
        if (Needed > 0) {
            // The last continuation byte, at I + Needed, has to lie inside the text, so a sequence
            // cut off by the end counts as malformed.
            bool Valid = I + Needed < Text.size();
            for (std::size_t K = 1; Valid && K <= Needed; ++K) {
                const unsigned char N = static_cast<unsigned char>(Text[I + K]);
                if ((N & 0xC0) != 0x80) Valid = false;
                else Code = (Code << 6) | (N & 0x3F);
            }
            // Rejects codes spelled with more bytes than they need, codes past the end of Unicode,
            // and surrogates, which are not characters of their own.
            if (Valid && (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))) Valid = false;
            // A bad sequence consumes just its lead byte, and the bytes after it are looked at
            // afresh. E2 82 41 gives two replacement characters and then A, while the complete E2
            // 82 AC gives U+20AC.
            if (Valid) Length = Needed + 1;
            else Code = ReplacementCharacter;
        }
        if (Code >= 0x10000) {
            // Codes above 16 bits are split into a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper part 0x3D gives D83D and whose low ten bits 0x200 give DE00.
            Code -= 0x10000;
            Result.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
            Result.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        } else {
            Result.push_back(static_cast<char16_t>(Code));
        }
        I += Length;
    }
    return Result;
}

// Code must not be a surrogate, as the three-byte branch would encode it without complaint;
// Utf16ToUtf8 replaces unpaired ones before it calls this.
void AppendUtf8(std::string& Out, char32_t Code) {
    if (Code < 0x80) {
        Out.push_back(static_cast<char>(Code));
    } else if (Code < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (Code >> 6)));
        Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    } else if (Code < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (Code >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (Code >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    }
}

// UTF-16 code units to UTF-8; an unpaired surrogate becomes a replacement character.
std::string Utf16ToUtf8(const std::u16string& Units) {
    std::string Result;
    Result.reserve(Units.size());
    for (std::size_t I = 0; I < Units.size(); ++I) {
        char32_t Code = Units[I];
        if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < Units.size() && Units[I + 1] >= 0xDC00 &&
            Units[I + 1] <= 0xDFFF) {
            // Reverses the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The low half is then skipped so that it is not taken for an unpaired one.
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Units[I + 1] - 0xDC00);
            ++I;
        } else if (Code >= 0xD800 && Code <= 0xDFFF) {
            Code = ReplacementCharacter;
        }
        AppendUtf8(Result, Code);
    }
    return Result;
}

std::string OsErrorText(int Error) { return std::strerror(Error); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Encodes values into a memory buffer and passes it to the file writer each time it is full.
// Errors of the file writer leave as the stream exceptions EFCreateError and EWriteError, so
// callers do not see EFileWriteError.
class TJobWriter {
public:
    // The file appears only when Close succeeds; a writer destroyed before that leaves any old file as it was.
    explicit TJobWriter(const std::string& FileName) : FFileName(FileName), FFile(OpenJobFile(FileName)) {
        FBuffer.reserve(DiagnosticJobBufferSize);
    }
    TJobWriter(const TJobWriter&) = delete;
    TJobWriter& operator=(const TJobWriter&) = delete;

    // Picks the narrowest signed form that holds the value: 127 takes two bytes with its tag, 128
    // takes three. Cutting the value to its low bytes keeps the sign, as the reader extends it
    // again from the form's top bit.
    void WriteInteger(std::int64_t Value) {
        if (Value >= -128 && Value <= 127) {
            WriteByte(jtInt8);
            WriteLittleEndian(static_cast<std::uint64_t>(Value), 1);
        } else if (Value >= -32768 && Value <= 32767) {
            WriteByte(jtInt16);
            WriteLittleEndian(static_cast<std::uint64_t>(Value), 2);
        } else if (Value >= std::numeric_limits<std::int32_t>::min() && Value <= std::numeric_limits<std::int32_t>::max()) {
            WriteByte(jtInt32);
            WriteLittleEndian(static_cast<std::uint64_t>(Value), 4);
        } else {
            WriteByte(jtInt64);
            WriteLittleEndian(static_cast<std::uint64_t>(Value), 8);
        }
    }

    void WriteFloat(double Value) {
        WriteByte(jtExtended);
        const TExtended80 Bytes = DoubleToExtended(Value);
        WriteBytes(Bytes.data(), Bytes.size());
    }

    void WriteBoolean(bool Value) { WriteByte(Value ? jtTrue : jtFalse); }

    // The shortest fitting form: 8-bit text while UTF-8 is shorter than UTF-16, else UTF-16LE.
    void WriteString(const std::string& Text) {
        // Going to UTF-16 and back replaces malformed bytes, so the length and bytes written below
        // come from the repaired text and may differ from Text in size.
        const std::u16string Units = Utf8ToUtf16(Text);
        const std::string Utf8 = Utf16ToUtf8(Units);
        // "abc" is 3 bytes against 6 and goes out as 8-bit text. A character of three UTF-8 bytes
        // and one UTF-16 unit is 3 against 2 and goes out wide. Equal sizes also go wide, which
        // includes empty text, written with a count of 0.
        if (Utf8.size() < 2 * Units.size()) {
            const bool HasHighByte =
                std::any_of(Utf8.begin(), Utf8.end(), [](char C) { return static_cast<unsigned char>(C) >= 0x80; });
            if (HasHighByte) {
                WriteByte(jtUtf8String);
                WriteLittleEndian(Utf8.size(), 4);
            } else if (Utf8.size() >= 256) {
                WriteByte(jtLString);
                WriteLittleEndian(Utf8.size(), 4);
            } else {
                WriteByte(jtString);
                WriteLittleEndian(Utf8.size(), 1);
            }
            WriteBytes(reinterpret_cast<const std::uint8_t*>(Utf8.data()), Utf8.size());
        } else {
            WriteByte(jtWString);
            // The count is in 16-bit units, not bytes; the reader doubles it for its check against
            // the file size.
            WriteLittleEndian(Units.size(), 4);
            for (char16_t U : Units) WriteLittleEndian(U, 2);
        }
    }

    // Writes out the buffer and closes the file; raises when anything did not reach the file.
    void Close() {
        // The buffered tail has to reach the file writer before Commit, or the file would lack its
        // last values. Flush translates its own errors and so stays outside the try.
        Flush();
        try {
            FFile->Commit();
        } catch (const EFileWriteError&) {
            throw EWriteError(StreamWriteErrorMessage);
        }
    }

private:
    void WriteByte(std::uint8_t Value) {
        // Flushing before the push keeps the buffer within the capacity reserved in the
        // constructor, so it does not reallocate.
        if (FBuffer.size() >= DiagnosticJobBufferSize) Flush();
        FBuffer.push_back(Value);
    }
    void WriteLittleEndian(std::uint64_t Value, int Count) {
        for (int I = 0; I < Count; ++I) WriteByte(static_cast<std::uint8_t>(Value >> (8 * I)));
    }
    void WriteBytes(const std::uint8_t* Data, std::size_t Count) {
        for (std::size_t I = 0; I < Count; ++I) WriteByte(Data[I]);
    }
    void Flush() {
        if (FBuffer.empty()) return;
        try {
            FFile->Write(FBuffer.data(), FBuffer.size());
        } catch (const EFileWriteError&) {
            throw EWriteError(StreamWriteErrorMessage);
        }
        FBuffer.clear();
    }

    static std::unique_ptr<TFileWriter> OpenJobFile(const std::string& FileName) {
        try {
            return std::make_unique<TFileWriter>(FileName);
        } catch (const EFileWriteError& E) {
            // An operating-system failure keeps its usual text; a refused target says why in words.
            throw EFCreateError(FormatText(CannotCreateFileFormat, FileName.c_str()) +
                                (E.OsError() != 0 ? OsErrorText(E.OsError()) : std::string(E.what())),
                                E.OsError());
        }
    }

    std::string FFileName;
    std::unique_ptr<TFileWriter> FFile;
    std::vector<std::uint8_t> FBuffer;
};

}  // namespace

// Writes the current header, the settings, then each part, with a count ahead of every list so
// that the reader knows how far to go. An exception on the way leaves through the writer's
// destructor without a Commit.
void SaveDiagnosticJob(const std::string& FileName, const std::vector<TNestPart>& Parts,
                       const TNestSettings& Settings) {
    TJobWriter Writer(FileName);
    Writer.WriteString(DiagnosticJobHeader);
    // The values carry no names in the file: their position is all that tells them apart, so this
    // list and the one in LoadDiagnosticJob must stay in step.
    for (double Value : {Settings.SheetWidth, Settings.SheetHeight, Settings.Clearance, Settings.BorderGap,
                         Settings.RotationStep, Settings.SearchStep, Settings.TimeLimitSeconds,
                         Settings.FlattenTolerance})
        Writer.WriteFloat(Value);
    Writer.WriteBoolean(Settings.AllowInsideHoles);
    Writer.WriteInteger(static_cast<std::int64_t>(Parts.size()));
    for (const TNestPart& Part : Parts) {
        Writer.WriteInteger(Part.SourceIndex);
        Writer.WriteInteger(Part.SourceShapeID);
        Writer.WriteString(Part.Name);
        Writer.WriteFloat(Part.OriginMM.X);
        Writer.WriteFloat(Part.OriginMM.Y);
        Writer.WriteBoolean(Part.LinearContours);
        Writer.WriteFloat(Part.ContourTolerance);
        Writer.WriteInteger(static_cast<std::int64_t>(Part.Geometry.Contours.size()));
        for (const TPolygonContour& Contour : Part.Geometry.Contours) {
            Writer.WriteInteger(static_cast<std::int64_t>(Contour.Polygon.Points.size()));
            for (const TPointD& P : Contour.Polygon.Points) {
                Writer.WriteFloat(P.X);
                Writer.WriteFloat(P.Y);
            }
        }
    }
    Writer.Close();
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Reads through a 64 KiB buffer. Every length taken from the file is checked against the bytes
// that are really left before anything is allocated for it, so a hostile count cannot ask for
// more memory than the file's own size.
class TJobReader {
public:
    explicit TJobReader(const std::string& FileName) {
        FFile = std::fopen(FileName.c_str(), "rb");
        if (!FFile) throw EFOpenError(FormatText(CannotOpenFileFormat, FileName.c_str()) + OsErrorText(errno));
        // The class has its own buffer, so a second one inside the C library would just add a
        // copy.
        std::setvbuf(FFile, nullptr, _IONBF, 0);
        // The size bounds every length read later. Only regular files have one; anything else
        // (a pipe, a device) counts as empty, so reading it fails at once instead of waiting.
        struct stat Info {};
        if (fstat(fileno(FFile), &Info) != 0) {
            // fclose may change errno, so the reason is saved first. The file is closed by hand
            // because the destructor does not run when a constructor throws.
            const int Error = errno;
            std::fclose(FFile);
            throw EFOpenError(FormatText(CannotOpenFileFormat, FileName.c_str()) + OsErrorText(Error));
        }
        // Opening a directory for reading can succeed on some systems, so it is refused here with
        // the system's own text for that error.
        if (S_ISDIR(Info.st_mode)) {
            std::fclose(FFile);
            throw EFOpenError(FormatText(CannotOpenFileFormat, FileName.c_str()) + OsErrorText(EISDIR));
        }
        if (S_ISREG(Info.st_mode) && Info.st_size > 0) FRemaining = static_cast<std::uint64_t>(Info.st_size);
        FBuffer.resize(DiagnosticJobBufferSize);
    }
    ~TJobReader() {
        if (FFile) std::fclose(FFile);
    }
    // The class owns a raw file handle, and a copy would close it a second time.
    TJobReader(const TJobReader&) = delete;
    TJobReader& operator=(const TJobReader&) = delete;

    // Bytes of the file not consumed yet.
    std::uint64_t Remaining() const { return FRemaining + (FEnd - FPos); }

    // Accepts whichever width the writer chose. The cast to the signed type of the same width
    // restores the sign: byte FF is 255 when read and -1 after the cast.
    std::int32_t ReadInteger() {
        const std::uint8_t Tag = ReadByte();
        switch (Tag) {
        case jtInt8: return static_cast<std::int8_t>(ReadLittleEndian(1));
        case jtInt16: return static_cast<std::int16_t>(ReadLittleEndian(2));
        case jtInt32: return static_cast<std::int32_t>(ReadLittleEndian(4));
        // The 8-byte form ends up here as well, since the result has 32 bits; ReadFloat does take
        // it.
        default: throw EReadError(InvalidPropertyValueMessage);
        }
    }

    // Integer tags are accepted where a number is expected, so a coordinate may take as little as
    // two bytes. MinEncodedPointBytes relies on this and has to follow if a shorter form is added.
    double ReadFloat() {
        const std::uint8_t Tag = ReadByte();
        switch (Tag) {
        case jtExtended: {
            TExtended80 Bytes;
            ReadBytes(Bytes.data(), Bytes.size());
            return ExtendedToDouble(Bytes);
        }
        case jtDouble: return BitsDouble(ReadLittleEndian(8));
        case jtInt8: return static_cast<std::int8_t>(ReadLittleEndian(1));
        case jtInt16: return static_cast<std::int16_t>(ReadLittleEndian(2));
        case jtInt32: return static_cast<std::int32_t>(ReadLittleEndian(4));
        case jtInt64: return static_cast<double>(static_cast<std::int64_t>(ReadLittleEndian(8)));
        default: throw EReadError(InvalidPropertyValueMessage);
        }
    }

    bool ReadBoolean() {
        const std::uint8_t Tag = ReadByte();
        if (Tag == jtTrue) return true;
        if (Tag == jtFalse) return false;
        throw EReadError(InvalidPropertyValueMessage);
    }

    // 8-bit strings are taken as UTF-8 (the code page of this system); UTF-16 is converted to it.
    std::string ReadString() {
        const std::uint8_t Tag = ReadByte();
        switch (Tag) {
        // A one-byte length cannot be negative, so it skips ReadLength; ReadChars still compares
        // it with the bytes left.
        case jtString: return ReadChars(ReadLittleEndian(1));
        case jtLString:
        case jtUtf8String: return ReadChars(ReadLength(1));
        case jtWString: {
            const std::uint64_t Count = ReadLength(2);
            std::u16string Units;
            Units.reserve(Count);
            for (std::uint64_t I = 0; I < Count; ++I) Units.push_back(static_cast<char16_t>(ReadLittleEndian(2)));
            return Utf16ToUtf8(Units);
        }
        default: throw EReadError(InvalidPropertyValueMessage);
        }
    }

private:
    // A 4-byte length of UnitSize-byte units; negative lengths are invalid values, lengths beyond
    // the end of the file a read past it.
    std::uint64_t ReadLength(std::uint64_t UnitSize) {
        // Read as signed, so a length with its top bit set is reported as an invalid value and not
        // as a huge size.
        const std::int32_t Length = static_cast<std::int32_t>(ReadLittleEndian(4));
        if (Length < 0) throw EReadError(InvalidPropertyValueMessage);
        // The product is formed in 64 bits and cannot overflow. Ten units of 2 bytes need 20 bytes
        // left in the file.
        if (static_cast<std::uint64_t>(Length) * UnitSize > Remaining()) throw EReadError(StreamReadErrorMessage);
        return static_cast<std::uint64_t>(Length);
    }

    std::string ReadChars(std::uint64_t Count) {
        if (Count > Remaining()) throw EReadError(StreamReadErrorMessage);
        std::string Text(Count, '\0');
        ReadBytes(reinterpret_cast<std::uint8_t*>(Text.data()), Count);
        return Text;
    }

    // Overwrites the buffer, so it may be called only once FPos has reached FEnd. It either
    // delivers at least one byte or raises, which lets ReadByte use the buffer without a further
    // test.
    void Fill() {
        FPos = 0;
        FEnd = FRemaining == 0 ? 0 : std::fread(FBuffer.data(), 1, FBuffer.size(), FFile);
        // A file that grew after its size was taken can deliver more than was expected; the
        // minimum keeps the unsigned count from wrapping round.
        FRemaining -= std::min<std::uint64_t>(FRemaining, FEnd);
        if (FEnd == 0) throw EReadError(StreamReadErrorMessage);
    }

    std::uint8_t ReadByte() {
        if (FPos == FEnd) Fill();
        return FBuffer[FPos++];
    }

    std::uint64_t ReadLittleEndian(int Count) {
        std::uint64_t Value = 0;
        for (int I = 0; I < Count; ++I) Value |= static_cast<std::uint64_t>(ReadByte()) << (8 * I);
        return Value;
    }

    void ReadBytes(std::uint8_t* Data, std::uint64_t Count) {
        while (Count > 0) {
            if (FPos == FEnd) Fill();
            // A value may straddle two fills, so each turn copies what the buffer still holds and
            // the next one refills it.
            const std::size_t Chunk = static_cast<std::size_t>(std::min<std::uint64_t>(Count, FEnd - FPos));
            std::memcpy(Data, FBuffer.data() + FPos, Chunk);
            FPos += Chunk;
            Data += Chunk;
            Count -= Chunk;
        }
    }

    std::FILE* FFile = nullptr;
    std::vector<std::uint8_t> FBuffer;
    // The unread bytes are those from FPos up to FEnd; equal positions mean that the buffer is
    // used up.
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    std::uint64_t FRemaining = 0;  // bytes of the file not yet in the buffer
};

// The smallest encoding of a number (a 1-byte integer and its tag): bounds how many points the
// bytes left in a file can still hold.
constexpr std::uint64_t MinEncodedPointBytes = 2 * 2;

}  // namespace

void LoadDiagnosticJob(const std::string& FileName, std::vector<TNestPart>& Parts, TNestSettings& Settings) {
    // Both outputs are reset before the file is opened, so a load that fails leaves no parts and
    // the default settings, not the caller's old values.
    Parts.clear();
    Settings = DefaultNestSettings();

    TJobReader Reader(FileName);
    const std::string Header = Reader.ReadString();
    // The two headers differ in what follows: parts under the older one have no contour flag and
    // tolerance, and keep the values a new TNestPart starts with.
    const bool Version2 = Header == DiagnosticJobHeader;
    if (!Version2 && Header != DiagnosticJobHeaderV1) throw EReadError(InvalidJobHeaderMessage);

    TNestSettings Loaded = DefaultNestSettings();
    for (double* Field : {&Loaded.SheetWidth, &Loaded.SheetHeight, &Loaded.Clearance, &Loaded.BorderGap,
                          &Loaded.RotationStep, &Loaded.SearchStep, &Loaded.TimeLimitSeconds,
                          &Loaded.FlattenTolerance})
        *Field = Reader.ReadFloat();
    Loaded.AllowInsideHoles = Reader.ReadBoolean();
    Loaded.Validate();

    const std::int32_t PartCount = Reader.ReadInteger();
    // The check has to precede the reserve below, where a negative count would turn into an
    // enormous size.
    if (PartCount < 0 || PartCount > MaxDiagnosticJobParts) throw EReadError(InvalidJobCountMessage);
    std::vector<TNestPart> Result;
    Result.reserve(static_cast<std::size_t>(PartCount));
    // Runs over the whole file, not one part, and in 64 bits, so that adding up many allowed
    // contours cannot overflow before the limit is tested.
    std::int64_t PointsRead = 0;
    for (std::int32_t I = 0; I < PartCount; ++I) {
        TNestPart Part;
        Part.SourceIndex = Reader.ReadInteger();
        Part.SourceShapeID = Reader.ReadInteger();
        Part.Name = Reader.ReadString();
        Part.OriginMM.X = Reader.ReadFloat();
        Part.OriginMM.Y = Reader.ReadFloat();
        if (Version2) {
            Part.LinearContours = Reader.ReadBoolean();
            Part.ContourTolerance = Reader.ReadFloat();
            // A NaN makes both comparisons below false and would pass them, so finiteness is
            // tested first.
            EnsureFinite(Part.ContourTolerance, ContourToleranceCaption);
            if (Part.ContourTolerance < 0.0 || Part.ContourTolerance > MaxDiagnosticContourToleranceMM)
                throw EReadError(InvalidContourToleranceMessage);
        }
        const std::int32_t ContourCount = Reader.ReadInteger();
        if (ContourCount < 0 || ContourCount > MaxDiagnosticJobContours) throw EReadError(InvalidJobCountMessage);
        TPolygonArray Polygons;
        Polygons.reserve(static_cast<std::size_t>(ContourCount));
        for (std::int32_t C = 0; C < ContourCount; ++C) {
            const std::int32_t PointCount = Reader.ReadInteger();
            if (PointCount < 0 || PointCount > MaxDiagnosticJobContourPoints) throw EReadError(InvalidJobCountMessage);
            PointsRead += PointCount;
            if (PointsRead > MaxDiagnosticJobTotalPoints) throw EReadError(JobTooLargeMessage);
            TPolygonD Polygon;
            // The file holds no closed flag; each contour is taken as a closed ring.
            Polygon.Closed = true;
            // Reserves no more points than the remaining bytes could encode: a count of 500 with
            // 400 bytes left reserves 100. The loop still asks for all 500 and raises when the
            // file runs out.
            Polygon.Points.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(PointCount), Reader.Remaining() / MinEncodedPointBytes)));
            for (std::int32_t K = 0; K < PointCount; ++K) {
                TPointD P;
                P.X = Reader.ReadFloat();
                P.Y = Reader.ReadFloat();
                Polygon.Points.push_back(P);
            }
            Polygons.push_back(std::move(Polygon));
        }
        // The region is built from all contours of the part together, after the last has been
        // read, as the file keeps just their points.
        Part.Geometry = BuildRegion(Polygons);
        Result.push_back(std::move(Part));
    }
    // Reached only when every part has been read, so the caller does not get a partly loaded job.
    Parts = std::move(Result);
    Settings = Loaded;
}

}  // namespace tess
