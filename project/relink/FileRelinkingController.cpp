/*
 * Connects the relink run and the loading panel to their windows. A relink request gathers clips,
 * ends the run in progress and starts a new one. The run calls back on main to ask among
 * candidates or for a file, and the user's answer returns to it as a relink or a skip, together
 * with a generation number that ties it to the run that asked. resolvingConflicts_ is set while
 * the conflicts panel waits for an answer, and each command clears it before acting, so that a
 * later dismissal is not taken for a cancel. Windows are made on first use.
 */
#include "project/relink/FileRelinkingController.h"

#include "app/outputs/CanvasOutputs.h"
#include "browser/files/FileBrowserTableViewController.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "media/library/PLSearchFile.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/relink/FileLoadingProgressPanel.h"
#include "project/relink/FileRelinkingConflictsPanel.h"
#include "project/relink/FileRelinkingOutlineViewController.h"
#include "project/relink/FileRelinkingWindow.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "platform/files/PLNativeFileName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QSet>

namespace {

bool fullscreenHidesModal()
{
    return CanvasOutputs::willFullscreenHideAModal();
}

// Turns the raw pointer of a notification into an owning one. Null stays null, and the observer
// then ignores the event.
PLFilePtr strongFile(PLFile* file)
{
    return file ? file->sharedFile() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

std::shared_ptr<FileRelinkingController> FileRelinkingController::mainInstance()
{
    // Lives for the whole process: never torn down during static destruction, after the
    // application object and its widgets are gone.
    static const auto* instance = new std::shared_ptr<FileRelinkingController>(create());
    return *instance;
}

std::shared_ptr<FileRelinkingController> FileRelinkingController::create()
{
    // The shared pointer must exist before generalInit(), because weak_from_this() yields an empty
    // pointer until an owner is in place. In the constructor the run would get an empty delegate.
    std::shared_ptr<FileRelinkingController> c(new FileRelinkingController());
    c->generalInit();
    return c;
}

FileRelinkingController::FileRelinkingController()
    : loading_(FileLoadingProgressPanel::create()), run_(FileRelinkRun::create())
{
}

FileRelinkingController::~FileRelinkingController()
{
    // Reached when the last reference goes without an explicit teardown. The work posted from
    // there captures widgets and the outline but not this object, which is gone by the time it may
    // run.
    if (!deleted_.load())
        prepareToBeDeleted();
}

void FileRelinkingController::generalInit()
{
    // Weak in the run and in the observer: run_ is owned by this object, and a strong reference
    // back would keep both alive for good.
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    run_->setDelegate(weak);
    loadingObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLFileManagerLoadingQueueChanged, nullptr, [weak](const PLNotification& n) {
            // The object is the file, valid only during this call: keep it alive for main.
            PLFilePtr file = strongFile(static_cast<PLFile*>(const_cast<void*>(n.object)));
            // Spares main a pointless block. The check that counts is the one made on main, since
            // the controller can go in between.
            if (!file || weak.expired())
                return;
            runOnMain([weak, file] {
                if (auto self = weak.lock(); self && !self->deleted())
                    self->loadingQueueChanged(file);
            }, true);
        }));
}

void FileRelinkingController::prepareToBeDeleted()
{
    // The exchange lets one caller through, even when two threads tear down at once or the
    // destructor follows an explicit call.
    if (deleted_.exchange(true))
        return;
    // The run is ended first, before the observer and the widgets it reports to are taken away.
    run_->prepareToBeDeleted();
    loadingObserver_.reset();
    // The widgets go on main (the last reference may be a worker's).
    auto outline = std::move(outline_);
    loading_->prepareToBeDeleted();
    QPointer<FileRelinkingConflictsPanel> conflicts = conflictsPanel_;
    // The window is the parent of both panels, so destroying it destroys them too. QPointer turns
    // null in that case, and the loop below skips what is already gone.
    QList<QPointer<QWidget>> widgets{window_.data(), conflictsPanel_.data(), openPanel_.data()};
    runOnMain([outline, conflicts, widgets] {
        // The view controllers let go of their views before deleteLater() is asked for the widgets
        // that own those views.
        if (outline)
            outline->prepareToBeDeleted();
        if (conflicts)
            conflicts->prepareToBeDeleted();
        for (const QPointer<QWidget>& w : widgets)
            if (w)
                w->deleteLater();
    }, true);
}

void FileRelinkingController::onMain(std::function<void(FileRelinkingController&)> fn)
{
    // The queued block holds no strong reference, so work waiting for main does not prolong the
    // controller's life. If the controller is gone or torn down by then, fn is dropped without a
    // report to the caller.
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    runOnMain([weak, fn = std::move(fn)] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        fn(*self);
    }, true);
}

// ---------------------------------------------------------------------------------------------
// Loading window

void FileRelinkingController::skipNextLoadingWindow()
{
    loading_->skipNextLoadingWindow();
}

void FileRelinkingController::openLoadingProgressWindowForProjectLoad(const QString& projectPath)
{
    // The run gets the path too, as well as the loading panel that shows it.
    run_->setProjectPath(projectPath);
    loading_->openForProjectLoad(projectPath);
}

void FileRelinkingController::closeLoadingProgressWindow()
{
    loading_->close();
}

void FileRelinkingController::cancelFileLoading()
{
    loading_->cancelFileLoading();
}

void FileRelinkingController::loadingQueueChanged(const PLFilePtr& file)
{
    if (!deleted())
        loading_->loadingQueueChanged(file);
}

FileRelinkingController::LoadingWindowState FileRelinkingController::loadingWindowState() const
{
    return loading_->state();
}

// ---------------------------------------------------------------------------------------------
// The relinking window and its panels

void FileRelinkingController::ensureWindow()
{
    // QPointer turns null when the window is destroyed, so the next call builds a new window and a
    // new outline controller.
    if (window_)
        return;
    window_ = new FileRelinkingWindow(weak_from_this());
    outline_ = FileRelinkingOutlineViewController::create();
    outline_->setTarget(weak_from_this());
    // The outline gets its view, filter button and search field before awakeFromNib(), and its
    // root folder after it.
    outline_->setOutlineView(window_->outlineView());
    outline_->setStatusFilterButton(window_->statusFilterButton());
    outline_->setSearchField(window_->searchField());
    outline_->awakeFromNib();
    outline_->setCurrentDirectoryFile(PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Pages")));
}

void FileRelinkingController::ensureConflictsPanel()
{
    // The window comes first because it is the panel's parent.
    ensureWindow();
    if (!conflictsPanel_)
        conflictsPanel_ = new FileRelinkingConflictsPanel(window_, weak_from_this());
}

QWidget* FileRelinkingController::window()
{
    ensureWindow();
    return window_;
}

QWidget* FileRelinkingController::loadingPanel()
{
    return loading_->panel();
}

QDialog* FileRelinkingController::conflictsPanel()
{
    ensureConflictsPanel();
    return conflictsPanel_;
}

QFileDialog* FileRelinkingController::openPanel()
{
    // Null until askForFile() has made the panel. Unlike the other accessors, this one creates
    // nothing.
    return openPanel_;
}

FileRelinkingOutlineViewController* FileRelinkingController::outlineController()
{
    ensureWindow();
    return outline_.get();
}

std::shared_ptr<FileBrowserTableViewController> FileRelinkingController::candidateTable()
{
    ensureConflictsPanel();
    return conflictsPanel_->candidateTable();
}

QCheckBox* FileRelinkingController::relinkedRelatedFilesButton()
{
    ensureWindow();
    return window_->relinkedRelatedFilesButton();
}

bool FileRelinkingController::relatedFilesChecked()
{
    // A missing checkbox counts as checked. Asking makes the window if need be, so this belongs on
    // the main thread.
    return !relinkedRelatedFilesButton() || relinkedRelatedFilesButton()->isChecked();
}

std::shared_ptr<PLSearchFile> FileRelinkingController::searchFile() const
{
    return run_->searchFile();
}

void FileRelinkingController::showWindow()
{
    if (!isMainThread()) {
        onMain([](FileRelinkingController& c) { c.showWindow(); });
        return;
    }
    if (deleted())
        return;
    ensureWindow();
    // Refreshed before it is shown, so the list does not appear with old states.
    outline_->refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void FileRelinkingController::closeWindow()
{
    if (!isMainThread()) {
        onMain([](FileRelinkingController& c) { c.closeWindow(); });
        return;
    }
    if (window_)
        window_->close();
}

void FileRelinkingController::windowWillClose()
{
    // The questions of a run are sheets on the window: with it gone the run ends. A smart relink
    // goes on without it.
    if (run_->queueCount() > 0 && !run_->automaticallyResolvesConflicts())
        cancel();
}

FileRelinkingController::RelinkingState FileRelinkingController::relinkingState() const
{
    // The values are read one after another, not as one snapshot, so a run on another thread may
    // move on between them.
    RelinkingState s;
    s.queueCount = run_->queueCount();
    // A cancelled run that still has clips queued reports running as false while queueCount stays
    // above zero.
    s.running = s.queueCount > 0 && !run_->cancelled();
    s.missingCount = run_->missingCount();
    s.finishedRuns = run_->finishedRuns();
    s.statusText = run_->statusText();
    // Widgets may be read only on main. The call waits for the block, which is why it can capture
    // locals by reference. A caller must not hold a lock that main may be waiting for.
    runOnMainSync([&] {
        s.windowVisible = window_ && window_->isVisible();
        s.conflictsPanelVisible = conflictsPanel_ && conflictsPanel_->isVisible();
        s.openPanelVisible = openPanel_ && openPanel_->isVisible();
    });
    return s;
}

// ---------------------------------------------------------------------------------------------
// What the run shows

void FileRelinkingController::statusTextChanged(const QString& text, bool spinning)
{
    // Status text that arrives before the window exists is not kept here. relinkingState() reads
    // it from the run instead.
    if (window_)
        window_->setStatus(text, spinning);
}

void FileRelinkingController::clipsChanged(bool cancelled)
{
    if (!outline_)
        return;
    // After a cancel only the filter is applied again. Otherwise the whole outline is refreshed.
    if (cancelled)
        outline_->updateFilterPredicate();
    else
        outline_->refresh();
}

void FileRelinkingController::candidatesCleared()
{
    if (conflictsPanel_)
        conflictsPanel_->clearCandidates();
}

void FileRelinkingController::refresh()
{
    run_->refreshStatus();
}

void FileRelinkingController::updateAllMissingClips()
{
    if (!deleted())
        run_->updateAllMissingClips();
}

void FileRelinkingController::doMissingFileModalIfNeeded()
{
    if (!isMainThread()) {
        onMain([](FileRelinkingController& c) { c.doMissingFileModalIfNeeded(); });
        return;
    }
    // Checked before the alert, which could otherwise open hidden behind a fullscreen output.
    if (deleted() || fullscreenHidesModal())
        return;
    // Rebuilt first, so the count in the alert covers the project as it is now and not an earlier
    // list.
    updateAllMissingClips();
    const qsizetype count = run_->missingCount();
    if (count == 0)
        return;
    const int answer = PLRunAlertPanel(QStringLiteral("Missing Files"), QStringLiteral("%1 Files are missing").arg(count),
                                       QStringLiteral("Smart Relink"), QStringLiteral("Ignore"),
                                       QStringLiteral("Manual Relink"));
    // 1000 starts the smart relink and 1002 opens the window for a manual one. Any other answer
    // leaves the clips missing.
    if (answer == 1000)
        fastRelinkAllClips();
    else if (answer == 1002)
        showWindow();
}

// ---------------------------------------------------------------------------------------------
// Runs

namespace {

// Every missing clip: the registered ones and those of the pages (page clips are not registered
// under their virtual paths), each once, pages first.
PLFileArray registeredMissingClips()
{
    PLFileArray out;
    // Compares by object, not by path, so two clip objects with the same path are both kept. The
    // strong references in the result keep these addresses valid while the set is in use.
    QSet<const PLFile*> seen;
    auto take = [&](const PLFilePtr& f) {
        // Tested again here for both sources, since a clip may have changed state or been deleted
        // since it was listed.
        if (f && f->type() == PLFile::typeClip && f->status() == PLFile::statusMissing && !f->deleted()
            && !seen.contains(f.get())) {
            seen.insert(f.get());
            out.append(f);
        }
    };
    if (const auto pages = PLPageController::defaultController())
        for (const PLFilePtr& f : pages->allMissingClips())
            take(f);
    for (const PLFilePtr& f : PLFileManager::defaultManager()->filesMatchingPredicate([](const PLFilePtr& f) {
             return f && f->type() == PLFile::typeClip && f->status() == PLFile::statusMissing;
         }))
        take(f);
    return out;
}

} // namespace

void FileRelinkingController::fastRelinkAllClips()
{
    // Searches, settles conflicts without asking and relinks related files, whatever the checkbox
    // says. The clips are gathered on the calling thread, and relinkFileClips() moves to main by
    // itself.
    relinkFileClips(registeredMissingClips(), true, true, true);
}

void FileRelinkingController::relinkAllClips()
{
    // Moves to main before anything else, because relatedFilesChecked() reads a widget and may
    // create the window.
    if (!isMainThread()) {
        onMain([](FileRelinkingController& c) { c.relinkAllClips(); });
        return;
    }
    relinkFileClips(registeredMissingClips(), true, false, relatedFilesChecked());
}

void FileRelinkingController::relinkFileClip(const PLFilePtr& clip)
{
    if (!clip)
        return;
    if (!isMainThread()) {
        onMain([clip](FileRelinkingController& c) { c.relinkFileClip(clip); });
        return;
    }
    relinkFileClips({clip}, true, false, relatedFilesChecked());
}

void FileRelinkingController::relinkFileClips(const PLFileArray& clips, bool useSpotlight,
                                              bool automaticallyResolveConflicts, bool relinkRelatedFiles)
{
    if (!isMainThread()) {
        // Copies the arguments, since the caller's list may be gone when main gets to it.
        onMain([=](FileRelinkingController& c) {
            c.relinkFileClips(clips, useSpotlight, automaticallyResolveConflicts, relinkRelatedFiles);
        });
        return;
    }
    // Comes before the checks, so a call with an empty list still ends the run in progress and
    // starts none.
    cancel();
    if (deleted() || clips.isEmpty())
        return;
    // The spinner shows only if the window is already there. A smart relink started from the alert
    // does not open it.
    if (window_)
        window_->showSpinner();
    run_->start(clips, useSpotlight, automaticallyResolveConflicts, relinkRelatedFiles);
}

void FileRelinkingController::cancel()
{
    run_->cancel();
    resolvingConflicts_.store(false);
}

// ---------------------------------------------------------------------------------------------
// Questions

void FileRelinkingController::askAmongCandidates(quint64 generation)
{
    // Nothing is asked if the run was cancelled, has moved past the given generation or has no
    // clip at its head, or if an earlier question still waits for its answer.
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(run_->queueHead());
    if (run_->cancelled() || !clip || resolvingConflicts_.load() || !run_->isCurrent(generation))
        return;
    ensureConflictsPanel();
    if (conflictsPanel_->isVisible())
        return;
    // Filled before it is shown, so the user never sees the rows of the previous clip. The flag is
    // set before open(), so a dismissal counts from the first moment on screen.
    conflictsPanel_->fill(clip, run_->searchFile());
    resolvingConflicts_.store(true);
    ensureWindow();
    // The panel is a sheet on this window, so the window has to be visible first.
    window_->show();
    conflictsPanel_->open();
}

void FileRelinkingController::cancelAction()
{
    // Cleared before the run is stopped, so a dismissal reported while the questions close does
    // not cancel a second time.
    resolvingConflicts_.store(false);
    cancel();
}

void FileRelinkingController::skipAction()
{
    resolvingConflicts_.store(false);
    // Skips the head clip only. The run stays alive and can go on with the next one.
    run_->skip(run_->generation());
}

void FileRelinkingController::relinkAction()
{
    resolvingConflicts_.store(false);
    // With a candidate selected, the table opens it and the path ends in loadFile() below. Without
    // one, Relink acts as Browse... and lets the user find the file.
    if (conflictsPanel_ && conflictsPanel_->hasChosenCandidate(run_->searchFile()))
        conflictsPanel_->openChosenCandidate();
    else
        browseButtonAction();
}

void FileRelinkingController::browseButtonAction()
{
    resolvingConflicts_.store(false);
    if (conflictsPanel_)
        conflictsPanel_->hide();
    // Asks for the same head clip under the current generation, so the run is neither advanced nor
    // restarted.
    askForFile(run_->generation());
}

void FileRelinkingController::relinkAllAction()
{
    resolvingConflicts_.store(false);
    // Starts a new run over every missing clip, which ends the current one. It may still ask
    // questions, unlike the smart relink.
    relinkAllClips();
}

void FileRelinkingController::conflictsPanelDismissed()
{
    // The flag tells a real dismissal from a panel closed by another command. Escape on an open
    // question finds it set and cancels the run; after Skip or Browse... it is already false and
    // nothing happens.
    if (resolvingConflicts_.load())
        cancelAction();
}

void FileRelinkingController::loadFile(const PLFilePtr& file)
{
    if (!file)
        return;
    resolvingConflicts_.store(false);
    if (conflictsPanel_)
        conflictsPanel_->hide();
    // Only the path of the candidate is handed on. The run applies it to the clip at the head of
    // its queue.
    run_->relinkHead(file->filePath(), run_->generation());
}

void FileRelinkingController::askForFile(quint64 generation)
{
    // The request may come from a run that has since been replaced, and its question must not
    // appear over the new one.
    if (!run_->isCurrent(generation))
        return;
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(run_->queueHead());
    const PLFilePtr media = clip ? clip->mediaFile() : nullptr;
    // Only media on disk can be located in a file dialog. Other clips are skipped so that the
    // queue does not stall on them.
    if (!media || !media->isDiskBased()) {
        run_->skip(generation);
        return;
    }
    ensureWindow();
    if (!openPanel_) {
        auto* panel = new QFileDialog(window_);
        panel->setObjectName(QStringLiteral("FileRelinkingOpenPanel"));
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setOption(QFileDialog::DontUseNativeDialog, true);
        panel->setWindowModality(Qt::WindowModal);
        std::weak_ptr<FileRelinkingController> weak = weak_from_this();
        // Reused for every clip: the answer goes to the run the panel was shown for.
        QObject::connect(panel, &QFileDialog::finished, panel, [weak, panel](int result) {
            // The panel can outlive the controller for a moment, as its deletion is deferred.
            auto self = weak.lock();
            if (!self)
                return;
            const quint64 shownFor = panel->property("relinkGeneration").toULongLong();
            const QList<QUrl> chosen = panel->selectedUrls();
            const QString path = chosen.isEmpty() ? QString()
                                                  : PLNativeFileName::pathFromQtName(PLNativeFileName::pathFromURL(chosen.first()));
            // Closing the dialog, or accepting it without a usable path, skips this one clip and
            // does not end the run.
            if (result == QDialog::Accepted && !path.isEmpty())
                self->run_->relinkHead(path, shownFor);
            else
                self->run_->skip(shownFor);
        });
        openPanel_ = panel;
    }
    // Written anew at each showing, before open(), because the finished handler reads it to tell
    // which run the answer belongs to.
    openPanel_->setProperty("relinkGeneration", QVariant::fromValue<qulonglong>(generation));
    openPanel_->setWindowTitle(QStringLiteral("Locate missing file %1").arg(clip->fileName()));
    openPanel_->setLabelText(QFileDialog::Accept, QStringLiteral("Relink"));
    // Starts from the folder where the file used to be and climbs. If the file was
    // /media/shots/day1/a.mov and both day1 and shots are gone, the dialog opens in /media. The
    // loop stops at the root at the latest.
    QString folder = QFileInfo(media->filePath()).absolutePath();
    // The dialog names folders as Qt decodes them: it opens in the nearest one it can name.
    while (!folder.isEmpty() && folder != QLatin1String("/")
           && (PLNativeFileName::hasEscapedBytes(folder) || !PLNativeFileName::isDirectory(folder)))
        folder = QFileInfo(folder).absolutePath();
    openPanel_->setDirectory(folder);
    window_->show();
    openPanel_->open();
}

void FileRelinkingController::closeQuestions()
{
    // Only hides the panel, which is kept and filled again for the next question.
    if (conflictsPanel_ && conflictsPanel_->isVisible())
        conflictsPanel_->hide();
    if (openPanel_ && openPanel_->isVisible()) {
        // Hidden without an answer: finished() would skip the clip.
        const QSignalBlocker block(openPanel_.data());
        openPanel_->hide();
        // The panel is reused, so a result left from an earlier accepted answer is reset here.
        openPanel_->setResult(QDialog::Rejected);
    }
}
