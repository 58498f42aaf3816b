// A simulated class registry (the keys under the classes root, ProgID to class id), class factories
// and a running-object table: what an automation client needs to find, attach to or start a server.
// One process-wide instance (ComRuntime()) stands for the system's; tests may build their own or
// Reset() the shared one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace tess {

// Keys of the classes root. A path is key names joined by '\'; names compare without regard to ASCII
// case and keep the case they were created with. Each key holds named string values ("" is the
// default value).
class TClassRegistry {
public:
    TClassRegistry();
    ~TClassRegistry();

    // Creates the key and every missing key above it.
    void CreateKey(const std::string& Path);
    bool KeyExists(const std::string& Path) const;
    // Removes the key with everything below it; false when it did not exist.
    bool DeleteKey(const std::string& Path);
    // Names of the direct sub-keys, sorted without regard to case; Path "" is the root. A key that
    // does not exist has none.
    std::vector<std::string> SubKeyNames(const std::string& Path = std::string()) const;
    // Creates the key when needed.
    void SetValue(const std::string& Path, const std::string& ValueName, const std::string& Data);
    // False when the key or the value does not exist.
    bool ReadValue(const std::string& Path, const std::string& ValueName, std::string& Data) const;
    void Clear();

private:
    struct TKey;
    TKey* Find(const std::string& Path) const;
    mutable std::recursive_mutex FLock;
    std::unique_ptr<TKey> FRoot;
};

// Creates a new instance of a class (the server's start).
using TClassFactory = std::function<TDispatchRef()>;

class TComRuntime {
public:
    TComRuntime();
    ~TComRuntime();
    TComRuntime(const TComRuntime&) = delete;
    TComRuntime& operator=(const TComRuntime&) = delete;

    TClassRegistry& ClassesRoot() { return FClassesRoot; }

    // The class id registered for a ProgID: the default value of "ProgID\CLSID", or, when that key is
    // missing, the one of the ProgID named by "ProgID\CurVer". Raises EComError hrInvalidClassString
    // ("Invalid class string") when there is none.
    std::string CLSIDFromProgID(const std::string& ProgID) const;

    void RegisterClassFactory(const std::string& CLSID, TClassFactory Factory);
    void RevokeClassFactory(const std::string& CLSID);
    // Starts a new instance; hrClassNotRegistered ("Class not registered") when the class has no
    // factory, hrNoInterface when the factory returns nothing.
    TVariant CreateInstance(const std::string& CLSID);

    // Registers a running object under its class id; returns the cookie that revokes it.
    std::uint32_t RegisterActiveObject(const std::string& CLSID, TDispatchRef Object);
    void RevokeActiveObject(std::uint32_t Cookie);
    // Revokes every entry that holds this object.
    void RevokeObject(const IAutoDispatch* Object);
    // The running object registered first for the class; hrMonikerUnavailable ("Operation
    // unavailable") when none is.
    TVariant GetActiveObject(const std::string& CLSID) const;

    // Empties the registry, the factories and the running-object table.
    void Reset();

private:
    struct TRunning {
        std::uint32_t Cookie;
        std::string CLSID;
        TDispatchRef Object;
    };
    TClassRegistry FClassesRoot;
    mutable std::mutex FLock;
    std::map<std::string, TClassFactory> FFactories;  // by lower-case class id
    std::vector<TRunning> FRunning;
    std::uint32_t FNextCookie = 1;
};

// The process-wide runtime the connection uses.
TComRuntime& ComRuntime();

// Client shortcuts over a runtime: the running object of a ProgID, or a new instance of it.
TVariant GetActiveOleObject(TComRuntime& Runtime, const std::string& ProgID);
TVariant CreateOleObject(TComRuntime& Runtime, const std::string& ProgID);

}  // namespace tess
