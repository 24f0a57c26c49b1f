/*
 * Drives one controller over a private address space: receivers are bound to addresses, a refresh
 * is run by hand, and the rows, cells, inspector calls and drag payload are checked. The space is
 * handed to the controller before the window is shown, so the tree is built from the test's own
 * nodes. Tests call redrawWorkspaceDSTimer themselves and use its answer with the reload count to
 * tell a reload from a rest. Rows are looked up by path in the outline's model, whether expanded
 * or not, while a cell has to be scrolled into sight and laid out before it can be used.
 */
#include "control/routing/panels/WorkspaceDSOutlineViewCtrlr.h"

#include "app/services/LockScreenController.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiverDelegateProtocol.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/panels/WorkspaceDSView.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Stands in for an inspector pane and remembers the receiver inspected last. Both inspect calls
// replace it, so the pane never holds more than one.
class FakePane : public NodeReceiverPaneProtocol {
public:
    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& r) override { inspected = r; }
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& r) override { inspected = r; }
    void uninspectThisObject(PLNodeReceiver*) override { inspected.reset(); }
    void uninspectAll() override { inspected.reset(); }
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const override { return inspected; }
    void setNeedsRefresh(bool) override {}
    std::shared_ptr<PLNodeReceiver> inspected;
};

class WorkspaceDSWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UIItemsSetUp::classSetUp(); }
    void SetUp() override
    {
        // Set before a test shows the window; without a root of its own the tree would be built
        // from the application-wide address space.
        ctrl.setAddressSpaceRoot(space);
        item = ctrl.installMenuItem(&menu);
    }
    void TearDown() override
    {
        // The display ends first, so that no refresh reads the tree while its receivers and nodes
        // are taken down. The lock screen and the inspector lookup outlive a test, so they are
        // reset here, where a test left early by a failed ASSERT passes too.
        ctrl.endDisplaying();
        for (auto& r : receivers)
            r->prepareToBeDeleted();
        space->prepareToBeDeleted();
        LockScreenController::deactivateLockScreen();
        RoutingSeams::receiverInspectorInstance.set(nullptr);
    }
    // Makes a receiver of the given kind listening at src. The space starts empty, so the node is
    // asked for with true before the receiver is created on it. The receivers list keeps the
    // receiver alive until TearDown, even when the test drops the returned pointer.
    template <class Kind>
    std::shared_ptr<Kind> bind(const QString& src, const QString& description)
    {
        space->findNodeForAddress(src, true);
        auto r = Kind::createWithSrc(src, true, space);
        r->setReceiverDescription(description);
        receivers.push_back(r);
        return r;
    }
    PLNSOutlineView* outline() { return ctrl.outlineView(); }
    QModelIndex top(int row) { return outline()->model()->index(row, 0); }
    // The index of the first row at that path (depth first through what is shown).
    QModelIndex find(const QString& path, bool listener = false)
    {
        // A std::function rather than a plain auto lambda, because the walk calls itself by name.
        std::function<QModelIndex(const QModelIndex&)> walk = [&](const QModelIndex& parent) -> QModelIndex {
            auto* m = outline()->model();
            for (int i = 0; i < m->rowCount(parent); ++i) {
                const QModelIndex x = m->index(i, 0, parent);
                const auto row = ctrl.itemAtIndex(x);
                // A node's row and the rows of its listeners share one path, so the path alone is
                // ambiguous. For /OSC/fader, listener false finds the node and true finds the
                // receiver's row under it.
                if (row && row->path() == path && row->hasDelegate() == listener)
                    return x;
                if (const QModelIndex f = walk(x); f.isValid())
                    return f;
            }
            return {};
        };
        return walk({});
    }
    // Brings the row into sight and places the cells at once instead of at the next turn of the
    // loop. Null when the row still has no cell. Fetch the cell again after expanding or
    // reloading, since cells are made anew then.
    WorkspaceDSView* cellFor(const QModelIndex& i)
    {
        outline()->scrollTo(i);
        ctrl.layoutVisibleCellsNow();
        return ctrl.cellAtIndex(i);
    }

    // Members are destroyed in reverse order, so the controller goes before the receivers and the
    // space its tree was built from.
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    std::vector<PLNodeReceiver::Ptr> receivers;
    WorkspaceDSOutlineViewCtrlr ctrl;
    QMenu menu;
    QAction* item = nullptr;
};

} // namespace

TEST_F(WorkspaceDSWindowTest, MenuCommandOpensAndClosesAndDoesNothingUnderTheLock)
{
    EXPECT_FALSE(ctrl.isDisplaying());
    EXPECT_TRUE(item->isCheckable());
    item->trigger();
    EXPECT_TRUE(ctrl.isDisplaying());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(ctrl.window()->isVisible());
    item->trigger();
    EXPECT_FALSE(ctrl.isDisplaying());
    EXPECT_FALSE(item->isChecked());
    // The window is only hidden: the pointer is still used here, and the same window can be shown
    // again.
    EXPECT_FALSE(ctrl.window()->isVisible());
    EXPECT_EQ(outline()->model()->rowCount(), 0);   // a hidden window's outline shows nothing

    LockScreenController::activateLockScreen();
    // Triggering a checkable action flips its check mark before the command runs, so an unchecked
    // item afterwards shows that the controller put the mark back when it refused to open.
    item->trigger();
    EXPECT_FALSE(ctrl.isDisplaying());
    EXPECT_FALSE(item->isChecked());
    LockScreenController::deactivateLockScreen();

    // Closing the window by its title bar ends the display too.
    ctrl.beginDisplaying();
    // No event loop runs between this call and the checks, so the display has to end within
    // close() itself.
    ctrl.window()->close();
    EXPECT_FALSE(ctrl.isDisplaying());
    EXPECT_FALSE(item->isChecked());
}

TEST_F(WorkspaceDSWindowTest, NoListenerShowsTheNoticeAndAnUnchangedTreeIsNotReloaded)
{
    ctrl.beginDisplaying();
    // A space without listeners gives one row with the notice, not an empty outline.
    ASSERT_EQ(outline()->model()->rowCount(), 1);
    const auto cell = cellFor(top(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textField()->text(), WorkspaceDSObject::kNoDataSourcesName);
    EXPECT_TRUE(cell->textField()->preventDrag());

    // Showing the window has already loaded the tree, so reloads are counted from here and not
    // from zero.
    const int reloads = ctrl.reloadCount();
    EXPECT_FALSE(ctrl.redrawWorkspaceDSTimer());
    EXPECT_EQ(ctrl.reloadCount(), reloads);

    bind<FloatNodeReceiver>(QStringLiteral("/OSC/fader"), QStringLiteral("Fader"));
    EXPECT_TRUE(ctrl.redrawWorkspaceDSTimer());
    EXPECT_EQ(ctrl.reloadCount(), reloads + 1);
    // The walk goes through the model, so the row is found although its parents are collapsed.
    EXPECT_TRUE(find(QStringLiteral("/OSC/fader"), true).isValid());
    EXPECT_FALSE(ctrl.redrawWorkspaceDSTimer());
    EXPECT_EQ(ctrl.reloadCount(), reloads + 1);
}

namespace {
// An owner that names the item its receivers belong to; the name may change at any time.
class NamedOwner : public PLNodeReceiverDelegateProtocol {
public:
    // Read anew at each call. Changing the name moves nothing in the address space, so a refresh
    // can notice it only by asking the listeners for their descriptions again.
    std::optional<QString> receiverOwnerUIItemDescription() const override { return name; }
    QString name = QStringLiteral("Slider A");
};
// A listener that is no receiver and dies without leaving its node.
class BareListener : public OSCNodeDelegateProtocol {};
} // namespace

// A refresh skips the rebuild while no node or delegate changed; every change a rebuild would
// show still reloads once, whether or not it moved the address space, and then rests again.
TEST_F(WorkspaceDSWindowTest, EveryChangeReloadsOnceAndAnIdleSpaceDoesNot)
{
    const auto fader = bind<FloatNodeReceiver>(QStringLiteral("/OSC/a/fader"), QStringLiteral("Opacity"));
    // Bound without a description of its own, so that its row shows the owner's, "Slider A".
    const auto owned = bind<FloatNodeReceiver>(QStringLiteral("/OSC/owned"), QString());
    const auto owner = std::make_shared<NamedOwner>();
    owned->setDelegate(owner);
    // The one strong reference to this listener. Resetting it in a later step destroys the
    // listener while its entry stays on the node, which works only as long as the node doesn't
    // keep it alive.
    auto bare = std::make_shared<BareListener>();
    ctrl.beginDisplaying();
    // A missing row answers "<no row>", so a failed lookup shows up as a readable mismatch instead
    // of a null access.
    const auto described = [&](const QString& path) {
        const auto row = ctrl.itemAtIndex(find(path, true));
        return row ? row->delegateDescription() : QStringLiteral("<no row>");
    };
    ASSERT_EQ(described(QStringLiteral("/OSC/owned")), QStringLiteral("Slider A"));

    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // The steps share one space and depend on their order. /OSC/b is made by the third step, gets
    // a second listener in the fourth and loses it in the fifth; the rename turns /OSC/a/fader
    // into /OSC/c/fader, the path at which the last step expects the row gone.
    const Step steps[] = {
        {"a listener's own description", [&] { fader->setReceiverDescription(QStringLiteral("Hue")); },
         [&] { return described(QStringLiteral("/OSC/a/fader")) == QStringLiteral("Hue"); }},
        {"the owning item's description", [&] { owner->name = QStringLiteral("Slider B"); },
         [&] { return described(QStringLiteral("/OSC/owned")) == QStringLiteral("Slider B"); }},
        {"a listener on a new node", [&] { bind<FloatNodeReceiver>(QStringLiteral("/OSC/b"), QStringLiteral("Gain")); },
         [&] { return described(QStringLiteral("/OSC/b")) == QStringLiteral("Gain"); }},
        {"a second listener on a node that has one",
         [&] { space->findNodeForAddress(QStringLiteral("/OSC/b"), false)->addDelegate(bare); },
         [&] { return ctrl.itemAtIndex(find(QStringLiteral("/OSC/b"))) && ctrl.itemAtIndex(find(QStringLiteral("/OSC/b")))->numberOfChildren() == 2; }},
        {"a listener gone without leaving its node", [&] { bare.reset(); },
         [&] { return ctrl.itemAtIndex(find(QStringLiteral("/OSC/b")))->numberOfChildren() == 1; }},
        {"a node renamed", [&] { ASSERT_TRUE(space->renameAddress(QStringLiteral("/OSC/a"), QStringLiteral("/OSC/c"))); },
         [&] { return find(QStringLiteral("/OSC/c/fader"), true).isValid() && !find(QStringLiteral("/OSC/a/fader"), true).isValid(); }},
        {"a listener that left", [&] { fader->prepareToBeDeleted(); },
         [&] { return !find(QStringLiteral("/OSC/c/fader"), true).isValid(); }},
    };
    // Nothing changed since the window was shown, so this refresh must rest; otherwise the first
    // step could pass on a leftover reload.
    EXPECT_FALSE(ctrl.redrawWorkspaceDSTimer());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int reloads = ctrl.reloadCount();
        // An ASSERT that fails inside a change leaves only that lambda, so the checks below still
        // run for the step.
        step.change();
        EXPECT_TRUE(ctrl.redrawWorkspaceDSTimer());
        EXPECT_EQ(ctrl.reloadCount(), reloads + 1);
        EXPECT_TRUE(step.shown());
        // The second refresh rests only if the first one kept the new tree as the one to compare
        // with.
        EXPECT_FALSE(ctrl.redrawWorkspaceDSTimer());
        EXPECT_EQ(ctrl.reloadCount(), reloads + 1);
    }
}

TEST_F(WorkspaceDSWindowTest, ExpandStatesAreKeptWithoutAFilterAndAFilterExpandsEverything)
{
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/a/fader"), QStringLiteral("Opacity"));
    bind<BoolNodeReceiver>(QStringLiteral("/MIDI/ch. 1/note [36]"), QStringLiteral("Kick"));
    ctrl.beginDisplaying();
    const QModelIndex osc = find(QStringLiteral("/OSC"));
    ASSERT_TRUE(osc.isValid());
    // Expanded through the view, as a user would do it; the controller has to learn of it and
    // record the state under the path.
    outline()->expand(osc);
    EXPECT_TRUE(ctrl.expandStates().value(QStringLiteral("/OSC")));

    // A change reloads; the expanded row stays expanded.
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/b"), QStringLiteral("Hue"));
    ASSERT_TRUE(ctrl.redrawWorkspaceDSTimer());
    // A reload can leave earlier indexes invalid, so each row is looked up again by its path.
    // /MIDI was never expanded and has to stay collapsed.
    EXPECT_TRUE(outline()->isExpanded(find(QStringLiteral("/OSC"))));
    EXPECT_FALSE(outline()->isExpanded(find(QStringLiteral("/MIDI"))));

    // Setting the text is enough to apply the filter, without a refresh. "KICK" matches the
    // description "Kick", so case is ignored, and only the /MIDI branch is left at the top level.
    ctrl.searchField()->setText(QStringLiteral("KICK"));
    EXPECT_EQ(ctrl.filterString(), QStringLiteral("KICK"));
    ASSERT_EQ(outline()->model()->rowCount(), 1);
    const QModelIndex kick = find(QStringLiteral("/MIDI/ch. 1/note [36]"), true);
    ASSERT_TRUE(kick.isValid());
    // Climbs from the listener's row through its node up to /MIDI: a match is in reach only if
    // every row above it is expanded.
    for (QModelIndex p = kick.parent(); p.isValid(); p = p.parent())
        EXPECT_TRUE(outline()->isExpanded(p));
    // Expanding and collapsing under a filter records nothing.
    const auto before = ctrl.expandStates();
    outline()->collapse(find(QStringLiteral("/MIDI")));
    EXPECT_EQ(ctrl.expandStates(), before);

    ctrl.searchField()->setText(QString());
    // Clearing the field gives a null string, which stands for no filter.
    EXPECT_TRUE(ctrl.filterString().isNull());
    EXPECT_EQ(outline()->model()->rowCount(), 2);
    // Both branches are back with the states from before the filter: /OSC expanded by the test,
    // /MIDI never expanded without a filter.
    EXPECT_TRUE(outline()->isExpanded(find(QStringLiteral("/OSC"))));
    EXPECT_FALSE(outline()->isExpanded(find(QStringLiteral("/MIDI"))));
}

TEST_F(WorkspaceDSWindowTest, OnlyReceiverRowsDragAndAClickOnTheTextTogglesTheRow)
{
    const auto r = bind<FloatNodeReceiver>(QStringLiteral("/OSC/drag"), QStringLiteral("Drag me"));
    ctrl.beginDisplaying();
    const QModelIndex nodeRow = find(QStringLiteral("/OSC"));
    WorkspaceDSView* nodeCell = cellFor(nodeRow);
    ASSERT_TRUE(nodeCell);
    EXPECT_TRUE(nodeCell->textField()->preventDrag());
    EXPECT_TRUE(nodeCell->dsDragSourceSnapshotsDict().isEmpty());
    {
        QWidget* label = nodeCell->textField();
        // Press and release fall on the same point, so the pointer covers no drag distance and the
        // label takes the pair as a click.
        const QPointF at(label->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &press);
        QCoreApplication::sendEvent(label, &release);
    }
    EXPECT_TRUE(outline()->isExpanded(nodeRow));
    // Expands the rest, so that the listener's row can be scrolled into sight. Its cell is fetched
    // after this, because expanding makes cells again.
    outline()->expandAll();

    WorkspaceDSView* cell = cellFor(find(QStringLiteral("/OSC/drag"), true));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textField()->text(), QStringLiteral("Drag me"));
    EXPECT_FALSE(cell->textField()->preventDrag());
    const QVariantMap dict = cell->dsDragSourceSnapshotsDict();
    // One entry: the key names the receiver's kind and the value is its snapshot, whose src holds
    // the address.
    ASSERT_EQ(dict.keys(), QStringList{QStringLiteral("FloatNodeReceiver")});
    EXPECT_EQ(dict.value(QStringLiteral("FloatNodeReceiver")).toMap().value(QStringLiteral("src")).toString(),
              QStringLiteral("/OSC/drag"));
    // The payload is a plain property list that reads back whole.
    EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(PLKeyedArchive::archivedDataWithRootObject(dict)).toMap(), dict);
    EXPECT_EQ(WorkspaceDSViewDragSource::writableTypesForPasteboard(), QStringList{QStringLiteral("com.palund.DataSourceDrag")});
}

TEST_F(WorkspaceDSWindowTest, InspectButtonInspectsTheListenerAlone)
{
    const auto pane = std::make_shared<FakePane>();
    // Answers the pane for the float receiver's inspector name and null for others. The lambda
    // holds its own reference to the pane until TearDown clears the lookup.
    RoutingSeams::receiverInspectorInstance.set([pane](const QString& name) -> std::shared_ptr<NodeReceiverPaneProtocol> {
        return name == QLatin1String(FloatNodeReceiver::kInspectorClassName) ? pane : nullptr;
    });
    int shown = 0;
    // Set before the window is shown, because a cell receives its callback when it is constructed.
    ctrl.setShowInspector([&shown] { ++shown; });
    const auto r = bind<FloatNodeReceiver>(QStringLiteral("/OSC/insp"), QStringLiteral("Inspect me"));
    ctrl.beginDisplaying();
    outline()->expandAll();
    WorkspaceDSView* cell = cellFor(find(QStringLiteral("/OSC/insp"), true));
    ASSERT_TRUE(cell);
    // Tests the button's own hidden flag; isVisible would also depend on the widgets above it.
    ASSERT_FALSE(cell->inspectButton()->isHidden());
    cell->inspectButton()->click();
    EXPECT_EQ(pane->inspected, r);
    EXPECT_EQ(shown, 1);
    // A node row has no button.
    EXPECT_TRUE(cellFor(find(QStringLiteral("/OSC")))->inspectButton()->isHidden());
}

TEST_F(WorkspaceDSWindowTest, ARowDroppedOnASliderBindsItAndAButtonRefusesIt)
{
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/dropped"), QStringLiteral("Source"));
    ctrl.beginDisplaying();
    outline()->expandAll();
    WorkspaceDSView* cell = cellFor(find(QStringLiteral("/OSC/dropped"), true));
    ASSERT_TRUE(cell);
    // The drag itself, with the session replaced: what it would put on the pasteboard.
    QMimeData mime;
    // The payload is copied out during the call, since m need not outlive it. Answering true
    // reports the session as run.
    DataSourceDrag::setSessionRunner([&mime](QObject*, QMimeData* m) {
        mime.setData(DataSourceDrag::kPasteboardType, m->data(DataSourceDrag::kPasteboardType));
        return true;
    });
    {
        QWidget* label = cell->textField();
        // The move covers 35 + 1 = 36 pixels by Manhattan length, well beyond Qt's default start
        // distance of 10.
        const QPointF a(5, 5), b(40, 6);
        QMouseEvent press(QEvent::MouseButtonPress, a, label->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, b, label->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, b, label->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &press);
        QCoreApplication::sendEvent(label, &move);
        QCoreApplication::sendEvent(label, &release);
    }
    // Put back before the next ASSERT, since the runner refers to the local mime and must not stay
    // installed after the test returns.
    DataSourceDrag::setSessionRunner(nullptr);
    ASSERT_TRUE(mime.hasFormat(DataSourceDrag::kPasteboardType));

    QWidget host;
    auto* slider = new PLSliderControl(&host);
    slider->setGeometry(0, 0, 120, 18);
    auto* button = new PLButton(&host);
    button->setGeometry(0, 30, 60, 20);
    host.resize(140, 60);
    host.show();
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &refused);
    EXPECT_FALSE(refused.isAccepted());   // a float source is no button's receiver kind

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &drop);
    const auto item = std::dynamic_pointer_cast<PLUIObject>(slider->myObject());
    ASSERT_TRUE(item);
    QStringList sources;
    // The item may hold other receivers as well, so the dropped address is looked for among all
    // their sources.
    for (const auto& r : item->receivers())
        sources << r->srcString();
    EXPECT_TRUE(sources.contains(QStringLiteral("/OSC/dropped")));
    // These receivers were not made by bind, so TearDown doesn't know them and they are taken down
    // here.
    for (const auto& r : item->receivers())
        r->prepareToBeDeleted();
}
