// Shared helpers of the window tests: one application object for the whole test program (created on
// first use, on the offscreen platform unless another one was asked for), waiting on a condition while
// the event loop runs, and temporary drawings.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <QApplication>
#include <QCoreApplication>

namespace tess::uitest {

// The test program's application object: made on first use, on the offscreen platform unless another
// one was asked for, and deleted after the last test (so that leak checkers see nothing left over).
inline QApplication*& ApplicationSlot() {
    static QApplication* App = nullptr;
    return App;
}

inline QApplication& EnsureApplication() {
    static int Argc = 1;
    static char Name[] = "tessarant-ui-test";
    static char* Argv[] = {Name, nullptr};
    QApplication*& App = ApplicationSlot();
    if (!App) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        App = new QApplication(Argc, Argv);
    }
    return *App;
}

class TApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete ApplicationSlot();
        ApplicationSlot() = nullptr;
    }
};

inline ::testing::Environment* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

// Runs the event loop until Condition holds or TimeOut passes; answers Condition's last value.
// Generous time-outs: the machine may be slow, and nothing here measures time.
inline bool WaitFor(const std::function<bool()>& Condition,
                    std::chrono::milliseconds TimeOut = std::chrono::milliseconds(180000)) {
    const auto Deadline = std::chrono::steady_clock::now() + TimeOut;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline) return Condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class TTempDir {
public:
    TTempDir() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "tessarant-ui-XXXXXX").string();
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
    std::string Path() const { return FPath.string(); }

private:
    std::filesystem::path FPath;
};

inline void WriteTextFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Text;
}

// An A4 drawing in millimetres with Body in one layer "Parçalar".
inline std::string SvgDrawing(const std::string& Body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
           " width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">\n"
           "<g id=\"layer1\" inkscape:groupmode=\"layer\" inkscape:label=\"Parçalar\">\n" +
           Body + "\n</g>\n</svg>\n";
}

}  // namespace tess::uitest
