/*
 * Finds the registered CorelDRAW versions and holds a COM reference to one running application.
 * Connect looks up the versions, attaches to a running instance or, if allowed, starts one;
 * ActiveDocument then works through that reference after checking that it still answers. The
 * object is bound to the thread that constructed it, and its public calls raise an error on
 * another one.
 */
#include "corel/uCorelConnection.h"
#include "support/uText.h"

#include <algorithm>
#include <charconv>

namespace tess {

namespace {

constexpr const char* ClsidSubKey = "\\CLSID";
constexpr const char* CurVerSubKey = "\\CurVer";

// The major version of a versioned ProgID, or 0 when the name is not one we accept.
int VersionOfProgID(const std::string& Name) {
    const std::string_view Prefix(CorelProgIDPrefix);
    if (Name.size() <= Prefix.size()) return 0;
    if (!SameText(std::string_view(Name).substr(0, Prefix.size()), Prefix)) return 0;
    const std::string Rest = Name.substr(Prefix.size());
    int N = 0;
    auto [Ptr, Ec] = std::from_chars(Rest.data(), Rest.data() + Rest.size(), N);
    // The number must reach the end of the name, so a suffix such as 17.1 gives 0.
    if (Ec != std::errc() || Ptr != Rest.data() + Rest.size()) return 0;
    if (N < MinCorelVersionMajor) return 0;
    // Only the plain decimal form counts: no leading zeros, signs or blanks.
    if (Rest != std::to_string(N)) return 0;
    return N;
}

}  // namespace

std::vector<int> FindRegisteredVersions(const TClassRegistry& ClassesRoot, bool& HasGenericProgID) {
    const std::string Generic(CorelGenericProgID);
    HasGenericProgID = ClassesRoot.KeyExists(Generic + ClsidSubKey) || ClassesRoot.KeyExists(Generic + CurVerSubKey);
    std::vector<int> Versions;
    for (const std::string& Name : ClassesRoot.SubKeyNames()) {
        int N = VersionOfProgID(Name);
        if (N == 0) continue;
        // A version key without a class ID is left out.
        if (!ClassesRoot.KeyExists(Name + ClsidSubKey)) continue;
        Versions.push_back(N);
    }
    // Ascending order is relied on by Connect, which walks the list backwards and takes its last
    // entry as the newest.
    std::sort(Versions.begin(), Versions.end());
    return Versions;
}

std::vector<int> FindRegisteredVersions(bool& HasGenericProgID) {
    return FindRegisteredVersions(ComRuntime().ClassesRoot(), HasGenericProgID);
}

TCorelConnection::TCorelConnection(TComRuntime& Runtime)
    : FRuntime(Runtime), FThreadID(std::this_thread::get_id()) {}

TCorelConnection::~TCorelConnection() {
    // A destructor cannot raise: on a foreign thread the reference simply goes with the object.
    try {
        Disconnect();
    } catch (...) {
    }
}

void TCorelConnection::CheckThread() const {
    if (std::this_thread::get_id() != FThreadID) throw ECorelError(CorelWrongThreadMessage);
}

// On false App is always empty, whether nothing usable was running, the version was too old or a
// COM call failed. Connect can therefore go on to the next name.
bool TCorelConnection::TryAttach(const std::string& ProgID, TVariant& App) {
    App = TVariant();
    try {
        TVariant Candidate = GetActiveOleObject(FRuntime, ProgID);
        if (!IsDispatch(Candidate)) return false;
        if (Candidate.Get("VersionMajor").AsInteger() < MinCorelVersionMajor) return false;
        App = Candidate;
        return true;
    } catch (const EComError&) {
        App = TVariant();
        return false;
    }
}

void TCorelConnection::Connect(bool AllowStart) {
    CheckThread();
    Disconnect();

    bool HasGeneric = false;
    const std::vector<int> Versions = FindRegisteredVersions(FRuntime.ClassesRoot(), HasGeneric);

    // Held here until everything succeeded, so that a failure leaves the object disconnected.
    TVariant App;
    bool Attached = false;
    for (auto It = Versions.rbegin(); It != Versions.rend() && !Attached; ++It)
        Attached = TryAttach(CorelProgIDPrefix + std::to_string(*It), App);
    // The generic name is only a fallback, after every numbered version has failed.
    if (!Attached && HasGeneric) Attached = TryAttach(CorelGenericProgID, App);

    if (!Attached) {
        // Tests the numbered versions only, so a lone generic registration that could not be
        // attached also ends here.
        if (Versions.empty()) throw ECorelError(CorelNotRegisteredMessage);
        if (!AllowStart) throw ECorelError(CorelNotRunningMessage);
        App = CreateOleObject(FRuntime, CorelProgIDPrefix + std::to_string(Versions.back()));
        if (App.Get("VersionMajor").AsInteger() < MinCorelVersionMajor) throw ECorelError(CorelTooOldMessage);
        App.Put("Visible", TVariant(true));
    }

    // Read before either field is assigned, because this call can raise too; the reference and its
    // version text then change together.
    std::string Version = App.Get("Version").AsString();
    FApplication = App;
    FVersion = std::move(Version);
}

void TCorelConnection::Disconnect() {
    CheckThread();
    FApplication = TVariant();
    FVersion.clear();
}

bool TCorelConnection::IsConnected() {
    // Outside the try block, so a call from the wrong thread raises instead of looking like a lost
    // connection.
    CheckThread();
    if (!IsDispatch(FApplication)) return false;
    try {
        // Asks the application itself, because a stored reference can outlive the program behind
        // it. If the call raises, the dead reference is dropped.
        return FApplication.Get("VersionMajor").AsInteger() >= MinCorelVersionMajor;
    } catch (...) {
        Disconnect();
        return false;
    }
}

void TCorelConnection::RequireConnected() {
    if (!IsConnected()) throw ECorelError(CorelNotConnectedMessage);
}

TVariant TCorelConnection::ActiveDocument() {
    RequireConnected();
    // Counting first gives an empty application its own message before ActiveDocument is asked
    // for.
    if (FApplication.Get("Documents").Get("Count").AsInteger() == 0) throw ECorelError(CorelNoDocumentMessage);
    TVariant Document = FApplication.Get("ActiveDocument");
    if (!IsDispatch(Document)) throw ECorelError(CorelNoActiveDocumentMessage);
    return Document;
}

}  // namespace tess
