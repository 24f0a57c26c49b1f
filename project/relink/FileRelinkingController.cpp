#include "project/relink/FileRelinkingController.h"

#include "app/outputs/CanvasOutputs.h"
#include "browser/MediaBrowserSearchController.h"
#include "browser/files/FileBrowserTableViewController.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "media/library/PLSearchFile.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "project/relink/FileLoadingProgressPanel.h"
#include "project/relink/FileRelinkingOutlineViewController.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>

namespace {

std::mutex& hookLock()
{
    static std::mutex m;
    return m;
}

FileRelinkingController::StepHook& stepHook()
{
    static FileRelinkingController::StepHook hook;
    return hook;
}

FileRelinkingController::StepHook currentStepHook()
{
    std::lock_guard g(hookLock());
    return stepHook();
}

bool fullscreenHidesModal()
{
    return CanvasOutputs::willFullscreenHideAModal();
}

QString baseName(const QString& path)
{
    return FileRelinkSearch::baseName(path);
}

PLFilePtr strongFile(PLFile* file)
{
    return file ? file->sharedFile() : nullptr;
}

} // namespace

// The relinking window: closing it ends a run that asks questions (its panels are sheets on it).
class FileRelinkingWindow : public QWidget {
public:
    explicit FileRelinkingWindow(std::weak_ptr<FileRelinkingController> owner) : owner_(std::move(owner))
    {
        setWindowTitle(QStringLiteral("Relink Missing Files"));
        setObjectName(QStringLiteral("FileRelinkingWindow"));
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (auto c = owner_.lock())
            c->windowWillClose();
    }

private:
    std::weak_ptr<FileRelinkingController> owner_;
};

// What the candidate table hands on when the user opens a candidate.
class FileRelinkingCandidateTarget : public PLFileBrowserDelegateProtocol {
public:
    explicit FileRelinkingCandidateTarget(std::weak_ptr<FileRelinkingController> owner) : owner_(std::move(owner)) {}
    void loadFile(const PLFilePtr& file) override
    {
        if (auto c = owner_.lock())
            c->loadFile(file);
    }

private:
    std::weak_ptr<FileRelinkingController> owner_;
};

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
    std::shared_ptr<FileRelinkingController> c(new FileRelinkingController());
    c->generalInit();
    return c;
}

FileRelinkingController::FileRelinkingController() : loading_(FileLoadingProgressPanel::create()) {}

FileRelinkingController::~FileRelinkingController()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

void FileRelinkingController::generalInit()
{
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    loadingObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLFileManagerLoadingQueueChanged, nullptr, [weak](const PLNotification& n) {
            // The object is the file, valid only during this call: keep it alive for main.
            PLFilePtr file = strongFile(static_cast<PLFile*>(const_cast<void*>(n.object)));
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
    if (deleted_.exchange(true))
        return;
    doCancel_.store(true);
    runGeneration_.fetch_add(1);
    loadingObserver_.reset();
    {
        std::lock_guard g(searchLock_);
        if (searchFile_) {
            searchFile_->stop();
            searchFile_->removeDelegate(this);
            searchFile_->prepareToBeDeleted();
            searchFile_.reset();
        }
    }
    for (const PLFilePtr& clip : allMissingClips_.lockCreateArrayCopy())
        if (clip)
            clip->removeDelegate(this);
    allMissingClips_.lockRemoveAllObjects();
    fileRelinkingQueue_.lockRemoveAllObjects();
    // The widgets go on main (the last reference may be a worker's).
    auto outline = std::move(outline_);
    auto table = std::move(candidateTable_);
    loading_->prepareToBeDeleted();
    QList<QPointer<QWidget>> widgets{window_.data(), conflictsPanel_.data(), openPanel_.data()};
    runOnMain([outline, table, widgets] {
        if (outline)
            outline->prepareToBeDeleted();
        if (table)
            table->prepareToBeDeleted();
        for (const QPointer<QWidget>& w : widgets)
            if (w)
                w->deleteLater();
    }, true);
}

PLFileDelegatePtr FileRelinkingController::selfDelegate()
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(shared_from_this());
}

void FileRelinkingController::onMain(std::function<void(FileRelinkingController&)> fn, quint64 generation)
{
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    runOnMain([weak, fn = std::move(fn), generation] {
        auto self = weak.lock();
        if (!self || self->deleted() || (generation != 0 && !self->runIsCurrent(generation)))
            return;
        fn(*self);
    }, true);
}

void FileRelinkingController::startWorker(const char* step, std::function<void(FileRelinkingController&)> fn,
                                          quint64 generation)
{
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    std::thread([weak, step, fn = std::move(fn), generation] {
        const StepHook hook = currentStepHook();
        if (hook)
            hook(step);
        if (PLFileManager::isQuitting()) {
            if (hook)
                hook("done");
            return;
        }
        {
            auto self = weak.lock();
            if (self && !self->deleted() && self->runIsCurrent(generation))
                fn(*self);
        }
        if (hook)
            hook("done");
    }).detach();
}

bool FileRelinkingController::runIsCurrent(quint64 generation) const
{
    return generation == runGeneration_.load() && !doCancel_.load();
}

void FileRelinkingController::setStepHookForTesting(StepHook hook)
{
    std::lock_guard g(hookLock());
    stepHook() = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Loading window

void FileRelinkingController::skipNextLoadingWindow()
{
    loading_->skipNextLoadingWindow();
}

void FileRelinkingController::openLoadingProgressWindowForProjectLoad(const QString& projectPath)
{
    search_.setProjectPath(projectPath);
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
    if (window_)
        return;
    auto* w = new FileRelinkingWindow(weak_from_this());
    auto* layout = new QVBoxLayout(w);
    auto* top = new QHBoxLayout();
    auto* spinner = new QProgressBar(w);
    spinner->setObjectName(QStringLiteral("spinner"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(60);
    spinner->hide();
    spinner_ = spinner;
    statusField_ = new QLabel(w);
    statusField_->setObjectName(QStringLiteral("statusField"));
    top->addWidget(spinner);
    top->addWidget(statusField_, 1);
    auto* filter = new QComboBox(w);
    filter->setObjectName(QStringLiteral("statusFilterButton"));
    filter->addItems({QStringLiteral("All Files"), QStringLiteral("Missing Files")});
    auto* search = new QLineEdit(w);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    top->addWidget(filter);
    top->addWidget(search);
    layout->addLayout(top);
    auto* outlineView = new PLNSOutlineView(w);
    outlineView->setObjectName(QStringLiteral("relinkingOutline"));
    layout->addWidget(outlineView, 1);
    auto* bottom = new QHBoxLayout();
    relinkedRelatedFilesButton_ = new QCheckBox(QStringLiteral("Also relink related files"), w);
    relinkedRelatedFilesButton_->setObjectName(QStringLiteral("relinkedRelatedFilesButton"));
    relinkedRelatedFilesButton_->setChecked(true);
    auto* relinkAll = new QPushButton(QStringLiteral("Relink All"), w);
    relinkAll->setObjectName(QStringLiteral("relinkAllButton"));
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    QObject::connect(relinkAll, &QPushButton::clicked, w, [weak] {
        if (auto self = weak.lock())
            self->relinkAllAction();
    });
    bottom->addWidget(relinkedRelatedFilesButton_, 1);
    bottom->addWidget(relinkAll);
    layout->addLayout(bottom);
    w->resize(720, 480);
    window_ = w;

    outline_ = FileRelinkingOutlineViewController::create();
    outline_->setTarget(weak_from_this());
    outline_->setOutlineView(outlineView);
    outline_->setStatusFilterButton(filter);
    outline_->setSearchField(search);
    outline_->awakeFromNib();
    outline_->setCurrentDirectoryFile(PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Pages")));
}

void FileRelinkingController::ensureConflictsPanel()
{
    ensureWindow();
    if (conflictsPanel_)
        return;
    auto* panel = new QDialog(window_);
    panel->setObjectName(QStringLiteral("FileRelinkingConflictsPanel"));
    panel->setWindowTitle(QStringLiteral("Choose the Missing File"));
    panel->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(panel);
    conflictNameField_ = new QLabel(panel);
    conflictNameField_->setObjectName(QStringLiteral("nameField"));
    conflictHintField_ = new QLabel(panel);
    conflictHintField_->setObjectName(QStringLiteral("hintField"));
    candidateTableView_ = new QTableView(panel);
    candidateTableView_->setObjectName(QStringLiteral("candidateTable"));
    layout->addWidget(conflictNameField_);
    layout->addWidget(conflictHintField_);
    layout->addWidget(candidateTableView_, 1);
    auto* buttons = new QHBoxLayout();
    std::weak_ptr<FileRelinkingController> weak = weak_from_this();
    auto button = [&](const QString& title, const char* name, void (FileRelinkingController::*action)()) {
        auto* b = new QPushButton(title, panel);
        b->setObjectName(QLatin1String(name));
        QObject::connect(b, &QPushButton::clicked, panel, [weak, action] {
            if (auto self = weak.lock())
                ((*self).*action)();
        });
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Cancel"), "cancelButton", &FileRelinkingController::cancelAction);
    button(QStringLiteral("Skip"), "skipButton", &FileRelinkingController::skipAction);
    button(QStringLiteral("Browse..."), "browseButton", &FileRelinkingController::browseButtonAction);
    button(QStringLiteral("Relink All"), "relinkAllButton", &FileRelinkingController::relinkAllAction);
    buttons->addStretch(1);
    QPushButton* relink = button(QStringLiteral("Relink"), "relinkButton", &FileRelinkingController::relinkAction);
    relink->setDefault(true);
    layout->addLayout(buttons);
    // Escape or the close box cancel the run, as the Cancel button does.
    QObject::connect(panel, &QDialog::rejected, panel, [weak] {
        if (auto self = weak.lock(); self && self->resolvingConflicts_.load())
            self->cancelAction();
    });
    panel->resize(560, 360);
    conflictsPanel_ = panel;

    candidateTable_ = FileBrowserTableViewController::create();
    candidateTable_->setTableView(candidateTableView_);
    candidateTable_->setColumnIdentifiers({QStringLiteral("copyLockRetainedIcon"), QStringLiteral("fileName"),
                                           QStringLiteral("filePath")});
    candidateTable_->awakeFromNib();
    candidateTable_->setSelfNavigation(false);
    candidateTarget_ = std::make_shared<FileRelinkingCandidateTarget>(weak_from_this());
    candidateTable_->setTarget(candidateTarget_);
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
    return candidateTable_;
}

QCheckBox* FileRelinkingController::relinkedRelatedFilesButton()
{
    ensureWindow();
    return relinkedRelatedFilesButton_;
}

std::shared_ptr<PLSearchFile> FileRelinkingController::searchFile() const
{
    std::lock_guard g(searchLock_);
    return searchFile_;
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
    if (fileRelinkingQueue_.lockCount() > 0 && !automaticallyResolveConflicts_.load())
        cancel();
}

FileRelinkingController::RelinkingState FileRelinkingController::relinkingState() const
{
    RelinkingState s;
    s.queueCount = fileRelinkingQueue_.lockCount();
    s.running = s.queueCount > 0 && !doCancel_.load();
    s.missingCount = allMissingClips_.lockCount();
    s.finishedRuns = finishedRuns_.load();
    {
        std::lock_guard g(statusLock_);
        s.statusText = statusText_;
    }
    runOnMainSync([&] {
        s.windowVisible = window_ && window_->isVisible();
        s.conflictsPanelVisible = conflictsPanel_ && conflictsPanel_->isVisible();
        s.openPanelVisible = openPanel_ && openPanel_->isVisible();
    });
    return s;
}

// ---------------------------------------------------------------------------------------------
// Status text

void FileRelinkingController::setStatusText(const QString& text, bool spinning)
{
    {
        std::lock_guard g(statusLock_);
        statusText_ = text;
    }
    onMain([text, spinning](FileRelinkingController& c) {
        if (c.statusField_)
            c.statusField_->setText(text);
        if (c.spinner_)
            c.spinner_->setVisible(spinning);
    });
}

void FileRelinkingController::showStatus()
{
    if (const PLFilePtr head = queueHead())
        setStatusText(QStringLiteral("Finding %1").arg(head->fileName()), true);
    else
        setStatusText(QString(), false);
}

void FileRelinkingController::showFinishedStatus()
{
    const qsizetype missing = allMissingClips_.lockCount();
    setStatusText(missing == 0 ? QStringLiteral("Found All Files") : QStringLiteral("%1 Files Not Relinked").arg(missing),
                  false);
}

void FileRelinkingController::refresh()
{
    showStatus();
}

// ---------------------------------------------------------------------------------------------
// Missing clips

void FileRelinkingController::updateAllMissingClips()
{
    if (deleted())
        return;
    std::lock_guard lock(threadLock_);
    const PLFileArray old = allMissingClips_.lockCreateArrayCopy();
    for (const PLFilePtr& clip : old)
        if (clip)
            clip->removeDelegate(this, false);
    allMissingClips_.lockRemoveAllObjects();
    PLFileManager::defaultManager()->purgeFiles(old);
    const auto pages = PLPageController::defaultController();
    if (!pages)
        return;
    const PLFileArray missing = pages->allMissingClips();
    const PLFileDelegatePtr self = selfDelegate();
    for (const PLFilePtr& clip : missing)
        if (clip)
            clip->addDelegate(self, false);
    allMissingClips_.lockReplaceWithObjectsFromArray(missing);
}

void FileRelinkingController::doMissingFileModalIfNeeded()
{
    if (!isMainThread()) {
        onMain([](FileRelinkingController& c) { c.doMissingFileModalIfNeeded(); });
        return;
    }
    if (deleted() || fullscreenHidesModal())
        return;
    updateAllMissingClips();
    const qsizetype count = allMissingClips_.lockCount();
    if (count == 0)
        return;
    const int answer = PLRunAlertPanel(QStringLiteral("Missing Files"), QStringLiteral("%1 Files are missing").arg(count),
                                       QStringLiteral("Smart Relink"), QStringLiteral("Ignore"),
                                       QStringLiteral("Manual Relink"));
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
    QSet<const PLFile*> seen;
    auto take = [&](const PLFilePtr& f) {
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
    relinkFileClips(registeredMissingClips(), true, true, true);
}

void FileRelinkingController::relinkAllClips()
{
    if (!isMainThread()) {
        onMain([](FileRelinkingController& c) { c.relinkAllClips(); });
        return;
    }
    const bool related = !relinkedRelatedFilesButton() || relinkedRelatedFilesButton()->isChecked();
    relinkFileClips(registeredMissingClips(), true, false, related);
}

void FileRelinkingController::relinkFileClip(const PLFilePtr& clip)
{
    if (!clip)
        return;
    if (!isMainThread()) {
        onMain([clip](FileRelinkingController& c) { c.relinkFileClip(clip); });
        return;
    }
    const bool related = !relinkedRelatedFilesButton() || relinkedRelatedFilesButton()->isChecked();
    relinkFileClips({clip}, true, false, related);
}

void FileRelinkingController::relinkFileClips(const PLFileArray& clips, bool useSpotlight,
                                              bool automaticallyResolveConflicts, bool relinkRelatedFiles)
{
    if (!isMainThread()) {
        onMain([=](FileRelinkingController& c) {
            c.relinkFileClips(clips, useSpotlight, automaticallyResolveConflicts, relinkRelatedFiles);
        });
        return;
    }
    cancel();
    if (deleted() || clips.isEmpty())
        return;
    doCancel_.store(false);
    useSpotlight_.store(useSpotlight);
    automaticallyResolveConflicts_.store(automaticallyResolveConflicts);
    automaticallyRelinkRelatedFiles_.store(relinkRelatedFiles);
    if (spinner_)
        spinner_->show();
    fileRelinkingQueue_.lockAddObjectsFromArray(clips);
    _relinkNextFile();
}

PLFilePtr FileRelinkingController::queueHead() const
{
    return fileRelinkingQueue_.lockObjectAtIndex(0);
}

PLFilePtr FileRelinkingController::queueHeadMediaFile() const
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    return clip ? clip->mediaFile() : nullptr;
}

void FileRelinkingController::_relinkNextFile()
{
    if (doCancel_.load() || deleted())
        return;
    const quint64 generation = runGeneration_.load();
    startWorker("_threadedRelinkNextFile", [generation](FileRelinkingController& c) { c._threadedRelinkNextFile(generation); },
                generation);
    onMain([](FileRelinkingController& c) {
        if (c.outline_)
            c.outline_->refresh();
    });
}

void FileRelinkingController::_threadedRelinkNextFile(quint64 generation)
{
    if (!runIsCurrent(generation))
        return;
    const PLFilePtr head = queueHead();
    waitingForNext_.store(false);
    searchStarted_.store(false);
    closePanels();
    stopSearch();
    showStatus();
    updateAllMissingClips();
    if (!runIsCurrent(generation))
        return;
    if (!head) {
        showFinishedStatus();
        fileRelinkingQueue_.lockRemoveAllObjects();
        finishedRuns_.fetch_add(1);
        onMain([](FileRelinkingController& c) {
            if (c.outline_)
                c.outline_->refresh();
        });
        return;
    }
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(head);
    if (!clip || head->type() != PLFile::typeClip) {
        PLLog("err: File not a clip in _threadedRelinkNextFile");
        fileRelinkingQueue_.lockRemoveIdenticalPtr(head);
        _relinkNextFile();
        return;
    }
    const PLFilePtr media = clip->mediaFile();
    if (!media) {
        // Nothing to search for: the clip has no media reference at all.
        PLLog("\t\terr: clip without media file in %s", __func__);
        _skipRelinkFile(generation);
        return;
    }
    if (media->isDiskBased() && !useSpotlight_.load())
        onMain([generation](FileRelinkingController& c) { c._beginManualDiskBasedFileRelinking(generation); }, generation);
    else
        _beginSpotlightFileRelinking(generation);
}

// ---------------------------------------------------------------------------------------------
// Searches

QString FileRelinkingController::nameTerm(const QString& name)
{
    return QStringLiteral("(kMDItemDisplayName = \"%1*\"cd)").arg(MediaBrowserSearchController::escapedQueryText(name));
}

QString FileRelinkingController::spotlightQueryString(const QString& fileName, const QString& kindTerm)
{
    return QStringLiteral("(%1||(%2&&%3))").arg(nameTerm(fileName), nameTerm(baseName(fileName)), kindTerm);
}

void FileRelinkingController::startSearch(const std::shared_ptr<PLSearchFile>& search)
{
    if (!search)
        return;
    {
        std::lock_guard g(searchLock_);
        searchFile_ = search;
    }
    // Answering 11 for it makes the library load it, which runs it.
    search->addDelegate(selfDelegate());
}

void FileRelinkingController::stopSearch()
{
    std::shared_ptr<PLSearchFile> search;
    {
        std::lock_guard g(searchLock_);
        search = std::move(searchFile_);
    }
    onMain([](FileRelinkingController& c) {
        if (c.candidateTable_)
            c.candidateTable_->loadFile(nullptr);
    });
    if (!search)
        return;
    search->cancelLoad();
    search->removeDelegate(this);
    PLFileManager::defaultManager()->purgeFile(search);
    // Ours alone: its queries end with it.
    runOnMain([search] { search->prepareToBeDeleted(); }, true);
}

void FileRelinkingController::_beginLibraryFileRelinking(const PLFilePtr& media, bool withPathCondition, quint64 generation)
{
    (void)generation;
    QList<PLPredicatePtr> terms{
        PLPredicate::comparison(QStringLiteral("type"), PLPredicate::Operator::Equal, QVariant::fromValue<qint64>(media->type())),
        PLPredicate::comparison(QStringLiteral("status"), PLPredicate::Operator::NotEqual,
                                QVariant::fromValue<qint64>(PLFile::statusMissing))};
    if (withPathCondition)
        terms.append(PLPredicate::comparison(QStringLiteral("filePath"), PLPredicate::Operator::Equal, media->filePath()));
    const PLPredicatePtr predicate = PLPredicate::andPredicate(terms);
    auto search = PLSearchFile::createWithPredicate(predicate);
    if (!search)
        return;
    search->setLocalPredicate(predicate);
    search->setSearchFileScope(PLSearchFile::scopeLibrary);
    startSearch(search);
}

void FileRelinkingController::_beginSpotlightFileRelinking(quint64 generation)
{
    stopSearch();
    if (!runIsCurrent(generation))
        return;
    const PLFilePtr media = queueHeadMediaFile();
    if (!media)
        return;
    searchFallbackStarted_.store(false);
    folderSearchStarted_.store(false);
    if (media->isDiskBased()) {
        const QString name = QFileInfo(media->filePath()).fileName();
        const QString query = spotlightQueryString(name, PLFile::searchStringForKinds({media->kind()}));
        startSearch(PLSearchFile::createWithQueryString(query));
    } else {
        _beginLibraryFileRelinking(media, !media->allowAutomaticRelinking(), generation);
    }
}

void FileRelinkingController::_beginSpotlightFileRelinkingWithFallback(quint64 generation)
{
    stopSearch();
    if (!runIsCurrent(generation))
        return;
    const PLFilePtr media = queueHeadMediaFile();
    if (!media)
        return;
    searchFallbackStarted_.store(true);
    if (!media->isDiskBased()) {
        _beginLibraryFileRelinking(media, false, generation);
        return;
    }
    const QVariant hint = media->relinkHint();
    if (hint.typeId() == QMetaType::QDateTime && hint.toDateTime().isValid()) {
        // The content creation date within 0.05 s of the one recorded; the name is not used. The
        // query language has no dates, so this is a predicate search of the same index.
        const QDateTime when = hint.toDateTime();
        const PLPredicatePtr predicate = PLPredicate::andPredicate(
            {PLPredicate::comparison(PLMetadataKeys::kMDItemContentCreationDate, PLPredicate::Operator::GreaterOrEqual,
                                     when.addMSecs(-50)),
             PLPredicate::comparison(PLMetadataKeys::kMDItemContentCreationDate, PLPredicate::Operator::LessOrEqual,
                                     when.addMSecs(50)),
             PLFile::searchPredicateForKinds({media->kind()})});
        startSearch(PLSearchFile::createWithPredicate(predicate));
        return;
    }
    const QString query = QStringLiteral("(%1&&%2)").arg(nameTerm(baseName(media->filePath())),
                                                         PLFile::searchStringForKinds({media->kind()}));
    startSearch(PLSearchFile::createWithQueryString(query));
}

qint64 FileRelinkingController::statusForFile(PLFile* file)
{
    std::lock_guard g(searchLock_);
    return (file && searchFile_ && file == searchFile_.get()) ? PLFile::statusLoaded : PLFile::statusIdle;
}

void FileRelinkingController::fileWillBeDeleted(PLFile* file)
{
    if (file)
        allMissingClips_.lockRemoveIdenticalPtr(file);
}

void FileRelinkingController::fileDidChange(PLFile* file)
{
    const auto search = searchFile();
    if (!file || !search || file != search.get() || waitingForNext_.load() || search->contentsCount() < 1)
        return;
    const quint64 generation = runGeneration_.load();
    if (automaticallyResolveConflicts_.load()) {
        _automaticallyResolveConflict(generation);
    } else if (!waitingForNext_.exchange(true)) {
        onMain([generation](FileRelinkingController& c) { c._resolveConflicts(generation); }, generation);
    }
}

void FileRelinkingController::fileDidLoad(PLFile* file)
{
    const auto search = searchFile();
    if (!file || !search || file != search.get() || waitingForNext_.load())
        return;
    const quint64 generation = runGeneration_.load();
    if (!searchStarted_.exchange(true))
        return;
    const qint64 results = search->contentsCount();
    if (results == 0 && searchFallbackStarted_.load() && !folderSearchStarted_.exchange(true)) {
        // The index knows nothing of it: look in the likely folders on the disk itself.
        if (const PLFilePtr media = queueHeadMediaFile(); media && media->isDiskBased()) {
            startWorker("_threadedSearchFoldersForHead",
                        [search, generation](FileRelinkingController& c) { c._threadedSearchFoldersForHead(search, generation); },
                        generation);
            return;
        }
    }
    if (results == 0 && !searchFallbackStarted_.load()) {
        searchStarted_.store(false);
        searchFallbackStarted_.store(true);
        onMain([generation](FileRelinkingController& c) { c._beginSpotlightFileRelinkingWithFallback(generation); },
               generation);
        return;
    }
    if (automaticallyResolveConflicts_.load() || results == 1) {
        _automaticallyResolveConflict(generation);
    } else if (!waitingForNext_.exchange(true)) {
        onMain([generation](FileRelinkingController& c) { c._resolveConflicts(generation); }, generation);
    }
}

void FileRelinkingController::_automaticallyResolveConflict(quint64 generation)
{
    if (waitingForNext_.exchange(true))
        return;
    const auto search = searchFile();
    const PLFileArray results = search ? search->contents() : PLFileArray();
    if (results.isEmpty()) {
        onMain([generation](FileRelinkingController& c) { c._skipRelinkFile(generation); }, generation);
        return;
    }
    _resolveAutomaticallyAmong(results, generation);
}

void FileRelinkingController::_resolveAutomaticallyAmong(const PLFileArray& results, quint64 generation)
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    const QString missingPath = clip ? clip->mediaFilePath() : QString();
    const qsizetype chosen = FileRelinkSearch::chooseResult(results, missingPath);
    const PLFilePtr result = chosen >= 0 ? results.at(chosen) : nullptr;
    if (result && result->allowAutomaticRelinking())
        _relinkFilesWithPath(result->filePath(), generation);
    else
        onMain([generation](FileRelinkingController& c) { c._skipRelinkFile(generation); }, generation);
}

void FileRelinkingController::_threadedSearchFoldersForHead(const std::shared_ptr<PLSearchFile>& search, quint64 generation)
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    const PLFilePtr media = clip ? clip->mediaFile() : nullptr;
    if (!media || !runIsCurrent(generation) || searchFile() != search)
        return;
    const QStringList found = search_.namedFilesForRun(fileRelinkingQueue_.lockCreateArrayCopy(), generation, [this, generation] {
        return !runIsCurrent(generation) || PLFileManager::isQuitting();
    });
    if (!runIsCurrent(generation) || searchFile() != search)
        return;
    const PLFileArray files = FileRelinkSearch::candidatesFor(media, clip->mediaFilePath(), found);
    // The search's own reports of the added files are not a new result.
    waitingForNext_.store(true);
    search->addFoundFiles(files);
    const PLFileArray results = search->contents();
    if (results.isEmpty() || automaticallyResolveConflicts_.load() || results.size() == 1)
        _resolveAutomaticallyAmong(results, generation);
    else
        onMain([generation](FileRelinkingController& c) { c._resolveConflicts(generation); }, generation);
}

// ---------------------------------------------------------------------------------------------
// Questions

void FileRelinkingController::_resolveConflicts(quint64 generation)
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    if (doCancel_.load() || !clip || resolvingConflicts_.load() || !runIsCurrent(generation))
        return;
    ensureConflictsPanel();
    if (conflictsPanel_->isVisible())
        return;
    const PLFilePtr media = clip->mediaFile();
    conflictNameField_->setText(clip->fileName());
    QString hintText;
    if (media) {
        const QVariant hint = media->relinkHint();
        if (hint.isValid() && !hint.isNull()) {
            if (media->isDiskBased())
                hintText = QStringLiteral("Created: %1")
                               .arg(hint.typeId() == QMetaType::QDateTime
                                        ? QLocale().toString(hint.toDateTime().toLocalTime(), QLocale::ShortFormat)
                                        : hint.toString());
            else
                hintText = QStringLiteral("Hint: %1").arg(hint.toString());
        }
    }
    conflictHintField_->setText(hintText);
    const auto search = searchFile();
    candidateTable_->loadFile(search);
    // The first candidate whose whole name is the missing file's base name, else the first row.
    const QString base = baseName(clip->mediaFilePath());
    const PLPredicatePtr matches = PLPredicate::predicateWithFormat(
        QStringLiteral("(%K MATCHES[cd] %@)"), {QStringLiteral("fileName"), QRegularExpression::escape(base)});
    PLFileArray found;
    if (search && matches)
        for (const PLFilePtr& f : search->contents())
            if (f && matches->evaluateWithValues([&](const QString&) { return QVariant(f->fileName()); }))
                found.append(f);
    if (!found.isEmpty())
        candidateTable_->selectFiles({found.first()});
    else
        candidateTable_->selectFirstRow();
    resolvingConflicts_.store(true);
    ensureWindow();
    window_->show();
    conflictsPanel_->open();
}

void FileRelinkingController::cancelAction()
{
    resolvingConflicts_.store(false);
    cancel();
}

void FileRelinkingController::skipAction()
{
    resolvingConflicts_.store(false);
    _skipRelinkFile(runGeneration_.load());
}

void FileRelinkingController::relinkAction()
{
    resolvingConflicts_.store(false);
    const auto search = searchFile();
    if (search && search->contentsCount() > 0 && candidateTable_ && !candidateTable_->selectedRows().isEmpty())
        candidateTable_->tableViewDoubleClicked();
    else
        browseButtonAction();
}

void FileRelinkingController::browseButtonAction()
{
    resolvingConflicts_.store(false);
    if (conflictsPanel_)
        conflictsPanel_->hide();
    _beginManualDiskBasedFileRelinking(runGeneration_.load());
}

void FileRelinkingController::relinkAllAction()
{
    resolvingConflicts_.store(false);
    relinkAllClips();
}

void FileRelinkingController::loadFile(const PLFilePtr& file)
{
    if (!file)
        return;
    resolvingConflicts_.store(false);
    if (conflictsPanel_)
        conflictsPanel_->hide();
    _relinkFilesWithPath(file->filePath(), runGeneration_.load());
}

void FileRelinkingController::_beginManualDiskBasedFileRelinking(quint64 generation)
{
    if (!runIsCurrent(generation))
        return;
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    const PLFilePtr media = clip ? clip->mediaFile() : nullptr;
    if (!media || !media->isDiskBased()) {
        _skipRelinkFile(generation);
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
            auto self = weak.lock();
            if (!self)
                return;
            const quint64 shownFor = panel->property("relinkGeneration").toULongLong();
            const QStringList chosen = panel->selectedFiles();
            if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
                self->_relinkFilesWithPath(chosen.first(), shownFor);
            else
                self->_skipRelinkFile(shownFor);
        });
        openPanel_ = panel;
    }
    openPanel_->setProperty("relinkGeneration", QVariant::fromValue<qulonglong>(generation));
    openPanel_->setWindowTitle(QStringLiteral("Locate missing file %1").arg(clip->fileName()));
    openPanel_->setLabelText(QFileDialog::Accept, QStringLiteral("Relink"));
    QString folder = QFileInfo(media->filePath()).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    openPanel_->setDirectory(folder);
    window_->show();
    openPanel_->open();
}

void FileRelinkingController::closePanels()
{
    onMain([](FileRelinkingController& c) {
        if (c.conflictsPanel_ && c.conflictsPanel_->isVisible())
            c.conflictsPanel_->hide();
        if (c.openPanel_ && c.openPanel_->isVisible()) {
            // Hidden without an answer: finished() would skip the clip.
            const QSignalBlocker block(c.openPanel_.data());
            c.openPanel_->hide();
            c.openPanel_->setResult(QDialog::Rejected);
        }
    });
}

void FileRelinkingController::_skipRelinkFile(quint64 generation)
{
    if (!runIsCurrent(generation))
        return;
    closePanels();
    fileRelinkingQueue_.lockRemoveObjectAtIndex(0);
    _relinkNextFile();
}

// ---------------------------------------------------------------------------------------------
// Relinking

void FileRelinkingController::_relinkFilesWithPath(const QString& path, quint64 generation)
{
    startWorker("_relinkFilesWithPath",
                [path, generation](FileRelinkingController& c) { c._threadedRelinkFilesWithPath(path, generation); },
                generation);
}

void FileRelinkingController::_threadedRelinkFilesWithPath(const QString& path, quint64 generation)
{
    auto manager = PLFileManager::defaultManager();
    const PLFilePtr found = path.isEmpty() ? nullptr : manager->fileAtPath(path);
    if (!runIsCurrent(generation) || !found) {
        _relinkNextFile();
        return;
    }
    {
        std::lock_guard lock(threadLock_);
        if (!runIsCurrent(generation))
            return;
        waitingForNext_.store(true);
        const auto head = std::dynamic_pointer_cast<PLFileClip>(queueHead());
        if (!head) {
            _relinkNextFile();
            return;
        }
        const QString oldPath = head->mediaFilePath();
        head->setMediaFile(found);
        fileRelinkingQueue_.lockRemoveIdenticalPtr(head);
        if (automaticallyRelinkRelatedFiles_.load()) {
            setStatusText(QStringLiteral("Comparing %1").arg(head->fileName()), true);
            for (const PLFilePtr& other : allMissingClips_.lockCreateArrayCopy()) {
                if (doCancel_.load())
                    break;
                const auto clip = std::dynamic_pointer_cast<PLFileClip>(other);
                if (!clip || clip == head)
                    continue;
                const QString candidate = FileRelinkSearch::relatedCandidatePath(oldPath, path, clip->mediaFilePath());
                if (candidate.isNull())
                    continue;
                const PLFilePtr related = manager->fileAtPath(candidate);
                if (related && related->status() != PLFile::statusMissing) {
                    clip->setMediaFile(related);
                    fileRelinkingQueue_.lockRemoveIdenticalPtr(clip);
                }
            }
        }
    }
    _relinkNextFile();
}

void FileRelinkingController::cancel()
{
    doCancel_.store(true);
    runGeneration_.fetch_add(1);
    stopSearch();
    closePanels();
    fileRelinkingQueue_.lockRemoveAllObjects();
    showStatus();
    onMain([](FileRelinkingController& c) {
        if (c.outline_)
            c.outline_->updateFilterPredicate();
    });
    waitingForNext_.store(false);
    searchStarted_.store(false);
    searchFallbackStarted_.store(false);
    resolvingConflicts_.store(false);
    updateAllMissingClips();
}
