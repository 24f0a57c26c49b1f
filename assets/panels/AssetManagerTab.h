#pragma once
// The workspace window's "Assets" tab: the page pop-up ("Composition Modes", "Number FX + Chains",
// "Text + Image Styles", "Video FX + Chains"; the last is shown first) over the chosen library's
// page. The libraries come from AssetManager.
//
// Main thread. Made once at launch and installed as the workspace inspector's Assets tab.
#include "ui/workspace/InspWorkspace.h"

#include <QComboBox>
#include <QPointer>
#include <QStackedWidget>

#include <array>
#include <memory>

class AssetLibPage;

class AssetManagerTab : public WorkspaceTabList {
public:
    static constexpr int kPageCount = 4;
    static constexpr int kFirstPage = 3;

    // Made over AssetManager's libraries and installed as the Assets tab; answers the tab.
    static std::shared_ptr<AssetManagerTab> installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector);
    static std::shared_ptr<AssetManagerTab> mainInstance();

    AssetManagerTab();
    ~AssetManagerTab() override;

    // ---- WorkspaceTabList
    QWidget* listView() override { return view_; }
    void refreshForTab() override;
    void setUIItemDescription(const QString& description) override;
    // "AssetType" with a page title shows that page.
    void showAndInspectNamed(const QString& kind, const QString& name) override;

    QComboBox* typeButton() const { return typeButton_; }
    int currentPage() const { return current_; }
    AssetLibPage* page(int index) const;
    // Index outside 0 to 3, or the shown page: nothing.
    void assetTypeChanged(int index);

private:
    QPointer<QWidget> view_;
    QPointer<QComboBox> typeButton_;
    QPointer<QStackedWidget> stack_;
    std::array<QPointer<AssetLibPage>, kPageCount> pages_{};
    int current_ = -1;
};
