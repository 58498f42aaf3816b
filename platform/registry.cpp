/*
 * Keeps a tree of named keys and values in memory and, beside it, tables of class factories and
 * running objects by CLSID. A ProgID is first looked up in the tree to get its CLSID, which then
 * leads to a factory or to a running object. Names are lowered both when stored and when looked
 * up, so letter case doesn't matter. The tree's lock is recursive because its methods call one
 * another; the runtime's is not, so factories are run and revoked objects released outside it.
 */
#include "platform/registry.h"

#include <algorithm>

namespace tess {

// Each key owns its children, so erasing one entry drops the whole subtree. Name keeps the
// spelling of the first creation; creating the key again in other letter case doesn't change it.
struct TClassRegistry::TKey {
    std::string Name;  // as created
    std::map<std::string, std::unique_ptr<TKey>> SubKeys;  // by lower-case name
    std::map<std::string, std::string> Values;             // by lower-case value name
};

namespace {

// Empty parts are dropped, so leading, trailing and doubled backslashes make no difference. An
// empty path gives no parts, which Find answers with the root.
std::vector<std::string> SplitPath(const std::string& Path) {
    std::vector<std::string> Parts;
    std::string Part;
    for (char C : Path) {
        if (C == '\\') {
            if (!Part.empty()) Parts.push_back(Part);
            Part.clear();
        } else {
            Part += C;
        }
    }
    if (!Part.empty()) Parts.push_back(Part);
    return Parts;
}

}  // namespace

TClassRegistry::TClassRegistry() : FRoot(std::make_unique<TKey>()) {}
// Defined here, where TKey is complete, since unique_ptr needs the full type to delete the tree.
TClassRegistry::~TClassRegistry() = default;

// Takes no lock: callers hold FLock and keep it while they use the pointer, since DeleteKey or
// Clear would free the key behind it.
TClassRegistry::TKey* TClassRegistry::Find(const std::string& Path) const {
    TKey* Key = FRoot.get();
    for (const std::string& Part : SplitPath(Path)) {
        auto It = Key->SubKeys.find(LowerMemberName(Part));
        if (It == Key->SubKeys.end()) return nullptr;
        Key = It->second.get();
    }
    return Key;
}

void TClassRegistry::CreateKey(const std::string& Path) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    TKey* Key = FRoot.get();
    for (const std::string& Part : SplitPath(Path)) {
        // The index operator adds an empty slot for an unknown name, so a null slot means the key
        // is new. Existing keys along the path are kept with their contents.
        auto& Slot = Key->SubKeys[LowerMemberName(Part)];
        if (!Slot) {
            Slot = std::make_unique<TKey>();
            Slot->Name = Part;
        }
        Key = Slot.get();
    }
}

bool TClassRegistry::KeyExists(const std::string& Path) const {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return Find(Path) != nullptr;
}

// Stops at the parent, because the erase needs the parent's map. The root can't be deleted: an
// empty path returns false, as does a path that doesn't exist.
bool TClassRegistry::DeleteKey(const std::string& Path) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    std::vector<std::string> Parts = SplitPath(Path);
    if (Parts.empty()) return false;
    std::string Last = Parts.back();
    Parts.pop_back();
    TKey* Parent = FRoot.get();
    for (const std::string& Part : Parts) {
        auto It = Parent->SubKeys.find(LowerMemberName(Part));
        if (It == Parent->SubKeys.end()) return false;
        Parent = It->second.get();
    }
    return Parent->SubKeys.erase(LowerMemberName(Last)) != 0;
}

// A missing key gives an empty list, just like a key without subkeys.
std::vector<std::string> TClassRegistry::SubKeyNames(const std::string& Path) const {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    std::vector<std::string> Names;
    if (TKey* Key = Find(Path))
        for (const auto& Entry : Key->SubKeys) Names.push_back(Entry.second->Name);
    return Names;  // the map's lower-case keys keep them sorted without regard to case
}

void TClassRegistry::SetValue(const std::string& Path, const std::string& ValueName, const std::string& Data) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // Locks again on the same thread, which the recursive mutex allows. As the lock is held
    // throughout, the Find that follows can't return null.
    CreateKey(Path);
    Find(Path)->Values[LowerMemberName(ValueName)] = Data;
}

// Data is written only on success; on false it keeps what the caller had in it.
bool TClassRegistry::ReadValue(const std::string& Path, const std::string& ValueName, std::string& Data) const {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    TKey* Key = Find(Path);
    if (!Key) return false;
    auto It = Key->Values.find(LowerMemberName(ValueName));
    if (It == Key->Values.end()) return false;
    Data = It->second;
    return true;
}

void TClassRegistry::Clear() {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    FRoot = std::make_unique<TKey>();
}

TComRuntime::TComRuntime() = default;
TComRuntime::~TComRuntime() = default;

// Tries the ProgID's own CLSID first, then that of the version its CurVer names: App.Thing with
// CurVer App.Thing.2 reads App.Thing.2\CLSID. Only one such step is taken, so entries that point
// at each other can't loop. A backslash is refused because it would lead into another branch of
// the tree.
std::string TComRuntime::CLSIDFromProgID(const std::string& ProgID) const {
    std::string CLSID;
    if (!ProgID.empty() && ProgID.find('\\') == std::string::npos) {
        if (FClassesRoot.ReadValue(ProgID + "\\CLSID", "", CLSID) && !CLSID.empty()) return CLSID;
        std::string CurVer;
        if (FClassesRoot.ReadValue(ProgID + "\\CurVer", "", CurVer) && !CurVer.empty() &&
            !SameMemberName(CurVer, ProgID) &&
            FClassesRoot.ReadValue(CurVer + "\\CLSID", "", CLSID) && !CLSID.empty())
            return CLSID;
    }
    throw EComError("Invalid class string", hrInvalidClassString);
}

// Registering a CLSID again replaces its factory.
void TComRuntime::RegisterClassFactory(const std::string& CLSID, TClassFactory Factory) {
    std::lock_guard<std::mutex> Guard(FLock);
    FFactories[LowerMemberName(CLSID)] = std::move(Factory);
}

void TComRuntime::RevokeClassFactory(const std::string& CLSID) {
    std::lock_guard<std::mutex> Guard(FLock);
    FFactories.erase(LowerMemberName(CLSID));
}

TVariant TComRuntime::CreateInstance(const std::string& CLSID) {
    TClassFactory Factory;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        auto It = FFactories.find(LowerMemberName(CLSID));
        if (It == FFactories.end() || !It->second) throw EComError("Class not registered", hrClassNotRegistered);
        // Copied so that the call below still has its factory if another thread revokes or
        // replaces it meanwhile.
        Factory = It->second;
    }
    // The factory runs unlocked: a starting server registers itself as running.
    TDispatchRef Object = Factory();
    if (!Object) throw EComError("No such interface supported", hrNoInterface);
    return TVariant(Object);
}

// The cookie stands for one registration, not for the object: an object registered twice has two
// entries, each revoked by its own cookie.
std::uint32_t TComRuntime::RegisterActiveObject(const std::string& CLSID, TDispatchRef Object) {
    std::lock_guard<std::mutex> Guard(FLock);
    std::uint32_t Cookie = FNextCookie++;
    FRunning.push_back(TRunning{Cookie, LowerMemberName(CLSID), std::move(Object)});
    return Cookie;
}

void TComRuntime::RevokeActiveObject(std::uint32_t Cookie) {
    // Must be declared before Guard, as locals are destroyed in reverse order. The last release
    // may run the object's destructor, and a call from there into this runtime would deadlock on a
    // held lock.
    TDispatchRef Released;  // released after the lock is dropped
    std::lock_guard<std::mutex> Guard(FLock);
    auto It = std::find_if(FRunning.begin(), FRunning.end(), [&](const TRunning& R) { return R.Cookie == Cookie; });
    if (It != FRunning.end()) {
        Released = It->Object;
        FRunning.erase(It);
    }
}

void TComRuntime::RevokeObject(const IAutoDispatch* Object) {
    // Declared before Guard for the same reason as in RevokeActiveObject; a list, since the object
    // may be registered several times.
    std::vector<TDispatchRef> Released;
    std::lock_guard<std::mutex> Guard(FLock);
    for (auto It = FRunning.begin(); It != FRunning.end();) {
        if (It->Object.get() == Object) {
            Released.push_back(It->Object);
            It = FRunning.erase(It);
        } else {
            ++It;
        }
    }
}

// With several objects of one class running, the one registered first is returned.
TVariant TComRuntime::GetActiveObject(const std::string& CLSID) const {
    std::lock_guard<std::mutex> Guard(FLock);
    std::string Key = LowerMemberName(CLSID);
    for (const TRunning& R : FRunning)
        if (R.CLSID == Key && R.Object) return TVariant(R.Object);
    throw EComError("Operation unavailable", hrMonikerUnavailable);
}

void TComRuntime::Reset() {
    // The swapped-out contents die when the function returns, after the lock is gone. Cookies
    // start again at 1, so one kept from before a reset must not be used afterwards.
    std::vector<TRunning> Running;
    std::map<std::string, TClassFactory> Factories;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Running.swap(FRunning);
        Factories.swap(FFactories);
        FNextCookie = 1;
    }
    FClassesRoot.Clear();
}

TComRuntime& ComRuntime() {
    // Built on the first call; C++ makes that initialisation thread-safe.
    static TComRuntime Runtime;
    return Runtime;
}

// Finds only what is already running and starts nothing; throws EComError when the ProgID or a
// running object isn't found.
TVariant GetActiveOleObject(TComRuntime& Runtime, const std::string& ProgID) {
    return Runtime.GetActiveObject(Runtime.CLSIDFromProgID(ProgID));
}

// Calls the factory each time, without looking at the running objects.
TVariant CreateOleObject(TComRuntime& Runtime, const std::string& ProgID) {
    return Runtime.CreateInstance(Runtime.CLSIDFromProgID(ProgID));
}

}  // namespace tess
