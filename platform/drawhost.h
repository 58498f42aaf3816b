// The built-in drawing host: an in-process drawing application reached only through automation
// (platform/automation), standing in for the desktop drawing program the integration code drives.
//
//   TDrawHost Host;                       // version 17 unless told otherwise
//   Host.Register();                      // ProgIDs in ComRuntime(), running-object entry
//   TVariant Doc = Host.OpenSvg("in.svg");  // changes are written to in.nested.svg
//   TVariant App = Host.Application();    // or GetActiveOleObject(ComRuntime(), "CorelDRAW.Application.17")
//
// A document opened from a file is never written over: whenever a command group ends, and after an
// Undo, the host writes it to its save path (NAME.nested.svg beside the original, or the path its
// opener chose). Documents created in memory are written nowhere.
//
// Tests can make it fail on purpose: any member with a chosen HRESULT and text (AddFailure), moves
// that land elsewhere (SetMoveError), a layer that refuses deletion (a failure on Layer.Delete).
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation.h"
#include "platform/drawhoststate.h"
#include "platform/registry.h"

namespace tess {

// The version the built-in host reports unless told otherwise (X7).
inline constexpr int DrawHostDefaultVersion = 17;
// The ProgID prefix the host registers under; the version number follows the dot.
inline constexpr const char* DrawHostProgID = "CorelDRAW.Application";

class TDrawHost {
public:
    explicit TDrawHost(int VersionMajor = DrawHostDefaultVersion);
    // Wraps the state of a running host (as one started through its class factory).
    explicit TDrawHost(THostAppRef State);
    ~TDrawHost();
    TDrawHost(const TDrawHost&) = default;
    TDrawHost& operator=(const TDrawHost&) = default;

    // The Application object.
    TVariant Application() const;
    int VersionMajor() const;

    // A new document (A4 page, one layer, millimetres), made the active one.
    TVariant CreateDocument();
    // Opens an SVG drawing as the active document; changes go to SavePath, or NAME.nested.svg beside
    // the file when it is empty. Raises ESvgError for a drawing it refuses.
    TVariant OpenSvg(const std::string& Path, const std::string& SavePath = std::string());
    // Writes the document's first page as SVG (never over the file it was opened from).
    void SaveSvg(const TVariant& Document, const std::string& Path);
    // Where the document's changes are written ("" for a document created in memory).
    std::string SavePathOf(const TVariant& Document) const;
    // The Inkscape version ("0.48") of a drawing that was read at 90 px to the inch, as Inkscape before
    // 0.92 drew it (platform/svgdocument.h); empty for every other document.
    std::string LegacyInkscapeVersionOf(const TVariant& Document) const;

    // Registers the versioned ProgID (with CLSID), the version-independent name (CLSID and CurVer)
    // and a class factory that starts a new host of this version; then this host as running.
    void Register(TComRuntime& Runtime = ComRuntime());
    // Removes this host from the running-object table (the registry keys stay).
    void Revoke();

    // Injected failures; AddFailure returns the id RemoveFailure takes.
    int AddFailure(const TDrawHostFailure& Failure);
    void RemoveFailure(int ID);
    void ClearFailures();
    // Every SetPositionEx and Move lands this far (millimetres) from where it was asked to.
    void SetMoveError(double DX, double DY);
    // Gives a shape effects (as an SVG filter, clip-path or mask does).
    void SetEffectCount(const TVariant& Shape, int Count);
    // Limits for the SVG drawings opened from now on.
    void SetSvgLimits(const TSvgLimits& Limits);

    // The user closes the application: every reference fails from now on with a COM error.
    void Quit();

    const THostAppRef& State() const { return FState; }

private:
    THostAppRef FState;
    TDispatchRef FApplication;
};

// The class id the host registers for a version.
std::string DrawHostClassID(int VersionMajor);

// Registers the versioned ProgID "CorelDRAW.Application.<n>" with its CLSID and, when asked, the
// version-independent name with CLSID and CurVer, plus a class factory that starts a new host of that
// version (which registers itself as running).
void RegisterDrawHostClass(TComRuntime& Runtime, int VersionMajor, bool VersionIndependent = true);

}  // namespace tess
