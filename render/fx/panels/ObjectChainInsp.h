#pragma once
// What the one inspector of a kind of object chain (video effects, value effects) is made of: the
// shown chain's view in a scroll view that takes dropped objects, a tab view whose first page is
// shown for a chain that may not be edited and whose last page holds the add pop-up, and a close
// button. Inspecting a chain replaces the one shown. The kinds say what the pop-up adds and which
// view shows a chain.
// Main thread only. The chain's item array is read under its read lock.
#include "render/fx/panels/VidFXScrollView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QTabWidget>

class ObjectChainInspector : public InspectorObject {
public:
    ~ObjectChainInspector() override;

    // Builds the panel (needs a widget application; nothing without one). It is the inspector's
    // object view, so the inspector takes room in its chain's view.
    void awakeFromNib();
    QWidget* view() const { return inspectorView(); }

    bool refresh() override;
    // One chain at a time: a chain given here replaces the inspected one.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;

    virtual void closeButtonUsed() = 0;
    virtual void assetFXPopUpButtonUsed() = 0;
    // Drops on the chain's object panels and on the scroll view; the tab view's last page
    // (editable) or its first.
    void setChainEditable(bool editable);
    bool chainEditable() const { return chainEditable_; }

    PLPopUpButton* assetFXPopUpButton() const { return assetFXPopUpButton_.data(); }
    VidFXScrollView* scrollView() const { return scrollView_.data(); }
    QTabWidget* saveAsVsAddNewTabView() const { return tabView_.data(); }

    void prepareToBeDeleted() override;

protected:
    ObjectChainInspector(const QString& name, const QString& firstPageTitle);
    // The view showing the only inspected object when it is a chain of the kind, else null.
    virtual QWidget* _chainViewOf(const std::shared_ptr<MirxObject>& object) = 0;
    // The add pop-up is made: the kind fills it (and keeps it filled).
    virtual void _attachAssetPopUp(PLPopUpButton* popUp) = 0;
    // Teardown: the kind lets its pop-up filler and any view it made go.
    virtual void _prepareKindToBeDeleted() {}

private:
    QString firstPageTitle_;
    bool chainEditable_ = true;
    QPointer<VidFXScrollView> scrollView_;
    QPointer<QTabWidget> tabView_;
    QPointer<PLPopUpButton> assetFXPopUpButton_;
};
