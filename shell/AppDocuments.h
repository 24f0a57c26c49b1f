#pragma once
// The application's project and files: what the command line and the desktop hand over, the
// starting point, and the File menu's commands on the project the project file manager holds.
// Main thread only.
#include <QObject>
#include <QString>
#include <QStringList>

class AppController;
class AppWindows;
struct LaunchOptions;

// What the delayed launch opens: the starting point, or a project handed over before launch
// finished. The documents open them; a test may put its own in (AppController::setLaunchOpening).
class LaunchOpening {
public:
    virtual ~LaunchOpening() = default;
    // Returns once the starting point's window is closed.
    virtual void openStartingPointWindow() = 0;
    virtual void openProjectFile(const QString& path) = 0;
};

class AppDocuments : public QObject, public LaunchOpening {
    Q_OBJECT
public:
    AppDocuments(AppController& controller, AppWindows& windows);
    ~AppDocuments() override;

    // Gives the project file manager the application's parts (the windows show the title).
    void setUpProjectManager();

    // What the command line asked: files are handed over as the desktop hands them; options that
    // put layers on the canvas keep the launch from starting a project over them.
    void setLaunchOptions(const LaunchOptions& options);
    // A file handed over by the desktop or the command line. Before launching finished it is
    // kept for the delayed launch (a later one replaces it); then a project (".mirx6", ".mirx5",
    // ".mirx", any case) opens and any other file goes to the end of the first media-bin page.
    // Answers true for every path but an empty one.
    bool application_openFile(const QString& path);
    // The same, but after launch every path is opened as a project.
    bool application_openFileWithoutUI(const QString& path);
    // A file handed over before launching finished; opened by the delayed launch.
    QString loadFileOnLaunch() const { return loadFileOnLaunch_; }
    void setLoadFileOnLaunch(const QString& path) { loadFileOnLaunch_ = path; }
    static bool isProjectFile(const QString& path);
    void addFilesToFirstPage(const QStringList& paths);

    // The starting point: the window, or a new project when the user turned it off; nothing
    // but the output when the command line gave the canvas its layers.
    void openStartingPointWindow() override;
    // Opens a handed-over project file without a workspace snapshot.
    void openProjectFile(const QString& path) override;
    bool closeStartingPointWindowIfModal();

    // File menu. fromMenu: New asks "Warning!" first.
    void newUsed(bool fromMenu);
    void openUsed();
    void openDemo();
    void saveUsed();
    void updateAndSaveUsed();
    void saveAsUsed();
    void updateAndSaveAsUsed();
    void revertUsed();
    void revealCurrentProjectInFinderUsed();
    void fileImportUsed();
    // The demonstration project among the installed data ("mirx/Demo.mirx6"), or empty.
    static QString demoProjectPath();

private:
    // Whatever the starting point's choice came to, the launch does not end on an empty
    // workspace.
    void ensureLaunchWorkspace();

    AppController& controller_;
    AppWindows& windows_;
    QString loadFileOnLaunch_;
    bool launchContentGiven_ = false;
};
