// Late-bound automation: a variant value, one abstract dispatch interface reached by member name,
// and the COM error that a failed call raises. Everything that talks to the drawing host goes through
// these types only, so another dispatch implementation (IDispatch on Windows) can be put behind them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

// A COM status code; negative values are failures.
using THResult = std::int32_t;

inline constexpr THResult hrOK = 0;
inline constexpr THResult hrFalse = 1;
inline constexpr THResult hrNotImplemented = static_cast<THResult>(0x80004001u);    // E_NOTIMPL
inline constexpr THResult hrNoInterface = static_cast<THResult>(0x80004002u);       // E_NOINTERFACE
inline constexpr THResult hrPointer = static_cast<THResult>(0x80004003u);           // E_POINTER
inline constexpr THResult hrFail = static_cast<THResult>(0x80004005u);              // E_FAIL
inline constexpr THResult hrUnexpected = static_cast<THResult>(0x8000FFFFu);        // E_UNEXPECTED
inline constexpr THResult hrAccessDenied = static_cast<THResult>(0x80070005u);      // E_ACCESSDENIED
inline constexpr THResult hrInvalidArg = static_cast<THResult>(0x80070057u);        // E_INVALIDARG
inline constexpr THResult hrDispMemberNotFound = static_cast<THResult>(0x80020003u);
inline constexpr THResult hrDispParamNotFound = static_cast<THResult>(0x80020004u);
inline constexpr THResult hrDispTypeMismatch = static_cast<THResult>(0x80020005u);
inline constexpr THResult hrDispUnknownName = static_cast<THResult>(0x80020006u);
inline constexpr THResult hrDispException = static_cast<THResult>(0x80020009u);
inline constexpr THResult hrDispBadIndex = static_cast<THResult>(0x8002000Bu);
inline constexpr THResult hrDispBadParamCount = static_cast<THResult>(0x8002000Eu);
inline constexpr THResult hrDispParamNotOptional = static_cast<THResult>(0x8002000Fu);
inline constexpr THResult hrClassNotRegistered = static_cast<THResult>(0x80040154u);  // REGDB_E_CLASSNOTREG
inline constexpr THResult hrInvalidClassString = static_cast<THResult>(0x800401F3u);  // CO_E_CLASSSTRING
inline constexpr THResult hrMonikerUnavailable = static_cast<THResult>(0x800401E3u);  // MK_E_UNAVAILABLE
inline constexpr THResult hrObjectDisconnected = static_cast<THResult>(0x80010108u);  // RPC_E_DISCONNECTED
inline constexpr THResult hrServerUnavailable = static_cast<THResult>(0x800706BAu);   // RPC_S_SERVER_UNAVAILABLE

inline bool Succeeded(THResult Code) { return Code >= 0; }
inline bool Failed(THResult Code) { return Code < 0; }

// The code as eight upper-case hexadecimal digits, e.g. "80004005".
std::string FormatHResult(THResult Code);

// A failed automation call: the HRESULT, the host's text as the message, the source that raised it
// and the help context, all kept when a caller raises it again with its own label in front.
class EComError : public EHostError {
public:
    EComError(std::string Message, THResult ErrorCode, std::string Source = std::string(),
              int HelpContext = 0)
        : EHostError(std::move(Message)), FErrorCode(ErrorCode), FSource(std::move(Source)),
          FHelpContext(HelpContext) {}
    std::string ClassName() const override { return "EComError"; }
    THResult ErrorCode() const noexcept { return FErrorCode; }
    const std::string& Source() const noexcept { return FSource; }
    int HelpContext() const noexcept { return FHelpContext; }

    // The same error with Label + ": " in front of the message (code, source and help context kept).
    EComError WithLabel(const std::string& Label) const;

private:
    THResult FErrorCode;
    std::string FSource;
    int FHelpContext;
};

// A variant used in a way its type does not allow (a conversion that cannot be made, a member
// called on a value that holds no dispatch).
class EVariantError : public EHostError {
public:
    using EHostError::EHostError;
    std::string ClassName() const override { return "EVariantError"; }
};

class IAutoDispatch;
using TDispatchRef = std::shared_ptr<IAutoDispatch>;

enum TVariantType : std::uint8_t {
    vtEmpty,
    vtBoolean,
    vtInteger,   // 32-bit signed
    vtDouble,
    vtString,    // UTF-8
    vtDispatch,  // a dispatch reference held directly
    vtDispatchByRef,  // a by-reference form of a dispatch (IsDispatch refuses it)
    vtError      // an error value carrying an HRESULT (as for a missing optional argument)
};

class TVariant;
using TVariantArgs = std::vector<TVariant>;

// How a member is invoked; the late-bound call syntax uses dfMethod | dfPropertyGet.
enum TDispatchFlags : unsigned {
    dfMethod = 1,
    dfPropertyGet = 2,
    dfPropertyPut = 4,
};

// One automation object reached by member name. Implementations raise EComError for every failure:
// hrDispUnknownName when the name is not a member, hrDispBadParamCount / hrDispTypeMismatch for
// wrong arguments, or the host's own code and text when the call itself fails.
class IAutoDispatch {
public:
    virtual ~IAutoDispatch() = default;

    // Flags is a combination of TDispatchFlags. For a property put, Args holds the index arguments
    // (if any) followed by the new value as the last element. Arguments are in their natural
    // (left-to-right) order.
    virtual TVariant Invoke(const std::string& Name, unsigned Flags, const TVariantArgs& Args) = 0;
};

// A late-bound automation value. Copying a dispatch value shares the reference; letting the last
// copy go releases it.
class TVariant {
public:
    TVariant() = default;
    TVariant(bool Value) : FType(vtBoolean), FBoolean(Value) {}
    TVariant(int Value) : FType(vtInteger), FInteger(Value) {}
    TVariant(double Value) : FType(vtDouble), FDouble(Value) {}
    TVariant(const char* Value) : FType(vtString), FString(Value ? Value : "") {}
    TVariant(std::string Value) : FType(vtString), FString(std::move(Value)) {}
    TVariant(TDispatchRef Value) : FType(vtDispatch), FDispatch(std::move(Value)) {}
    // A raw pointer would otherwise silently become a Boolean.
    template <class T>
    TVariant(T*) = delete;

    static TVariant Error(THResult Code);
    static TVariant DispatchByRef(TDispatchRef Value);
    // The "missing optional argument" value (an error value with DISP_E_PARAMNOTFOUND).
    static TVariant Missing();

    TVariantType Type() const noexcept { return FType; }
    bool IsEmpty() const noexcept { return FType == vtEmpty; }
    bool IsError() const noexcept { return FType == vtError; }
    bool IsNumeric() const noexcept { return FType == vtInteger || FType == vtDouble || FType == vtBoolean; }

    // Conversions follow the usual variant rules: numbers and Booleans convert to each other (true is
    // -1, a double is rounded to the nearest integer, halves to even), strings parse with a point as
    // decimal separator, empty converts to 0, false or "". Anything else raises EVariantError.
    bool AsBoolean() const;
    std::int32_t AsInteger() const;
    double AsDouble() const;
    std::string AsString() const;
    // The dispatch reference of a vtDispatch or vtDispatchByRef value; raises EVariantError otherwise.
    TDispatchRef AsDispatch() const;
    // The HRESULT of an error value; raises EVariantError otherwise.
    THResult ErrorCode() const;

    // Late-bound member access on a dispatch value. They raise EVariantError when the value holds no
    // dispatch, and pass the dispatch's EComError through.
    TVariant Get(const std::string& Name, const TVariantArgs& Args = {}) const;
    void Put(const std::string& Name, const TVariant& Value) const;
    void Put(const std::string& Name, const TVariantArgs& Index, const TVariant& Value) const;
    // The ordinary late-bound call syntax (method or property get, as the member is declared).
    TVariant Call(const std::string& Name, const TVariantArgs& Args = {}) const;

    // Type name for messages ("Empty", "Boolean", "Integer", "Double", "String", "Dispatch", ...).
    static std::string TypeName(TVariantType Type);

private:
    TVariantType FType = vtEmpty;
    bool FBoolean = false;
    std::int32_t FInteger = 0;
    double FDouble = 0.0;
    THResult FError = 0;
    std::string FString;
    TDispatchRef FDispatch;
};

// True when the value directly holds a dispatch reference (type exactly vtDispatch) that is not null;
// an empty value, an error value or a by-reference dispatch gives false.
bool IsDispatch(const TVariant& Value);

// Invokes Name on Target with the method flag alone and returns the result. A member the target does
// not know raises the EComError of the name lookup (hrDispUnknownName); a failed call raises the
// host's EComError. A Target that holds no dispatch raises EVariantError.
TVariant InvokeMethod(const TVariant& Target, const std::string& Name, const TVariantArgs& Args = {});

// ---- Helpers for dispatch implementations (the drawing host, fakes in tests) ----

// Member names compare without regard to ASCII case, as IDispatch names do.
bool SameMemberName(std::string_view A, std::string_view B);
std::string LowerMemberName(std::string_view Name);

[[noreturn]] void RaiseUnknownName(const std::string& Name);       // hrDispUnknownName
[[noreturn]] void RaiseMemberNotFound(const std::string& Name);    // hrDispMemberNotFound
[[noreturn]] void RaiseBadParamCount();                             // hrDispBadParamCount
// hrDispBadParamCount unless Min <= Args.size() <= Max (trailing missing arguments count as absent).
void CheckArgCount(const TVariantArgs& Args, std::size_t Min, std::size_t Max);
// True when argument Index was passed and is not the "missing" value.
bool HasArg(const TVariantArgs& Args, std::size_t Index);
// Argument conversions; a value that does not convert raises hrDispTypeMismatch, an absent
// argument hrDispParamNotOptional.
double ArgDouble(const TVariantArgs& Args, std::size_t Index);
std::int32_t ArgInteger(const TVariantArgs& Args, std::size_t Index);
bool ArgBoolean(const TVariantArgs& Args, std::size_t Index);
std::string ArgString(const TVariantArgs& Args, std::size_t Index);
TDispatchRef ArgDispatch(const TVariantArgs& Args, std::size_t Index);

// A member table shared by all objects of one class: property getters (which may take index
// arguments), property setters (index arguments followed by the value) and methods.
template <class TSelf>
class TDispatchTable {
public:
    using TGetter = std::function<TVariant(TSelf&, const TVariantArgs&)>;
    using TSetter = std::function<void(TSelf&, const TVariantArgs&)>;

    TDispatchTable& Property(const std::string& Name, TGetter Get, TSetter Set = {}) {
        TMember& M = FMembers[LowerMemberName(Name)];
        M.Get = std::move(Get);
        M.Set = std::move(Set);
        M.IsMethod = false;
        return *this;
    }
    TDispatchTable& Method(const std::string& Name, TGetter Call) {
        TMember& M = FMembers[LowerMemberName(Name)];
        M.Get = std::move(Call);
        M.IsMethod = true;
        return *this;
    }
    bool Has(const std::string& Name) const { return FMembers.count(LowerMemberName(Name)) != 0; }

    // Dispatches one call. A put reaches only a property with a setter; a get or method call reaches
    // a getter or a method (late binding does not care which one a member is).
    TVariant Invoke(TSelf& Self, const std::string& Name, unsigned Flags, const TVariantArgs& Args) const {
        auto It = FMembers.find(LowerMemberName(Name));
        if (It == FMembers.end()) RaiseUnknownName(Name);
        const TMember& M = It->second;
        if (Flags & dfPropertyPut) {
            if (!M.Set) RaiseMemberNotFound(Name);
            if (Args.empty()) RaiseBadParamCount();
            M.Set(Self, Args);
            return TVariant();
        }
        if (!M.Get) RaiseMemberNotFound(Name);
        return M.Get(Self, Args);
    }

private:
    struct TMember {
        TGetter Get;
        TSetter Set;
        bool IsMethod = false;
    };
    std::map<std::string, TMember> FMembers;
};

// A dispatch object whose members are given one by one as callbacks; handy for fakes.
class TAutoObject : public IAutoDispatch {
public:
    using TGetter = std::function<TVariant(const TVariantArgs&)>;
    using TSetter = std::function<void(const TVariantArgs&)>;

    TAutoObject& Property(const std::string& Name, TGetter Get, TSetter Set = {});
    TAutoObject& Method(const std::string& Name, TGetter Call);
    TVariant Invoke(const std::string& Name, unsigned Flags, const TVariantArgs& Args) override;

private:
    TDispatchTable<TAutoObject> FTable;
};

}  // namespace tess
