// Nesting settings: defaults, validation order and messages, flattening and part tolerance rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

#include "nesting/uNestModels.h"

using namespace tess;

namespace {

// NaN makes ordered comparisons false, so a range test written as x < Lo || x > Hi would let it
// through. The validation table therefore expects non-finite values to get a message of their own.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Message of Validate, or "" when the settings pass.
std::string ValidationMessage(const TNestSettings& S) {
    // Only EGeometryError is turned into text. Any other exception type leaves this helper and
    // fails the calling test, so a wrong type cannot pass as a validation message.
    try {
        S.Validate();
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    return "";
}

// Exact comparison is right here, since the defaults are expected to be these very literals and
// not computed values.
TEST(NestSettings, DefaultsMatchTheDocumentedValuesAndPass) {
    const TNestSettings S = DefaultNestSettings();
    EXPECT_EQ(S.SheetWidth, 1000.0);
    EXPECT_EQ(S.SheetHeight, 2000.0);
    EXPECT_EQ(S.Clearance, 9.0);
    EXPECT_EQ(S.BorderGap, 9.0);
    EXPECT_EQ(S.RotationStep, 90.0);
    EXPECT_EQ(S.SearchStep, 10.0);
    EXPECT_EQ(S.TimeLimitSeconds, 30.0);
    EXPECT_EQ(S.FlattenTolerance, 0.1);
    EXPECT_TRUE(S.AllowInsideHoles);
    // The validation table relies on this: each of its rows starts from the defaults, so a default
    // that failed a rule would give wrong messages in rows about other fields.
    EXPECT_EQ(ValidationMessage(S), "");
}

// One row: Change edits a fresh copy of the defaults, and Expected is what Validate must then
// report. The lambdas need no captures because NaN and Inf live at namespace scope.
struct TValidationCase {
    const char* Name;
    std::function<void(TNestSettings&)> Change;
    // An owning string, because Finite returns a temporary that a plain pointer would outlive.
    std::string Expected;  // "" = passes
};

// The texts are compared whole, so a change of wording, punctuation or source encoding on either
// side fails the table. They write numbers the Turkish way, with a dot for thousands and a comma
// for decimals.
const std::string SheetMsg = "Levha ölçüleri 0..100.000 mm aralığında olmalıdır.";
// One text covers both the clearance range and the border rule, so a row expecting it does not
// tell which of the two refused the settings.
const std::string GapMsg = "Parça/kenar boşluğu levha için geçersiz.";
const std::string RotMsg = "Dönüş adımı 1..360 derece olmalıdır (360: döndürme kapalı).";
const std::string SearchMsg = "Arama adımı 0 (temas adayları) veya 0,01..1000 mm olmalıdır.";
const std::string TimeMsg = "Süre 1..3600 saniye olmalıdır.";
const std::string TolMsg = "Eğri toleransı 0 (otomatik hassas) veya 0,005..0,25 mm olmalıdır.";

// The caption is the only part that differs between fields, which lets a row with two NaN fields
// show which one was checked first.
std::string Finite(const std::string& Caption) { return Caption + ": sonlu bir sayı gerekiyor."; }

TEST(NestSettings, ValidationTable) {
    // Limits are tried from both sides. With a sheet 500 wide, a border gap of 250 takes 2 * 250 =
    // 500 and leaves nothing, so it is refused, while 249.99 takes 499.98 and passes. Rows that
    // break two rules at once pin the order: width -1 with a NaN tolerance must report the
    // tolerance, so the finiteness checks have to finish before the first range check.
    const TValidationCase Cases[] = {
        // Sheet size: strictly positive, at most 100000 on both sides.
        {"width 100000", [](TNestSettings& S) { S.SheetWidth = 100000; }, ""},
        {"height 100000", [](TNestSettings& S) { S.SheetHeight = 100000; }, ""},
        {"width 100000.01", [](TNestSettings& S) { S.SheetWidth = 100000.01; }, SheetMsg},
        {"height 100000.01", [](TNestSettings& S) { S.SheetHeight = 100000.01; }, SheetMsg},
        {"width 0", [](TNestSettings& S) { S.SheetWidth = 0; }, SheetMsg},
        {"height negative", [](TNestSettings& S) { S.SheetHeight = -5; }, SheetMsg},
        // Clearance 0..10000, border gap >= 0 and twice it below the smaller side.
        {"clearance 0", [](TNestSettings& S) { S.Clearance = 0; }, ""},
        {"clearance 10000", [](TNestSettings& S) { S.Clearance = 10000; }, ""},
        {"clearance 10000.01", [](TNestSettings& S) { S.Clearance = 10000.01; }, GapMsg},
        {"clearance negative", [](TNestSettings& S) { S.Clearance = -0.001; }, GapMsg},
        {"border negative", [](TNestSettings& S) { S.BorderGap = -1; }, GapMsg},
        {"border 0", [](TNestSettings& S) { S.BorderGap = 0; }, ""},
        {"border 250 on 500 wide", [](TNestSettings& S) { S.SheetWidth = 500; S.BorderGap = 250; }, GapMsg},
        {"border 249.99 on 500 wide", [](TNestSettings& S) { S.SheetWidth = 500; S.BorderGap = 249.99; }, ""},
        {"border 250 on 500 high", [](TNestSettings& S) { S.SheetHeight = 500; S.BorderGap = 250; }, GapMsg},
        // Rotation step 1..360.
        {"rotation 360", [](TNestSettings& S) { S.RotationStep = 360; }, ""},
        {"rotation 1", [](TNestSettings& S) { S.RotationStep = 1; }, ""},
        {"rotation 0.5", [](TNestSettings& S) { S.RotationStep = 0.5; }, RotMsg},
        {"rotation 360.5", [](TNestSettings& S) { S.RotationStep = 360.5; }, RotMsg},
        {"rotation 0", [](TNestSettings& S) { S.RotationStep = 0; }, RotMsg},
        // Search step 0 or 0.01..1000.
        {"search 0", [](TNestSettings& S) { S.SearchStep = 0; }, ""},
        {"search 0.005", [](TNestSettings& S) { S.SearchStep = 0.005; }, SearchMsg},
        {"search 0.01", [](TNestSettings& S) { S.SearchStep = 0.01; }, ""},
        {"search 1000", [](TNestSettings& S) { S.SearchStep = 1000; }, ""},
        {"search 1000.5", [](TNestSettings& S) { S.SearchStep = 1000.5; }, SearchMsg},
        {"search negative", [](TNestSettings& S) { S.SearchStep = -1; }, SearchMsg},
        // Time 1..3600.
        {"time 1", [](TNestSettings& S) { S.TimeLimitSeconds = 1; }, ""},
        {"time 3600", [](TNestSettings& S) { S.TimeLimitSeconds = 3600; }, ""},
        {"time 0.99", [](TNestSettings& S) { S.TimeLimitSeconds = 0.99; }, TimeMsg},
        {"time 3601", [](TNestSettings& S) { S.TimeLimitSeconds = 3601; }, TimeMsg},
        // Flatten tolerance 0 or 0.005..0.25.
        {"tolerance 0", [](TNestSettings& S) { S.FlattenTolerance = 0; }, ""},
        {"tolerance 0.004", [](TNestSettings& S) { S.FlattenTolerance = 0.004; }, TolMsg},
        {"tolerance 0.005", [](TNestSettings& S) { S.FlattenTolerance = 0.005; }, ""},
        {"tolerance 0.25", [](TNestSettings& S) { S.FlattenTolerance = 0.25; }, ""},
        {"tolerance 0.26", [](TNestSettings& S) { S.FlattenTolerance = 0.26; }, TolMsg},
        {"tolerance negative", [](TNestSettings& S) { S.FlattenTolerance = -0.1; }, TolMsg},
        // Finiteness comes first, in field order, under each field's caption.
        {"width NaN", [](TNestSettings& S) { S.SheetWidth = NaN; }, Finite("Levha eni")},
        {"height inf", [](TNestSettings& S) { S.SheetHeight = Inf; }, Finite("Levha boyu")},
        {"clearance NaN", [](TNestSettings& S) { S.Clearance = NaN; }, Finite("Parça aralığı")},
        {"clearance -inf", [](TNestSettings& S) { S.Clearance = -Inf; }, Finite("Parça aralığı")},
        {"border NaN", [](TNestSettings& S) { S.BorderGap = NaN; }, Finite("Kenar boşluğu")},
        {"rotation NaN", [](TNestSettings& S) { S.RotationStep = NaN; }, Finite("Dönüş adımı")},
        {"search inf", [](TNestSettings& S) { S.SearchStep = Inf; }, Finite("Arama adımı")},
        {"time NaN", [](TNestSettings& S) { S.TimeLimitSeconds = NaN; }, Finite("Süre")},
        {"tolerance NaN", [](TNestSettings& S) { S.FlattenTolerance = NaN; }, Finite("Eğri toleransı")},
        // Order of the rules: finiteness of a later field beats a range error of an earlier one,
        // and among range errors the earlier rule wins.
        {"bad width, NaN tolerance",
         [](TNestSettings& S) { S.SheetWidth = -1; S.FlattenTolerance = NaN; }, Finite("Eğri toleransı")},
        {"NaN height before NaN clearance",
         [](TNestSettings& S) { S.SheetHeight = NaN; S.Clearance = NaN; }, Finite("Levha boyu")},
        {"sheet before gap", [](TNestSettings& S) { S.SheetWidth = 0; S.Clearance = -1; }, SheetMsg},
        {"gap before rotation", [](TNestSettings& S) { S.BorderGap = -1; S.RotationStep = 0; }, GapMsg},
        {"rotation before search", [](TNestSettings& S) { S.RotationStep = 0; S.SearchStep = -1; }, RotMsg},
        {"search before time", [](TNestSettings& S) { S.SearchStep = -1; S.TimeLimitSeconds = 0; }, SearchMsg},
        {"time before tolerance", [](TNestSettings& S) { S.TimeLimitSeconds = 0; S.FlattenTolerance = 1; }, TimeMsg},
    };
    for (const auto& C : Cases) {
        // A new copy for each row keeps edits from piling up; otherwise one row's bad width would
        // decide the result of the rows after it.
        TNestSettings S = DefaultNestSettings();
        C.Change(S);
        EXPECT_EQ(ValidationMessage(S), C.Expected) << C.Name;
    }
}

TEST(NestSettings, ValidationRaisesGeometryErrorAndLeavesSettingsUnchanged) {
    TNestSettings S = DefaultNestSettings();
    S.RotationStep = 0.5;
    const TNestSettings Before = S;
    try {
        S.Validate();
        // Reached only if Validate returns normally; without it the test would pass when nothing
        // is thrown.
        FAIL() << "no exception";
    } catch (const Exception& E) {
        // Caught through the base class and checked by name, so another error of the same family
        // is reported as a mismatch here.
        EXPECT_EQ(E.ClassName(), "EGeometryError");
    }
    // The refused 0.5 must still be 0.5, not pulled up to the lower limit of 1.
    EXPECT_EQ(S.RotationStep, Before.RotationStep);
}

TEST(NestSettings, EffectiveFlattenTolerance) {
    // A flatten value of 0 gives 0.005 whatever the clearance. At clearance 0.1 a tolerance of 0.1
    // drops to 0.01, while at 0.2 it stays. The row with 0.005 at clearance 0.05 shows that
    // tightening is a cap: it does not raise a finer value to 0.01.
    struct {
        double Flatten, Clearance, Expected;
    } const Cases[] = {
        {0.0, 9.0, 0.005},   // automatic fine
        {0.0, 0.0, 0.005},
        {0.1, 0.1, 0.01},    // fine clearance tightens the tolerance
        {0.005, 0.05, 0.005},
        {0.1, 0.2, 0.1},
        {0.25, 9.0, 0.25},
    };
    for (const auto& C : Cases) {
        TNestSettings S;
        S.FlattenTolerance = C.Flatten;
        S.Clearance = C.Clearance;
        EXPECT_DOUBLE_EQ(S.EffectiveFlattenTolerance(), C.Expected) << C.Flatten << " / " << C.Clearance;
    }
}

TEST(NestSettings, PartToleranceRules) {
    // Distance is separate from Clearance because the margin depends on the distance being asked
    // about: an exact part gets none up to 0.1. At 0.11 it does get one, and with no recorded
    // tolerance it falls back to the settings' 0.2.
    struct {
        bool Linear;
        double ContourTol, Flatten, Clearance, Distance, Expected;
    } const Cases[] = {
        {true, 0.0, 0.1, 0.0, 0.0, 0.0},      // exact part, no distance: no margin
        {true, 0.05, 0.1, 0.1, 0.1, 0.0},     // exact part at the 0.1 limit: still none
        {true, 0.05, 0.1, 5.0, 5.0, 0.05},    // exact part, larger distance: its recorded tolerance
        {false, 0.05, 0.1, 0.0, 0.0, 0.05},   // curved part always carries its tolerance
        {false, 0.0, 0.1, 5.0, 5.0, 0.1},     // no recorded tolerance: the settings' one
        {true, 0.0, 0.2, 5.0, 0.11, 0.2},
        {false, 0.0, 0.0, 5.0, 5.0, 0.005},   // automatic: the effective tolerance
        {false, 0.0, 0.0, 0.05, 0.05, 0.005},
        {false, -1.0, 0.1, 5.0, 5.0, 0.1},    // a negative recorded tolerance counts as not recorded
    };
    for (const auto& C : Cases) {
        TNestSettings S;
        S.FlattenTolerance = C.Flatten;
        S.Clearance = C.Clearance;
        // The part is left without geometry; the rows vary only its linear flag and its recorded
        // tolerance.
        TNestPart P;
        P.LinearContours = C.Linear;
        P.ContourTolerance = C.ContourTol;
        EXPECT_DOUBLE_EQ(S.PartTolerance(P, C.Distance), C.Expected)
            << C.Linear << " " << C.ContourTol << " " << C.Flatten << " " << C.Distance;
    }
}

TEST(NestModels, CancelledExceptionCarriesItsClassAndMessage) {
    try {
        throw ENestCancelled();
    } catch (const Exception& E) {
        // The name is read through a base reference and must still be that of the derived class.
        EXPECT_EQ(E.ClassName(), "ENestCancelled");
        EXPECT_EQ(E.Message(), "Nesting iptal edildi.");
    }
    const ENestCancelled Own("İçe aktarma iptal edildi.");
    EXPECT_EQ(Own.Message(), "İçe aktarma iptal edildi.");
    // A handler for EGeometryError, like the one in ValidationMessage, must not swallow a
    // cancellation as if it were bad input. The extra parentheses keep the comma between the
    // template arguments from splitting the macro's argument.
    EXPECT_FALSE((std::is_base_of_v<EGeometryError, ENestCancelled>));
}

// The worker maps these numbers to its status texts; they are part of the contract.
static_assert(sizeof(TNestStage) == 1);
// Inserting or reordering a stage shifts these numbers and stops the build; a new stage added
// after nsVerify leaves them as they are.
static_assert(nsInitialSearch == 0 && nsContourSearch == 1 && nsGapFill == 2 && nsImprove == 3 && nsVerify == 4);

}  // namespace
