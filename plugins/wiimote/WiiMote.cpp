/*
 * Joins the Wii Remote engine to its plugin panel, its options controller and the OSC address
 * menu. The engine reports changes through callbacks that hop to the main thread, where the panel
 * reads the current state back from the engine. User actions go the other way, from the Detect
 * button or the options inspector through this class to the engine. Construction takes two steps,
 * so methods that can run early test for a missing engine, and after deletion the entry points for
 * user actions do nothing.
 */
#include "plugins/wiimote/WiiMote.h"

#include "audio/panels/SimpleLevelView.h"
#include "platform/foundation/MainThread.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/wiimote/WMOptionsController.h"
#include "plugins/wiimote/WMOptionsInsp.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// One key serves both saving and loading, so the two cannot drift apart.
const QString kDetect = QStringLiteral("detect");
} // namespace

void WiiMote::classSetUp()
{
    PLPlugin::classSetUp();
    WMOptionsController::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("WiiMote"), [] { return std::static_pointer_cast<PLPlugin>(WiiMote::create()); });
}

WiiMote::Ptr WiiMote::create()
{
    // The setup cannot sit in the constructor, because shared_from_this() works only once a
    // shared_ptr owns the object.
    Ptr plugin(new WiiMote);
    plugin->_finishCreation();
    return plugin;
}

WiiMote::WiiMote()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("WiiMote"));
    // This runs setPluginName before the engine exists, so that method must cope with a null
    // engine. _finishCreation later hands the chosen name to the engine.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(220, 60));
}

WiiMote::~WiiMote()
{
    // prepareToBeDeleted may already have run, so the teardown is not repeated here.
    if (!deleted())
        prepareToBeDeleted();
}

void WiiMote::_finishCreation()
{
    // The callbacks below hold this weak pointer. A strong one would form a cycle, plugin to
    // engine to callback to plugin, and the plugin would never be freed.
    const std::weak_ptr<WiiMote> weak = std::static_pointer_cast<WiiMote>(shared_from_this());
    engine_ = WiiMoteEngine::create(pluginName());
    optionsController_ = std::make_shared<WMOptionsController>();
    optionsController_->setWiimote(std::static_pointer_cast<WiiMote>(shared_from_this()));

    // Called on the kit thread: the panel follows on main.
    const auto onMain = [weak](void (WiiMote::*fn)()) {
        // Wraps a member function for use from another thread. The plugin is locked and tested
        // inside the main-thread call, because it may be deleted between the event and the moment
        // that call runs.
        return [weak, fn] {
            runOnMain([weak, fn] {
                if (const auto p = weak.lock(); p && !p->deleted())
                    ((*p).*fn)();
            }, true);
        };
    };
    WiiMoteEngine::Host host;
    // The arguments are dropped on purpose: _showStatus and _showBattery read the engine when they
    // run, so a delayed call shows the current state and not an old one.
    host.statusChanged = [f = onMain(&WiiMote::_showStatus)](const QString&) { f(); };
    host.batteryChanged = [f = onMain(&WiiMote::_showBattery)](bool, double) { f(); };
    host.nodesChanged = [] { runOnMain([] { OSCAddressSpaceMenu::refreshMenu(); }, true); };
    engine_->setHost(std::move(host));
    // The remote's nodes were made with the engine.
    OSCAddressSpaceMenu::refreshMenu();

    detectButton_ = ButtonUIObject::create();
    detectButton_->setButtonType(0);
    detectButton_->setTitle(QStringLiteral("Detect"));
    detectButton_->setPreventClickInspect(true);
    detectButton_->setAction(PLUIAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->detectButtonUsed();
    }));

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("WiiMote"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    detectControl_ = new PLButton(view);
    detectControl_->setObjectName(QStringLiteral("detectButton"));
    detectControl_->setMinimumSize(60, 22);
    // detectButton_ holds the title and the action, and detectControl_ is the widget that shows
    // it; this call links the two.
    detectButton_->addView(detectControl_);
    row->addWidget(detectControl_, 0);
    batteryView_ = new SimpleLevelView(view);
    batteryView_->setObjectName(QStringLiteral("batteryView"));
    batteryView_->setMinimumSize(40, 8);
    batteryView_->setMaximumHeight(10);
    // Starts hidden and appears when _showBattery finds that the engine wants it shown.
    batteryView_->setHidden(true);
    row->addWidget(batteryView_, 1);
    column->addLayout(row);
    statusLabel_ = new PLNSTextLabel(view);
    statusLabel_->setObjectName(QStringLiteral("statusText"));
    column->addWidget(statusLabel_);
    column->addStretch(1);
    setContentView(view);
    // Pushes before this point found no Detect button, so the description is sent again now that
    // it exists.
    pushUIItemDescriptionToItems(uiItemDescription());
}

void WiiMote::_showStatus()
{
    if (statusLabel_ && engine_)
        statusLabel_->setStringValue(engine_->statusText());
}

void WiiMote::_showBattery()
{
    if (!batteryView_ || !engine_)
        return;
    batteryView_->setVal(engine_->batteryLevel());
    batteryView_->setHidden(!engine_->batteryShown());
}

QString WiiMote::statusText() const
{
    return engine_ ? engine_->statusText() : QString();
}

void WiiMote::detectButtonUsed()
{
    if (!deleted() && engine_)
        engine_->detectButtonUsed();
}

void WiiMote::setLedState(int state)
{
    if (!deleted() && engine_)
        engine_->setLedState(state);
}

void WiiMote::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    // The base class is told first. The controller may be missing if this is called before
    // _finishCreation has made it.
    if (deleted() || !optionsController_)
        return;
    if (inspected)
        WMOptionsController::inspectThisObject(optionsController_);
    else
        WMOptionsController::uninspectThisObject(optionsController_);
}

void WiiMote::setPluginName(const QString& name)
{
    if (deleted())
        return;
    PLPlugin::setPluginName(name);
    if (engine_) {
        // Reads the name back from the base class, so the engine gets the name actually kept. The
        // address menu is refreshed after the engine has the new name.
        engine_->setPluginName(pluginName());
        OSCAddressSpaceMenu::refreshMenu();
    }
}

void WiiMote::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (detectButton_)
        detectButton_->setUIItemDescription(description);
}

void WiiMote::applicationWillTerminateNotification()
{
    if (engine_)
        engine_->applicationWillTerminate();
}

void WiiMote::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The controller goes first, so the inspector drops it while the button, the engine and the
    // base class are still intact. The base class comes last, once the parts owned here have been
    // shut down.
    if (optionsController_)
        optionsController_->prepareToBeDeleted();
    if (detectButton_)
        detectButton_->prepareToBeDeleted();
    if (engine_)
        engine_->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
}

QVariantMap WiiMote::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    s.insert(kDetect, detectButton_->createSnapshot());
    // The engine adds its entries to the same map as the base class and the button, so their keys
    // must not collide.
    engine_->addToSnapshot(s);
    return s;
}

void WiiMote::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    PLPlugin::loadSnapshot(snapshot);
    // Asked after the base class has loaded the snapshot. If content is not to be restored, the
    // button and the engine keep their present state.
    if (!restoreContent())
        return;
    // Without output: loading never starts a search.
    if (snapshot.value(kDetect).typeId() == QMetaType::QVariantMap)
        detectButton_->loadSnapshot(snapshot.value(kDetect).toMap(), false);
    engine_->loadFromSnapshot(snapshot);
    // The engine's options changed without the panel's doing, so an inspected plugin asks the
    // inspector to reread them.
    if (inspected())
        if (const auto insp = WMOptionsController::optionsInsp())
            insp->setNeedsRefresh(true);
}
