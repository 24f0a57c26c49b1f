/*
 * Carries a changing set of media files through inspection. Each change is mirrored into a locked
 * list, clears describesInspectedFiles_ and leads to a change notification. refresh snapshots the
 * files and loads them into the private player, whose load callback copies stored attributes into
 * the controllers, rebuilds the rows and then sets describesInspectedFiles_ again.
 * writeFileAttributesToFiles works only while that flag is set, whereas the eject callback writes
 * the leaving file on its own. updatingAttributes_ and revertingAttributes_ hold that callback
 * back during Apply, icon work and Revert, and lock_ keeps refresh, icon and preview rendering
 * from overlapping.
 */
#include "browser/inspectors/FileInsp.h"

#include "app/canvas/Canvas.h"
#include "app/services/ApplicationSeams.h"
#include "browser/inspectors/FileInspFileAttributes.h"
#include "browser/inspectors/FileInspPanel.h"
#include "browser/inspectors/FilesTab.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "ui/builder/FIChainObject.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QSet>

namespace {

constexpr const char* kFXChainKey = FileInspFileAttributes::kFXChainKey;

// Null entries and objects of another class fail the cast and are left out; the rest keep their
// order.
QList<PLFilePtr> filesOf(const QList<std::shared_ptr<MirxObject>>& objects)
{
    QList<PLFilePtr> out;
    for (const auto& o : objects)
        if (auto f = std::dynamic_pointer_cast<PLFile>(o))
            out.append(f);
    return out;
}

// The set holds raw pointers, so it is usable only while the caller's list keeps the files alive.
// Duplicates collapse: [A, A] gives {A}.
QSet<const PLFile*> identities(const QList<PLFilePtr>& files)
{
    QSet<const PLFile*> out;
    for (const auto& f : files)
        out.insert(f.get());
    return out;
}

} // namespace

// ---------------------------------------------------------------- class level

std::shared_ptr<FileInspector> FileInspector::mainInstance()
{
    // Lives for the process: files and their class operations may outlive main().
    static const auto* instance = [] {
        auto* p = new std::shared_ptr<FileInspector>(std::make_shared<FileInspector>());
        (*p)->awakeFromNib();
        // Comes after awakeFromNib, so the manager receives an inspector whose delegates and, in a
        // widget application, panel are already in place.
        InspectorChainManager::registerInspectorObject(*p);
        // The handler is only stored at this point. Running it inside this initializer would call
        // mainInstance again while its static is still being built.
        ApplicationSeams::uninspectAll.set(QStringLiteral("PLFile"), [] { FileInspector::uninspectAllFiles(); });
        return p;
    }();
    return *instance;
}

void FileInspector::inspectFile(const PLFilePtr& file)
{
    const auto i = mainInstance();
    if (!file || file->isEmptyFile())
        i->uninspectAll();
    else
        i->inspectThisObject(file);
}

void FileInspector::inspectFileToo(const PLFilePtr& file)
{
    if (file && !file->isEmptyFile())
        mainInstance()->inspectThisObjectToo(file);
}

void FileInspector::uninspectFile(const PLFilePtr& file)
{
    if (file)
        mainInstance()->uninspectThisObject(file);
}

void FileInspector::uninspectAllFiles()
{
    mainInstance()->uninspectAll();
}

// ---------------------------------------------------------------- life

FileInspector::FileInspector() : InspectorObject(QStringLiteral("File Inspector"))
{
    setWorkspaceInspector(true);
}

FileInspector::~FileInspector()
{
    // Widgets must not be destroyed once the application object is gone, so the view is let go
    // first and the delete below has nothing to destroy.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    // In a destructor this virtual call runs this class's own version. If teardown was already
    // done, the deleted() test there makes it return at once.
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

// The result can be null, so awakeFromNib tests it. Elsewhere it mostly feeds a weak_ptr, which
// then simply fails to lock and turns the queued block into a no-op.
std::shared_ptr<FileInspector> FileInspector::_self() const
{
    return std::static_pointer_cast<FileInspector>(const_cast<FileInspector*>(this)->sharedInspector());
}

// Separate from the constructor because the delegates and callbacks need a shared_ptr to this
// object, which does not exist until construction has finished. The callbacks capture weak
// pointers, so neither the preview nor the notification center keeps the inspector alive.
void FileInspector::awakeFromNib()
{
    const auto self = _self();
    if (!self)
        return;
    controllers_.source()->setDelegate(std::static_pointer_cast<LayerSrcControllerDelegate>(self));
    controllers_.composition()->setDelegate(std::static_pointer_cast<CompositeeControllerDelegate>(self));
    triggerController_.setInspector(std::static_pointer_cast<FIFileInspectorProtocol>(self));
    // Any thread: the panel is looked at on main only.
    preview_->setChanged([weak = std::weak_ptr<FileInspector>(self)] {
        runOnMain([weak] {
            if (const auto i = weak.lock())
                if (i->panel_)
                    i->panel_->previewChanged();
        });
    });
    // The token test keeps a second call from adding a second observer.
    if (!canvasSizeObserver_.token())
        canvasSizeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
            QStringLiteral("CanvasSizeChangedNotification"), nullptr, [weak = std::weak_ptr<FileInspector>(self)](const PLNotification&) {
                if (const auto i = weak.lock())
                    i->setLastCanvasSize(Canvas::mainCanvasSize());
            }));
    // A plain QCoreApplication or QGuiApplication fails this cast, and creating a widget without a
    // QApplication would abort. panel_ then stays null, which is why each use of it is tested.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("File Inspector"));
    panel_ = new FileInspPanel(self, view);
    setObjectView(view);
}

void FileInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The icon thread renders from the controllers, so it has to finish before they are torn down
    // below.
    waitForIconThread();
    // Views go before rows because they show the rows' controls; rows_ is torn down only after
    // both chains are cleared.
    if (panel_) {
        panel_->clearChain(true);
        panel_->clearChain(false);
    }
    rows_.tearDown();
    controllers_.prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
    canvasSizeObserver_.reset();
    if (panel_)
        panel_->prepareToBeDeleted();
}

QWidget* FileInspector::inspectorView() const
{
    return InspectorObject::inspectorView();
}

// ---------------------------------------------------------------- inspection

void FileInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto f = std::dynamic_pointer_cast<PLFile>(object))
        f->setInspected(inspected);
}

QList<PLFilePtr> FileInspector::inspectedFilesCopy() const
{
    return inspectedFiles_.lockCreateArrayCopy();
}

PLFilePtr FileInspector::firstInspectedFile() const
{
    // The guard lives until the return value has been made, so the shared_ptr is copied under the
    // read lock and the file stays alive for the caller even if the list changes right after.
    auto guard = inspectedFiles_.readGuard();
    return inspectedFiles_.array().isEmpty() ? nullptr : inspectedFiles_.array().first();
}

// Copies the base class's selection into the locked array that other threads read. It must follow
// each base call that changes the selection and precede _reportChange, which compares against this
// array.
void FileInspector::_syncInspectedFiles()
{
    inspectedFiles_.lockReplaceWithObjectsFromArray(filesOf(inspectedObjects()));
}

void FileInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!std::dynamic_pointer_cast<PLFile>(object) || deleted())
        return;
    // Taken before the base call, since _reportChange can only tell what changed by comparing with
    // the earlier list.
    const auto before = inspectedFilesCopy();
    InspectorObject::inspectThisObject(object);
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!std::dynamic_pointer_cast<PLFile>(object) || deleted())
        return;
    const auto before = inspectedFilesCopy();
    InspectorObject::inspectThisObjectToo(object);
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // The write-back goes to the files in the inspected list, so it has to run while the departing
    // file is still in it.
    writeFileAttributesToFiles();
    const auto before = inspectedFilesCopy();
    InspectorObject::uninspectThisObject(object);
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::uninspectAll()
{
    if (deleted())
        return;
    // Same order as for a single file: once the list is emptied there would be nothing left to
    // write to.
    writeFileAttributesToFiles();
    const auto before = inspectedFilesCopy();
    InspectorObject::uninspectAll();
    _syncInspectedFiles();
    _reportChange(before);
}

void FileInspector::uninspectUsed()
{
    updatingAttributes_.store(true);
    writeFileAttributesToFiles();
    updatingAttributes_.store(true);   // the write-back cleared it
    uninspectAll();
    updatingAttributes_.store(false);
}

// Turns a change of the set into one queued notification. Several changes made before the block
// runs share it: inspecting A, then B too, then C too posts once, and byInspectorUserAction is
// true if at least one of them was a user action.
void FileInspector::_reportChange(const QList<PLFilePtr>& before)
{
    const auto after = inspectedFilesCopy();
    // Order does not count, so [A, B] to [B, A] is no change. The sizes are compared as well
    // because sets hide duplicates: [A, A] and [A] both give {A}.
    if (before.size() == after.size() && identities(before) == identities(after))
        return;
    // The controllers still hold the settings of the earlier files. Until a load callback sets the
    // flag again, writeFileAttributesToFiles does nothing, so after a switch from A to B the
    // values of A are not written into B.
    describesInspectedFiles_.store(false);
    if (isMainThread() && userActionProbe_ && userActionProbe_())
        inspectedFilesChangeByUserAction_.store(true);
    // exchange returns the old value: true means a block is already queued and will report this
    // change too.
    if (inspectedFilesChangePending_.exchange(true))
        return;
    runOnMain([weak = std::weak_ptr<FileInspector>(_self())] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Cleared before posting, so a change made by an observer of this notification queues a
        // new one instead of being swallowed.
        self->inspectedFilesChangePending_.store(false);
        const bool byUser = self->inspectedFilesChangeByUserAction_.exchange(false);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kInspectedFilesDidChangeNotification), self.get(),
                                                 {{QStringLiteral("byInspectorUserAction"), byUser}});
    });
}

// ---------------------------------------------------------------- refresh

bool FileInspector::refresh()
{
    // Runs in three stages: empty the player, gather snapshots and field texts under lock_, then
    // load the files with lock_ released. The load callback does the rest, so the rows and
    // describesInspectedFiles_ are not yet up to date because of this method alone.
    if (deleted())
        return false;
    // Snapshots are taken anew on each refresh, so Revert goes back to the state at the latest
    // refresh.
    revertSnapshotsDict_.lockRemoveAllObjects();
    if (const auto player = controllers_.source()->filePlayer())
        player->loadFiles({});
    describesInspectedFiles_.store(false);
    PLFileArray toLoad;
    bool result = false;
    {
        std::unique_lock lock(lock_);
        // Withdraws an icon request whose thread has not yet claimed it; that thread then finds
        // the flag false and returns.
        iconNeedsUpdate_.store(false);
        result = InspectorObject::refresh();
        const auto files = inspectedFilesCopy();
        // With nothing to inspect no load follows, so the work the load callback would do is done
        // here: the rows are dropped, the texts and the preview cleared and the panel updated.
        if (files.isEmpty() || !files.first()) {
            resetToDefault();
            lock.unlock();
            revertingAttributes_.store(false);
            fields_.clear();
            _rebuildChain(true);
            _rebuildChain(false);
            preview_->store(QImage(), preview_->nextPass());   // out of the chain no render pass clears it
            _updatePanel();
            return result;
        }
        for (const auto& f : files) {
            const QString path = f ? f->filePath() : QString();
            // Snapshots are keyed by path, so a file without one gets none and Revert leaves it as
            // it is.
            if (path.isEmpty())
                continue;
            const QVariantMap snap = f->createSnapshot();
            if (!snap.isEmpty())
                revertSnapshotsDict_.lockSetObject(snap, path);
        }
        // The texts are set after the reset: the controllers' callbacks read them.
        if (files.size() == 1)
            resetToDefault();
        // Copied out because the player is loaded only after this block has released lock_.
        toLoad = files;
        const FileInspFields::Described described = FileInspFields::describe(files);
        lockedState_.store(described.lockedState);
        revertSettingsState_.store(described.revertSettingsState);
        fields_.set(described.texts);
    }
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(titleText());
    if (const auto player = controllers_.source()->filePlayer())
        player->loadFiles(toLoad);
    // Cleared only after both loadFiles calls. An eject callback arriving during them skips its
    // write-back and cannot put the discarded settings back into a reverted file.
    revertingAttributes_.store(false);
    _updatePanel();
    return result;
}

// ---------------------------------------------------------------- the private player

void FileInspector::layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file)
{
    iconNeedsUpdate_.store(false);
    // This return also skips the teardown below, so during a write-back or a revert the current
    // rows stay in place until a later rebuild.
    if (!file || updatingAttributes_.load() || revertingAttributes_.load())
        return;
    if (!file->isReadOnly()) {
        const auto chain = controllers_.fx()->chain();
        if (chain && chain->count() > 0 && fxChainAttributeState_.load() == Off)
            file->setAttribute(QVariantMap(), QString::fromLatin1(kFXChainKey));
        writeAttributesToFile(file);
    }
    // The rows' views go first: they show the rows' controls.
    if (panel_)
        panel_->clearChain(true);
    for (const auto& item : srcChainItems())
        item->prepareToBeDeleted();
}

void FileInspector::layerSrcLoadedNewFile(const std::shared_ptr<PLFile>& file)
{
    const auto files = inspectedFilesCopy();
    // Compares identity, not path. If A finishes loading after the selection has moved on to B,
    // the callback for A is dropped and the one for B fills the controllers.
    if (file && !identities(files).contains(file.get()))
        return;   // a stale load
    // Loading attributes now would change the controllers in the middle of a write-back, so the
    // work is put off to another refresh.
    if (updatingAttributes_.load()) {
        setNeedsRefresh();
        return;
    }
    if (file)
        loadAttributesFromFile(file);
    else if (files.size() > 1)
        loadAttributesFromDictionary(FileInspFileAttributes::agreed(files));   // no file loaded: the agreed values
    updateAttributeChains();
    iconNeedsUpdate_.store(false);
    // Set last, after the controllers and rows have been filled, because from here on write-backs
    // to the inspected files are allowed.
    describesInspectedFiles_.store(!files.isEmpty());
    _updatePanel();
}

void FileInspector::compModeChanged()
{
    updateAttributeChains();
}

double FileInspector::playerFPS() const
{
    return controllers_.playerFPS();
}

void FileInspector::resetToDefault()
{
    controllers_.resetToDefault();
}

void FileInspector::setLastCanvasSize(const QSizeF& size)
{
    controllers_.setLastCanvasSize(size);
}

// ---------------------------------------------------------------- attributes

FileAttributeDescriptorList FileInspector::fileAttributes()
{
    FileAttributeDescriptorList out;
    const auto group = [&out](const char* key, const char* path, const char* name, const FileAttributeDescriptorList& contents) {
        out.append(FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(path),
                                                             QString::fromLatin1(name), FileAttributeDescriptor::groupHeading, contents));
    };
    if (deleted())
        return out;
    group("srcControllerKey", "srcController", "Source", controllers_.source()->fileAttributes());
    group("fxControllerKey", "fxController", "FX", controllers_.fx()->fileAttributes());
    group("compControllerKey", "compController", "Composition", controllers_.composition()->fileAttributes());
    return out;
}

QVariant FileInspector::valueForAttributeKey(const QString& key)
{
    if (deleted() || key.isEmpty())
        return {};
    // The three groups in order; each controller walks its own descriptors.
    return controllers_.value(key);
}

std::shared_ptr<MirxObject> FileInspector::objectForAttributeKey(const QString& key)
{
    // A group's value is the previewing player's live item or element: the row's control shows
    // that one, so that what it is set to is what the attributes are written from.
    const QVariant v = valueForAttributeKey(key);
    // Yields null for an unknown key as well as for a plain value such as a number, so callers can
    // tell live objects from simple settings.
    return v.canConvert<std::shared_ptr<MirxObject>>() ? v.value<std::shared_ptr<MirxObject>>() : nullptr;
}

void FileInspector::setValueForAttributeKey(const QVariant& value, const QString& key)
{
    if (deleted() || key.isEmpty())
        return;
    controllers_.setValue(value, key);
}

void FileInspector::loadAttributesFromFile(const PLFilePtr& file)
{
    if (file)
        loadAttributesFromDictionary(file->attributesCopy());
}

void FileInspector::loadAttributesFromDictionary(const QVariantMap& dict)
{
    // An empty dictionary leaves the controllers as they are; it does not reset them. Defaults
    // come from resetToDefault, which refresh calls beforehand for a single file.
    if (dict.isEmpty() || deleted())
        return;
    controllers_.loadDictionary(dict);
}

std::shared_ptr<FIChainObject> FileInspector::objectChainObjectForAttributeDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor)
{
    if (!descriptor)
        return nullptr;
    return FIChainObject::createRowForDescriptor(descriptor, std::static_pointer_cast<FIFileInspectorProtocol>(_self()));
}

QList<std::shared_ptr<FIChainObject>> FileInspector::srcChainItems() const
{
    return rows_.rows(true);
}

QList<std::shared_ptr<FIChainObject>> FileInspector::compChainItems() const
{
    return rows_.rows(false);
}

void FileInspector::updateAttributeChains()
{
    if (deleted())
        return;
    // The rows belong to widgets and may be touched on the main thread only. Elsewhere the whole
    // call is queued, so the chains may still be the old ones when it returns.
    if (!isMainThread()) {
        runOnMain([weak = std::weak_ptr<FileInspector>(_self())] {
            if (const auto self = weak.lock())
                self->updateAttributeChains();
        });
        return;
    }
    _rebuildChain(true);
    _rebuildChain(false);
    _updateFXChainSwitch();
    triggerController_.reloadData();
    if (panel_)
        panel_->chainsRebuilt();
}

// Replaces one chain: source when true, composition when false. The old rows are taken out of the
// list first, then the panel drops their views, and only then are the rows retired, so no view is
// left showing a retired row's control.
void FileInspector::_rebuildChain(bool source)
{
    const auto old = rows_.take(source);
    if (panel_)
        panel_->clearChain(source);
    for (const auto& item : old)
        item->prepareToBeDeleted();
    // Without inspected files the chain stays empty; refresh relies on this to clear both chains.
    if (inspectedFilesCopy().isEmpty())
        return;
    const FileAttributeDescriptorList attributes =
        source ? controllers_.source()->fileAttributes() : controllers_.composition()->fileAttributes();
    rows_.build(source, flattenedAttributes(attributes),
                [this](const std::shared_ptr<FileAttributeDescriptor>& d) { return objectChainObjectForAttributeDescriptor(d); });
}

void FileInspector::_updateFXChainSwitch()
{
    fxChainAttributeState_.store(FileInspFileAttributes::fxChainState(inspectedFilesCopy()));
}

void FileInspector::writeAttributesToFile(const PLFilePtr& file)
{
    FileInspFileAttributes::writeStoredKeys(file, [this](const QString& key) { return valueForAttributeKey(key); });
}

// Writes pending row edits and the FX chain to the inspected files. Note the flag: a completed run
// clears updatingAttributes_, while the early return leaves it alone, so a caller that sets it
// must set it again if it needs it afterwards and clear it itself in the end.
void FileInspector::writeFileAttributesToFiles()
{
    if (revertingAttributes_.load() || !describesInspectedFiles_.load())
        return;
    rows_.writeBackIfNeeded();
    // In the Mixed state the files disagree about the chain, and writing one value would wipe out
    // that difference.
    if (fxChainAttributeState_.load() != Mixed) {
        const QVariant chain = valueForAttributeKey(QString::fromLatin1(kFXChainKey));
        if (chain.isValid())
            for (const auto& f : inspectedFilesCopy())
                if (f->attributesCopy().contains(QString::fromLatin1(kFXChainKey)))
                    f->setAttribute(chain, QString::fromLatin1(kFXChainKey));
    }
    updatingAttributes_.store(false);
}

void FileInspector::setAttributesNeedRefresh(bool needs)
{
    attributesNeedRefresh_.store(needs);
    // When the rows cannot be refreshed now, the flag stays set and attributesNeedRefresh() keeps
    // reporting it; otherwise the refresh happens at once and the flag is cleared.
    if (!needs || updatingAttributes_.load() || inspectedFilesCopy().isEmpty())
        return;
    rows_.refreshAll();
    attributesNeedRefresh_.store(false);
}

// ---------------------------------------------------------------- controls

void FileInspector::descriptionFieldUsed(const QString& text)
{
    // A null string means no input and is ignored, while an empty but non-null one goes through
    // and clears the description of each inspected file.
    if (text.isNull())
        return;
    for (const auto& f : inspectedFilesCopy())
        f->setFileDescription(text);
    fields_.setDescription(text);
}

void FileInspector::lockButtonUsed()
{
    if (lockedState_.load() == Mixed)
        lockedState_.store(On);
    const bool locked = lockedState_.load() == Off;
    for (const auto& f : inspectedFilesCopy())
        f->setIsLocked(locked);
}

void FileInspector::revertSettingsButtonUsed()
{
    // A click does not leave the switch undecided: Mixed becomes On, so the files that disagreed
    // all get revert-on-eject set.
    if (revertSettingsState_.load() == Mixed)
        revertSettingsState_.store(On);
    const bool reverts = revertSettingsState_.load() == On;
    for (const auto& f : inspectedFilesCopy())
        f->setRevertOnEject(reverts);
}

void FileInspector::enableFXChainAttributeButtonUsed()
{
    _fxChainSwitchAction(fxChainAttributeState_.load());
}

// On stores the player's current chain in each inspected file, including those without one; Off
// removes the key. Mixed is first settled as On. The switch changes even when the controllers do
// not describe the files yet, but then no file is touched.
void FileInspector::_fxChainSwitchAction(int state)
{
    if (state == Mixed) {
        fxChainAttributeState_.store(On);
        state = On;
        if (!describesInspectedFiles_.load())
            return;
    }
    if (!describesInspectedFiles_.load())
        return;
    const QString key = QString::fromLatin1(kFXChainKey);
    if (state == On) {
        const QVariant chain = valueForAttributeKey(key);
        for (const auto& f : inspectedFilesCopy())
            if (chain.isValid())
                f->setAttribute(chain, key);
    } else {
        for (const auto& f : inspectedFilesCopy())
            f->removeAttributeForKey(key);
    }
}

void FileInspector::applyChangedButtonUsed()
{
    if (!describesInspectedFiles_.load())
        return;
    // While this is set the render callback drops its frames and an eject does not write
    // attributes.
    updatingAttributes_.store(true);
    revertingAttributes_.store(false);
    // Goes before the general write-back, which updates the chain only in files that already have
    // the key.
    _fxChainSwitchAction(fxChainAttributeState_.load());
    writeFileAttributesToFiles();
    for (const auto& f : inspectedFilesCopy())
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kFileAttributesDidChangeNotification), nullptr,
                                                 {{QStringLiteral("filePath"), f->filePath()}});
    updatingAttributes_.store(false);
}

void FileInspector::revertButtonUsed()
{
    // Stops later write-backs from replacing the restored state with the values still held by the
    // controllers.
    describesInspectedFiles_.store(false);
    for (const auto& f : inspectedFilesCopy()) {
        const QString path = f->filePath();
        const QVariantMap snap = path.isEmpty() ? QVariantMap() : revertSnapshotsDict_.lockObjectForKey(path);
        if (!snap.isEmpty())
            f->loadSnapshot(snap);
    }
    // Stays set until the coming refresh has reloaded the player, which keeps the eject callback
    // from writing the discarded settings.
    revertingAttributes_.store(true);
    setNeedsRefresh();
}

void FileInspector::cancelButtonUsed()
{
    // Must come before uninspectAll, which starts with a write-back. The flags set by the revert
    // turn that write-back into a no-op, so the edits are really dropped.
    revertButtonUsed();
    uninspectAll();
    if (const auto tab = ProjFiles::mainInstance())
        tab->deselectBrowserTableView();
}

QString FileInspector::descriptionText() const { return fields_.description(); }
QString FileInspector::titleText() const { return fields_.title(); }
QString FileInspector::pathText() const { return fields_.path(); }
QString FileInspector::infoText() const { return fields_.info(); }

void FileInspector::_updatePanel()
{
    if (panel_)
        panel_->reloadFields();
}

// ---------------------------------------------------------------- icon

void FileInspector::updateIconButtonUsed()
{
    // A true old value means a request is still waiting, so repeated clicks start one thread. The
    // flag also makes the render callback drop frames until the request is claimed or withdrawn.
    if (iconNeedsUpdate_.exchange(true))
        return;
    icon_.start([weak = std::weak_ptr<FileInspector>(_self())] {
        if (const auto self = weak.lock())
            self->_iconThread();
    });
}

void FileInspector::waitForIconThread()
{
    icon_.wait();
}

void FileInspector::_iconThread()
{
    if (!iconNeedsUpdate_.exchange(false))
        return;   // a refresh, load or eject came first
    updatingAttributes_.store(true);
    // The current settings are stored in the files first. A completed write-back clears
    // updatingAttributes_, so updateIcon sets it again.
    writeFileAttributesToFiles();
    updateIcon();
}

void FileInspector::updateIcon()
{
    const auto first = firstInspectedFile();
    // The state is checked again because the selection may have changed since the request.
    // Clearing the flag matters here: left set, it would stop the preview and divert each load
    // into another refresh.
    if (deleted() || !describesInspectedFiles_.load() || !first) {
        updatingAttributes_.store(false);
        return;
    }
    updatingAttributes_.store(true);
    {
        // Waits for its turn, unlike the preview: a refresh or a frame in progress finishes first,
        // and frames that arrive during the render are dropped.
        std::lock_guard lock(lock_);
        const QImage icon = FileInspIcon::render(*controllers_.source(), *controllers_.fx(), *controllers_.composition());
        if (!icon.isNull())
            first->setIcon(icon);
    }
    // Called after lock_ is released, so delegates do not run while the render state is locked.
    first->notifyDelegatesFileDidChange();
    updatingAttributes_.store(false);
}

// ---------------------------------------------------------------- live preview

void FileInspector::inspectorRenderCallback()
{
    // Cheap tests on atomics come first, so a busy inspector costs the render thread little.
    if (deleted() || updatingAttributes_.load() || iconNeedsUpdate_.load())
        return;
    const auto player = controllers_.source()->filePlayer();
    if (!player || player->busy())
        return;
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock())
        return;   // the frame is dropped, never waited for
    const std::uint64_t pass = preview_->nextPass();
    // The preview exists for exactly one file. With none or several a null image is stored, so the
    // last single-file picture does not linger.
    if (inspectedFilesCopy().size() != 1) {
        lock.unlock();
        preview_->store(QImage(), pass);
        return;
    }
    preview_->render(*controllers_.source(), *controllers_.fx(), *controllers_.composition(), pass);
}

QImage FileInspector::previewImage() const
{
    return preview_->image();
}
