// The connection to a running drawing host (CorelDRAW X7, major version 17, or newer) through late-
// bound automation: finding the registered versions in the class registry, attaching to a running
// instance or starting one, and handing out the Application and the active document. The
// connection serves the thread that created it only.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "corel/uCorelTexts.h"
#include "platform/automation.h"
#include "platform/registry.h"

namespace tess {

// Every refusal on the drawing host's side. Failed automation calls arrive as EComError instead.
class ECorelError : public EHostError {
public:
    using EHostError::EHostError;
    std::string ClassName() const override { return "ECorelError"; }
};

// The oldest major version accepted (X7).
inline constexpr int MinCorelVersionMajor = 17;
// ProgID of the Application object; versioned ProgIDs append "." and the major version.
inline constexpr const char* CorelProgIDPrefix = "CorelDRAW.Application.";
inline constexpr const char* CorelGenericProgID = "CorelDRAW.Application";

// The major versions (17 or newer) registered as "CorelDRAW.Application.<n>" with a CLSID key,
// ascending. HasGenericProgID tells whether the version-independent name is registered (its CLSID or
// CurVer key exists). A name whose number is not written in plain decimal ("019", "+18", " 18") is
// ignored.
std::vector<int> FindRegisteredVersions(const TClassRegistry& ClassesRoot, bool& HasGenericProgID);
// The same over the process-wide class registry.
std::vector<int> FindRegisteredVersions(bool& HasGenericProgID);

class TCorelConnection {
public:
    // Bound to the calling thread; disconnected. Runtime is the class registry and running-object
    // table to use (the process-wide one unless a test gives its own); it must outlive the object.
    explicit TCorelConnection(TComRuntime& Runtime = ComRuntime());
    // Disconnects. Destroy it on the thread that created it.
    ~TCorelConnection();
    TCorelConnection(const TCorelConnection&) = delete;
    TCorelConnection& operator=(const TCorelConnection&) = delete;

    // Attaches to the newest running registered version, else to the instance behind the version-
    // independent name, else (when AllowStart) starts the newest registered version. Raises
    // ECorelError or EComError; a failure leaves the object disconnected.
    void Connect(bool AllowStart);
    // Releases the host (which keeps running).
    void Disconnect();
    // Probes the host; a failed probe disconnects.
    bool IsConnected();
    // Raises ECorelError CorelNotConnectedMessage unless IsConnected.
    void RequireConnected();
    // The active document; raises ECorelError when none is open or available.
    TVariant ActiveDocument();

    // The Application (empty while disconnected) and its Version text (empty while disconnected).
    const TVariant& App() const { return FApplication; }
    const std::string& Version() const { return FVersion; }
    TComRuntime& Runtime() const { return FRuntime; }

private:
    void CheckThread() const;
    // True when an instance runs for ProgID and reports a major version of 17 or more; App then holds
    // it, otherwise App is empty. COM errors mean "not running"; other exceptions pass.
    bool TryAttach(const std::string& ProgID, TVariant& App);

    TComRuntime& FRuntime;
    TVariant FApplication;
    std::thread::id FThreadID;
    std::string FVersion;
};

}  // namespace tess
