// Job files: one nesting job, settings and parts exactly as the engine receives them, written so
// that a run can be replayed bit for bit.
//
// A job file is a sequence of tagged values, each a tag byte and its little-endian payload:
//   2/3/4/19 signed integer of 1/2/4/8 bytes, 5 80-bit extended number, 21 IEEE double,
//   8/9 false/true, 6 string (1-byte length), 12 string (4-byte length), 18 UTF-16LE string
//   (4-byte count of code units), 20 UTF-8 string (4-byte length).
// Layout: header string, eight settings numbers and AllowInsideHoles, part count, then per part
// SourceIndex, SourceShapeID, Name, OriginMM.X, OriginMM.Y, (version 2 only: LinearContours,
// ContourTolerance), contour count, and per contour its point count and the points as X, Y.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestTexts.h"

namespace tess {

// Headers: the writer uses the current one; the reader also accepts the first version, which has
// no LinearContours and ContourTolerance fields.
inline constexpr const char* DiagnosticJobHeader = "TessarantJob2";
inline constexpr const char* DiagnosticJobHeaderV1 = "TessarantJob1";

// Reader limits. The per-file point total keeps a hostile file from asking for unbounded memory.
inline constexpr std::int32_t MaxDiagnosticJobParts = 10000;
inline constexpr std::int32_t MaxDiagnosticJobContours = 10000;
inline constexpr std::int32_t MaxDiagnosticJobContourPoints = 200000;
inline constexpr std::int64_t MaxDiagnosticJobTotalPoints = 2000000;
inline constexpr double MaxDiagnosticContourToleranceMM = 0.25;
// Both the writer's and the reader's buffer.
inline constexpr std::size_t DiagnosticJobBufferSize = 64 * 1024;

// Value tags of the job file.
enum TJobValueTag : std::uint8_t {
    jtInt8 = 2,
    jtInt16 = 3,
    jtInt32 = 4,
    jtExtended = 5,
    jtString = 6,
    jtFalse = 8,
    jtTrue = 9,
    jtLString = 12,
    jtWString = 18,
    jtInt64 = 19,
    jtUtf8String = 20,
    jtDouble = 21
};

// A malformed or truncated job file.
class EReadError : public EInputError {
public:
    using EInputError::EInputError;
    std::string ClassName() const override { return "EReadError"; }
};

// A file that cannot be opened for reading (EFOpenError), or created for writing (EFCreateError); the
// message names the file and the operating system's reason.
class EFOpenError : public EInputError {
public:
    using EInputError::EInputError;
    std::string ClassName() const override { return "EFOpenError"; }
};

class EFCreateError : public EFileWriteError {
public:
    explicit EFCreateError(std::string Message, int OsError = 0)
        : EFileWriteError(std::move(Message), fwCreate, OsError) {}
    std::string ClassName() const override { return "EFCreateError"; }
};

// A job file that could not be written completely (disk full, I/O error).
class EWriteError : public EFileWriteError {
public:
    explicit EWriteError(std::string Message) : EFileWriteError(std::move(Message), fwWrite, 0) {}
    std::string ClassName() const override { return "EWriteError"; }
};

// The 80-bit extended form (little-endian: 8 bytes significand with explicit leading bit, then
// 2 bytes sign and 15-bit exponent). Every double converts exactly; the way back rounds to the
// nearest double (ties to even), overflows to an infinity, and maps the invalid encodings
// (unnormals, pseudo-infinities, pseudo-NaNs) to a quiet NaN.
using TExtended80 = std::array<std::uint8_t, 10>;
TExtended80 DoubleToExtended(double Value);
double ExtendedToDouble(const TExtended80& Bytes);

// Writes the job with the current header, overwriting an existing file; checks nothing.
// Raises EFCreateError when the file cannot be created and EWriteError ("Stream write error")
// when it cannot be written completely.
void SaveDiagnosticJob(const std::string& FileName, const std::vector<TNestPart>& Parts,
                       const TNestSettings& Settings);

// Reads a job. Settings are validated, each part's contours are rebuilt into a region with
// BuildRegion. Raises EFOpenError, EReadError (format, limits), EGeometryError (settings,
// contours, tolerance not finite). On failure Parts is empty and Settings the defaults.
void LoadDiagnosticJob(const std::string& FileName, std::vector<TNestPart>& Parts, TNestSettings& Settings);

}  // namespace tess
