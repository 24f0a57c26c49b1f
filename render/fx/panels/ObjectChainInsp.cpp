/*
 * Builds and runs the panel that shows one object chain at a time. awakeFromNib lays out the
 * scroll view, the tabs, the add pop-up and the close button; refresh then puts the inspected
 * chain's view into the scroll view and widens the panel to suit. Until awakeFromNib has run the
 * widget pointers are null, so the other methods test them before use. Subclasses supply the
 * chain's view and the content of the pop-up through virtual methods.
 */
#include "render/fx/panels/ObjectChainInsp.h"

#include "control/chains/ObjectChain.h"
#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/ObjectChainView.h"
#include "ui/controls/PLButton.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>

ObjectChainInspector::ObjectChainInspector(const QString& name, const QString& firstPageTitle)
    : InspectorObject(name), firstPageTitle_(firstPageTitle)
{
}

ObjectChainInspector::~ObjectChainInspector()
{
    // The class-wide ones die at process exit, after the application: their panels are left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    delete objectView();   // owned here until a window adopts it
}

void ObjectChainInspector::awakeFromNib()
{
    // A second call finds the object view and returns, so the panel is built once. Under a plain
    // QCoreApplication the cast gives null, and no widget may be made there.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new VidFXScrollView(view);
    column->addWidget(scrollView_, 1);
    tabView_ = new QTabWidget(view);
    tabView_->addTab(new QWidget, firstPageTitle_);
    auto* addTab = new QWidget;
    auto* addRow = new QVBoxLayout(addTab);
    addRow->setContentsMargins(0, 0, 0, 0);
    assetFXPopUpButton_ = new PLPopUpButton(addTab);
    addRow->addWidget(assetFXPopUpButton_);
    tabView_->addTab(addTab, QStringLiteral("Add"));
    // The last page is the one for an editable chain, which matches chainEditable_ starting as
    // true.
    tabView_->setCurrentIndex(tabView_->count() - 1);
    column->addWidget(tabView_);
    auto* close = new PLButton(view);
    close->setTitle(QStringLiteral("Close"));
    close->setPreventClickInspect(true);
    // shared_from_this needs a shared_ptr that already owns the inspector, so this method cannot
    // be called from a constructor.
    close->setTarget(shared_from_this());
    close->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto i = std::dynamic_pointer_cast<ObjectChainInspector>(t))
            i->closeButtonUsed();
    });
    column->addWidget(close);
    view->adjustSize();
    setObjectView(view);
    // A click on the add pop-up must not inspect it.
    assetFXPopUpButton_->setPreventClickInspect(true);
    assetFXPopUpButton_->setTarget(shared_from_this());
    assetFXPopUpButton_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto i = std::dynamic_pointer_cast<ObjectChainInspector>(t))
            i->assetFXPopUpButtonUsed();
    });
    _attachAssetPopUp(assetFXPopUpButton_.data());
}

bool ObjectChainInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    if (!scrollView_)
        return changed;
    // The old view is taken out before the new one is looked up, so the early return below leaves
    // the scroll view empty rather than showing a chain that is no longer inspected.
    scrollView_->setDocumentView(nullptr);
    const auto objects = inspectedObjects();
    QWidget* chainView = objects.size() == 1 ? _chainViewOf(objects.first()) : _chainViewOf(nullptr);
    if (!chainView)
        return changed;
    scrollView_->setDocumentView(chainView);
    QSizeF visible = scrollView_->documentVisibleRect().size();
    // The panel is widened to the chain's widest effect panel, or its right-hand controls are
    // clipped out of reach (the panel's own width was only its first layout's).
    if (auto* shown = qobject_cast<ObjectChainView*>(chainView); shown && objectView())
        if (const auto c = shown->chain()) {
            QWidget* view = objectView();
            // The panel width that the scroll view does not show. With a panel of 300, a visible
            // width of 280 and a widest effect panel of 340, spare is 20 and the panel grows to
            // 360.
            const int spare = std::max(0, view->width() - int(visible.width()));
            const int widest = ObjectChainLayout::calculateMinChainWidth(c.get());
            if (view->width() < widest + spare) {
                view->resize(widest + spare, view->height());
                visible.setWidth(widest);   // what the scroll view shows once laid out again
            }
        }
    // The visible area is the minimum size, so a chain shorter than the scroll view still fills
    // it.
    chainView->setMinimumSize(visible.toSize());
    chainView->resize(int(visible.width()), chainView->height());
    return changed;
}

void ObjectChainInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);
}

void ObjectChainInspector::setChainEditable(bool editable)
{
    chainEditable_ = editable;
    if (const auto chain = std::dynamic_pointer_cast<ObjectChain>(firstInspectedObject())) {
        const auto g = chain->itemArray().readGuard();
        for (const auto& object : chain->itemArray().array())
            if (ObjectChainObjectView* panel = ObjectChainObjectView::viewForObject(object.get()))
                panel->setAllowDrop(editable);
    }
    if (scrollView_)
        scrollView_->setAllowDrop(editable);
    // With the two pages made in awakeFromNib this picks page 1 for an editable chain and page 0
    // for any other.
    if (tabView_)
        tabView_->setCurrentIndex(editable ? tabView_->count() - 1 : 0);
}

void ObjectChainInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    uninspectAll();
    if (assetFXPopUpButton_)
        assetFXPopUpButton_->prepareToBeDeleted();
    // The chain's view leaves the scroll view before the subclass hook runs, because that hook may
    // let go of a view the subclass made.
    if (scrollView_)
        scrollView_->setDocumentView(nullptr);
    _prepareKindToBeDeleted();
    InspectorObject::prepareToBeDeleted();
}
