/*
 * Joins the parts of a clip grid and forwards calls between them: the trigger road, the trigger
 * rows, the controls, the layer and page entries, the shown clips and the menu sources. Triggers
 * enter from buttons, receivers or the library and go to the road; a fired clip comes back through
 * fileTriggered, which has the rows output it to the senders. State changes end in a redraw
 * through a weakly held delegate, so the grid also works without a view. A model is built with
 * create, woken by awakeFromNib, which starts most notifications, and shut down once by
 * prepareToBeDeleted.
 */
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/canvas/Canvas.h"
#include "browser/models/MBGridSnapshot.h"
#include "browser/models/MBTriggerRows.h"
#include "control/routing/PLTapSend.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"

#include <cmath>

// ---- life cycle

std::shared_ptr<MediaBrowserTriggerViewModel> MediaBrowserTriggerViewModel::create()
{
    // Two steps, because generalInit hands out weak_from_this, which is empty until a shared_ptr
    // owns the object. Constructing the model in any other way leaves it without its rows and
    // controls.
    std::shared_ptr<MediaBrowserTriggerViewModel> model(new MediaBrowserTriggerViewModel());
    model->generalInit();
    return model;
}

MediaBrowserTriggerViewModel::MediaBrowserTriggerViewModel() = default;

// Fallback for an owner that never called prepareToBeDeleted. No shared pointer to the model can
// be obtained at this stage, so the teardown must not rely on one.
MediaBrowserTriggerViewModel::~MediaBrowserTriggerViewModel()
{
    if (!tornDown_.load())
        prepareToBeDeleted();
}

QString MediaBrowserTriggerViewModel::description() const
{
    return QStringLiteral("<MediaBrowserTriggerViewModel: %1>").arg(pluginName());
}

void MediaBrowserTriggerViewModel::generalInit()
{
    MBTriggerRoad::readLoggingDefault();
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A default is applied only when its key exists; otherwise the member keeps its initial value,
    // where boolForKey alone could not tell a missing key from false.
    if (defaults.hasKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")))
        useNaturalNoteNames_.store(defaults.boolForKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")));
    if (defaults.hasKey(QStringLiteral("MediaBinPreloadDefault")))
        preloadFiles_.store(defaults.boolForKey(QStringLiteral("MediaBinPreloadDefault")));

    layerTargets_ = MBLayerTargets::mainCanvasTargets();
    // The rows and the controls get weak pointers to their host. The model owns them, so strong
    // ones would form a cycle and keep everything alive.
    rows_ = MBTriggerRows::create(std::weak_ptr<MBTriggerRowsHost>(weak_from_this()));

    controls_ = MBGridControls::create(std::weak_ptr<MBGridControlsHost>(weak_from_this()));

    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    // Registered at creation, unlike the notifications in observe, so a change of note naming is
    // followed even before the grid is awake.
    observers_.emplace_back(nc.addObserver(QStringLiteral("PLMIDIUseNaturalNoteNamesFlagChangedNotification"), nullptr,
                                           [weak](const PLNotification&) {
                                               if (const auto m = weak.lock())
                                                   m->naturalNoteNamesChangedNotification();
                                           }));
}

void MediaBrowserTriggerViewModel::observe()
{
    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    // Each observer captures the model weakly and locks it for the length of the handler. The
    // model can therefore die while registered, but not in the middle of a handler. The null
    // object means notifications from every sender are taken.
    const auto add = [&](const QString& name, std::function<void(MediaBrowserTriggerViewModel&, const PLNotification&)> fn) {
        observers_.emplace_back(nc.addObserver(name, nullptr, [weak, fn](const PLNotification& n) {
            if (const auto m = weak.lock())
                fn(*m, n);
        }));
    };
    add(QStringLiteral("HardwareLearnFlagChangedNotification"), [](MediaBrowserTriggerViewModel& m, const PLNotification&) {
        if (!m.deleted())
            m.requestRedraw();
    });
    add(QStringLiteral("CanvasLayersChangedNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.layersChangedNotification(n.userInfo); });
    add(LayerPrepareToBeDeletedNotification,
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.layerPrepareToBeDeletedNotification(n.object); });
    add(PLFileEjectedNotification,
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.fileEjectedNotification(n.object); });
    add(QStringLiteral("PLMovieEndedNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.movieEndedNotification(n.userInfo); });
    add(LayerTriggerNotification,
        [](MediaBrowserTriggerViewModel& m, const PLNotification& n) { m.layerTriggeredNotification(n.object); });
    add(QStringLiteral("PresetStartNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification&) { m.presetStartNotification(); });
    add(QStringLiteral("PresetDoneNotification"),
        [](MediaBrowserTriggerViewModel& m, const PLNotification&) { m.presetDoneNotification(); });
}

void MediaBrowserTriggerViewModel::awakeFromNib()
{
    // A second call does nothing, which also keeps observe from registering every handler twice.
    if (deleted() || isAwake_.load())
        return;
    updateLayerItems();
    updatePageItems();
    needsReloadData_.store(true);
    controls_->fillQuantizationMenu();
    // The entries are built before the observers start, so the change handlers find filled lists
    // to work on.
    observe();
    reloadData();
    isAwake_.store(true);
}

void MediaBrowserTriggerViewModel::prepareToBeDeleted()
{
    // The exchange lets exactly one caller through, even when the destructor or another thread
    // also asks for teardown.
    if (tornDown_.exchange(true))
        return;
    // The observers go first, so that no new notification is delivered to a model that is being
    // taken apart.
    observers_.clear();
    inspected_.store(false);
    // The null is typed because setCurrentLayer is overloaded for two shared_ptr types, and a bare
    // nullptr would be ambiguous.
    setCurrentLayer(std::shared_ptr<MBLayerTarget>());

    // The files hold this model as a delegate, so it has to be unregistered from each source it
    // was added to; emptying the slots alone would not do that.
    for (const PLFilePtr& f : menuSources_.takeAll())
        if (f)
            f->removeDelegate(this, false);

    // The bin's branch of the address space goes with it (the triggered-index nodes among it).
    if (const QString component = MBTriggerRows::nodeComponentForPluginName(pluginName()); !component.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QLatin1Char('/') + component);
    // Both checks matter when the teardown comes before generalInit has created the parts.
    if (rows_)
        rows_->prepareToBeDeleted();
    if (controls_)
        controls_->prepareToBeDeleted();

    // The flag is raised this late so that the steps above still pass the deleted() guards. The
    // shown container is released after it.
    deleted_.store(true);
    setCurrentDirectoryFile(nullptr);
}

// ---- links

void MediaBrowserTriggerViewModel::setDelegate(std::weak_ptr<Delegate> delegate)
{
    // One lock guards the delegate, the plugin, the layer targets and the current layer. The
    // getters return strong pointers, so callers use the object after the lock is released and it
    // cannot vanish during the call.
    std::lock_guard g(linkLock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<MediaBrowserTriggerViewModelDelegate> MediaBrowserTriggerViewModel::delegate() const
{
    std::lock_guard g(linkLock_);
    return delegate_.lock();
}

void MediaBrowserTriggerViewModel::setPlugin(std::weak_ptr<Plugin> plugin)
{
    std::lock_guard g(linkLock_);
    plugin_ = std::move(plugin);
}

std::shared_ptr<MediaBrowserTriggerViewModelPlugin> MediaBrowserTriggerViewModel::plugin() const
{
    std::lock_guard g(linkLock_);
    return plugin_.lock();
}

void MediaBrowserTriggerViewModel::setLayerTargets(std::shared_ptr<MBLayerTargets> targets)
{
    std::lock_guard g(linkLock_);
    layerTargets_ = std::move(targets);
}

std::shared_ptr<MBLayerTargets> MediaBrowserTriggerViewModel::layerTargets() const
{
    std::lock_guard g(linkLock_);
    return layerTargets_;
}

// ---- fields

void MediaBrowserTriggerViewModel::setColumns(qint32 columns)
{
    if (deleted())
        return;
    // loadFiles needs whole rows; a smaller count from a snapshot or an inspector means one.
    columns = std::max<qint32>(columns, 1);
    // The exchange returns the previous count in the same step; it is compared further down to
    // tell a real change from a repeated value.
    const qint32 old = columns_.exchange(columns);
    if (!autoSize()) {
        if (const auto d = delegate())
            d->resizeViewOnMain();
        requestRedraw();
    }
    // A container that is not a media page is selected again when the count really changed. Going
    // from 4 to 4 skips this, and a media page needs only the resize or redraw.
    const PLFilePtr cur = currentDirectoryFile();
    if (cur && cur->type() != PLFile::typeMediaPage && old != columns)
        if (const auto p = plugin())
            p->pagesSelectionDidChange();
}

QSizeF MediaBrowserTriggerViewModel::cellSize() const
{
    // A size is two doubles, so it is read and written under a lock; otherwise a reader could pair
    // a new width with an old height.
    std::lock_guard g(sizeLock_);
    return cellSize_;
}

void MediaBrowserTriggerViewModel::setCellSize(const QSizeF& size)
{
    std::lock_guard g(sizeLock_);
    cellSize_ = size;
}

void MediaBrowserTriggerViewModel::setIconAspectRatio(double ratio)
{
    // NaN, infinity, zero and negative ratios are ignored and the previous ratio stays in force.
    if (deleted() || !std::isfinite(ratio) || ratio <= 0.0)
        return;
    iconAspectRatio_.store(ratio);
    if (const auto d = delegate())
        d->resizeViewOnMain();
    requestRedraw();
}

void MediaBrowserTriggerViewModel::naturalNoteNamesChangedNotification()
{
    const UserDefaults& d = UserDefaults::standardUserDefaults();
    // If the key has been removed, the grid keeps the naming it already uses.
    if (!d.hasKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")))
        return;
    useNaturalNoteNames_.store(d.boolForKey(QStringLiteral("PLMIDIUseNaturalNoteNamesFlag")));
    requestRedraw();
}

void MediaBrowserTriggerViewModel::setPreloadFiles(bool on)
{
    if (deleted())
        return;
    preloadFiles_.store(on);
    const PLFilePtr cur = currentDirectoryFile();
    // While a preset or snapshot loads, the status update is left out. For a preset,
    // presetDoneNotification makes it once at the end.
    if (cur && !presetLoading() && !snapshotLoading())
        cur->updateStatus();
}

void MediaBrowserTriggerViewModel::setInspected(bool on)
{
    inspected_.store(on);
    requestRedraw();
    // Leaving inspection also clears the three inspected rows, since kNotFound selects none.
    if (!on && rows_) {
        rows_->inspectNavReceiverAtIndex(MBTriggerRows::kNotFound);
        rows_->inspectRowReceiverAtIndex(MBTriggerRows::kNotFound);
        rows_->inspectSenderAtIndex(MBTriggerRows::kNotFound);
    }
}

PLFilePredicate MediaBrowserTriggerViewModel::filterPredicate() const
{
    return shown_.filterPredicate();
}

void MediaBrowserTriggerViewModel::setFilterPredicate(PLFilePredicate predicate)
{
    shown_.setFilterPredicate(std::move(predicate));
}

QList<PLFilePtr> MediaBrowserTriggerViewModel::sortedFilterArrayCopy() const
{
    return shown_.visibleClips();
}

QList<qint64> MediaBrowserTriggerViewModel::lineBreaksArray() const
{
    return shown_.lineBreaks();
}

QList<PLFilePtr> MediaBrowserTriggerViewModel::recentlyTriggeredFiles() const
{
    return road_.recentlyTriggeredFiles();
}

// ---- menu sources

void MediaBrowserTriggerViewModel::setMenuSource(MBGridMenuSources::Slot slot, const PLFilePtr& file)
{
    if (deleted())
        return;
    // The optional has two kinds of empty. No value ends the call with the delegates untouched; a
    // value holding null means the slot had no file, so there is nothing to unregister but the new
    // file is still registered.
    const std::optional<PLFilePtr> old = menuSources_.exchange(slot, file);
    if (!old)
        return;
    if (*old)
        (*old)->removeDelegate(this, false);
    // Needs the model to be owned by a shared_ptr, whereas the removal above passes the plain
    // pointer and therefore also works from the destructor.
    if (file)
        file->addDelegate(shared_from_this(), false);
}

PLFilePtr MediaBrowserTriggerViewModel::favorites() const
{
    return menuSources_.node(MBGridMenuSources::favorites);
}

void MediaBrowserTriggerViewModel::setFavorites(const PLFilePtr& file)
{
    setMenuSource(MBGridMenuSources::favorites, file);
}

PLFilePtr MediaBrowserTriggerViewModel::recentFiles() const
{
    return menuSources_.node(MBGridMenuSources::recentFiles);
}

void MediaBrowserTriggerViewModel::setRecentFiles(const PLFilePtr& file)
{
    setMenuSource(MBGridMenuSources::recentFiles, file);
}

PLFilePtr MediaBrowserTriggerViewModel::recentPlaces() const
{
    return menuSources_.node(MBGridMenuSources::recentPlaces);
}

void MediaBrowserTriggerViewModel::setRecentPlaces(const PLFilePtr& file)
{
    setMenuSource(MBGridMenuSources::recentPlaces, file);
}

PLFileArray MediaBrowserTriggerViewModel::builtInSources() const
{
    return menuSources_.builtInSources();
}

void MediaBrowserTriggerViewModel::setBuiltInSources(const PLFileArray& files)
{
    if (deleted())
        return;
    // The old files are unregistered before the new ones are registered. A file present in both
    // lists would otherwise lose the delegate it had just been given.
    for (const PLFilePtr& f : menuSources_.exchangeBuiltInSources(files))
        if (f)
            f->removeDelegate(this, false);
    for (const PLFilePtr& f : files)
        if (f)
            f->addDelegate(shared_from_this(), false);
}

// ---- snapshot

QVariantMap MediaBrowserTriggerViewModel::createSnapshot() const
{
    return MBGridSnapshot::create(*this);
}

void MediaBrowserTriggerViewModel::loadSnapshot(const QVariantMap& s)
{
    // An empty map is ignored and does not reset the grid to defaults.
    if (s.isEmpty() || deleted())
        return;
    snapshotLoading_.store(true);
    // Lowers the flag on every way out, an exception included. If it stayed up, setPreloadFiles
    // would stop updating the page's status.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{snapshotLoading_};
    MBGridSnapshot::load(*this, s);
}

void MediaBrowserTriggerViewModel::setUIItemDescription(const QString& d)
{
    controls_->setUIItemDescription(d);
    rows_->setUIItemDescription(d);
}

void MediaBrowserTriggerViewModel::reloadData()
{
    if (deleted())
        return;
    // The visible list is rebuilt first, because the redraw and the row states are based on it.
    shown_.rebuildVisibleClips();
    setSpritesNeedUpdate();
    rows_->setStatesNeedRefresh();
    requestRedraw();
    needsReloadData_.store(false);
}

void MediaBrowserTriggerViewModel::prepareDataSources()
{
    if (!deleted())
        rows_->prepareDataSources(pluginName());
}

// ---- the trigger road

bool MediaBrowserTriggerViewModel::triggerLogging()
{
    return MBTriggerRoad::logging();
}

void MediaBrowserTriggerViewModel::setTriggerLogging(bool on)
{
    // The setting goes through MBTriggerRoad's static interface, so it applies to all grids
    // together and not to one model.
    MBTriggerRoad::setLogging(on);
}

void MediaBrowserTriggerViewModel::triggerFileAtIndex(qint32 index, bool retrigger)
{
    road_.triggerFileAtIndex(index, retrigger);
}

void MediaBrowserTriggerViewModel::triggerFile(const PLFilePtr& file)
{
    if (deleted())
        return;
    // The short form retriggers and passes neither an event path nor a layer name, leaving the
    // choice of layer to the road.
    road_.triggerFile(file, true, QString(), QString());
}

void MediaBrowserTriggerViewModel::triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath,
                                               const QString& layerName)
{
    road_.triggerFile(file, retrigger, eventPath, layerName);
}

bool MediaBrowserTriggerViewModel::triggerFilesInQueueOnLayerNamed(const QString& layerName)
{
    return road_.triggerFilesInQueueOnLayerNamed(layerName);
}

void MediaBrowserTriggerViewModel::triggerNextOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    road_.triggerNextOnLayer(layer, skipOtherLayers);
}

void MediaBrowserTriggerViewModel::triggerPrevOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers)
{
    road_.triggerPrevOnLayer(layer, skipOtherLayers);
}

void MediaBrowserTriggerViewModel::triggerRandOnLayer(const std::shared_ptr<MBLayerTarget>& layer)
{
    road_.triggerRandOnLayer(layer);
}

void MediaBrowserTriggerViewModel::ejectLayersWithEventPath(const QString& eventPath)
{
    road_.ejectLayersWithEventPath(eventPath);
}

void MediaBrowserTriggerViewModel::cycleToNextLayer()
{
    road_.cycleToNextLayer();
}

void MediaBrowserTriggerViewModel::updateCurrentLayerToNextAvailable()
{
    road_.updateCurrentLayerToNextAvailable();
}

void MediaBrowserTriggerViewModel::movieEndedNotification(const QVariantMap& userInfo)
{
    road_.movieEnded(userInfo);
}

void MediaBrowserTriggerViewModel::selectLayerTitle(const QString& title)
{
    controls_->selectLayerTitle(title);
}

void MediaBrowserTriggerViewModel::selectFirstLayerItem()
{
    controls_->selectFirstLayerItem();
}

QString MediaBrowserTriggerViewModel::layerMenuDescription() const
{
    return controls_->layerMenuDescription();
}

void MediaBrowserTriggerViewModel::fileTriggered(const PLFilePtr& file)
{
    rows_->outputTriggerToSendersForFile(file);
}

void MediaBrowserTriggerViewModel::fileEjectedNotification(const void* file)
{
    if (deleted() || !file)
        return;
    // The pointer is only compared, not dereferenced. The clip acted on is the shared pointer from
    // the visible list, and a file that is not displayed changes nothing.
    for (const PLFilePtr& f : sortedFilterArrayCopy())
        if (f.get() == file) {
            clipStateChanged(f);
            return;
        }
}

void MediaBrowserTriggerViewModel::layerTriggeredNotification(const void* layerObject)
{
    if (deleted() || !layerObject)
        return;
    const auto targets = layerTargets();
    if (!targets)
        return;
    std::shared_ptr<MBLayerTarget> layer;
    // The layer is looked up through this grid's own entries, first by name and then by identity.
    // A layer the grid does not list leaves `layer` null, as does one that merely shares a name.
    for (const auto& item : entries_.layers().copy())
        if (const auto t = targets->findLayerNamed(item->itemName()); t && t->identity() == layerObject) {
            layer = t;
            break;
        }
    // Only a visible clip needs its state refreshed. The settled file can belong to another page,
    // or be hidden by the filter.
    if (const PLFilePtr settled = layer ? layer->settledFile() : nullptr)
        if (shown_.isVisibleClip(settled.get()))
            clipStateChanged(settled);
    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    // The pages are redrawn even when no layer or clip matched. The weak pointer lets the model go
    // away before the block runs.
    runOnMain([weak] {
        if (const auto m = weak.lock())
            if (const auto p = m->plugin())
                p->pagesRedraw();
    }, true);
}

void MediaBrowserTriggerViewModel::presetStartNotification()
{
    presetLoading_.store(true);
}

void MediaBrowserTriggerViewModel::presetDoneNotification()
{
    // Lowered before the deleted() check, so the flag does not stay raised on a model that is
    // shutting down.
    presetLoading_.store(false);
    if (deleted())
        return;
    // Catches up on the status update that setPreloadFiles leaves out during the load.
    if (const PLFilePtr cur = currentDirectoryFile())
        cur->updateStatus();
    // The page menu is refreshed before the selection is moved to the shown page, so the selection
    // works on current entries.
    updatePageMenu();
    pagesUpdateSelectionToPage();
    updateLayerMenu();
    if (const auto d = delegate())
        d->menuSourceChangedOnMain(Delegate::MenuSource::sources);
}

// ---- layer entries and the current layer

std::shared_ptr<MBLayerTarget> MediaBrowserTriggerViewModel::currentLayer() const
{
    std::lock_guard g(linkLock_);
    return currentLayer_;
}

void MediaBrowserTriggerViewModel::setCurrentLayer(const std::shared_ptr<MBLayerTarget>& layer)
{
    // The old layer is moved out and released after the lock. If this was its last reference, its
    // destructor may run code that asks this model for something under linkLock_, which would
    // deadlock.
    std::shared_ptr<MBLayerTarget> old;
    {
        std::lock_guard g(linkLock_);
        old = std::exchange(currentLayer_, layer);
    }
}

void MediaBrowserTriggerViewModel::setCurrentLayer(const std::shared_ptr<Layer>& layer)
{
    setCurrentLayer(MBLayerTargets::targetForLayer(layer));
}

QList<std::shared_ptr<MBLayerItem>> MediaBrowserTriggerViewModel::layersArray() const
{
    return entries_.layers().copy();
}

void MediaBrowserTriggerViewModel::setLayersArray(const QList<std::shared_ptr<MBLayerItem>>& items)
{
    entries_.layers().replace(items);
}

void MediaBrowserTriggerViewModel::updateLayerItems()
{
    entries_.updateLayerItems();
}

void MediaBrowserTriggerViewModel::updateLayerMenu()
{
    entries_.updateLayerMenu();
}

std::shared_ptr<MBLayerItem> MediaBrowserTriggerViewModel::layerItemForLayerName(const QString& name) const
{
    return entries_.layers().named(name);
}

std::shared_ptr<MBLayerItem> MediaBrowserTriggerViewModel::layerItemForFilePath(const QString& path) const
{
    // In Qt a null string equals an empty one, so without this check a null path would match the
    // first entry whose path is empty. An empty but non-null path is still compared.
    if (path.isNull())
        return nullptr;
    return entries_.layers().first([&](const MBLayerItem& i) { return i.filePath() == path; });
}

void MediaBrowserTriggerViewModel::layersChangedNotification(const QVariantMap& userInfo)
{
    entries_.layersChanged(userInfo);
}

void MediaBrowserTriggerViewModel::layerPrepareToBeDeletedNotification(const void* layer)
{
    entries_.layerWillBeDeleted(layer);
}

void MediaBrowserTriggerViewModel::layerRenamed(const QString& oldName, const QString& newName)
{
    // The rows refer to their layer by name, so each one that names the old layer has to follow
    // the rename. Rows bound to other layers are left alone.
    for (const auto& row : rows_->triggerRowReceivers())
        if (row && row->layerName() == oldName)
            row->setLayerName(newName);
}

// ---- page entries and the shown container

QList<std::shared_ptr<MBPageItem>> MediaBrowserTriggerViewModel::pagesArray() const
{
    return entries_.pages().copy();
}

void MediaBrowserTriggerViewModel::setPagesArray(const QList<std::shared_ptr<MBPageItem>>& items)
{
    entries_.pages().replace(items);
}

PLFilePtr MediaBrowserTriggerViewModel::pageController() const
{
    return menuSources_.node(MBGridMenuSources::pageList);
}

void MediaBrowserTriggerViewModel::setPageController(const PLFilePtr& pageList)
{
    setMenuSource(MBGridMenuSources::pageList, pageList);
}

PLFilePtr MediaBrowserTriggerViewModel::pageListForUpdate()
{
    if (PLFilePtr pl = pageController())
        return pl;
    if (deleted())
        return nullptr;
    // Falls back to the shared default page list. It is installed through the setter so that the
    // model is also registered as its delegate, and the slot is then read again for the result.
    setPageController(PLPageController::defaultController());
    return pageController();
}

void MediaBrowserTriggerViewModel::updatePageItems()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        // Merges requests from other threads: if ten arrive before the main thread gets to work,
        // the first queues a block and the other nine return at once.
        if (pageItemsReloading_.exchange(true))
            return;
        const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
        runOnMain([weak] {
            if (const auto m = weak.lock())
                m->updatePageItems();
        });
        return;
    }
    // On the main thread the rebuild happens at once, even when a queued one is still pending.
    updatePageItemsNow();
}

void MediaBrowserTriggerViewModel::updatePageItemsNow()
{
    if (deleted())
        return;
    // Lowered before the rebuild and not after it, so a change that arrives while the entries are
    // being built queues another pass instead of being lost.
    pageItemsReloading_.store(false);
    entries_.updatePageItemsNow();
}

void MediaBrowserTriggerViewModel::updatePageMenu()
{
    entries_.updatePageMenu();
}

std::shared_ptr<MBPageItem> MediaBrowserTriggerViewModel::pageItemForPageNamed(const QString& name) const
{
    return entries_.pages().named(name);
}

void MediaBrowserTriggerViewModel::setCurrentDirectoryFile(const PLFilePtr& file)
{
    shown_.setCurrentDirectoryFile(file);
}

PLFilePtr MediaBrowserTriggerViewModel::currentDirectoryFile() const
{
    return shown_.currentDirectoryFile();
}

void MediaBrowserTriggerViewModel::loadFiles(const QList<PLFilePtr>& files)
{
    if (!deleted())
        shown_.loadFiles(files);
}

// ---- media-library delegate

qint64 MediaBrowserTriggerViewModel::statusForFile(PLFile* file)
{
    return fileEvents_.statusForFile(file);
}

void MediaBrowserTriggerViewModel::fileDidLoad(PLFile* file)
{
    // A finished load is handled just like a change of contents.
    fileEvents_.fileDidChange(file);
}

void MediaBrowserTriggerViewModel::fileDidChange(PLFile* file)
{
    fileEvents_.fileDidChange(file);
}

void MediaBrowserTriggerViewModel::fileIconDidChange(PLFile* file)
{
    fileEvents_.fileIconDidChange(file);
}

void MediaBrowserTriggerViewModel::fileWillBeDeleted(PLFile* file)
{
    fileEvents_.fileWillBeDeleted(file);
}

QString MediaBrowserTriggerViewModel::fileDelegateDisplayName(PLFile* file)
{
    (void)file;
    // The grid gives no display name for the files it is a delegate of.
    return QString();
}

// ---- search, stepping and trigger controls

void MediaBrowserTriggerViewModel::searchFieldUsed(const QString& text)
{
    if (deleted())
        return;
    // The filter is set even when no container is shown, so it is in place for the next one.
    setFilterPredicate(filterPredicateForSearchText(text));
    setSpritesNeedUpdate();
    needsReloadData_.store(true);
    const PLFilePtr cur = currentDirectoryFile();
    if (!cur)
        return;
    // A media page filters its own clips and only needs a reload; a collection is selected again
    // through the plugin. Other types are left with the raised reload flag.
    if (cur->type() == PLFile::typeMediaPage)
        reloadDataOnMain();
    else if (cur->type() == PLFile::typeCollection)
        if (const auto p = plugin())
            p->pagesSelectionDidChange();
}

void MediaBrowserTriggerViewModel::playNextButtonUsed()
{
    // The step buttons act on the grid's current layer and pass on its option to skip clips that
    // other layers show.
    triggerNextOnLayer(currentLayer(), skipClipsOnOtherLayers());
}

void MediaBrowserTriggerViewModel::playPrevButtonUsed()
{
    triggerPrevOnLayer(currentLayer(), skipClipsOnOtherLayers());
}

void MediaBrowserTriggerViewModel::playRandButtonUsed()
{
    // Without a shown container there are no clips to draw from, so the button does nothing.
    if (currentDirectoryFile())
        triggerRandOnLayer(currentLayer());
}

void MediaBrowserTriggerViewModel::layerMenuUsed()
{
    controls_->layerMenuUsed();
}

void MediaBrowserTriggerViewModel::quantizationMenuUsed()
{
    controls_->quantizationMenuUsed();
}

void MediaBrowserTriggerViewModel::quantizedTriggerButtonUsed()
{
    road_.quantizedTrigger();
}

// ---- MBTriggerRowsHost

QString MediaBrowserTriggerViewModel::pluginName() const
{
    const auto p = plugin();
    // An expired plugin gives an empty name, which prepareToBeDeleted and the rows have to expect.
    return p ? p->pluginName() : QString();
}

QString MediaBrowserTriggerViewModel::uiItemDescription() const
{
    const auto p = plugin();
    return p ? p->uiItemDescription() : QString();
}

QList<PLFilePtr> MediaBrowserTriggerViewModel::currentPageClips() const
{
    const PLFilePtr cur = currentDirectoryFile();
    // These are the container's contents before the search filter, unlike sortedFilterArrayCopy.
    return cur ? cur->contents() : QList<PLFilePtr>();
}

QString MediaBrowserTriggerViewModel::currentLayerName() const
{
    const auto l = currentLayer();
    return l ? l->layerName() : QString();
}

bool MediaBrowserTriggerViewModel::hasVisibleView() const
{
    const auto d = delegate();
    // A grid without a delegate counts as not visible.
    return d && d->hasVisibleView();
}

void MediaBrowserTriggerViewModel::requestRedraw()
{
    if (const auto d = delegate())
        d->requestRedraw();
}

void MediaBrowserTriggerViewModel::setSpritesNeedUpdate()
{
    if (const auto d = delegate())
        d->setSpritesNeedUpdate();
}

void MediaBrowserTriggerViewModel::reloadDataOnMain()
{
    // Raised before the request goes out, so whoever serves it finds the flag set; reloadData
    // lowers it again.
    needsReloadData_.store(true);
    if (const auto d = delegate()) {
        d->reloadOnMain();
        return;
    }
    // Without a view the visible clips are still kept current.
    const std::weak_ptr<MediaBrowserTriggerViewModel> weak = weak_from_this();
    runOnMain([weak] {
        if (const auto m = weak.lock())
            m->reloadData();
    });
}

void MediaBrowserTriggerViewModel::setScrollPositionOnMain(double position)
{
    if (const auto d = delegate())
        d->setScrollPositionOnMain(position);
}

void MediaBrowserTriggerViewModel::refreshInspectorTables()
{
    if (const auto d = delegate())
        d->refreshInspectorTables();
}

// ---- the parts' other host calls

void MediaBrowserTriggerViewModel::showPageOfEntryNamed(const QString& name)
{
    if (const auto item = pageItemForPageNamed(name))
        if (const PLFilePtr page = item->page()) {
            // The page is switched before the selection is asked to follow it. An unknown name, or
            // an entry without a page, leaves both as they are.
            setCurrentDirectoryFile(page);
            pagesUpdateSelectionToPage();
        }
}

void MediaBrowserTriggerViewModel::rowStatesNeedRefresh()
{
    rows_->setStatesNeedRefresh();
}

void MediaBrowserTriggerViewModel::resetTranspose()
{
    rows_->resetTranspose();
}

void MediaBrowserTriggerViewModel::clearCellsAndSelection()
{
    if (const auto d = delegate())
        d->clearCellsAndSelection();
}

void MediaBrowserTriggerViewModel::pagesUpdateSelectionToPage()
{
    if (const auto p = plugin())
        p->pagesUpdateSelectionToPage();
}

void MediaBrowserTriggerViewModel::menusListingChanged(const MBGridMenuSources::Listing& listed)
{
    const auto d = delegate();
    if (!d)
        return;
    if (listed.recentFiles)
        d->menuSourceChangedOnMain(Delegate::MenuSource::recentFiles);
    if (listed.recentPlaces)
        d->menuSourceChangedOnMain(Delegate::MenuSource::recentPlaces);
    if (listed.favorites)
        d->menuSourceChangedOnMain(Delegate::MenuSource::favorites);
    // The exchange raises the flag and tells whether it was already up. While it is up, further
    // source changes add no request, unlike the three menus above, which ask each time.
    if (listed.sources && !sourcesMenuReloading_.exchange(true))
        d->menuSourceChangedOnMain(Delegate::MenuSource::sources);
}

void MediaBrowserTriggerViewModel::clipStateChanged(const PLFilePtr& clip)
{
    // The row states are updated before the redraw is requested, so the redraw does not show the
    // clip's old state.
    rows_->updateDirtyStateForFile(clip);
    requestRedraw();
}
