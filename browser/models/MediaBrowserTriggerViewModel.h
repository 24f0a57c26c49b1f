#pragma once
// The media bin's clip grid without its widget: the visible clips of the shown page, when the
// layer and page entries follow the layers and pages, the current layer, the grid's controls as
// UI-object models (layer, pages and quantisation pop-ups; next, previous, random and
// quantised-trigger buttons) that the view's controls bind to, and the answers to the media
// library. Its parts are classes of their own, each reaching back through its host interface: the
// controls and their actions (MBGridControls), the shown page and its visible clips (MBShownPage),
// the layer and page entries and their upkeep (MBGridEntries, over MBEntryList), the answers to
// the media library (MBGridFileEvents), the trigger road onto layers (MBTriggerRoad), the snapshot
// the bin plugin keeps under "triggerView" (MBGridSnapshot), the context menu's sources
// (MBGridMenuSources), and the trigger rows, navigation receivers, senders and state feedback
// (MBTriggerRows). This class holds the options, the links and the notifications, and answers
// every host.
//
// Threads: the trigger road (triggerFile..., release, eject, next, random) runs on its caller's
// thread (main for the mouse, buttons and movie ends; control-input threads for receivers) and
// holds no lock across a call into layers, the media library or the rows: entry lists are locked
// arrays read from copies, entries are atomic. The shown page's lock guards its container and the
// rebuild of the visible clips. Page-entry updates, reloads and resizes are queued on the main
// thread, never waited for. File-delegate calls come on the media library's threads.
// Teardown: prepareToBeDeleted() (idempotent) stops observing, unhooks from every file, tears down
// rows and controls, sets `deleted` and leaves the shown container; later calls return at once.
#include "browser/models/MBEntryList.h"
#include "browser/models/MBGridControls.h"
#include "browser/models/MBGridEntries.h"
#include "browser/models/MBGridFileEvents.h"
#include "browser/models/MBGridMenuSources.h"
#include "browser/models/MBGridSearch.h"
#include "browser/models/MBLayerItem.h"
#include "browser/models/MBLayerTargets.h"
#include "browser/models/MBTriggerRoad.h"
#include "browser/models/MBTriggerRowsHost.h"
#include "browser/models/MBShownPage.h"
#include "media/library/PLFile.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ButtonUIObject;
class Layer;
class MBTriggerRows;
class PopUpButtonUIObject;

// What the grid asks of its media bin plugin (browser/models sits below the plugin). Main thread
// unless said.
class MediaBrowserTriggerViewModelPlugin {
public:
    virtual ~MediaBrowserTriggerViewModelPlugin() = default;
    virtual QString pluginName() const = 0;           // any thread
    virtual QString uiItemDescription() const = 0;    // any thread
    virtual bool isInOwnWindow() const { return false; }
    // The pages table: re-apply its selection (loads the selected folders again), select the shown
    // page, redraw.
    virtual void pagesSelectionDidChange() {}
    virtual void pagesUpdateSelectionToPage() {}
    virtual void pagesRedraw() {}
};

// What the grid asks of its widget. Any thread unless said; the "OnMain" calls queue, never wait.
class MediaBrowserTriggerViewModelDelegate {
public:
    virtual ~MediaBrowserTriggerViewModelDelegate() = default;
    virtual bool hasVisibleView() const { return false; }
    virtual void requestRedraw() {}
    virtual void setSpritesNeedUpdate() {}
    // Queue the model's reloadData() on the main thread.
    virtual void reloadOnMain() {}
    virtual void resizeViewOnMain() {}
    virtual void setScrollPositionOnMain(double position) { (void)position; }
    virtual void refreshInspectorTables() {}
    // Inside reloadData, before the visible clips are rebuilt: drop the cell sprites and the
    // selection (called with the model's lock held; touch nothing of the model).
    virtual void clearCellsAndSelection() {}
    // A menu source changed: rebuild that submenu on the main thread.
    enum class MenuSource { favorites, recentFiles, recentPlaces, sources };
    virtual void menuSourceChangedOnMain(MenuSource source) { (void)source; }
};

class MediaBrowserTriggerViewModel : public MirxObject,
                                     public MBTriggerRowsHost,
                                     public MBTriggerRoadHost,
                                     public MBGridControlsHost,
                                     public MBShownPageHost,
                                     public MBGridEntriesHost,
                                     public MBGridFileEventsHost,
                                     public PLFileDelegateProtocol,
                                     public std::enable_shared_from_this<MediaBrowserTriggerViewModel> {
public:
    using Delegate = MediaBrowserTriggerViewModelDelegate;
    using Plugin = MediaBrowserTriggerViewModelPlugin;

    static std::shared_ptr<MediaBrowserTriggerViewModel> create();
    ~MediaBrowserTriggerViewModel() override;
    QString description() const override;

    // Builds the entries and menus, fills the quantisation pop-up, observes the layer, file,
    // movie and preset notifications, reloads; then the grid is awake.
    void awakeFromNib();
    bool isAwake() const override { return isAwake_.load(); }
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- links
    void setDelegate(std::weak_ptr<Delegate> delegate);
    std::shared_ptr<Delegate> delegate() const;
    void setPlugin(std::weak_ptr<Plugin> plugin);
    std::shared_ptr<Plugin> plugin() const;
    void setLayerTargets(std::shared_ptr<MBLayerTargets> targets);
    std::shared_ptr<MBLayerTargets> layerTargets() const override;
    std::shared_ptr<MBTriggerRows> rows() const { return rows_; }

    // ---- controls (UI-object models the view's controls bind to)
    std::shared_ptr<PopUpButtonUIObject> layerPopUpButton() const { return controls_->layerPopUpButton(); }
    std::shared_ptr<PopUpButtonUIObject> pagesPopUpButton() const { return controls_->pagesPopUpButton(); }
    std::shared_ptr<PopUpButtonUIObject> quantizationPopUpButton() const { return controls_->quantizationPopUpButton(); }
    std::shared_ptr<ButtonUIObject> quantizedTriggerButton() const { return controls_->quantizedTriggerButton(); }
    std::shared_ptr<ButtonUIObject> playNextButton() const { return controls_->playNextButton(); }
    std::shared_ptr<ButtonUIObject> playPrevButton() const { return controls_->playPrevButton(); }
    std::shared_ptr<ButtonUIObject> playRandButton() const { return controls_->playRandButton(); }
    // The quantisation pop-up's titles; the index is the mode.
    static QStringList quantizationModeTitles() { return MBGridControls::quantizationModeTitles(); }
    // The quantised-trigger button shows in modes 1, 5 and 6 only.
    static bool quantizedTriggerButtonShownForMode(qint32 mode) { return mode == 1 || mode == 5 || mode == 6; }
    bool quantizedTriggerButtonShown() const { return quantizedTriggerButtonShownForMode(quantizationMode()); }

    // ---- fields
    bool autoSize() const { return autoSize_.load(); }
    void setAutoSize(bool on) { autoSize_.store(on); }
    qint32 displayMode() const { return displayMode_.load(); }
    void setDisplayMode(qint32 mode) { displayMode_.store(mode); }
    qint32 columns() const override { return columns_.load(); }
    void setColumns(qint32 columns);
    bool drawReceiverTitles() const { return drawReceiverTitles_.load(); }
    void setDrawReceiverTitles(bool on) { drawReceiverTitles_.store(on); }
    QSizeF cellSize() const;
    void setCellSize(const QSizeF& size);
    bool needsReloadData() const { return needsReloadData_.load(); }
    void setNeedsReloadData(bool on) { needsReloadData_.store(on); }
    double iconAspectRatio() const { return iconAspectRatio_.load(); }
    void setIconAspectRatio(double ratio);
    bool useNaturalNoteNames() const { return useNaturalNoteNames_.load(); }
    void naturalNoteNamesChangedNotification();
    bool preloadFiles() const override { return preloadFiles_.load(); }
    void setPreloadFiles(bool on);
    bool autoAddPages() const { return entries_.pages().autoAdd(); }
    void setAutoAddPages(bool on) { entries_.pages().setAutoAdd(on); }
    bool autoAddLayers() const { return entries_.layers().autoAdd(); }
    void setAutoAddLayers(bool on) { entries_.layers().setAutoAdd(on); }
    qint32 voiceMode() const override { return voiceMode_.load(); }
    void setVoiceMode(qint32 mode) { voiceMode_.store(mode); }
    qint32 quantizationMode() const override { return quantizationMode_.load(); }
    void setQuantizationMode(qint32 mode) override { quantizationMode_.store(mode); }
    bool stopOnNoteOff() const override { return stopOnNoteOff_.load(); }
    void setStopOnNoteOff(bool on) { stopOnNoteOff_.store(on); }
    bool ejectOnEmptyClip() const override { return ejectOnEmptyClip_.load(); }
    void setEjectOnEmptyClip(bool on) { ejectOnEmptyClip_.store(on); }
    bool skipClipsOnOtherLayers() const override { return skipClipsOnOtherLayers_.load(); }
    void setSkipClipsOnOtherLayers(bool on) { skipClipsOnOtherLayers_.store(on); }
    bool ignoreReceiversIfNotVisible() const override { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool on) { ignoreReceiversIfNotVisible_.store(on); }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool on);
    bool presetLoading() const override { return presetLoading_.load(); }
    bool snapshotLoading() const override { return snapshotLoading_.load(); }
    // The search filter of a shown media page (null: none).
    PLFilePredicate filterPredicate() const;
    void setFilterPredicate(PLFilePredicate predicate);

    QList<PLFilePtr> sortedFilterArrayCopy() const override;
    QList<qint64> lineBreaksArray() const;
    QList<PLFilePtr> recentlyTriggeredFiles() const;

    // ---- menu sources of the context menu (MBGridMenuSources; the grid becomes their delegate)
    PLFilePtr favorites() const;
    void setFavorites(const PLFilePtr& file);
    PLFilePtr recentFiles() const;
    void setRecentFiles(const PLFilePtr& file);
    PLFilePtr recentPlaces() const;
    void setRecentPlaces(const PLFilePtr& file);
    PLFileArray builtInSources() const;
    void setBuiltInSources(const PLFileArray& files);
    void sourcesMenuRebuilt() { sourcesMenuReloading_.store(false); }

    // ---- snapshot (MBGridSnapshot)
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void setUIItemDescription(const QString& description);
    void reloadData();
    void prepareDataSources();

    // ---- the trigger road (MBTriggerRoad)
    void triggerFileAtIndex(qint32 index, bool retrigger);
    void triggerFile(const PLFilePtr& file);
    void triggerFile(const PLFilePtr& file, bool retrigger, const QString& eventPath = QString(),
                     const QString& layerName = QString()) override;
    bool triggerFilesInQueueOnLayerNamed(const QString& layerName);
    void triggerNextOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers);
    void triggerPrevOnLayer(const std::shared_ptr<MBLayerTarget>& layer, bool skipOtherLayers);
    void triggerRandOnLayer(const std::shared_ptr<MBLayerTarget>& layer);
    void ejectLayersWithEventPath(const QString& eventPath) override;
    void cycleToNextLayer();
    void updateCurrentLayerToNextAvailable();
    static bool triggerLogging();
    static void setTriggerLogging(bool on);
    // Notification handlers (observed from awakeFromNib).
    void movieEndedNotification(const QVariantMap& userInfo);
    void fileEjectedNotification(const void* file);
    void layerTriggeredNotification(const void* layer);
    void presetStartNotification();
    void presetDoneNotification();

    // ---- layer entries and the current layer
    MBEntryList<MBLayerItem>& layerEntries() { return entries_.layers(); }
    const MBEntryList<MBLayerItem>& layerEntries() const { return entries_.layers(); }
    std::shared_ptr<MBLayerTarget> currentLayer() const override;
    void setCurrentLayer(const std::shared_ptr<MBLayerTarget>& layer) override;
    void setCurrentLayer(const std::shared_ptr<Layer>& layer);
    QList<std::shared_ptr<MBLayerItem>> layersArray() const;
    void setLayersArray(const QList<std::shared_ptr<MBLayerItem>>& items);   // the inspector's order
    void updateLayerItems();
    void updateLayerMenu();
    std::shared_ptr<MBLayerItem> layerItemForLayerName(const QString& name) const;
    std::shared_ptr<MBLayerItem> layerItemForFilePath(const QString& path) const override;
    void layersChangedNotification(const QVariantMap& userInfo);
    void layerPrepareToBeDeletedNotification(const void* layer);

    // ---- page entries and the shown container
    MBEntryList<MBPageItem>& pageEntries() { return entries_.pages(); }
    const MBEntryList<MBPageItem>& pageEntries() const { return entries_.pages(); }
    QList<std::shared_ptr<MBPageItem>> pagesArray() const;
    void setPagesArray(const QList<std::shared_ptr<MBPageItem>>& items);
    PLFilePtr pageController() const;
    void setPageController(const PLFilePtr& pageList);   // else the default page list
    void updatePageItems() override;
    // As updatePageItems, on the caller's thread (a snapshot restores the order onto the result).
    void updatePageItemsNow();
    // The page list the entries follow, the default one once none is set (null once deleted).
    PLFilePtr pageListForUpdate() override;
    void updatePageMenu();
    std::shared_ptr<MBPageItem> pageItemForPageNamed(const QString& name) const;
    void setCurrentDirectoryFile(const PLFilePtr& file) override;
    PLFilePtr currentDirectoryFile() const override;
    void loadFiles(const QList<PLFilePtr>& files);

    // ---- media-library delegate
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override;

    // ---- search, stepping and trigger controls
    // MBGridSearch's filter for a search text.
    static PLFilePredicate filterPredicateForSearchText(const QString& text) { return MBGridSearch::filterForText(text); }
    void searchFieldUsed(const QString& text);
    void playNextButtonUsed() override;
    void playPrevButtonUsed() override;
    void playRandButtonUsed() override;
    void layerMenuUsed() override;
    void quantizationMenuUsed();
    void quantizedTriggerButtonUsed() override;

    // ---- MBTriggerRowsHost
    QString pluginName() const override;
    QString uiItemDescription() const override;
    QList<PLFilePtr> currentPageClips() const override;
    QString currentLayerName() const override;
    bool isDeleted() const override { return deleted(); }
    bool hasVisibleView() const override;
    bool isInspected() const override { return inspected(); }
    std::mutex& triggerLock() override { return triggerLock_; }
    void requestRedraw() override;
    void setSpritesNeedUpdate() override;
    void reloadDataOnMain() override;
    void setScrollPositionOnMain(double position) override;
    void refreshInspectorTables() override;

protected:
    MediaBrowserTriggerViewModel();

private:
    void generalInit();
    void observe();
    // MBTriggerRoadHost
    void selectLayerTitle(const QString& title) override;
    void selectFirstLayerItem() override;
    QString layerMenuDescription() const override;
    void fileTriggered(const PLFilePtr& file) override;
    // MBGridControlsHost
    void showPageOfEntryNamed(const QString& name) override;
    void rowStatesNeedRefresh() override;
    // MBShownPageHost
    PLFileDelegatePtr sharedFileDelegate() override { return shared_from_this(); }
    const PLFileDelegateProtocol* fileDelegateIdentity() const override { return this; }
    void shownPageWillChange() override { road_.forgetRecentlyTriggered(); }
    void resetTranspose() override;
    void clearCellsAndSelection() override;
    // MBGridEntriesHost
    void pagesUpdateSelectionToPage() override;
    void layerRenamed(const QString& oldName, const QString& newName) override;
    void showLayerMenu(const std::shared_ptr<PLMenuRep>& menu) override { controls_->showLayerMenu(menu); }
    bool layerMenuHasSelection() const override { return controls_->layerMenuHasSelection(); }
    void showPagesMenu(const std::shared_ptr<PLMenuRep>& menu, const std::optional<QString>& shownPage) override
    {
        controls_->showPagesMenu(menu, shownPage);
    }
    // MBGridFileEventsHost
    void menusListingChanged(const MBGridMenuSources::Listing& listed) override;
    void clipStateChanged(const PLFilePtr& clip) override;

    void setMenuSource(MBGridMenuSources::Slot slot, const PLFilePtr& file);

    std::weak_ptr<Delegate> delegate_;
    std::weak_ptr<Plugin> plugin_;
    mutable std::mutex linkLock_;   // a leaf: delegate_, plugin_, layerTargets_, currentLayer_
    std::shared_ptr<MBLayerTargets> layerTargets_;
    std::shared_ptr<MBTriggerRows> rows_;
    std::shared_ptr<MBGridControls> controls_;

    MBGridMenuSources menuSources_;

    std::atomic<bool> autoSize_{true};
    std::atomic<qint32> displayMode_{2};
    std::atomic<qint32> columns_{6};
    std::atomic<bool> drawReceiverTitles_{true};
    mutable std::mutex sizeLock_;   // a leaf: the sizes
    QSizeF cellSize_{0, 0};
    std::atomic<bool> needsReloadData_{false};
    std::atomic<double> iconAspectRatio_{0.64};
    std::atomic<bool> useNaturalNoteNames_{false};
    MBShownPage shown_{*this};
    std::atomic<bool> preloadFiles_{false};
    std::shared_ptr<MBLayerTarget> currentLayer_;   // under linkLock_; holds its layer weakly
    MBGridEntries entries_{*this};
    MBTriggerRoad road_{*this, entries_.layers()};
    MBGridFileEvents fileEvents_{*this, shown_, menuSources_, entries_.pages()};
    std::atomic<qint32> voiceMode_{0};
    std::atomic<qint32> quantizationMode_{0};
    std::atomic<bool> stopOnNoteOff_{false};
    std::atomic<bool> ejectOnEmptyClip_{false};
    std::atomic<bool> skipClipsOnOtherLayers_{false};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> pageItemsReloading_{false};
    std::atomic<bool> sourcesMenuReloading_{false};
    std::atomic<bool> presetLoading_{false};
    std::atomic<bool> snapshotLoading_{false};
    std::atomic<bool> isAwake_{false};
    std::atomic<bool> deleted_{false};
    std::atomic<bool> tornDown_{false};
    std::mutex triggerLock_;
    std::vector<PLObserverToken> observers_;
};
