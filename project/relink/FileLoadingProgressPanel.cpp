/*
 * Turns the file manager's loading events into a small progress window that opens, counts and
 * closes by itself. An event may open the window and asks for an update; updates are queued on the
 * main thread and bundled, and each one decides whether the window should close soon. Closing goes
 * through a short timer that later events can call off. The counters and flags are atomics, while
 * the widgets are touched on the main thread only.
 */
#include "project/relink/FileLoadingProgressPanel.h"

#include "app/outputs/CanvasOutputs.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "platform/basics/PLShowBesideMenus.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

bool fullscreenHidesModal()
{
    return CanvasOutputs::willFullscreenHideAModal();
}

} // namespace

// The constructor is private, so make_shared cannot be used. The object has to live in a
// shared_ptr, because the queued calls and timers rely on weak_from_this().
std::shared_ptr<FileLoadingProgressPanel> FileLoadingProgressPanel::create()
{
    return std::shared_ptr<FileLoadingProgressPanel>(new FileLoadingProgressPanel());
}

void FileLoadingProgressPanel::prepareToBeDeleted()
{
    // The exchange lets only the first caller through, so a second call does nothing.
    if (deleted_.exchange(true))
        return;
    // The lambda takes its own guarded pointer and not `this`, so it still works when the object
    // is gone before the main thread gets to it, and does nothing if the widget is gone.
    QPointer<QWidget> panel = loadingPanel_.data();
    runOnMain([panel] {
        if (panel)
            panel->deleteLater();
    }, true);
}

// Runs `fn` on the main thread. The weak pointer keeps a waiting call from prolonging the object's
// life, and a call that arrives after prepareToBeDeleted() is dropped.
void FileLoadingProgressPanel::onMain(std::function<void(FileLoadingProgressPanel&)> fn)
{
    std::weak_ptr<FileLoadingProgressPanel> weak = weak_from_this();
    runOnMain([weak, fn = std::move(fn)] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        fn(*self);
    }, true);
}

QWidget* FileLoadingProgressPanel::panel()
{
    ensureLoadingPanel();
    return loadingPanel_;
}

void FileLoadingProgressPanel::ensureLoadingPanel()
{
    // The guarded pointer turns null when the widget is deleted, so the next use builds a new one.
    if (loadingPanel_)
        return;
    // A dialog, which comes and goes with a load: the windows placed meanwhile do not make way for it.
    auto* panel = new QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    panel->setObjectName(QStringLiteral("FileRelinkingLoadingPanel"));
    panel->setWindowTitle(QStringLiteral("Loading Files"));
    auto* layout = new QVBoxLayout(panel);
    // The labels, the bar and the button are children of the panel and are deleted with it; the
    // guarded pointers to them then read null.
    countField_ = new QLabel(panel);
    countField_->setObjectName(QStringLiteral("countField"));
    currentFileField_ = new QLabel(panel);
    currentFileField_->setObjectName(QStringLiteral("currentFileField"));
    currentFileField_->setMinimumWidth(320);
    progressIndicator_ = new QProgressBar(panel);
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The button must not hold a shared_ptr to the object that owns its panel.
    std::weak_ptr<FileLoadingProgressPanel> weak = weak_from_this();
    QObject::connect(cancel, &QPushButton::clicked, panel, [weak] {
        if (auto self = weak.lock())
            self->cancelFileLoading();
    });
    layout->addWidget(currentFileField_);
    layout->addWidget(progressIndicator_);
    auto* row = new QHBoxLayout();
    row->addWidget(countField_, 1);
    row->addWidget(cancel);
    layout->addLayout(row);
    loadingPanel_ = panel;
}

void FileLoadingProgressPanel::showLoadingPanel(bool determinate)
{
    ensureLoadingPanel();
    if (determinate) {
        // A range of 0 to 0 would make the bar a busy indicator, so with nothing counted yet it
        // runs from 0 to 1 and stands at 0.
        progressIndicator_->setRange(0, int(std::max<qint64>(loadingCount_.load(), 1)));
        progressIndicator_->setValue(int(loadedCount_.load()));
    } else {
        progressIndicator_->setRange(0, 0);   // indeterminate, animated
    }
    // Counts each request to open, also when the panel is already visible or has to wait for a
    // menu.
    timesOpened_.fetch_add(1);
    // Placed only while hidden, so a panel that the user has moved does not jump back when the
    // next load opens it.
    if (!loadingPanel_->isVisible()) {
        // Centred in the lower half of the screen: the workspace windows open along the top, and
        // a panel over their tabs or buttons would take the clicks meant for them.
        loadingPanel_->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            QRect frame = loadingPanel_->frameGeometry();
            // Three quarters of the way down: on a free area 1080 high that starts at 0, the
            // centre is at 810.
            frame.moveCenter(QPoint(area.center().x(), area.top() + area.height() * 3 / 4));
            loadingPanel_->move(frame.topLeft());
        }
    }
    // A menu the performer has open stays open: the panel shows once it closes.
    PLShowBesideMenus(loadingPanel_, [panel = QPointer<QWidget>(loadingPanel_)] {
        // This may run much later, when a menu closes, and the panel may have been deleted by
        // then.
        if (!panel)
            return;
        panel->show();
        panel->raise();
    });
}

void FileLoadingProgressPanel::skipNextLoadingWindow()
{
    // A counter, not a flag: two calls skip two openings. close() sets it back to 0, so unused
    // skips do not reach the next load.
    pauseLoadingWindow_.fetch_add(1);
}

void FileLoadingProgressPanel::openForProjectLoad(const QString& projectPath)
{
    if (!isMainThread()) {
        onMain([projectPath](FileLoadingProgressPanel& p) { p.openForProjectLoad(projectPath); });
        return;
    }
    if (deleted() || fullscreenHidesModal())
        return;
    // Clears the counts but leaves loadingInProgress_ alone, so the first queue event can still
    // open the window itself and turn the busy bar into a counting one.
    loadedCount_.store(0);
    loadingCount_.store(0);
    ensureLoadingPanel();
    currentFileField_->setText(projectPath.isEmpty()
                                   ? QStringLiteral("Opening Project...")
                                   : QStringLiteral("Opening Project %1").arg(QFileInfo(projectPath).fileName()));
    countField_->setText(QStringLiteral("Counting Files..."));
    showLoadingPanel(false);
}

void FileLoadingProgressPanel::close()
{
    if (!isMainThread()) {
        onMain([](FileLoadingProgressPanel& p) { p.close(); });
        return;
    }
    if (loadingPanel_) {
        // A show still waiting for a menu to close would otherwise bring the panel back after
        // this.
        PLCancelShowBesideMenus(loadingPanel_);
        loadingPanel_->hide();
    }
    if (progressIndicator_)
        progressIndicator_->setRange(0, 1);   // stops the animation
    // Cleared so that the first event of the next load can queue an update again.
    waitingForProgressUpdate_.store(false);
    loadingInProgress_.store(false);
    pauseLoadingWindow_.store(0);
}

void FileLoadingProgressPanel::cancelFileLoading()
{
    waitingToClose_.store(false);
    // Makes a closing timer that is already running outdated: it finds a newer generation than its
    // own and does nothing.
    closeTimerGeneration_.fetch_add(1);
    PLFileManager::defaultManager()->cancelLoading();
    close();
    if (const auto pages = PLPageController::defaultController())
        pages->finishCancelLoad();
}

void FileLoadingProgressPanel::openLoadingWindowForEvent()
{
    // A skip is used up before the fullscreen check. In both cases loadingInProgress_ stays false,
    // so the next event tries to open again.
    if (pauseLoadingWindow_.load() > 0) {
        pauseLoadingWindow_.fetch_sub(1);
        return;
    }
    if (fullscreenHidesModal())
        return;
    // From here on loadingQueueChanged() counts as quiet, so the window is opened, and its counts
    // cleared, once per load.
    loadingInProgress_.store(true);
    loadedCount_.store(0);
    loadingCount_.store(0);
    showLoadingPanel(true);
}

// Closes the panel after 250 ms unless something happens in between. Each call takes a new
// generation, so only the latest timer counts: after calls at 0 and 100 ms, the first timer does
// nothing at 250 and the second closes at 350.
void FileLoadingProgressPanel::closeLater()
{
    const quint64 generation = closeTimerGeneration_.fetch_add(1) + 1;
    waitingToClose_.store(true);
    std::weak_ptr<FileLoadingProgressPanel> weak = weak_from_this();
    QTimer::singleShot(250, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->deleted() || self->closeTimerGeneration_.load() != generation)
            return;
        // Also false when askForUpdate() has called the closing off in the meantime.
        if (self->waitingToClose_.load())
            self->close();
        self->waitingToClose_.store(false);
    });
}

void FileLoadingProgressPanel::askForUpdate(const PLFilePtr& file)
{
    if (!loadingInProgress_.load())
        return;
    // Comes before the check below, so an event calls off a planned closing even when an update is
    // already queued.
    waitingToClose_.store(false);
    // Bundles a burst: of twenty events before the main thread gets round to it, the first queues
    // the update and the rest return. The counts are read when it runs, but the file shown is that
    // of the first event.
    if (waitingForProgressUpdate_.exchange(true))
        return;
    // Queued even on main: the update decides about closing after this event is done.
    std::weak_ptr<FileLoadingProgressPanel> weak = weak_from_this();
    runOnMain([weak, file] {
        if (auto self = weak.lock(); self && !self->deleted())
            self->updateProgress(file);
    }, false);
}

void FileLoadingProgressPanel::updateProgress(const PLFilePtr& file)
{
    // Cleared first, so an event that arrives during this update queues another one and is not
    // lost.
    waitingForProgressUpdate_.store(false);
    qint64 clipsLoading = 0;
    for (const PLFilePtr& f : PLFileManager::defaultManager()->loadingFiles())
        if (f && f->type() == PLFile::typeClip)
            ++clipsLoading;
    const qint64 loaded = loadedCount_.load();
    // The total only grows here: with 3 loaded, 2 clips loading and a total of 4, it becomes 5.
    // That way the text does not show more files loaded than there are.
    if (loaded + clipsLoading > loadingCount_.load())
        loadingCount_.store(loaded + clipsLoading);
    const qint64 loading = loadingCount_.load();
    ensureLoadingPanel();
    progressIndicator_->setRange(0, int(std::max<qint64>(loading, 1)));
    progressIndicator_->setValue(int(std::min(loaded, std::max<qint64>(loading, 1))));
    countField_->setText(QStringLiteral("%1 of %2").arg(loaded).arg(loading));
    // With one clip or none left the closing timer starts; a further event before it ends calls it
    // off.
    if (clipsLoading > 1)
        waitingToClose_.store(false);
    else
        closeLater();
    // Without a file the text of the previous one stays.
    if (file)
        currentFileField_->setText((file->status() == PLFile::statusCached ? QStringLiteral("Cached: %1")
                                                                            : QStringLiteral("Loading: %1"))
                                       .arg(file->fileName()));
}

void FileLoadingProgressPanel::loadingQueueChanged(const PLFilePtr& file)
{
    if (!file || deleted())
        return;
    auto manager = PLFileManager::defaultManager();
    const qint64 queued = manager->loadingFileCount();
    const bool counting = loadingInProgress_.load();
    const bool builtIn = manager->isFileBuiltInSource(file);
    // Quiet events open no window: the queue is empty, a load is already being counted, or the
    // file is built in or not on disk.
    const bool quiet = queued <= 0 || counting || builtIn || !file->isDiskBased();
    // Handled before the status, which no longer matters for a file being deleted. With fewer than
    // two in the queue, nothing else is left to wait for.
    if (file->deleted()) {
        if (counting) {
            PLLog("\t\tchanged file ref obj was being deleted during load: %s", PLLogBounded(file->fileName()).constData());
            if (queued < 2)
                closeLater();
        }
        return;
    }
    switch (file->status()) {
    case PLFile::statusIdle:
        if (counting) {
            PLLog("\t\tchanged file ref obj is now offline during load: %s", PLLogBounded(file->fileName()).constData());
            if (queued < 2)
                closeLater();
        }
        break;
    case PLFile::statusLoadQueued:
    case PLFile::statusCacheQueued:
    case PLFile::statusLoadAndCacheQueued:
        if (!quiet)
            openLoadingWindowForEvent();
        // Has to follow the opening, which sets the counts to 0: the first queued clip then makes
        // the total 1.
        if (file->type() == PLFile::typeClip && !builtIn && pauseLoadingWindow_.load() == 0) {
            loadingCount_.fetch_add(1);
            askForUpdate(file);
        }
        break;
    case PLFile::statusLoading:
    case PLFile::statusCaching:
        if (!quiet) {
            openLoadingWindowForEvent();
            // An event that may not open a window still refreshes one that is open; askForUpdate()
            // ignores it when no load is in progress.
            askForUpdate(file);
        } else if (queued > 0) {
            askForUpdate(file);
        }
        break;
    case PLFile::statusLoaded:
    case PLFile::statusCached:
        if (file->type() == PLFile::typeClip) {
            askForUpdate(file);
        } else if (!file->isDirectory()) {
            loadedCount_.fetch_add(1);
            askForUpdate(file);
        }
        // askForUpdate() calls off the closing just planned, and the queued update plans it again
        // if at most one clip is still loading.
        if (queued <= 1 && loadingInProgress_.load()) {
            closeLater();
            askForUpdate(file);
        }
        break;
    default:
        break;
    }
}

// The atomics are read one after another, so during a load the values may come from slightly
// different moments. The widgets are read on the main thread while the caller waits, so it must
// not hold a lock that the main thread needs. If no panel was made, the texts stay empty and none
// is created.
FileLoadingProgressPanel::State FileLoadingProgressPanel::state() const
{
    State s;
    s.loadingInProgress = loadingInProgress_.load();
    s.loadedCount = loadedCount_.load();
    s.loadingCount = loadingCount_.load();
    s.pauseLoadingWindow = pauseLoadingWindow_.load();
    s.timesOpened = timesOpened_.load();
    runOnMainSync([&] {
        s.visible = loadingPanel_ && loadingPanel_->isVisible();
        if (countField_)
            s.countText = countField_->text();
        if (currentFileField_)
            s.currentFileText = currentFileField_->text();
    });
    return s;
}

