// Shared helpers of the drawing-host integration tests: SVG drawings in a temporary folder, shape
// lookup by name, a proxy that alters chosen answers of the host, and exception checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/automation.h"
#include "platform/drawhost.h"

namespace tess::testing {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "tessarant-corel-XXXXXX").string();
        if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TTempDir() {
        std::error_code Ec;
        std::filesystem::remove_all(FPath, Ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string File(const std::string& Name) const { return (FPath / Name).string(); }

private:
    std::filesystem::path FPath;
};

inline void WriteTextFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Text;
}

// An A4 page in millimetres. Body goes into one layer "Katman 1" whose frame is the host's own:
// y grows upwards from the page's lower-left corner, so coordinates in Body are the host's.
inline std::string SvgPage(const std::string& Body, const std::string& MoreLayers = std::string()) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
           " width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">\n"
           "<g id=\"layer1\" inkscape:label=\"Katman 1\" transform=\"matrix(1 0 0 -1 0 297)\">\n" +
           Body + "\n</g>\n" + MoreLayers + "</svg>\n";
}

// The shape named Name (its SVG id) anywhere on the document's active page; empty when none is.
inline TVariant FindShape(const TVariant& Document, const std::string& Name) {
    return Document.Get("ActivePage").Call("FindShape", {TVariant(Name), TVariant(0), TVariant(0), TVariant(true)});
}

// Forwards every call to the object it wraps, wrapping the dispatch values it returns in the same
// way, and lets Alter change a result: Alter(Member, Result) sees the member name and the host's
// answer and may replace it. So a test can make one member of one kind of object answer otherwise.
class TTamperProxy : public IAutoDispatch {
public:
    using TAlter = std::function<void(const std::string& Member, TVariant& Result)>;
    TTamperProxy(TDispatchRef Inner, std::shared_ptr<TAlter> Alter) : FInner(std::move(Inner)), FAlter(std::move(Alter)) {}

    static TVariant Wrap(const TVariant& Value, TAlter Alter) {
        return Wrap(Value, std::make_shared<TAlter>(std::move(Alter)));
    }
    static TVariant Wrap(const TVariant& Value, const std::shared_ptr<TAlter>& Alter) {
        if (!IsDispatch(Value)) return Value;
        return TVariant(TDispatchRef(std::make_shared<TTamperProxy>(Value.AsDispatch(), Alter)));
    }

    TVariant Invoke(const std::string& Name, unsigned Flags, const TVariantArgs& Args) override {
        TVariantArgs Plain = Args;
        for (TVariant& A : Plain)
            if (IsDispatch(A))
                if (auto* P = dynamic_cast<TTamperProxy*>(A.AsDispatch().get())) A = TVariant(P->FInner);
        TVariant Result = FInner->Invoke(Name, Flags, Plain);
        (*FAlter)(Name, Result);
        return Wrap(Result, FAlter);
    }

private:
    TDispatchRef FInner;
    std::shared_ptr<TAlter> FAlter;
};

// Runs Body, expects it to raise E with exactly Message, and returns a copy of the exception (so the
// caller can look at its class name or code).
template <class E, class F>
E ExpectRaises(F&& Body, const std::string& Message) {
    try {
        Body();
    } catch (const E& Error) {
        EXPECT_EQ(Error.Message(), Message);
        return Error;
    } catch (const Exception& Other) {
        ADD_FAILURE() << "raised " << Other.ClassName() << ": " << Other.Message() << "; expected " << Message;
        throw;
    }
    ADD_FAILURE() << "nothing raised; expected " << Message;
    throw std::runtime_error("nothing raised");
}

}  // namespace tess::testing
