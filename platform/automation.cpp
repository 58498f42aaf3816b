/*
 * Converts variants between their held types and carries late-bound calls to objects. Outgoing
 * calls go from TVariant through RequireDispatch to the object's Invoke with flags saying whether
 * a get, put or method is meant. On the receiving side TAutoObject hands Invoke to its table of
 * registered callbacks, and the Arg helpers let a callback read its arguments. Failed conversions
 * raise EVariantError, which the Arg helpers turn into EComError with a result code.
 */
#include "platform/automation.h"
#include "support/uText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tess {

// Going through an unsigned 32-bit value prints negative codes as their bit pattern: -1 gives
// FFFFFFFF.
std::string FormatHResult(THResult Code) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(Code)));
    return Buffer;
}

// Builds a new error with the label in front; code, source and help context carry over, so callers
// can still test the code.
EComError EComError::WithLabel(const std::string& Label) const {
    return EComError(Label + ": " + Message(), FErrorCode, FSource, FHelpContext);
}

TVariant TVariant::Error(THResult Code) {
    TVariant Result;
    Result.FType = vtError;
    Result.FError = Code;
    return Result;
}

// The reference sits in the same field as a plain dispatch value; only the type tag differs, which
// is why AsDispatch serves both.
TVariant TVariant::DispatchByRef(TDispatchRef Value) {
    TVariant Result(std::move(Value));
    Result.FType = vtDispatchByRef;
    return Result;
}

// Stands for an omitted argument: HasArg and CheckArgCount recognise it by this error code.
TVariant TVariant::Missing() { return Error(hrDispParamNotFound); }

std::string TVariant::TypeName(TVariantType Type) {
    switch (Type) {
        case vtEmpty: return "Empty";
        case vtBoolean: return "Boolean";
        case vtInteger: return "Integer";
        case vtDouble: return "Double";
        case vtString: return "String";
        case vtDispatch: return "Dispatch";
        case vtDispatchByRef: return "Dispatch (by reference)";
        case vtError: return "Error";
    }
    return "Unknown";
}

namespace {

[[noreturn]] void RaiseCast(TVariantType From, const char* To) {
    throw EVariantError("Could not convert variant of type (" + TVariant::TypeName(From) + ") into type (" +
                        To + ")");
}

// Parses a whole string as a finite number (point as decimal separator, blanks around allowed).
bool ParseNumber(const std::string& Text, double& Value) {
    std::size_t Begin = Text.find_first_not_of(" \t");
    std::size_t End = Text.find_last_not_of(" \t");
    if (Begin == std::string::npos) return false;
    const char* First = Text.data() + Begin;
    const char* Last = Text.data() + End + 1;
    // from_chars accepts a leading minus but not a plus.
    if (*First == '+') ++First;
    auto [Ptr, Ec] = std::from_chars(First, Last, Value);
    // The end test refuses trailing text such as "12abc", and the finite test refuses "inf" and
    // "nan", which from_chars reads. Value may already be changed when this is false, so callers
    // use it only on true.
    return Ec == std::errc() && Ptr == Last && std::isfinite(Value);
}

std::int32_t RoundToInt32(double Value, TVariantType From) {
    if (!std::isfinite(Value)) RaiseCast(From, "Integer");
    double Rounded = std::nearbyint(Value);  // the default rounding mode rounds halves to even
    if (Rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        Rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw EVariantError("Variant overflow converting " + TVariant::TypeName(From) + " to Integer");
    return static_cast<std::int32_t>(Rounded);
}

std::string FormatDouble(double Value) {
    char Buffer[64];
    // Shortest text that reads back to the same value.
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    if (Ec != std::errc()) return "0";
    return std::string(Buffer, Ptr);
}

}  // namespace

// Text is tried as true or false in any letter case, then as a number, so "0" is false and "-1" is
// true. Other text raises, as do error and dispatch values.
bool TVariant::AsBoolean() const {
    switch (FType) {
        case vtEmpty: return false;
        case vtBoolean: return FBoolean;
        case vtInteger: return FInteger != 0;
        case vtDouble: return FDouble != 0.0;
        case vtString: {
            std::string Lower;
            for (char C : FString) Lower += static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
            if (Lower == "true") return true;
            if (Lower == "false") return false;
            double Value = 0.0;
            if (ParseNumber(FString, Value)) return Value != 0.0;
            RaiseCast(FType, "Boolean");
        }
        default: RaiseCast(FType, "Boolean");
    }
}

// True becomes -1, the automation convention, not 1. Numeric text is parsed as a double and then
// rounded, so "2.5" gives 2.
std::int32_t TVariant::AsInteger() const {
    switch (FType) {
        case vtEmpty: return 0;
        case vtBoolean: return FBoolean ? -1 : 0;
        case vtInteger: return FInteger;
        case vtDouble: return RoundToInt32(FDouble, FType);
        case vtString: {
            double Value = 0.0;
            if (!ParseNumber(FString, Value)) RaiseCast(FType, "Integer");
            return RoundToInt32(Value, FType);
        }
        default: RaiseCast(FType, "Integer");
    }
}

// Uses the same -1 for true as AsInteger, so both conversions agree.
double TVariant::AsDouble() const {
    switch (FType) {
        case vtEmpty: return 0.0;
        case vtBoolean: return FBoolean ? -1.0 : 0.0;
        case vtInteger: return FInteger;
        case vtDouble: return FDouble;
        case vtString: {
            double Value = 0.0;
            if (!ParseNumber(FString, Value)) RaiseCast(FType, "Double");
            return Value;
        }
        default: RaiseCast(FType, "Double");
    }
}

std::string TVariant::AsString() const {
    switch (FType) {
        case vtEmpty: return std::string();
        case vtBoolean: return FBoolean ? "True" : "False";
        case vtInteger: return std::to_string(FInteger);
        case vtDouble: return FormatDouble(FDouble);
        case vtString: return FString;
        default: RaiseCast(FType, "String");
    }
}

// The result can be a null reference; only the type is checked here.
TDispatchRef TVariant::AsDispatch() const {
    if (FType != vtDispatch && FType != vtDispatchByRef) RaiseCast(FType, "Dispatch");
    return FDispatch;
}

THResult TVariant::ErrorCode() const {
    if (FType != vtError) RaiseCast(FType, "Error");
    return FError;
}

namespace {

// Accepts a non-null object held either way; IsDispatch covers the plain form only, hence the
// second test. The result is a bare reference, so Value must keep the object alive during the
// call.
IAutoDispatch& RequireDispatch(const TVariant& Value, const std::string& Name) {
    if (!IsDispatch(Value) && !(Value.Type() == vtDispatchByRef && Value.AsDispatch()))
        throw EVariantError("Invalid variant operation: " + Name + " called on a value of type " +
                            TVariant::TypeName(Value.Type()));
    return *Value.AsDispatch();
}

}  // namespace

TVariant TVariant::Get(const std::string& Name, const TVariantArgs& Args) const {
    return RequireDispatch(*this, Name).Invoke(Name, dfPropertyGet, Args);
}

void TVariant::Put(const std::string& Name, const TVariant& Value) const {
    RequireDispatch(*this, Name).Invoke(Name, dfPropertyPut, TVariantArgs{Value});
}

// The new value travels last, after the indexes: index 3 and value X arrive as {3, X}.
void TVariant::Put(const std::string& Name, const TVariantArgs& Index, const TVariant& Value) const {
    TVariantArgs Args = Index;
    Args.push_back(Value);
    RequireDispatch(*this, Name).Invoke(Name, dfPropertyPut, Args);
}

// Sends both flags because the caller's syntax does not tell a method from a property read;
// InvokeMethod sends the method flag alone.
TVariant TVariant::Call(const std::string& Name, const TVariantArgs& Args) const {
    return RequireDispatch(*this, Name).Invoke(Name, dfMethod | dfPropertyGet, Args);
}

bool IsDispatch(const TVariant& Value) { return Value.Type() == vtDispatch && Value.AsDispatch() != nullptr; }

TVariant InvokeMethod(const TVariant& Target, const std::string& Name, const TVariantArgs& Args) {
    return RequireDispatch(Target, Name).Invoke(Name, dfMethod, Args);
}

}  // namespace tess

namespace tess {

bool SameMemberName(std::string_view A, std::string_view B) { return SameText(A, B); }

std::string LowerMemberName(std::string_view Name) { return LowerAscii(std::string(Name)); }

void RaiseUnknownName(const std::string& Name) {
    throw EComError("Unknown name: " + Name + ".", hrDispUnknownName);
}

void RaiseMemberNotFound(const std::string& Name) {
    throw EComError("Member not found: " + Name + ".", hrDispMemberNotFound);
}

void RaiseBadParamCount() { throw EComError("Invalid number of parameters.", hrDispBadParamCount); }

// Trailing omitted arguments do not count towards Min, but they do count towards Max. With {5,
// missing}, Min 2 raises because one argument remains, and Max 1 raises because two were passed.
// An omitted argument before a real one still counts.
void CheckArgCount(const TVariantArgs& Args, std::size_t Min, std::size_t Max) {
    std::size_t Count = Args.size();
    while (Count > 0 && Args[Count - 1].IsError() && Args[Count - 1].ErrorCode() == hrDispParamNotFound) --Count;
    if (Count < Min || Args.size() > Max) RaiseBadParamCount();
}

// IsError must come first, since ErrorCode raises for other types.
bool HasArg(const TVariantArgs& Args, std::size_t Index) {
    return Index < Args.size() && !(Args[Index].IsError() && Args[Index].ErrorCode() == hrDispParamNotFound);
}

namespace {

// Returns a reference into Args, valid only as long as that list.
const TVariant& RequireArg(const TVariantArgs& Args, std::size_t Index) {
    if (!HasArg(Args, Index)) throw EComError("Parameter not optional.", hrDispParamNotOptional);
    return Args[Index];
}

// Index counts from 0, the message from 1.
[[noreturn]] void RaiseTypeMismatch(std::size_t Index) {
    throw EComError("Type mismatch (parameter " + std::to_string(Index + 1) + ").", hrDispTypeMismatch);
}

}  // namespace

// An omitted argument raises "not optional" before the try; a present one that cannot convert
// raises a type mismatch naming its position.
double ArgDouble(const TVariantArgs& Args, std::size_t Index) {
    const TVariant& V = RequireArg(Args, Index);
    try {
        return V.AsDouble();
    } catch (const EVariantError&) {
        RaiseTypeMismatch(Index);
    }
}

// Overflow is an EVariantError too, so 3000000000 is reported as a type mismatch.
std::int32_t ArgInteger(const TVariantArgs& Args, std::size_t Index) {
    const TVariant& V = RequireArg(Args, Index);
    try {
        return V.AsInteger();
    } catch (const EVariantError&) {
        RaiseTypeMismatch(Index);
    }
}

bool ArgBoolean(const TVariantArgs& Args, std::size_t Index) {
    const TVariant& V = RequireArg(Args, Index);
    try {
        return V.AsBoolean();
    } catch (const EVariantError&) {
        RaiseTypeMismatch(Index);
    }
}

std::string ArgString(const TVariantArgs& Args, std::size_t Index) {
    const TVariant& V = RequireArg(Args, Index);
    try {
        return V.AsString();
    } catch (const EVariantError&) {
        RaiseTypeMismatch(Index);
    }
}

// A null object counts as a mismatch. Testing the type first keeps AsDispatch from raising, so no
// catch is needed.
TDispatchRef ArgDispatch(const TVariantArgs& Args, std::size_t Index) {
    const TVariant& V = RequireArg(Args, Index);
    if ((V.Type() != vtDispatch && V.Type() != vtDispatchByRef) || !V.AsDispatch()) RaiseTypeMismatch(Index);
    return V.AsDispatch();
}

TAutoObject& TAutoObject::Property(const std::string& Name, TGetter Get, TSetter Set) {
    TDispatchTable<TAutoObject>::TGetter G;
    TDispatchTable<TAutoObject>::TSetter S;
    // Wrapped only when given: a wrapper around an empty callback would itself look callable and
    // hide the missing accessor from the table. The object parameter goes unused, as the callback
    // carries its own state.
    if (Get) G = [Get](TAutoObject&, const TVariantArgs& Args) { return Get(Args); };
    if (Set) S = [Set](TAutoObject&, const TVariantArgs& Args) { Set(Args); };
    FTable.Property(Name, std::move(G), std::move(S));
    return *this;
}

// Returns the object itself, like Property, so registrations can be chained.
TAutoObject& TAutoObject::Method(const std::string& Name, TGetter Call) {
    FTable.Method(Name, [Call](TAutoObject&, const TVariantArgs& Args) { return Call(Args); });
    return *this;
}

TVariant TAutoObject::Invoke(const std::string& Name, unsigned Flags, const TVariantArgs& Args) {
    return FTable.Invoke(*this, Name, Flags, Args);
}

}  // namespace tess
