// Effect panels in a layer's chain view: stacking, enable and delete, wet/dry, drops on panels
// and on the tab's scroll view, and the kinds' content views.
#include "render/fx/panels/tests/FXPanelGLTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/fx/tests/FXTestEffects.h"

#include "analysis/PreviewPopoverButton.h"
#include "assets/AssetMgrVidFX.h"
#include "assets/AssetRef.h"
#include "platform/testing/PLWaitFor.h"

#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/panels/ObjectChainView.h"
#include "render/fx/PLLUTMixer.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXObjectCrop.h"
#include "render/fx/panels/VidFXObjectView.h"
#include "render/fx/VidFXSetUp.h"
#include "render/fx/lut/M5CubeLUTLibrary.h"
#include "render/layers/Layer.h"
#include "render/fx/panels/VidFXScrollView.h"
#include "render/fx/panels/VidFXChainViews.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace fxtest;

// Tint effect that can be duplicated. The copy drags below need copy() to give a second, separate
// effect that carries the same name, which is how the tests recognise it.
class CopyableTint : public TintFXObject {
public:
    using TintFXObject::TintFXObject;
    // Makes exactly a CopyableTint, also when called through a derived class. A test that wants a
    // BoxedTint has to call createEffect itself.
    static std::shared_ptr<CopyableTint> make(const QString& resource)
    {
        return createEffect<CopyableTint>(resource, QSizeF(kNominalWidth, kNominalHeight));
    }
    Ptr copy() const override
    {
        // A deleted effect gives null instead of a copy. Otherwise the copy is built from path and
        // size, then takes the snapshot, and gets its name last so that nothing loaded from the
        // snapshot can override it.
        if (deleted())
            return nullptr;
        auto c = createEffect<CopyableTint>(resourcePath(), size());
        c->loadSnapshot(createSnapshot());
        c->setName(name());
        return c;
    }
};

// The controls have no meta-object of their own: findChildren would match every widget.
template <class T> QList<T*> controlsOf(QWidget* w)
{
    // Walks all descendants, not just direct children, and keeps those that cast to T. A control
    // nested inside a content view's layout is counted too.
    QList<T*> found;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c))
            found.append(t);
    return found;
}

// An effect whose content view is a bare layout the test fills.
class BoxedTint : public CopyableTint {
public:
    using CopyableTint::CopyableTint;
    // Registered as a content view maker for the whole process, so it is asked about other effects
    // as well and has to answer null for those. With no margins or spacing, the box is exactly 20
    // points high per row.
    static QWidget* contentView(VidFXObject& effect, QWidget* parent)
    {
        if (!dynamic_cast<BoxedTint*>(&effect))
            return nullptr;
        auto* box = new QWidget(parent);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        addRow(box);
        return box;
    }
    // Also called by a test on a box already on screen. A child added to a visible parent starts
    // hidden, and a layout gives a hidden widget no height, hence the explicit show().
    static void addRow(QWidget* box)
    {
        auto* row = new QWidget(box);
        row->setFixedHeight(20);
        box->layout()->addWidget(row);
        row->show();
    }
};

constexpr int kWidth = 300;
constexpr int kPanel = VidFXObjectView::kVidFXBarHeight;   // the test effects have no content view

// Fixture for a layer with three tints in its chain, the chain's view being the document of a
// small scroll view. Tests address effects by their index in `effects`, which stays the same
// however the chain is reordered.
class VidFXObjectViewGLTest : public FXPanelGLTest {
protected:
    void SetUp() override
    {
        FXPanelGLTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before the rest touches anything.
        if (HasFatalFailure())
            return;
        VidFXSetUp::initialize();
        TintFXObject::registerClass();
        // A function-local static, since SetUp runs for each test while the list of makers lasts
        // for the process. The comma expression registers the maker once and yields true.
        static const bool boxed = (VidFXObjectView::addContentViewMaker(&BoxedTint::contentView), true);
        (void)boxed;
        fresh();
    }
    // A new layer with three effects, its chain view shown.
    void fresh()
    {
        // A chain's view goes with its chain, so the scroll view lets go of it before the old
        // layer is torn down. Tests call fresh() again for each table row, which makes this order
        // matter on every pass but the first.
        scroll.setDocumentView(nullptr);
        if (layer)
            layer->prepareToBeDeleted();
        effects.clear();
        layer = Layer::create();
        // An ASSERT returns only from fresh(), not from the test that called it.
        ASSERT_TRUE(layer && layer->fxController());
        chain = std::dynamic_pointer_cast<VidFXChain>(layer->fxController()->chain());
        ASSERT_TRUE(chain);
        for (const char* c : {"#100000", "#200000", "#300000"}) {
            effects.append(CopyableTint::make(QLatin1String(c)));
            chain->addObject(effects.back());
        }
        // Asked for once the three effects are in the chain. Tests look up panels and read the
        // height right after this, without running the main loop.
        view = dynamic_cast<ObjectChainView*>(VidFXChainViews::viewFor(chain));
        ASSERT_TRUE(view);
        scroll.setDocumentView(view);
        scroll.resize(kWidth, 60);
        view->setMinSize(QSizeF(kWidth, 1));
        // The height of 0 is only a start. The layout sets the real one from the panels, 3 *
        // (kPanel + 1) for three effects without content views.
        view->setFrameSize(QSizeF(kWidth, 0));
        scroll.show();
    }
    void TearDown() override
    {
        // Same order as in fresh(): the scroll view drops the document before the layer, and with
        // it the chain and its view, goes away.
        scroll.setDocumentView(nullptr);
        if (layer)
            layer->prepareToBeDeleted();
        FXPanelGLTest::TearDown();
    }

    // Looks the panel up by the effect's address. Null when the effect has no panel or one of
    // another class, so tests that depend on a new panel assert on it first.
    VidFXObjectView* panel(const ObjectChainObject::Ptr& o) const
    {
        return dynamic_cast<VidFXObjectView*>(ObjectChainObjectView::viewForObject(o.get()));
    }
    QList<ObjectChainObject::Ptr> order(std::initializer_list<int> indices) const
    {
        QList<ObjectChainObject::Ptr> l;
        for (int i : indices)
            l.append(effects[i]);
        return l;
    }
    // Drops `source`'s panel on the upper or lower half of `target`'s panel.
    void dropOnPanel(const ObjectChainObject::Ptr& source, const ObjectChainObject::Ptr& target, bool upper)
    {
        // Panel bounds have y growing upwards, so the upper half lies near bottom(), the larger y:
        // kPanel - 5 for a bare panel, against 5 for the lower half.
        VidFXObjectView* t = panel(target);
        const QRectF b = t->bounds();
        // The hover must come before the drop. concludeDragOperation gets no point, so the half it
        // acts on is the one set here. The answer is MoveAction even in rows that force a copy,
        // because that flag sits on the source's panel.
        ASSERT_EQ(t->draggingUpdated(QPointF(10, upper ? b.bottom() - 5 : b.y() + 5)), Qt::MoveAction);
        t->concludeDragOperation(panel(source));
    }

    // Hover and drop of `data` at a widget point, as a drag from outside the panels would (no
    // source); answers whether the drop was taken.
    static bool dropData(QWidget* w, const QPoint& at, const QMimeData* data)
    {
        // Qt hands a drop to the widget that accepted the drag's enter event, so the enter goes
        // first, and a refused enter ends the drag as it would with a real one.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(w, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(w, &drop);
        return drop.isAccepted();
    }
    // Lists the chain by resource path, which for a tint is its colour. It casts only to
    // VidFXObject because effects loaded from a library entry are not CopyableTint.
    QStringList resources() const
    {
        QStringList out;
        for (const auto& o : chain->objects())
            out << std::static_pointer_cast<VidFXObject>(o)->resourcePath();
        return out;
    }
    // Runs what was queued to the main loop.
    static void runMainLoop()
    {
        // The second call also picks up events that were posted while the first was delivering.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Layer> layer;
    VidFXChain::Ptr chain;
    // Strong references beside the chain's own. A test that wants an effect freed on removal must
    // first reset its slot here.
    QList<std::shared_ptr<CopyableTint>> effects;
    // Not owned. It goes with its chain, so a pointer kept from before a call to fresh() is stale.
    ObjectChainView* view = nullptr;
    VidFXScrollView scroll;
};

} // namespace

TEST_F(VidFXObjectViewGLTest, PanelsStackInChainOrderWithTheirControlsInTheBar)
{
    // Each panel takes its own height plus one point of gap.
    const int chainHeight = 3 * (kPanel + 1);
    ASSERT_EQ(view->height(), chainHeight);
    for (int i = 0; i < 3; ++i) {
        VidFXObjectView* p = panel(effects[i]);
        ASSERT_TRUE(p) << i;
        EXPECT_EQ(p->parentWidget(), view);
        // With y growing upwards, the first effect sits at 2 * (kPanel + 1) and the last at 0. The
        // spare point lies above each panel, so the last one touches the bottom edge.
        EXPECT_EQ(p->specFrame(), QRectF(0, chainHeight - (kPanel + 1) * (i + 1), kWidth, kPanel)) << i;
        EXPECT_EQ(p->barHeight(), kPanel);
    }
    VidFXObjectView* p = panel(effects[0]);
    // Places the controls and sprites in the bar; their geometry is read only after this.
    p->updateSprites();
    // Widget coordinates: the lower strip of the bar, the pop-up right, the slider 2 points left of it.
    const struct Row { QWidget* control; QRect frame; } rows[] = {
        {p->compModeButton(), QRect(kWidth - 85, 15, 85, 15)},
        {p->wetDrySlider(), QRect(0, 15, kWidth - 87, 15)},
        {p->enableButton(), QRect(kWidth - 2 - 13 - 2 - 35, 1, 35, 13)},
        // The eye 2 points left of the enable button and centred on it.
        {p->previewPopoverButton(), QRect(kWidth - 2 - 13 - 2 - 35 - 2 - 24, 0, 24, 15)},
    };
    // With kWidth 300 the pop-up starts at 215, the slider is 213 wide, the enable button starts
    // at 248 and the eye at 222. Button and eye share the centre line y = 7.5.
    for (const auto& r : rows)
        EXPECT_EQ(r.control->geometry(), r.frame);
    // The caution sign 2 points left of the eye, as high as the enable button, centred on the eye.
    EXPECT_EQ(p->widgetRectForBounds(p->warningSprite()->rect), QRectF(kWidth - 2 - 13 - 2 - 35 - 2 - 24 - 2 - 13, 1, 13, 13));
    // The controls must show the effect's own items, not copies, or a change in the panel would
    // not reach the effect. The casts bring both sides to the same base pointer type so that the
    // addresses can be compared.
    EXPECT_EQ(p->wetDrySlider()->myUIObject().get(), static_cast<PLUIObjectProtocol*>(effects[0]->wetDrySlider().get()));
    EXPECT_EQ(p->compModeButton()->myUIObject().get(), static_cast<PLUIObjectProtocol*>(effects[0]->compModeButton().get()));
    EXPECT_FALSE(p->showsWarning()) << "only Quartz Composer effects warn";
}

TEST_F(VidFXObjectViewGLTest, ControlsDriveTheEffectAndTheCornerDoesNothing)
{
    VidFXObjectView* p = panel(effects[1]);
    // The button means enabled, the effect stores bypassed, so the two are opposites. The last
    // value leaves the button off, which is where the clicks below start.
    for (const bool on : {false, true, false}) {
        p->enableButton()->setBoolValue(on, true);
        EXPECT_EQ(effects[1]->bypass(), !on);
    }
    // A click on the button toggles it as the mouse would.
    for (const bool bypassed : {false, true}) {   // from off
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, p->enableButton()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        // On release the left button is named as the cause but no longer listed as held, as in a
        // real click.
        QMouseEvent release(QEvent::MouseButtonRelease, at, p->enableButton()->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(p->enableButton(), &press);
        QApplication::sendEvent(p->enableButton(), &release);
        EXPECT_EQ(effects[1]->bypass(), bypassed);
    }
    for (const double v : {0.25, 1.0, 0.0}) {
        p->wetDrySlider()->setDoubleValue(v, true);
        EXPECT_DOUBLE_EQ(effects[1]->opacity(), v);
    }
    const QRectF before = p->specFrame();
    // The press comes first, as in a real drag. The unchanged frame then shows that the handle is
    // ignored, not merely that no drag had begun.
    p->sendSpriteAction(p->resizeHandleSprite(), ObjectChainObjectView::MouseDown, QPointF());
    p->sendSpriteAction(p->resizeHandleSprite(), ObjectChainObjectView::MouseDragged, QPointF(40, -40));
    EXPECT_EQ(p->specFrame(), before);
    EXPECT_EQ(view->height(), 3 * (kPanel + 1));
}

TEST_F(VidFXObjectViewGLTest, TheDeleteCrossRemovesTheEffectAndShrinksTheChainView)
{
    // A guarded pointer, since the panel is deleted during the test.
    QPointer<VidFXObjectView> p = panel(effects[1]);
    const int height = view->height();
    std::weak_ptr<CopyableTint> weak = effects[1];
    effects[1].reset();   // the chain holds it alone
    p->sendSpriteAction(p->deleteSprite(), ObjectChainObjectView::MouseDown, QPointF());
    // Chain and height are right at once, without the main loop. effects[1] is empty from here on
    // and must not be passed to panel().
    EXPECT_EQ(chain->objects(), (QList<ObjectChainObject::Ptr>{effects[0], effects[2]}));
    EXPECT_EQ(view->height(), height - (kPanel + 1));
    EXPECT_TRUE(weak.expired());
    // The panel may outlive its effect until deferred deletes are handled. Plain event processing
    // can leave those waiting, so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull()) << "the freed effect's panel is gone";
    // The last panel still rests at the bottom, and the one above has closed the gap.
    EXPECT_EQ(panel(effects[2])->specFrame(), QRectF(0, 0, kWidth, kPanel));
}

TEST_F(VidFXObjectViewGLTest, DropsOnAPanelMoveOrCopyBeforeOrAfterIt)
{
    // `order` holds indices into `effects`, with -1 standing for a copy. In the first row effect 2
    // dropped on the upper half of effect 0 lands before it, giving 2, 0, 1; in the third a forced
    // copy of 0 follows 2 and the original stays.
    const struct Row { int source, target; bool upper, copy; QList<int> order; } rows[] = {
        {2, 0, true, false, {2, 0, 1}},
        {0, 1, false, false, {1, 0, 2}},
        {0, 2, false, true, {0, 1, 2, -1}},
        {2, 0, true, true, {-1, 0, 1, 2}},
    };
    for (const auto& r : rows) {
        fresh();
        // Set on the dragged panel, not the target: the drop reads it from its source.
        panel(effects[r.source])->setForceCopyOnDrag(r.copy);
        dropOnPanel(effects[r.source], effects[r.target], r.upper);
        const auto got = chain->objects();
        // Fatal on a mismatch, because the loop below indexes r.order by the chain's size.
        ASSERT_EQ(got.size(), r.order.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (r.order[i] < 0) {
                EXPECT_FALSE(effects.contains(std::static_pointer_cast<CopyableTint>(got[i]))) << "a copy";
                EXPECT_EQ(got[i]->name(), effects[r.source]->name());
            } else {
                EXPECT_EQ(got[i], effects[r.order[i]]) << i;
            }
        }
        EXPECT_EQ(view->height(), int(got.size()) * (kPanel + 1));
    }
}

TEST_F(VidFXObjectViewGLTest, DropsOnTheScrollViewAppendAndAMoveFromElsewhereReleasesLater)
{
    const auto other = Layer::create();
    const auto otherChain = std::dynamic_pointer_cast<VidFXChain>(other->fxController()->chain());
    const auto stranger = CopyableTint::make(QStringLiteral("#400000"));
    otherChain->addObject(stranger);
    // Asking for this view gives the second chain its panels. Without it there would be no panel
    // for `stranger` to be dragged from.
    auto* otherView = dynamic_cast<ObjectChainView*>(VidFXChainViews::viewFor(otherChain));
    otherView->setFrameSize(QSizeF(kWidth, 0));

    // Own chain, move: to the end.
    scroll.concludeDragOperation(panel(effects[0]), Qt::MoveAction);
    EXPECT_EQ(chain->objects(), order({1, 2, 0}));
    // A move inside one chain only reorders it, so nothing is left to release later.
    EXPECT_EQ(scroll.pendingReleaseCount(), 0);

    // Another chain, move: a copy at once, the effect leaves its chain with the timer.
    scroll.concludeDragOperation(panel(stranger), Qt::MoveAction);
    ASSERT_EQ(chain->count(), 4);
    EXPECT_NE(chain->objects().last(), stranger);
    EXPECT_EQ(chain->objects().last()->name(), stranger->name());
    // Until the timer fires, the original is still in its old chain while the copy is already in
    // the new one.
    EXPECT_EQ(otherChain->objects(), (QList<ObjectChainObject::Ptr>{stranger}));
    EXPECT_EQ(scroll.pendingReleaseCount(), 1);
    // Called directly instead of waiting for the timer to run out.
    scroll.releaseTimerCallback();
    EXPECT_EQ(otherChain->count(), 0);
    EXPECT_EQ(ObjectChainLayout::calculateChainHeight(otherChain.get()), 0);
    EXPECT_EQ(view->height(), 4 * (kPanel + 1));

    // Copy from any chain appends a copy; a mask that is neither does nothing.
    scroll.concludeDragOperation(panel(effects[1]), Qt::CopyAction);
    EXPECT_EQ(chain->count(), 5);
    scroll.concludeDragOperation(panel(effects[1]), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(chain->count(), 5);
    // The fixture tears down only its own layer, so a second one has to be prepared for deletion
    // here.
    other->prepareToBeDeleted();
}

TEST_F(VidFXObjectViewGLTest, KindsShowTheirItemsUnderTheWetDryRow)
{
    const auto crop = VidFXObjectCrop::createWithSharedContext(CanvasRenderContext::sharedDevice(), QSizeF(64, 48));
    const auto mixer = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(64, 48), M5CubeLUTLibrary::create({}));
    ASSERT_TRUE(crop && mixer);
    // Expected numbers of sliders and pop-ups in each kind's content view. The effects pile up in
    // the chain from row to row, which does no harm since only the new effect's own panel is
    // checked.
    const struct Row { VidFXObject::Ptr fx; int sliders, popUps; } rows[] = {
        {crop, 4, 0},
        {mixer, 1, 2},
    };
    for (const auto& r : rows) {
        chain->addObject(r.fx);
        // Adding in code refits the view only when the main loop runs. Refitting by hand gives the
        // new effect its panel now.
        ObjectChainLayout::refit(chain.get());
        VidFXObjectView* p = panel(r.fx);
        ASSERT_TRUE(p && p->contentView()) << r.fx->className().toStdString();
        EXPECT_EQ(controlsOf<PLSliderControl>(p->contentView()).size(), r.sliders);
        EXPECT_EQ(controlsOf<PLPopUpButton>(p->contentView()).size(), r.popUps);
        EXPECT_EQ(p->height(), kPanel + p->contentView()->sizeHint().height());
        p->updateSprites();
        // Widget coordinates, y downwards: the content starts where the bar ends.
        EXPECT_EQ(p->contentView()->geometry().top(), kPanel);
    }
    // The mixer's slider is its own item.
    const auto* fx = static_cast<PLLUTMixer*>(mixer.get());
    const auto sliders = controlsOf<PLSliderControl>(panel(mixer)->contentView());
    ASSERT_EQ(sliders.size(), 1);
    sliders.front()->setDoubleValue(0.3, true);
    EXPECT_DOUBLE_EQ(fx->mixSlider()->doubleValue(), 0.3);
}

TEST_F(VidFXObjectViewGLTest, APanelFollowsItsContentViewsHeight)
{
    // Goes through createEffect because the inherited make() would build a CopyableTint, for which
    // the content view maker answers null.
    const auto boxed = VidFXObject::createEffect<BoxedTint>(QStringLiteral("#500000"), QSizeF(80, 60));
    chain->addObject(boxed);
    ObjectChainLayout::refit(chain.get());
    VidFXObjectView* p = panel(boxed);
    ASSERT_TRUE(p && p->contentView());
    const int before = view->height();
    EXPECT_EQ(p->height(), kPanel + 20);
    BoxedTint::addRow(p->contentView());
    // Adding the row posts a layout request to the box. Delivering only that type shows that the
    // panel grows because of it and not through some other queued refit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(p->height(), kPanel + 40);
    // Content goes from 20 to 40 points, and the chain view grows by the same 20.
    EXPECT_EQ(view->height(), before + 20);
    EXPECT_EQ(p->specFrame(), QRectF(0, 0, kWidth, kPanel + 40)) << "last in the chain";
}

TEST_F(VidFXObjectViewGLTest, LibraryEntryDropsPlaceTheEntrysEffectsAsOneRun)
{
    const auto saved = AssetRefVidFXChain::create();
    // Builds one effect's snapshot. The class name has to be one that is registered, which SetUp
    // does for TintFXObject, as the drop creates the effects from it.
    const auto tint = [](const char* c) {
        return QVariantMap{{QStringLiteral("className"), QStringLiteral("TintFXObject")},
                           {QStringLiteral("resourcePath"), QString::fromLatin1(c)}};
    };
    saved->setName(QStringLiteral("two"));
    saved->setAssetSnapDict({{QStringLiteral("itemArray"), QVariantList{tint("#a00000"), tint("#b00000")}}});
    // The same chain in an entry the library does not hold: what another program may drag in.
    const auto stranger = AssetRefVidFXChain::create();
    stranger->setName(saved->name());
    // Same name and same effects as the library's entry, so a refusal can only come from it being
    // a different entry.
    stranger->setAssetSnapDict(saved->assetSnapDict());
    std::unique_ptr<QMimeData> foreign(AssetRef::createMimeData({stranger}));
    saved->setDeletable(true);
    AssetMgrVidFX::mainInstance()->addAsset(saved);
    std::unique_ptr<QMimeData> entry(AssetRef::createMimeData({saved}));
    QMimeData garbage;
    // Filed under the asset drag type but with unreadable content, so the type alone must not get
    // it accepted.
    garbage.setData(QString::fromLatin1(VidFXScrollView::kAssetRefDragType), QByteArrayLiteral("not an archive"));
    const QStringList a{QStringLiteral("#100000")}, b{QStringLiteral("#200000")}, c{QStringLiteral("#300000")};
    const QStringList run{QStringLiteral("#a00000"), QStringLiteral("#b00000")};
    enum Where { UpperHalf, LowerHalf, ScrollView };
    const struct Row { const char* name; const QMimeData* data; Where where; bool taken; QStringList order; } rows[] = {
        {"upper half: before", entry.get(), UpperHalf, true, a + run + b + c},
        {"lower half: after", entry.get(), LowerHalf, true, a + b + run + c},
        {"scroll view: appended", entry.get(), ScrollView, true, a + b + c + run},
        {"garbage on a panel", &garbage, UpperHalf, false, a + b + c},
        {"garbage on the scroll view", &garbage, ScrollView, false, a + b + c},
        {"an entry the library does not hold on a panel", foreign.get(), LowerHalf, false, a + b + c},
        {"an entry the library does not hold on the scroll view", foreign.get(), ScrollView, false, a + b + c},
    };
    for (const auto& r : rows) {
        fresh();
        VidFXObjectView* target = panel(effects[1]);
        // Widget points have y growing downwards, the reverse of dropOnPanel: 5 is the upper half
        // and kPanel - 5 the lower. Drops on a scroll area arrive at its viewport, so that is the
        // widget to send to.
        const bool taken = r.where == ScrollView
            ? dropData(scroll.viewport(), QPoint(10, 10), r.data)
            : dropData(target, QPoint(10, r.where == UpperHalf ? 5 : kPanel - 5), r.data);
        EXPECT_EQ(taken, r.taken) << r.name;
        EXPECT_EQ(resources(), r.order) << r.name;
        // Taken drops make five panels, refused ones leave three, and the height is right without
        // running the main loop.
        EXPECT_EQ(view->height(), int(r.order.size()) * (kPanel + 1)) << r.name;
        // The drag state must be cleared after a refusal as well as after a drop, or the target
        // would go on behaving as if a drag were over it.
        EXPECT_FALSE(target->processingDrop()) << r.name;
        EXPECT_FALSE(scroll.dragging()) << r.name;
    }
    // The library instance is shared by the whole process, so the entry must not be left for later
    // tests.
    AssetMgrVidFX::mainInstance()->removeAsset(saved);
}

TEST_F(VidFXObjectViewGLTest, EditsInCodeRefitTheChainViewOnceTheMainLoopRuns)
{
    const auto extra = [] { return CopyableTint::make(QStringLiteral("#600000")); };
    // Static so that the lambdas without captures can name it.
    static const QVariantMap tint{{QStringLiteral("className"), QStringLiteral("TintFXObject")},
                                  {QStringLiteral("resourcePath"), QStringLiteral("#800000")}};
    // The lambdas that use `effects` capture by reference and run after fresh(), so they act on
    // the current row's effects and not on those present when the table was built.
    const struct Row { const char* name; std::function<void(VidFXChain&)> edit; int count; } rows[] = {
        {"add", [&](VidFXChain& c) { c.addObject(extra()); }, 4},
        {"insert", [&](VidFXChain& c) { c.insertObject(extra(), 0); }, 4},
        {"remove", [&](VidFXChain& c) { c.removeObject(effects[1].get()); }, 2},
        {"remove at index", [](VidFXChain& c) { c.removeObjectAtIndex(0); }, 2},
        {"remove all", [](VidFXChain& c) { c.removeAllObjects(); }, 0},
        {"prep and remove all", [](VidFXChain& c) { c.prepAndRemoveAllObjects(); }, 0},
        {"load a snapshot", [](VidFXChain& c) { c.loadSnapshot({{QStringLiteral("itemArray"), QVariantList{tint, tint}}}); }, 2},
        {"load no snapshot", [](VidFXChain& c) { c.loadSnapshot({}); }, 0},
        {"move within", [&](VidFXChain& c) { c.moveObjectToBeforeObject(effects[2], effects[0]); }, 3},
    };
    for (const auto& r : rows) {
        fresh();
        r.edit(*chain);
        runMainLoop();
        EXPECT_EQ(chain->count(), r.count) << r.name;
        // The refit makes the view's panels follow the chain; an empty chain keeps a floor height.
        EXPECT_EQ(view->findChildren<ObjectChainObjectView*>(Qt::FindDirectChildrenOnly).size(), r.count) << r.name;
        // Three effects plus one make 4 * (kPanel + 1). The empty chain is left out, as its view
        // does not shrink to 0.
        if (r.count > 0) {
            EXPECT_EQ(view->height(), r.count * (kPanel + 1)) << r.name;
        }
    }
    // A move out of the chain into another re-fits both.
    fresh();
    const auto other = Layer::create();
    const auto otherChain = std::dynamic_pointer_cast<VidFXChain>(other->fxController()->chain());
    const auto stranger = CopyableTint::make(QStringLiteral("#700000"));
    otherChain->addObject(stranger);
    auto* otherView = dynamic_cast<ObjectChainView*>(VidFXChainViews::viewFor(otherChain));
    ASSERT_TRUE(otherView);
    // Settles the other view at one panel first, so the height checked after the move can only
    // come from the move.
    runMainLoop();
    EXPECT_EQ(otherView->height(), kPanel + 1);
    chain->moveObjectToAfterObject(effects[0], stranger);
    runMainLoop();
    EXPECT_EQ(view->height(), 2 * (kPanel + 1));
    EXPECT_EQ(otherView->height(), 2 * (kPanel + 1));
    other->prepareToBeDeleted();
}

TEST_F(VidFXObjectViewGLTest, ThePreviewShowsTheEffectsInputAndOutputOnlyWhileItsPopoverIsOpen)
{
    const auto& fx = effects[0];   // paints #100000
    PreviewPopoverButton* b = panel(fx)->previewPopoverButton();
    ASSERT_TRUE(b);
    const QColor in(0, 0, 255), out(0x10, 0, 0);

    // Closed: the frame passes, nothing is kept or read back.
    std::weak_ptr<PLMTLTextureImage> input;
    {
        // The frame lives only in this block. Once it ends, a texture still alive would mean the
        // closed preview had kept it.
        const auto frame = solidFrame(in, 16, 16);
        input = frame->texture();
        runPass(*fx, frame);
        EXPECT_EQ(centre(frame), out.rgb());
    }
    EXPECT_TRUE(input.expired());
    EXPECT_EQ(b->readBackCount(), 0);

    b->buttonClicked();
    ASSERT_TRUE(b->popoverOpen());
    EXPECT_EQ(b->popover()->geometry().x(), panel(fx)->mapToGlobal(QPoint(0, 0)).x() + panel(fx)->width()) << "right edge";
    // The input picture is the same blue in all rows. Bypassed or fully dry, the effect passes its
    // input on, so the output picture is blue too; otherwise it is the tint.
    const struct Row { const char* name; bool bypass; double wetDry; QColor after; } rows[] = {
        {"processed", false, 1.0, out},
        {"bypassed", true, 1.0, in},
        {"dry", false, 0.0, in},
    };
    for (const auto& r : rows) {
        fx->setBypass(r.bypass);
        panel(fx)->wetDrySlider()->setDoubleValue(r.wetDry, true);
        // Counted before the pass. Read-back finishes some time later, and one pass adds two,
        // input and output, so the wait is for reads + 2.
        const int reads = b->readBackCount();
        runPass(*fx, solidFrame(in, 16, 16));
        ASSERT_TRUE(PLWaitFor([&] { return b->readBackCount() >= reads + 2; })) << r.name;
        // Image 0 is the input, image 1 the output. Alpha is forced to opaque on the left because
        // QColor::rgb() always has it so; only the colour is compared.
        EXPECT_EQ(b->previewImage(0).pixel(8, 8) | 0xff000000u, in.rgb()) << r.name;
        EXPECT_EQ(b->previewImage(1).pixel(8, 8) | 0xff000000u, r.after.rgb()) << r.name;
    }
    EXPECT_TRUE(b->twoPreviews());

    b->buttonClicked();
    EXPECT_FALSE(b->popoverOpen());
    // With the popover closed nobody watches the tap, which is the state in which frames pass
    // without being kept.
    EXPECT_FALSE(fx->previewTap()->watched());
}

TEST_F(VidFXObjectViewGLTest, APanelTornDownWhileItsEffectRendersLeavesTheEffectNothingToCall)
{
    const auto& fx = effects[0];
    QPointer<VidFXObjectView> p = panel(fx);
    ASSERT_TRUE(p);
    p->previewPopoverButton()->buttonClicked();   // the tap is watched
    ASSERT_TRUE(fx->previewTap()->watched());
    ASSERT_TRUE(fx->viewDelegate());
    // Made up front on this thread; the render thread only cycles through them.
    QList<std::shared_ptr<PLFrame>> frames;
    for (int i = 0; i < 40; ++i)
        frames.append(solidFrame(QColor(0, 0, 255), 16, 16));
    std::atomic<int> passes{0};
    std::atomic<bool> stop{false};
    std::thread render([&] {
        // Runs until told to stop, but for at least 20 passes even if the stop comes early.
        for (int i = 0; !stop.load() || i < 20; ++i) {
            VidFXChainMsgPtr message(frames[i % frames.size()], nullptr);
            fx->processPassedPtr(&message);
            // Moves the wet/dry item from the render thread as well, since the panel's slider
            // shows that item and is a second way in which the effect could reach a deleted panel.
            fx->wetDrySlider()->setDoubleValue((i % 10) / 10.0, true);
            passes.fetch_add(1);
        }
    });
    // Makes sure rendering is under way, so the delete below falls among running passes.
    ASSERT_TRUE(PLWaitFor([&] { return passes.load() >= 5; }));
    delete p.data();   // as its chain view going would
    const int before = passes.load();
    // Ten more passes guarantee that some begin after the panel is gone.
    ASSERT_TRUE(PLWaitFor([&] { return passes.load() >= before + 10; }));
    stop.store(true);
    render.join();
    EXPECT_FALSE(p);
    EXPECT_FALSE(fx->viewDelegate());
    EXPECT_FALSE(fx->previewTap()->watched());
    // The effect goes on working and its teardown finds no panel to tell.
    const auto frame = solidFrame(QColor(0, 0, 255), 16, 16);
    // The thread leaves wet/dry somewhere from 0 to 0.9. Full wet is needed for the output to be
    // the pure tint.
    fx->wetDrySlider()->setDoubleValue(1.0, true);
    runPass(*fx, frame);
    EXPECT_EQ(centre(frame), QColor(0x10, 0, 0).rgb());
    chain->removeObject(fx.get());
    fx->prepareToBeDeleted();
    runMainLoop();
}

TEST_F(VidFXObjectViewGLTest, ThePreviewButtonTakesTheTitleColourAndAnswersTheChainsAudio)
{
    VidFXObjectView* p = panel(effects[1]);
    PreviewPopoverButton* b = p->previewPopoverButton();
    // A reference to the colours that all panels share, so the test edits them in place and puts
    // the saved copy back afterwards.
    QVariantMap& dict = ObjectChainObjectView::_objectChainColorDict();
    const QVariantMap saved = dict;
    const struct Row { const char* name; QVariant colour; QColor tint; } rows[] = {
        {"title colour", QColor(20, 160, 220), QColor(20, 160, 220)},
        {"none: the button text colour", QVariant(), b->palette().color(QPalette::ButtonText)},
    };
    for (const auto& r : rows) {
        // Starts from the saved attributes, not from what the previous row left. An invalid colour
        // stands for a missing key, in which case the eye falls back to the button's text colour.
        QVariantMap attrs = saved.value(QStringLiteral("titleBarFontAttribs")).toMap();
        if (r.colour.isValid())
            attrs.insert(QStringLiteral("NSColor"), r.colour);
        else
            attrs.remove(QStringLiteral("NSColor"));
        dict.insert(QStringLiteral("titleBarFontAttribs"), attrs);
        // Changing the dictionary alone redraws nothing; the eye takes its new colour through this
        // notification.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(ObjectChainObjectView::kRedrawNotification));
        runMainLoop();
        const QImage eye = b->image().convertToFormat(QImage::Format_ARGB32);
        const QImage open = b->alternateImage().convertToFormat(QImage::Format_ARGB32);
        // Fatal on a mismatch, since the pixels read below must lie inside the image.
        ASSERT_EQ(eye.size(), QSize(24, 15)) << r.name;
        // Pixel (12, 7) is the middle of the 24 by 15 eye and coloured in the outlined image.
        // Pixel (6, 7), off to the side, tells the two apart: coloured in the filled eye,
        // transparent in the outlined one.
        EXPECT_EQ(eye.pixel(12, 7), r.tint.rgb()) << r.name;
        EXPECT_EQ(open.pixel(6, 7), r.tint.rgb()) << r.name << ": the filled eye";
        EXPECT_EQ(qAlpha(eye.pixel(6, 7)), 0) << r.name << ": the outlined eye";
    }
    dict = saved;

    const auto source = std::make_shared<MirxObject>();
    // The source is set on the chain, and the existing panel's button must have it at once,
    // without the main loop. Clearing it has to reach the button the same way.
    chain->setAudioSource(source);
    EXPECT_EQ(b->audioSource(), source);
    chain->setAudioSource({});
    EXPECT_EQ(b->audioSource(), nullptr);
}
