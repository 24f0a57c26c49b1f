#pragma once
// The media bin ("Media Bin", kind "MediaBrowser"): the control plugin that holds the clip grid
// (MediaBrowserTriggerView) of the shown page, the pages list (MediaBrowserPagesController) in a
// collapsible pane beside it, the pages and layers pop-ups above the grid, its local presets
// (type "MB", target key "mb") and the split view between the two panes (the pages pane stays
// between 50 and 150 points and alone may collapse).
//
// Class-wide it keeps the list of live bins, in creation order, through zeroing weak references:
// a bin is in it from the end of create() to the start of prepareToBeDeleted, and
// "MediaBrowserCreatedNotification", "MediaBrowserDeletedNotification" (after it left the list)
// and "MediaBrowserRenamedNotification" (a bin that had a name took another) are posted with the
// bin as object. A rename moves the bin's OSC address ("/%@") and the grid's data sources under it.
//
// Snapshot: the plugin's keys, the local-preset dictionary ("triggerView", "pagesButton",
// "layersButton", "splitView", "selectedPages" only with two or more selected pages) and
// "lclPrsts"; the content is restored only when "RestContent" is set after the base load.
//
// Threads: made, renamed, inspected, snapshotted and torn down on main. The live-bin list is read
// on any thread under its read lock. A local preset may be recalled on any thread: the split
// view's part then hops to main, holding the bin weakly.
#include "platform/basics/MutNRLockArray.h"
#include "plugins/core/PLPlugin.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class MediaBrowserLayerMenuController;
class MediaBrowserPagesController;
class MediaBrowserTriggerView;
class PLNSSplitView;
class PLNSTableView;
class PLPopUpButton;
class QWidget;

class MediaBrowser : public PLPlugin {
public:
    using Ptr = std::shared_ptr<MediaBrowser>;
    static constexpr const char* kClassName = "MediaBrowser";
    static constexpr const char* kCreatedNotification = "MediaBrowserCreatedNotification";
    static constexpr const char* kDeletedNotification = "MediaBrowserDeletedNotification";
    static constexpr const char* kRenamedNotification = "MediaBrowserRenamedNotification";
    static constexpr double kMinPagesPaneWidth = 50;
    static constexpr double kMaxPagesPaneWidth = 150;

    // Registers the kind's factory and makes the live-bin list; harmless to repeat.
    static void classSetUp();
    // A new bin, uniquely named through the plugin list, in the live-bin list.
    static Ptr create();
    ~MediaBrowser() override;

    // The live-bin list itself: walk it under its read lock.
    static MutNRLockArray<MediaBrowser>& mediaBrowsersArray();
    // The live bins' names, in list order.
    static QStringList mediaBrowsersNamesArray();
    static QList<Ptr> liveMediaBrowsers();
    // The live bin at this address; null when none is.
    static Ptr mediaBrowserForIdentity(const void* object);

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    // ---- names, labels, inspection
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void setInspected(bool inspected) override;
    // Whether the bin's tab sits in a window of its own (the grid asks).
    bool isInOwnWindow() const;

    // ---- snapshots
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    QVariantMap createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);

    // ---- actions
    void openFileBrowser();

    // ---- split-view rules (subview 0 is the pages pane)
    static bool splitViewCanCollapseSubview(int index) { return index == 0; }
    static double splitViewConstrainMinCoordinate(double proposed, int index)
    {
        (void)proposed, (void)index;
        return kMinPagesPaneWidth;
    }
    static double splitViewConstrainMaxCoordinate(double proposed, int index)
    {
        (void)proposed, (void)index;
        return kMaxPagesPaneWidth;
    }

    // ---- outlets
    MediaBrowserTriggerView* triggerView() const;
    PLPopUpButton* layersButton() const;
    PLPopUpButton* pagesButton() const;
    PLNSSplitView* splitView() const;
    QWidget* splitViewPagesSubview() const { return splitViewPagesSubview_.data(); }
    QWidget* splitViewBinSubview() const { return splitViewBinSubview_.data(); }
    PLNSTableView* pagesTableView() const;
    std::shared_ptr<MediaBrowserPagesController> pagesViewController() const { return pagesViewController_; }
    std::shared_ptr<MediaBrowserLayerMenuController> layerMenuController() const { return layerMenuController_; }
    std::shared_ptr<LocalPresetUIObject> localPresetControl() const { return localPresetControl_; }

    void prepareToBeDeleted() override;

protected:
    MediaBrowser();
    // Once a shared pointer owns the bin: wires the parts, joins the list, posts the creation.
    void finishCreation();

private:
    class GridLink;
    void _buildView();
    void awakeFromNib();
    void _loadSplitViewSnapshot(const QVariant& snapshot);
    void _selectPages(const QVariant& ids);

    QPointer<QWidget> triggerViewWidget_;
    QPointer<PLPopUpButton> layersButton_;
    QPointer<PLPopUpButton> pagesButton_;
    QPointer<PLNSSplitView> splitView_;
    QPointer<QWidget> splitViewPagesSubview_;
    QPointer<QWidget> splitViewBinSubview_;
    QPointer<PLNSTableView> pagesTableView_;
    std::shared_ptr<MediaBrowserPagesController> pagesViewController_;
    std::shared_ptr<MediaBrowserLayerMenuController> layerMenuController_;
    std::shared_ptr<LocalPresetUIObject> localPresetControl_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    std::shared_ptr<GridLink> gridLink_;
    std::atomic<bool> inList_{false};
};
