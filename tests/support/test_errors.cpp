// The exception classes: every class belongs to the kind of failure it reports, keeps the class name
// the logs print, and the failures that pass through several layers keep what a handler needs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "corel/uCorelConnection.h"
#include "corel/uPartQuantities.h"
#include "geometry/uClipper2.h"
#include "headless/uHeadlessNestOptions.h"
#include "nesting/uNestJobFile.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"
#include "platform/dxfentities.h"
#include "platform/svgdocument.h"
#include "report/uNestReport.h"
#include "support/uErrors.h"
#include "support/uFileWrite.h"

namespace tess {
namespace {

enum class TKind { Input, Settings, FileWrite, Host, Internal, Cancelled };

const char* KindName(TKind K) {
    switch (K) {
        case TKind::Input: return "input";
        case TKind::Settings: return "settings";
        case TKind::FileWrite: return "file write";
        case TKind::Host: return "host";
        case TKind::Internal: return "internal";
        case TKind::Cancelled: return "cancelled";
    }
    return "?";
}

// The kinds a raised exception is caught as, by the handlers a caller would write.
std::vector<TKind> KindsCaught(const std::function<void()>& Raise) {
    std::vector<TKind> Kinds;
    auto Probe = [&](auto Tag, TKind K) {
        using TCatch = typename decltype(Tag)::type;
        try {
            Raise();
        } catch (const TCatch&) {
            Kinds.push_back(K);
        } catch (...) {
        }
    };
    Probe(std::type_identity<EInputError>(), TKind::Input);
    Probe(std::type_identity<ESettingsError>(), TKind::Settings);
    Probe(std::type_identity<EFileWriteError>(), TKind::FileWrite);
    Probe(std::type_identity<EHostError>(), TKind::Host);
    Probe(std::type_identity<EInternalError>(), TKind::Internal);
    Probe(std::type_identity<ECancelled>(), TKind::Cancelled);
    return Kinds;
}

// What the general handler sees: the class name and the message, as the logs print them.
std::string Logged(const std::function<void()>& Raise) {
    try {
        Raise();
    } catch (const Exception& E) {
        return E.ClassName() + ": " + E.Message();
    } catch (...) {
        return "not an Exception";
    }
    return "nothing raised";
}

TEST(Errors, EveryClassBelongsToOneKindAndKeepsItsLoggedName) {
    struct TCase {
        const char* Name;
        std::function<void()> Raise;
        TKind Kind;
    };
    const std::vector<TCase> Cases = {
        {"EGeometryError", [] { throw EGeometryError("m"); }, TKind::Input},
        {"EClipper2Error", [] { throw Clipper2::EClipper2Error("m"); }, TKind::Input},
        {"ESvgError", [] { throw ESvgError("m"); }, TKind::Input},
        {"EDxfError", [] { throw EDxfError("m"); }, TKind::Input},
        {"EReadError", [] { throw EReadError("m"); }, TKind::Input},
        {"EFOpenError", [] { throw EFOpenError("m"); }, TKind::Input},
        {"ESettingsError", [] { throw ESettingsError("m"); }, TKind::Settings},
        {"EHeadlessNestError", [] { throw EHeadlessNestError("m"); }, TKind::Settings},
        {"EQuantityError", [] { throw EQuantityError("m"); }, TKind::Settings},
        {"EFileWriteError", [] { throw EFileWriteError("m", EFileWriteError::fwWrite, EIO); }, TKind::FileWrite},
        {"EFCreateError", [] { throw EFCreateError("m"); }, TKind::FileWrite},
        {"EWriteError", [] { throw EWriteError("m"); }, TKind::FileWrite},
        {"EReportError", [] { throw EReportError("m"); }, TKind::FileWrite},
        {"EComError", [] { throw EComError("m", hrFail); }, TKind::Host},
        {"EVariantError", [] { throw EVariantError("m"); }, TKind::Host},
        {"ECorelError", [] { throw ECorelError("m"); }, TKind::Host},
        {"EInternalError", [] { throw EInternalError("m"); }, TKind::Internal},
        {"ENestCancelled", [] { throw ENestCancelled(); }, TKind::Cancelled},
    };
    for (const TCase& C : Cases) {
        const std::vector<TKind> Kinds = KindsCaught(C.Raise);
        ASSERT_EQ(Kinds.size(), 1u) << C.Name << " is caught as " << Kinds.size() << " kinds";
        EXPECT_STREQ(KindName(Kinds[0]), KindName(C.Kind)) << C.Name;
        const std::string Message = C.Kind == TKind::Cancelled ? NestCancelledMessage : "m";
        EXPECT_EQ(Logged(C.Raise), std::string(C.Name) + ": " + Message);
    }
    // The class a failed self-check raises is the root itself, caught as no kind.
    EXPECT_TRUE(KindsCaught([] { throw Exception("FAIL: x"); }).empty());
    EXPECT_EQ(Logged([] { throw Exception("FAIL: x"); }), "Exception: FAIL: x");
}

// The self-test's and the job replay's handlers catch EGeometryError: the settings' range check must
// stay one, while a value that does not read is a settings error only.
TEST(Errors, SettingsValuesThatDoNotReadAreSettingsErrorsAndRangesStayGeometryErrors) {
    TNestSettings S = DefaultNestSettings();
    S.Clearance = -1;
    EXPECT_THROW(S.Validate(), EGeometryError);
    EXPECT_THROW(ParseSettingNumber("abc", "x"), ESettingsError);
    bool CaughtAsGeometry = false;
    try {
        ParseSettingNumber("abc", "x");
    } catch (const EGeometryError&) {
        CaughtAsGeometry = true;
    } catch (const ESettingsError&) {
    }
    EXPECT_FALSE(CaughtAsGeometry);
    // A command line out of range: the settings validation answers, after every argument was read.
    EXPECT_THROW(ParseHeadlessNestCommandLine({"-nest", "in.svg", "out.svg", "gap=-1"}), EGeometryError);
    EXPECT_THROW(ParseHeadlessNestCommandLine({"-nest", "in.svg", "out.svg", "gap=x"}), ESettingsError);
}

// A job file that cannot be created keeps the stage and the operating system's error when the job
// writer turns the file write's failure into its own class.
TEST(Errors, AJobFileThatCannotBeCreatedKeepsTheStageAndTheSystemError) {
    char Pattern[] = "/tmp/tessarant-errors-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::filesystem::path Dir(Pattern);
    const std::string Missing = (Dir / "no" / "such" / "x.job").string();
    bool Caught = false;
    try {
        SaveDiagnosticJob(Missing, {}, DefaultNestSettings());
    } catch (const EFileWriteError& E) {
        Caught = true;
        EXPECT_EQ(E.ClassName(), "EFCreateError");
        EXPECT_EQ(E.Stage(), EFileWriteError::fwCreate);
        EXPECT_EQ(E.OsError(), ENOENT);
    }
    EXPECT_TRUE(Caught);
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
}

}  // namespace
}  // namespace tess
