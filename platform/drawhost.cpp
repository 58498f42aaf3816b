/*
 * Builds and controls an in-process drawing application that callers reach through dispatch
 * variants. The state lives in one shared THostApp: the methods here and the objects they hand out
 * work on that same state, so copies of a TDrawHost steer one application. Methods that touch
 * documents, failures or settings take the state's lock first and then pass the work on to the
 * state or to the document found behind a variant. Registration writes the class keys, installs a
 * factory that starts further hosts, and enters a host in the running-object table; the cookie
 * kept in the state is what later takes that entry out again.
 */
#include "platform/drawhost.h"

#include <cstdio>

#include "platform/drawhostdispatch.h"

namespace tess {

std::string DrawHostClassID(int VersionMajor) {
    // The text is 38 characters plus the terminator, so 64 bytes are ample. The version fills the
    // last group as twelve hexadecimal digits: 17 gives 000000000011.
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "{7E55A2A0-0000-4D00-8000-%012X}", static_cast<unsigned>(VersionMajor));
    return Buffer;
}

namespace {

std::string VersionedProgID(int VersionMajor) { return std::string(DrawHostProgID) + "." + std::to_string(VersionMajor); }

// Puts a host in the running-object table of a runtime (replacing an earlier entry of the same host).
void RegisterRunning(const THostAppRef& State, const TDispatchRef& Application, TComRuntime& Runtime) {
    std::lock_guard<std::recursive_mutex> Guard(State->Lock);
    // The cookie belongs to the runtime recorded in the state, so the old entry must be revoked
    // before the next line replaces that pointer. A cookie of 0 means there is no entry to revoke.
    if (State->Runtime && State->RunningCookie) State->Runtime->RevokeActiveObject(State->RunningCookie);
    State->Runtime = &Runtime;
    State->RunningCookie = Runtime.RegisterActiveObject(DrawHostClassID(State->VersionMajor), Application);
}

}  // namespace

void RegisterDrawHostClass(TComRuntime& Runtime, int VersionMajor, bool VersionIndependent) {
    std::string CLSID = DrawHostClassID(VersionMajor);
    std::string ProgID = VersionedProgID(VersionMajor);
    TClassRegistry& Root = Runtime.ClassesRoot();
    Root.SetValue(ProgID, "", "Tessarant drawing host");
    Root.SetValue(ProgID + "\\CLSID", "", CLSID);
    Root.SetValue("CLSID\\" + CLSID + "\\ProgID", "", ProgID);
    // Without this flag the keys of the unversioned name stay as they are, so registering a second
    // version need not take that name over from the first.
    if (VersionIndependent) {
        Root.SetValue(std::string(DrawHostProgID) + "\\CLSID", "", CLSID);
        Root.SetValue(std::string(DrawHostProgID) + "\\CurVer", "", ProgID);
    }
    TComRuntime* RuntimePtr = &Runtime;
    // The factory keeps only the address of the runtime, so it must not run once that runtime is
    // gone. Each call builds a separate THostApp, so two started hosts share no state with each
    // other or with the host that registered the class.
    Runtime.RegisterClassFactory(CLSID, [RuntimePtr, VersionMajor]() -> TDispatchRef {
        // Starting the program: a new host that announces itself as running, as a started server does.
        auto State = std::make_shared<THostApp>(VersionMajor);
        TDispatchRef App = MakeApplicationObject(State);
        RegisterRunning(State, App, *RuntimePtr);
        return App;
    });
}

TDrawHost::TDrawHost(int VersionMajor) : FState(std::make_shared<THostApp>(VersionMajor)) {
    FApplication = MakeApplicationObject(FState);
}

// The state is shared with the host already using it, while the application object made here is a
// new one over that state.
TDrawHost::TDrawHost(THostAppRef State) : FState(std::move(State)) { FApplication = MakeApplicationObject(FState); }

TDrawHost::~TDrawHost() = default;

TVariant TDrawHost::Application() const { return TVariant(FApplication); }

int TDrawHost::VersionMajor() const { return FState->VersionMajor; }

TVariant TDrawHost::CreateDocument() {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->CheckAlive();
    return TVariant(MakeDocumentObject(FState, FState->CreateDocument()));
}

TVariant TDrawHost::OpenSvg(const std::string& Path, const std::string& SavePath) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->CheckAlive();
    return TVariant(MakeDocumentObject(FState, FState->OpenSvg(Path, SavePath)));
}

namespace {

// A variant behind which DocumentOf finds no document raises an invalid-argument error here, so
// callers can use the result without a null test.
THostDocumentRef RequireDocument(const TVariant& Document) {
    THostDocumentRef Doc = DocumentOf(Document);
    if (!Doc) throw EComError("A document of the drawing host was expected.", hrInvalidArg, "DrawHost");
    return Doc;
}

}  // namespace

void TDrawHost::SaveSvg(const TVariant& Document, const std::string& Path) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    RequireDocument(Document)->SaveAs(Path);
}

std::string TDrawHost::SavePathOf(const TVariant& Document) const {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    return RequireDocument(Document)->SavePath;
}

std::string TDrawHost::LegacyInkscapeVersionOf(const TVariant& Document) const {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    return RequireDocument(Document)->LegacyInkscapeVersion;
}

// Takes no lock itself, because RegisterRunning does. Calling it again replaces the host's running
// entry instead of adding another.
void TDrawHost::Register(TComRuntime& Runtime) {
    RegisterDrawHostClass(Runtime, FState->VersionMajor, true);
    RegisterRunning(FState, FApplication, Runtime);
}

void TDrawHost::Revoke() {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    if (FState->Runtime && FState->RunningCookie) FState->Runtime->RevokeActiveObject(FState->RunningCookie);
    // Clearing the cookie makes a second Revoke do nothing, and lets a later Register add a fresh
    // entry without revoking a stale one.
    FState->RunningCookie = 0;
}

int TDrawHost::AddFailure(const TDrawHostFailure& Failure) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    return FState->AddFailure(Failure);
}

void TDrawHost::RemoveFailure(int ID) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->RemoveFailure(ID);
}

void TDrawHost::ClearFailures() {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->ClearFailures();
    // The move error is kept apart from the failure list, so it needs its own reset to bring moves
    // back to where they were asked to land.
    FState->MoveError = TPointD{0, 0};
}

void TDrawHost::SetMoveError(double DX, double DY) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->MoveError = TPointD{DX, DY};
}

void TDrawHost::SetEffectCount(const TVariant& Shape, int Count) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    THostDocumentRef Doc;
    std::int32_t ID = 0;
    if (!ShapeOf(Shape, Doc, ID)) throw EComError("A shape of the drawing host was expected.", hrInvalidArg, "DrawHost");
    // The lookup comes before BeginChange, so if it raises, no change has been begun on the
    // document.
    THostShape* S = Doc->Require(ID).Shape;
    Doc->BeginChange();
    S->EffectCount = Count;
}

void TDrawHost::SetSvgLimits(const TSvgLimits& Limits) {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->Limits = Limits;
}

void TDrawHost::Quit() {
    std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
    FState->Quit();
}

}  // namespace tess
