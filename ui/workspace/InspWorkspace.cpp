/*
 * Runs the workspace inspector's panel, from its creation at launch to saving its tab view at
 * exit. mainInstance makes the one shared inspector, registers it and moves it to the front of the
 * workspace chain. Using a tab leads to tabViewUsed, which gives the panel that tab's stored
 * height, refreshes its list and asks for the chains to be laid out again; userResizedObjectView
 * supplies those heights. The makeVisible methods bring up the hosting window before they select a
 * tab. Without a QApplication no panel or tab view is built, so the methods check for both.
 */
#include "ui/workspace/InspWorkspace.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QVBoxLayout>

namespace {
// Returns a reference, so that mainInstance can fill the slot and _resetForTests can empty it. The
// static is created on first use and so does not depend on start-up order between source files.
std::shared_ptr<WorkspaceInspector>& instanceSlot()
{
    static std::shared_ptr<WorkspaceInspector> instance;
    return instance;
}

constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 480;   // every tab's height until the user resizes it
} // namespace

QString WorkspaceInspector::tabIdentifier(Tab tab)
{
    // Must stay in the order of Tab. The text serves as both the tab's label and the key
    // makeVisibleAndShowTab looks up: VidInTab is 1 and gives "Vid In".
    static const char* ids[TabCount] = {"Files", "Vid In", "Assets", "Presets", "Layers", "Plugins"};
    return tab >= 0 && tab < TabCount ? QString::fromLatin1(ids[tab]) : QString();
}

std::shared_ptr<WorkspaceInspector> WorkspaceInspector::mainInstance()
{
    auto& slot = instanceSlot();
    if (!slot) {
        slot = std::make_shared<WorkspaceInspector>();
        // Done only on creation, whereas the chain check below runs on every call.
        InspectorChainManager::registerInspectorObject(slot);
    }
    // Made before the chains exist (the launch wires its tabs first), it joins as soon as they do.
    if (!slot->chain())
        slot->_joinWorkspaceChainFirst();
    return slot;
}

void WorkspaceInspector::_joinWorkspaceChainFirst()
{
    setNeedsRefresh();
    refresh();
    // Always the first panel of the workspace chain.
    const auto self = sharedInspector();
    // Index 0 is already right, so only a later position needs the move. self keeps the inspector
    // alive between its removal and its insertion.
    if (const auto chain = this->chain(); chain && chain->itemArray().lockIndexOfIdenticalPtr(this) > 0) {
        chain->removeObject(this);
        chain->insertObject(self, 0);
    }
}

// defaults_ is declared before undoManager_ and is therefore set by the time the undo manager
// receives it.
WorkspaceInspector::WorkspaceInspector(UserDefaults* defaults)
    : InspectorObject(QStringLiteral("Workspace Inspector")),
      defaults_(defaults ? defaults : &UserDefaults::standardUserDefaults()),
      undoManager_(std::make_unique<PLUndoManager>(defaults_))
{
    setWorkspaceInspector(true);
    // Gives tabHeight usable values even when no panel is built below.
    tabHeights_.fill(kPanelHeight);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        auto* panel = new InspObjectView();
        panel->resize(kPanelWidth, kPanelHeight);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        tabView_ = new PLNSTabView(panel);
        layout->addWidget(tabView_);
        for (int t = 0; t < TabCount; ++t) {
            auto* page = new InspFormatView();
            // setTabList adds a list's view to this layout; a page without one would stay empty.
            new QVBoxLayout(page);
            tabView_->addTabViewItem(page, tabIdentifier(Tab(t)), tabIdentifier(Tab(t)));
        }
        setObjectView(panel);
        panel->setRightJustifiedTitle(QString::fromLatin1(kUnsavedProjectTitle));
        // Read back rather than taken from the constant, because a widget may limit the size it is
        // given.
        const int h = panel->height();
        tabHeights_.fill(h);
        const QVariant stored = defaults_->objectForKey(QString::fromLatin1(kTabViewDefaultsKey));
        if (stored.isValid()) {
            tabView_->loadSnapshot(stored.toMap(), false);
            // Comes after loadSnapshot so that the layers tab wins over whatever selection was
            // saved.
            tabView_->selectTabViewItemAtIndex(LayersTab);
        }
        tabView_->setPreventClickInspect(true);
        // Connected last, so that adding tabs and loading the saved state cannot call tabViewUsed
        // while the object is still being built.
        tabView_->setAction([this](PLNSTabView*) { tabViewUsed(true); });
    }
    setUIItemDescription(QString());
    // The observer holds a plain this pointer, so the token is kept for the destructor to remove
    // it.
    presetToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("PresetDoneNotification"), nullptr, [this](const PLNotification&) { presetDone(); });
}

WorkspaceInspector::~WorkspaceInspector()
{
    NotificationCenter::defaultCenter().removeObserver(presetToken_);
    // deleteLater leaves the deletion to the event loop, so the panel may still be handling an
    // event now. The tab view is its child and goes with it.
    if (auto* panel = objectView())
        panel->deleteLater();
}

PLNSTabView* WorkspaceInspector::tabView() const
{
    // The QPointer turns null by itself if the widget is destroyed first.
    return tabView_.data();
}

void WorkspaceInspector::setTabList(Tab tab, const std::shared_ptr<WorkspaceTabList>& list)
{
    if (tab < 0 || tab >= TabCount)
        return;
    lists_[tab] = list;
    if (tabView_ && list && list->listView())
        if (QWidget* page = tabView_->widget(tab); page && page->layout())
            page->layout()->addWidget(list->listView());
    // Sent again so that the list just stored gets its description too.
    setUIItemDescription(QString());
}

std::shared_ptr<WorkspaceTabList> WorkspaceInspector::tabList(Tab tab) const
{
    return tab >= 0 && tab < TabCount ? lists_[tab] : nullptr;
}

int WorkspaceInspector::tabHeight(int index) const
{
    std::lock_guard<std::mutex> lock(heightLock_);
    return index >= 0 && index < TabCount ? tabHeights_[index] : 0;
}

bool WorkspaceInspector::refresh()
{
    if (deleted())
        return false;
    return InspectorObject::refresh();
}

bool WorkspaceInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // The answer tells whether membership changed. Being in a chain already is no change, and
    // there is no branch that removes the inspector.
    if (chain())
        return false;
    return InspectorChainManager::quietlyAddInspectorToWorkspaceChain(sharedInspector());
}

void WorkspaceInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Read back from the base class instead of using the argument, since the constructor and
    // setTabList pass an empty string.
    const QString d = uiItemDescription();
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(d));
    // Also in Tab order, but worded apart from the identifiers. With d as "W", the layers list
    // gets "W -> 'Layers'" and the video list "W -> 'Video Inputs'".
    static const char* parts[TabCount] = {"Files", "Video Inputs", "Assets", "Presets", "Layers", "Plugins"};
    for (int t = 0; t < TabCount; ++t)
        if (lists_[t])
            lists_[t]->setUIItemDescription(QStringLiteral("%1 -> '%2'").arg(d, QString::fromLatin1(parts[t])));
}

void WorkspaceInspector::tabViewUsed(bool forceWindowOpen)
{
    InspObjectView* panel = objectView();
    // A panel that is its own window() has not been placed in a host window yet, so there is
    // nothing to show or lay out.
    if (!chain() || !panel || !tabView_ || panel->window() == panel)
        return;
    QWidget* window = panel->window();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Tested after the flag is set, because Qt hides a window when its flags change. presetDone
    // passes false, so a finished preset does not open the window.
    if (forceWindowOpen && !window->isVisible()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    const int i = tabView_->indexOfSelectedTabViewItem();
    if (i < 0 || i >= TabCount)
        return;
    const int h = tabHeight(i);
    // Qt's y grows downward: keeping the top edge is keeping y.
    const QRect f = panel->geometry();
    panel->setGeometry(f.x(), f.y(), f.width(), h);
    panel->setExpandedSize(QSize(f.width(), h));
    // Only the width is matched here; heights in the chain are left to resizeChainViews at the
    // end.
    if (QWidget* super = panel->parentWidget())
        super->resize(f.width(), super->height());
    if (const auto& list = lists_[i])
        list->refreshForTab();
    formatSupplierMayHaveChanged(tabView_);
    InspectorChainManager::resizeChainViews();
}

// Stores the height that tabViewUsed later applies. If the layers tab is dragged to 600, entry 4
// becomes 600 and the other tabs keep theirs.
void WorkspaceInspector::userResizedObjectView()
{
    InspObjectView* panel = objectView();
    if (!panel || !tabView_)
        return;
    const int i = tabView_->indexOfSelectedTabViewItem();
    if (i < 0 || i >= TabCount)
        return;
    // The expanded size is preferred because the panel's current height need not be its full one.
    // The lock is taken only afterwards, so no widget is called while it is held.
    const int h = panel->expandedSize().isValid() ? panel->expandedSize().height() : panel->height();
    std::lock_guard<std::mutex> lock(heightLock_);
    tabHeights_[i] = h;
}

QWidget* WorkspaceInspector::_showWindow()
{
    InspObjectView* panel = objectView();
    if (!panel || panel->window() == panel)
        return nullptr;
    QWidget* window = panel->window();
    // A window whose chain was folded away shows it again with the tab asked for.
    InspectorChainManager::mainManager().setWorkspaceChainShown(true);
    if (!window->isVisible()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

void WorkspaceInspector::makeVisibleAndShowTab(Tab tab)
{
    if (!_showWindow() || !tabView_)
        return;
    tabView_->selectTabViewItemAtIndex(tabView_->indexOfTabViewItemWithIdentifier(tabIdentifier(tab)));
}

void WorkspaceInspector::makeVisibleAndShowLayers()
{
    QWidget* window = _showWindow();
    if (!window || !tabView_)
        return;
    tabView_->selectTabViewItemAtIndex(LayersTab);
    // _showWindow raises only a window it had to open; this also brings forward one that was
    // already visible.
    window->raise();
}

void WorkspaceInspector::makeVisibleAndInspectNamed(Tab tab, const QString& kind, const QString& name)
{
    if (!_showWindow() || !tabView_)
        return;
    // The tab is selected before its list is asked, so the named object is shown on a page that is
    // already in front.
    makeVisibleAndShowTab(tab);
    if (const auto& list = tabList(tab))
        list->showAndInspectNamed(kind, name);
}

void WorkspaceInspector::applicationDidFinishLaunching()
{
    if (const auto& layers = lists_[LayersTab])
        layers->selectRowIndex(1);
    // Runs even when no layers list was set; a repeated start does nothing.
    InspectorChainManager::mainManager().start();
}

void WorkspaceInspector::applicationWillTerminate()
{
    if (!tabView_)
        return;
    const QVariantMap snapshot = tabView_->createSnapshot();
    // An empty snapshot is not written, so the state saved earlier survives.
    if (snapshot.isEmpty())
        return;
    defaults_->setObject(snapshot, QString::fromLatin1(kTabViewDefaultsKey));
    defaults_->synchronize();
}

void WorkspaceInspector::_resetForTests()
{
    auto& slot = instanceSlot();
    if (slot) {
        // The chain holds its own reference, so emptying the slot alone would leave the old
        // inspector alive in the chain.
        slot->removeFromChain();
        slot.reset();
    }
}
