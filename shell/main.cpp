// Mirx6: the program's entry.
//   Mirx6 --help               prints the options and exits (no display needed; see LaunchOptions)
//   Mirx6 --version            prints "Mirx <version>" and exits (no display needed)
//   Mirx6 --quit-after SECONDS quits through the normal termination after that time, without
//                              asking (smoke runs)
//   Mirx6 --demo-layers        starts with two layers of generated pictures on the canvas
//   Mirx6 --demo-project       opens the demo project (made from the --play files at first, or
//                              from two counter movies Mirx makes itself)
//   Mirx6 --play FILE          starts with a layer playing FILE (repeat for more layers, the
//                              first on top)
//   Mirx6 FILE...              opens a project (the desktop entry's road), or adds media files
//                              to the first page of the media bin
// SIGTERM, SIGINT and SIGHUP quit through the normal termination, without asking.
#include "MirxVersion.h"
#include "shell/AppController.h"
#include "shell/CrashReporterSetUp.h"
#include "shell/FileHandOver.h"
#include "shell/LaunchOptions.h"
#include "shell/LaunchTable.h"
#include "shell/TerminationSignals.h"
#include "app/panels/TheApplicationObject.h"
#include "platform/basics/PLJackClient.h"
#include "platform/display/PLDisplayLoss.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/GLVirtualScreen.h"
#include "platform/foundation/UserDefaults.h"

#include <QStringList>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << PLNativeFileName::decode(argv[i]);   // file names that are no UTF-8 stay openable
    const LaunchOptions::Parsed parsed = LaunchOptions::parse(arguments);
    if (parsed.exitCode) {
        std::fputs(parsed.out.toLocal8Bit().constData(), stdout);
        std::fputs(parsed.err.toLocal8Bit().constData(), stderr);
        return *parsed.exitCode;
    }
    const LaunchOptions& options = parsed.options;
    // Every GL context shares one pixel format and one share group: set before the application.
    GLScene::installDefaultPixelFormat();
    QCoreApplication::setApplicationName(QStringLiteral("Mirx"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRX_VERSION_STRING));
    // First, before any thread starts: a crash from here on leaves a report for the next launch.
    installMirxCrashReporter();
    // The GPU picked in Preferences: GL reads the choice when the application connects to X.
    GLVirtualScreen::applyChoiceBeforeGL(UserDefaults::standardUserDefaults());
    // Read by a software rasterizer as the first context is made.
    GLScene::limitSoftwareRendererThreads();

    TheApplicationObject app(argc, argv);
    // A display that goes away ends the program at once rather than in a teardown beside GL.
    PLDisplayLoss::endAtOnceWhenTheDisplayGoes();
    // A file opened from the desktop while Mirx runs goes to the running one.
    if (FileHandOver::handToRunningInstance(options.openFiles))
        return 0;
    // Every subsystem starts in the launch table's order and stops in reverse once the event
    // loop has ended.
    ProgramLaunch launch(options);
    // A termination signal quits as a timed quit does, without asking; one that arrives while
    // the launch is still running quits as soon as the event loop runs.
    TerminationSignals termination([&launch](int sig) {
        PLLog("\t\tsignal %d: quitting", sig);
        AppController* c = launch.controller();
        if (c && QThread::currentThread()->loopLevel() > 0)
            c->terminateWithoutConfirmation();
        else
            launch.setSignalledEarly();
    });
    launch.table().start();
    const int status = app.exec();
    launch.table().stop();
    // libjack's threads and the JACK client's own call into what the application object's and
    // the statics' teardown frees: every client closes first, whoever still holds it.
    PLJackClient::closeForExit();
    return status;
}
