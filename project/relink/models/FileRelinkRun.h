#pragma once
// One relinking run of missing media-bin clips, apart from its window: the queue of clips, the
// list of every missing clip, the searches (the metadata index, then a fallback by creation date
// or base name, then the likely folders on disk), the automatic choice among results and the
// relink itself with the related-files rule. What needs a person (choosing among candidates,
// locating a file by hand) and what the window shows go to its delegate.
//
// Threads: each step and each relink runs on a worker thread started for it; those threads hold
// the run weakly. Search reports arrive on the library's threads. Every delegate call is made on
// the main thread. threadLock_ (recursive) is held while one clip and its related clips are
// relinked and while the missing list is rebuilt; the queue and the missing list are locked
// arrays; the flags are atomics. Every run has a generation: cancel() starts a new one, and a step
// of an older run (a worker finishing late, a search report, an answer) does nothing.
// Teardown: prepareToBeDeleted() cancels and leaves every file it is a delegate of; the
// destructor runs it when nobody did.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"
#include "project/relink/models/FileRelinkSearch.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLSearchFile;

// What a run asks of the window that shows it. Main thread; a call for an ended run never comes.
class FileRelinkRunDelegate {
public:
    virtual ~FileRelinkRunDelegate() = default;
    // Several candidates for the head clip: the person chooses (or skips, browses, cancels).
    virtual void askAmongCandidates(quint64 generation) = 0;
    // The head clip is to be located by hand.
    virtual void askForFile(quint64 generation) = 0;
    // The questions of the run end unanswered.
    virtual void closeQuestions() = 0;
    // The search whose results were shown is gone.
    virtual void candidatesCleared() = 0;
    virtual void statusTextChanged(const QString& text, bool spinning) = 0;
    // The queue or the clips' states changed; `cancelled`: by a cancel.
    virtual void clipsChanged(bool cancelled) = 0;
};

class FileRelinkRun : public PLFileDelegateProtocol, public std::enable_shared_from_this<FileRelinkRun> {
public:
    static std::shared_ptr<FileRelinkRun> create();
    ~FileRelinkRun() override;
    FileRelinkRun(const FileRelinkRun&) = delete;
    FileRelinkRun& operator=(const FileRelinkRun&) = delete;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Held weakly; main thread.
    void setDelegate(const std::weak_ptr<FileRelinkRunDelegate>& delegate);
    // The project of the last load (null: unsaved); its folder is searched first.
    void setProjectPath(const QString& path) { search_.setProjectPath(path); }

    // Starts a run of `clips` (after a cancel of any other). Any thread.
    void start(const PLFileArray& clips, bool useSpotlight, bool automaticallyResolveConflicts, bool relinkRelatedFiles);
    // Stops any run. Any thread.
    void cancel();
    // The head clip of run `generation` is passed over / relinked to the file at `path`.
    void skip(quint64 generation);
    void relinkHead(const QString& path, quint64 generation);
    // Rebuilds the list of missing clips of all pages (and becomes their delegate). Any thread.
    void updateAllMissingClips();
    // Updates the status text. Any thread.
    void refreshStatus();

    // ---- State (any thread)
    quint64 generation() const { return runGeneration_.load(); }
    bool isCurrent(quint64 generation) const;
    bool cancelled() const { return doCancel_.load(); }
    bool automaticallyResolvesConflicts() const { return automaticallyResolveConflicts_.load(); }
    PLFilePtr queueHead() const;
    // The media file of the clip at the head of the queue; nullptr when there is none.
    PLFilePtr queueHeadMediaFile() const;
    qsizetype queueCount() const { return fileRelinkingQueue_.lockCount(); }
    PLFileArray allMissingClips() const { return allMissingClips_.lockCreateArrayCopy(); }
    qsizetype missingCount() const { return allMissingClips_.lockCount(); }
    QString statusText() const;
    quint64 finishedRuns() const { return finishedRuns_.load(); }
    std::shared_ptr<PLSearchFile> searchFile() const;

    // Called at the start of every worker step with the step's name ("_threadedRelinkNextFile",
    // "_relinkFilesWithPath"), on that worker, before it looks at anything, and with "done" once
    // the step has returned and let go of the run: tests hold a step there. Null: none.
    using StepHook = std::function<void(const char* step)>;
    static void setStepHookForTesting(StepHook hook);

    // ---- As a file delegate
    qint64 statusForFile(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override { (void)file; return {}; }
    void fileWillBeDeleted(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;

    // ---- Search texts (pure)
    // "(kMDItemDisplayName = \"<name>*\"cd)" with the query language's special characters of the
    // name escaped.
    static QString nameTerm(const QString& name);
    // "(%@||(%@&&%@))" of the full name, the base name and the kind term.
    static QString spotlightQueryString(const QString& fileName, const QString& kindTerm);

private:
    FileRelinkRun() = default;
    PLFileDelegatePtr selfDelegate();
    // Runs fn on main with a strong reference, unless the run is gone, deleted or the run
    // `generation` is over (0: any run).
    void onMain(std::function<void(FileRelinkRun&)> fn, quint64 generation = 0);
    // The same for a call of the delegate.
    void toDelegate(std::function<void(FileRelinkRunDelegate&)> fn, quint64 generation = 0);
    void startWorker(const char* step, std::function<void(FileRelinkRun&)> fn, quint64 generation);

    void _relinkNextFile();
    void _threadedRelinkNextFile(quint64 generation);
    void _beginSpotlightFileRelinking(quint64 generation);
    void _beginSpotlightFileRelinkingWithFallback(quint64 generation);
    void _beginLibraryFileRelinking(const PLFilePtr& media, bool withPathCondition);
    void startSearch(const std::shared_ptr<PLSearchFile>& search);
    void stopSearch();
    // Stops the search of the run; the head clip's media file when the run `generation` is still
    // the current one, else null.
    PLFilePtr stopSearchForHead(quint64 generation);
    void _automaticallyResolveConflict(quint64 generation);
    void _resolveAutomaticallyAmong(const PLFileArray& results, quint64 generation);
    void _threadedSearchFoldersForHead(const std::shared_ptr<PLSearchFile>& search, quint64 generation);
    void _askAmongCandidates(quint64 generation);
    void _threadedRelinkFilesWithPath(const QString& path, quint64 generation);
    void setStatusText(const QString& text, bool spinning);
    void showFinishedStatus();

    std::atomic<bool> deleted_{false};
    std::weak_ptr<FileRelinkRunDelegate> delegate_;   // main thread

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
    std::atomic<quint64> runGeneration_{1};
    std::atomic<quint64> finishedRuns_{0};
    std::recursive_mutex threadLock_;
    mutable std::mutex statusLock_;   // statusText_; a leaf
    QString statusText_;
};
