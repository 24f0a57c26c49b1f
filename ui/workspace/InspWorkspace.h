#pragma once
// The workspace window's content: one inspector that lives for good at the front of the
// workspace chain and shows a tab view of the project's lists (files and pages, video inputs,
// assets, presets, layers, plugins). The lists belong to other subsystems and are handed in as
// WorkspaceTabLists; each tab keeps its own panel height while the application runs, and the tab
// view's state is kept across launches under "WITabView" (the layers tab is shown at start).
//
// Main thread only; tabHeights_ is guarded by heightLock_ (a leaf).
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <mutex>

class PLNSTabView;
class PLUndoManager;
class UserDefaults;

// One list shown in a tab: what choosing the tab refreshes, and how it shows a named object.
class WorkspaceTabList {
public:
    virtual ~WorkspaceTabList() = default;
    virtual QWidget* listView() = 0;
    virtual void refreshForTab() = 0;
    virtual void setUIItemDescription(const QString& description) { (void)description; }
    // Selects one row of the list (the layers at launch).
    virtual void selectRowIndex(int row) { (void)row; }
    // Selects and inspects the named object of the kind ("Layer", "Plugin", "Capture", "BM",
    // "Window", "Display", "NDI", "Canvas", and "AssetType" for the asset pop-up's item); a
    // missing one is the list's to report.
    virtual void showAndInspectNamed(const QString& kind, const QString& name)
    {
        (void)kind;
        (void)name;
    }
};

class WorkspaceInspector : public InspectorObject {
public:
    enum Tab { FilesTab, VidInTab, AssetsTab, PresetsTab, LayersTab, PluginsTab, TabCount };
    static constexpr const char* kTabViewDefaultsKey = "WITabView";
    static constexpr const char* kUnsavedProjectTitle = "<Unsaved Project>";

    // Made and registered on the first call; put first in the workspace chain by every call
    // while it is in none (the chain may come after the first call).
    static std::shared_ptr<WorkspaceInspector> mainInstance();
    static QString tabIdentifier(Tab tab);

    explicit WorkspaceInspector(UserDefaults* defaults = nullptr);   // use mainInstance
    ~WorkspaceInspector() override;

    PLNSTabView* tabView() const;
    void setTabList(Tab tab, const std::shared_ptr<WorkspaceTabList>& list);
    std::shared_ptr<WorkspaceTabList> tabList(Tab tab) const;
    int tabHeight(int index) const;

    bool refresh() override;
    // Joins the workspace chain whenever it is in none; it never leaves.
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    void setUIItemDescription(const QString& description) override;

    void tabViewUsed() { tabViewUsed(true); }
    void tabViewUsed(bool forceWindowOpen);
    // After the user resized the panel: the selected tab keeps that height.
    void userResizedObjectView();

    void makeVisibleAndShowTab(Tab tab);
    void makeVisibleAndShowLayers();
    void makeVisibleAndInspectPresets() { makeVisibleAndShowTab(PresetsTab); }
    void makeVisibleAndInspectNamed(Tab tab, const QString& kind, const QString& name);
    void makeVisibleAndPresentVidFX() { makeVisibleAndInspectNamed(AssetsTab, QStringLiteral("AssetType"), QStringLiteral("Video FX + Chains")); }
    void makeVisibleAndInspectCanvas() { makeVisibleAndInspectNamed(LayersTab, QStringLiteral("Canvas"), QString()); }
    void makeVisibleAndInspectLayerNamed(const QString& name) { makeVisibleAndInspectNamed(LayersTab, QStringLiteral("Layer"), name); }
    void makeVisibleAndInspectPluginNamed(const QString& name) { makeVisibleAndInspectNamed(PluginsTab, QStringLiteral("Plugin"), name); }
    void makeVisibleAndInspectCaptureInputNamed(const QString& name) { makeVisibleAndInspectNamed(VidInTab, QStringLiteral("Capture"), name); }
    void makeVisibleAndInspectBMVideoInputNamed(const QString& name) { makeVisibleAndInspectNamed(VidInTab, QStringLiteral("BM"), name); }
    void makeVisibleAndInspectWindowNamed(const QString& name) { makeVisibleAndInspectNamed(VidInTab, QStringLiteral("Window"), name); }
    void makeVisibleAndInspectDisplayNamed(const QString& name) { makeVisibleAndInspectNamed(VidInTab, QStringLiteral("Display"), name); }
    void makeVisibleAndInspectNDINamed(const QString& name) { makeVisibleAndInspectNamed(VidInTab, QStringLiteral("NDI"), name); }

    // The undo history of what is edited in this panel's window (the UI builders' items).
    PLUndoManager* undoManager() const { return undoManager_.get(); }

    void applicationDidFinishLaunching();
    void presetDone() { tabViewUsed(false); }
    void applicationWillTerminate();

    static void _resetForTests();

private:
    // The panel's window, made key and raised when hidden; null when the panel has none.
    QWidget* _showWindow();
    void _joinWorkspaceChainFirst();

    UserDefaults* defaults_;
    QPointer<PLNSTabView> tabView_;
    std::array<std::shared_ptr<WorkspaceTabList>, TabCount> lists_;
    mutable std::mutex heightLock_;
    std::array<int, TabCount> tabHeights_{};
    std::uint64_t presetToken_ = 0;
    std::unique_ptr<PLUndoManager> undoManager_;
};
