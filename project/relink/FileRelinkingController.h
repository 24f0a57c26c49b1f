#pragma once
// The loading-progress panel shown while the media library loads the files of a project or of the
// media bin (FileLoadingProgressPanel, which it owns), and the relinking of media-bin clips whose media file is missing: automatically
// through metadata searches, by asking the user to choose among candidates, or by an open panel.
// The search for moved files itself (folders, walk, candidates, choice) is FileRelinkSearch's.
// Its window lists every clip of every page with its state (FileRelinkingOutlineViewController).
//
// Threads: the loading panel, the relinking window, the conflicts panel and the open panel live on
// the main thread; every call that touches them runs there (calls from elsewhere are re-sent).
// Each relinking step and each relink runs on a worker thread started for it; those threads hold
// the controller weakly and hand every interface change to the main thread. Search reports arrive
// on the library's threads. threadLock_ (recursive) is held while one clip and its related clips
// are relinked and while the missing list is rebuilt; the queue and the missing list are locked
// arrays; the flags are atomics. Every run has a generation: cancel() starts a new one, and a step
// of an older run (a worker finishing late, a search report, a panel answer) does nothing.
// Teardown: prepareToBeDeleted() cancels, leaves every file it is a delegate of and closes its
// windows; the destructor runs it when nobody did. The main instance lives for the process.
//
// The open sequence calls, on main: cancel() when a new project starts or a project opens;
// openLoadingProgressWindowForProjectLoad(path) before the pages' bulk load and
// closeLoadingProgressWindow() after it; doMissingFileModalIfNeeded() once the project is open.
// loadingWindowState() and relinkingState() tell a test what the windows showed.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"
#include "project/relink/FileLoadingProgressPanel.h"
#include "project/relink/models/FileRelinkSearch.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class FileBrowserTableViewController;
class FileRelinkingOutlineViewController;
class PLSearchFile;
class QCheckBox;
class QDialog;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;
class FileRelinkingWindow;

class FileRelinkingController : public PLFileDelegateProtocol,
                                public std::enable_shared_from_this<FileRelinkingController> {
public:
    // The controller of the application, made on the first call (on the main thread: its windows
    // are made on demand there).
    static std::shared_ptr<FileRelinkingController> mainInstance();
    // A controller of its own (tests); it observes the loading queue like the main one.
    static std::shared_ptr<FileRelinkingController> create();
    ~FileRelinkingController() override;
    FileRelinkingController(const FileRelinkingController&) = delete;
    FileRelinkingController& operator=(const FileRelinkingController&) = delete;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- Loading window ----
    // Any thread: the next opening of the loading window by loading-queue events is skipped.
    void skipNextLoadingWindow();
    // Main thread. `projectPath` null: an unsaved project ("Opening Project...").
    void openLoadingProgressWindowForProjectLoad(const QString& projectPath);
    void closeLoadingProgressWindow();
    // The panel's cancel action: cancels all loading and lets the page list finish its pages.
    void cancelFileLoading();
    // What one "PLFileManagerLoadingQueueChanged" does (main thread; the observer re-sends it).
    void loadingQueueChanged(const PLFilePtr& file);

    // ---- Relinking (main thread unless said) ----
    // After a project load: "Missing Files" with "Smart Relink", "Ignore", "Manual Relink".
    void doMissingFileModalIfNeeded();
    void fastRelinkAllClips();
    void relinkAllClips();
    void relinkFileClip(const PLFilePtr& clip);
    void relinkFileClips(const PLFileArray& clips, bool useSpotlight, bool automaticallyResolveConflicts,
                         bool relinkRelatedFiles);
    // Stops any run (also called by a new project and every open). Any thread.
    void cancel();
    // Updates the status text. Any thread.
    void refresh();
    // Rebuilds the list of missing clips of all pages (and becomes their delegate). Any thread.
    void updateAllMissingClips();
    PLFileArray allMissingClips() const { return allMissingClips_.lockCreateArrayCopy(); }
    // Shows the relinking window (the outline rooted at the page list).
    void showWindow();
    void closeWindow();
    // The user closed the window: a run that asks questions ends (its panels are sheets on it).
    void windowWillClose();
    // Conflicts panel and window actions.
    void cancelAction();
    void skipAction();
    void relinkAction();
    void browseButtonAction();
    void relinkAllAction();
    // The candidate table's open action: closes the conflicts panel and relinks the head clip.
    void loadFile(const PLFilePtr& file);

    // ---- State (any thread; what a test or the launch's test hooks read) ----
    using LoadingWindowState = FileLoadingProgressPanel::State;
    LoadingWindowState loadingWindowState() const;
    struct RelinkingState {
        bool running = false;          // a run has clips queued
        bool windowVisible = false;
        bool conflictsPanelVisible = false;
        bool openPanelVisible = false;
        qsizetype queueCount = 0;
        qsizetype missingCount = 0;
        QString statusText;
        quint64 finishedRuns = 0;      // runs that reached their end (an empty queue)
    };
    RelinkingState relinkingState() const;
    // The window's widgets (main thread; made on first use).
    QWidget* window();
    QWidget* loadingPanel();
    QDialog* conflictsPanel();
    QFileDialog* openPanel();
    FileRelinkingOutlineViewController* outlineController();
    std::shared_ptr<FileBrowserTableViewController> candidateTable();
    QCheckBox* relinkedRelatedFilesButton();
    std::shared_ptr<PLSearchFile> searchFile() const;

    // Called at the start of every worker step with the step's name ("_threadedRelinkNextFile",
    // "_relinkFilesWithPath"), on that worker, before it looks at anything, and with "done" once
    // the step has returned and let go of the controller: tests hold a step there. Null: none.
    using StepHook = std::function<void(const char* step)>;
    static void setStepHookForTesting(StepHook hook);

    // ---- As a file delegate ----
    qint64 statusForFile(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override { (void)file; return {}; }
    void fileWillBeDeleted(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;

    // ---- Search texts (pure; exposed for tests) ----
    // "(kMDItemDisplayName = \"<name>*\"cd)" with the query language's special characters of the
    // name escaped.
    static QString nameTerm(const QString& name);
    // "(%@||(%@&&%@))" of the full name, the base name and the kind term.
    static QString spotlightQueryString(const QString& fileName, const QString& kindTerm);

private:
    FileRelinkingController();
    void generalInit();
    PLFileDelegatePtr selfDelegate();
    // Runs fn on main with a strong reference, unless the controller is gone, deleted or the run
    // `generation` is over (0: any run).
    void onMain(std::function<void(FileRelinkingController&)> fn, quint64 generation = 0);
    void startWorker(const char* step, std::function<void(FileRelinkingController&)> fn, quint64 generation);
    bool runIsCurrent(quint64 generation) const;


    // Relinking steps.
    PLFilePtr queueHead() const;
    // The media file of the clip at the head of the queue; nullptr when there is none.
    PLFilePtr queueHeadMediaFile() const;
    void _relinkNextFile();
    void _threadedRelinkNextFile(quint64 generation);
    void _beginSpotlightFileRelinking(quint64 generation);
    void _beginSpotlightFileRelinkingWithFallback(quint64 generation);
    void _beginLibraryFileRelinking(const PLFilePtr& media, bool withPathCondition, quint64 generation);
    void startSearch(const std::shared_ptr<PLSearchFile>& search);
    void stopSearch();
    void _automaticallyResolveConflict(quint64 generation);
    void _resolveAutomaticallyAmong(const PLFileArray& results, quint64 generation);
    void _threadedSearchFoldersForHead(const std::shared_ptr<PLSearchFile>& search, quint64 generation);
    void _resolveConflicts(quint64 generation);
    void _beginManualDiskBasedFileRelinking(quint64 generation);
    void _skipRelinkFile(quint64 generation);
    void _relinkFilesWithPath(const QString& path, quint64 generation);
    void _threadedRelinkFilesWithPath(const QString& path, quint64 generation);
    void closePanels();
    void setStatusText(const QString& text, bool spinning);
    void showStatus();
    void showFinishedStatus();
    void ensureWindow();
    void ensureConflictsPanel();

    std::atomic<bool> deleted_{false};
    PLObserverToken loadingObserver_;

    // The loading-progress panel.
    const std::shared_ptr<FileLoadingProgressPanel> loading_;

    // Relinking window (main thread).
    QPointer<FileRelinkingWindow> window_;
    QPointer<QWidget> spinner_;
    QPointer<QLabel> statusField_;
    QPointer<QCheckBox> relinkedRelatedFilesButton_;
    std::shared_ptr<FileRelinkingOutlineViewController> outline_;
    QPointer<QDialog> conflictsPanel_;
    QPointer<QLabel> conflictNameField_;
    QPointer<QLabel> conflictHintField_;
    QPointer<QTableView> candidateTableView_;
    std::shared_ptr<FileBrowserTableViewController> candidateTable_;
    std::shared_ptr<class FileRelinkingCandidateTarget> candidateTarget_;
    QPointer<QFileDialog> openPanel_;

    // The run.
    MutLockArray<PLFilePtr> fileRelinkingQueue_;
    MutLockArray<PLFilePtr> allMissingClips_;
    mutable std::mutex searchLock_;   // searchFile_; a leaf
    std::shared_ptr<PLSearchFile> searchFile_;
    std::atomic<bool> useSpotlight_{true};
    std::atomic<bool> automaticallyResolveConflicts_{false};
    std::atomic<bool> automaticallyRelinkRelatedFiles_{false};
    std::atomic<bool> doCancel_{false};
    std::atomic<bool> waitingForNext_{false};
    std::atomic<bool> searchStarted_{false};
    std::atomic<bool> searchFallbackStarted_{false};
    std::atomic<bool> folderSearchStarted_{false};
    // The folder walk of the run and the project path it starts from.
    FileRelinkSearch search_;
    std::atomic<bool> resolvingConflicts_{false};
    std::atomic<quint64> runGeneration_{1};
    std::atomic<quint64> finishedRuns_{0};
    std::recursive_mutex threadLock_;
    mutable std::mutex statusLock_;   // statusText_; a leaf
    QString statusText_;
};
