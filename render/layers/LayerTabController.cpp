/*
 * Keeps a tab's title, receiver description, placement and panel pointer under one lock, and
 * passes changes to the panel through LayerTabOnPanel. Setters change a field inside the lock and
 * tell the panel after releasing it, because a panel that reads the model back takes the same
 * lock. createSnapshot pulls the placement from the panel, while loadSnapshot pushes one to it or
 * asks for a panel to be shown. Teardown happens once; after it, loads and content changes are
 * ignored.
 */
#include "render/layers/LayerTabController.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "render/layers/LayerSeams.h"

namespace {

const QStringList& placementKeys()
{
    static const QStringList keys = {QStringLiteral("RestWin"), QStringLiteral("RestContent"),
                                     QStringLiteral("lastWinFrameSnap"), QStringLiteral("lastWinFrame"),
                                     QStringLiteral("wind"), QStringLiteral("tbIndx"),
                                     QStringLiteral("tabSnap"), QStringLiteral("tbSlctd")};
    return keys;
}

// Copies just the placement keys, leaving absent ones absent: {"wide": 1920, "RestWin": true}
// becomes {"RestWin": true}.
QVariantMap placementOf(const QVariantMap& snapshot)
{
    QVariantMap placement;
    for (const QString& key : placementKeys())
        if (snapshot.contains(key))
            placement.insert(key, snapshot.value(key));
    return placement;
}

} // namespace

void LayerTabOnPanel(const std::weak_ptr<LayerTabController>& model, std::function<void(LayerTabPanelDelegate&)> f)
{
    if (model.expired())
        return;   // also in a destructor: nothing holds the panel's model any more
    // The model is locked again on main because it may have gone by then. The panel told is the
    // one set at that moment, and p keeps it alive while f runs.
    runOnMain([weak = model, f = std::move(f)] {
        if (const auto m = weak.lock())
            if (const auto p = m->panel())
                f(*p);
    }, true);
}

LayerTabController::LayerTabController(const std::shared_ptr<Layer>& layer)
    : layer_(layer),
      placement_({{QStringLiteral("RestWin"), true}, {QStringLiteral("RestContent"), true}})
{
}

LayerTabController::~LayerTabController() = default;

QString LayerTabController::controllerTabTitle() const
{
    std::lock_guard g(fieldLock_);
    return title_;
}

// Setting the same title again tells the panel nothing. The inner block ends the lock before the
// panel is told, since tabTitleChanged may call controllerTabTitle and std::mutex is not
// recursive.
void LayerTabController::setControllerTabTitle(const QString& title)
{
    {
        std::lock_guard g(fieldLock_);
        if (title_ == title)
            return;
        title_ = title;
    }
    LayerTabOnPanel(weak_from_this(), [](LayerTabPanelDelegate& p) { p.tabTitleChanged(); });
}

QString LayerTabController::tabReceiverDescription() const
{
    std::lock_guard g(fieldLock_);
    return receiverDescription_;
}

void LayerTabController::setTabReceiverDescription(const QString& description)
{
    {
        std::lock_guard g(fieldLock_);
        receiverDescription_ = description;
    }
    // The description shares the title's callback, and it is sent even when the text is unchanged.
    LayerTabOnPanel(weak_from_this(), [](LayerTabPanelDelegate& p) { p.tabTitleChanged(); });
}

void LayerTabController::updateUIItemDescriptionsWithLayerName(const QString& layerName)
{
    (void)layerName;
}

std::shared_ptr<LayerTabPanelDelegate> LayerTabController::panel() const
{
    std::lock_guard g(fieldLock_);
    return panel_.lock();
}

void LayerTabController::setPanel(const std::weak_ptr<LayerTabPanelDelegate>& panel)
{
    std::lock_guard g(fieldLock_);
    panel_ = panel;
}

void LayerTabController::selectMyWindowTab()
{
    LayerTabOnPanel(weak_from_this(), [](LayerTabPanelDelegate& p) { p.selectTab(); });
}

void LayerTabController::redrawTabWindow()
{
    LayerTabOnPanel(weak_from_this(), [](LayerTabPanelDelegate& p) { p.redrawTabWindow(); });
}

void LayerTabController::tabContentChanged()
{
    if (deleted())
        return;
    LayerTabOnPanel(weak_from_this(), [](LayerTabPanelDelegate& p) { p.tabContentChanged(); });
}

// False is stored as a missing key, which loadSnapshot reads back as false. createSnapshot sets
// the key from the flag again, so the flag decides.
void LayerTabController::setRestoreContent(bool restore)
{
    restoreContent_.store(restore);
    std::lock_guard g(fieldLock_);
    if (restore)
        placement_.insert(QStringLiteral("RestContent"), true);
    else
        placement_.remove(QStringLiteral("RestContent"));
}

void LayerTabController::setTabPlacement(const QVariantMap& placement)
{
    std::lock_guard g(fieldLock_);
    placement_ = placementOf(placement);
}

QVariantMap LayerTabController::createSnapshot()
{
    // The window is read on main only; elsewhere the last placement stands.
    if (const auto p = isMainThread() ? panel() : nullptr)
        setTabPlacement(p->tabPlacementSnapshot());
    // Locked only here: panel() and setTabPlacement above take this lock themselves.
    std::lock_guard g(fieldLock_);
    // Whether the content is restored is the model's to say, panel or not.
    if (restoreContent_.load())
        placement_.insert(QStringLiteral("RestContent"), true);
    else
        placement_.remove(QStringLiteral("RestContent"));
    return placement_;
}

void LayerTabController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const QVariantMap placement = placementOf(snapshot);
    // A missing "RestContent" counts as false, although a new tab starts with true.
    restoreContent_.store(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("RestContent"))).value_or(false));
    {
        std::lock_guard g(fieldLock_);
        placement_ = placement;
        // The old frame key is not kept for later saves, but the panel or showLayerTab below still
        // gets it in the full snapshot.
        placement_.remove(QStringLiteral("lastWinFrame"));
    }
    // An existing panel places itself, so no second one is asked for.
    if (const auto p = isMainThread() ? panel() : nullptr) {
        p->loadTabPlacementSnapshot(snapshot);
        return;
    }
    const bool restoreWin = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("RestWin"))).value_or(false);
    // Asking for a panel needs "RestWin" true, the main thread and a map under "wind"; otherwise
    // the placement is just kept. shared_from_this requires the tab to be owned by a shared_ptr.
    if (restoreWin && isMainThread() && snapshot.value(QStringLiteral("wind")).typeId() == QMetaType::QVariantMap)
        LayerSeams::showLayerTab(shared_from_this(), snapshot);
}

void LayerTabController::prepareToBeDeleted()
{
    // The exchange lets one caller through, so a repeated teardown does not tell the panel twice.
    if (deleted_.exchange(true))
        return;
    LayerTabOnPanel(weak_from_this(), [](LayerTabPanelDelegate& p) { p.tabModelDeleted(); });
}
