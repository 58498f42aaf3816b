#include "entry/uWindowProgram.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QString>

#include "corel/uCorelWorker.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
#include "ui/uDrawingFiles.h"
#include "ui/uMainForm.h"

namespace tess {

int RunMainWindow(int argc, char** argv) {
    // The program body creates the application object here; a test that has one already runs the
    // window program inside it.
    std::unique_ptr<QApplication> OwnApp;
    if (!QCoreApplication::instance()) OwnApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));

    // The drawings come first: the worker connects to the host through the registry, so the host
    // must be registered and running before the user can press "connect". The application object
    // has taken its own options out of argv; what remains are drawing files (and switches).
    std::vector<std::string> Paths;
    for (int I = 1; I < argc; ++I)
        if (argv[I] && argv[I][0] != '-' && argv[I][0] != '\0') Paths.emplace_back(argv[I]);
    std::vector<std::string> StartLines;
    if (Paths.empty()) {
        const std::string Sample = FindSampleDrawing(SampleFolders(QApplication::applicationDirPath().toStdString()));
        if (Sample.empty())
            StartLines.push_back(NoSampleDrawingMessage);
        else
            Paths.push_back(Sample);
    }

    TDrawHost Host;
    Host.Register(ComRuntime());
    const TOpenedDrawings Opened = OpenDrawings(Host, Paths);
    StartLines.insert(StartLines.end(), Opened.LogLines.begin(), Opened.LogLines.end());

    int ExitCode = 0;  // the event loop's: 0 when the window closes, else what QApplication::exit was given
    {
        // The window drives the worker it is given; the worker reaches the host through the registry.
        TfrmMain Form([](TCorelCompletedEvent OnCompleted, IMainThreadQueue& Calls) {
            return std::make_unique<TCorelWorker>(std::move(OnCompleted), Calls);
        });
        Form.SetSavedDrawingPath(Opened.SavePath);
        // Another drawing can be opened at any time, also when the one named on the command line failed.
        Form.SetOpenDrawingHandler([&Host](const std::string& Path) { return OpenDrawings(Host, {Path}); });
        for (const std::string& Line : StartLines) Form.Log(Line);
        Form.show();
        ExitCode = QApplication::exec();
    }
    Host.Revoke();
    return ExitCode;
}

}  // namespace tess
