/*
 * Binds one fixture controller to a plugin panel and to the Art-Net send pass. Creation builds the
 * controller, then the modes pop-up and preset item that refer to it, and last enters the plugin
 * in a locked list of weak pointers. The send thread copies that list and lets each live
 * controller write to the outputs, while inspection, snapshots and teardown are passed on to the
 * controller. Teardown takes the plugin off the list.
 */
#include "plugins/dmx-fixtures/DMXFixturesPlugin.h"

#include "control/input/InputSeams.h"
#include "control/input/M5DMXManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "plugins/core/PLBuilderPluginPanel.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/dmx-fixtures/DMXChannelDescInsp.h"
#include "plugins/dmx-fixtures/DMXFixturesInsp.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>
#include <mutex>

namespace {

const QString kControllerKey = QStringLiteral("fixturesController");
const QString kLocalPresetsKey = QStringLiteral("lclPrsts");
const QString kPresetTargetKey = QStringLiteral("fixtures");
const QString kPresetType = QStringLiteral("DMXF");

// Every live plugin, weakly: one released without its teardown simply drops out.
MutLockArray<std::weak_ptr<DMXFixturesPlugin>>& registry()
{
    static MutLockArray<std::weak_ptr<DMXFixturesPlugin>> list;
    return list;
}

} // namespace

// The modes pop-up follows the controller's modes.
class DMXFixturesPlugin::ModesMenu : public DMXFixturesControllerDelegate {
public:
    // The pop-up is handed over later through setButton, because the controller gets its delegate
    // before the panel exists. Until then fixtureModesChanged returns without doing anything.
    explicit ModesMenu(std::weak_ptr<DMXFixturesController> c) : controller_(std::move(c)) {}
    void setButton(QComboBox* b) { button_ = b; }
    void fixtureModesChanged() override
    {
        const auto c = controller_.lock();
        if (!c || !button_)
            return;
        // Clearing and refilling moves the current index several times; blocking keeps those steps
        // from reaching listeners of the combo box.
        const QSignalBlocker quiet(button_);
        button_->clear();
        button_->addItems(c->modeLabels());
        // Must follow addItems, since filling an empty combo box makes its first entry current. An
        // index of -1 leaves no entry selected.
        button_->setCurrentIndex(c->selectedModeIndex());
    }

private:
    std::weak_ptr<DMXFixturesController> controller_;
    QPointer<QComboBox> button_;
};

void DMXFixturesPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    DMXFixturesInspector::classSetUp();
    DMXChannelDescriptionInspector::classSetUp();
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(create()); });
    InputSeams::dmxFixturesPortsWillSend.set([] { portsWillSend(); });
}

QList<DMXFixturesPlugin::Ptr> DMXFixturesPlugin::allPlugins()
{
    // The weak pointers are locked on a copy, so the registry lock is not held while callers work.
    // The strong pointers returned keep each plugin alive for as long as the caller holds the
    // list.
    QList<Ptr> out;
    for (const auto& w : registry().lockCreateArrayCopy())
        if (auto p = w.lock(); p && !p->deleted())
            out.append(p);
    return out;
}

void DMXFixturesPlugin::portsWillSend()
{
    const auto& manager = M5DMXManager::mainManager();
    if (!manager)
        return;
    QList<Ptr> plugins = allPlugins();
    // One guard for the pass: a fixture that throws ends it, the next pass starts afresh.
    try {
        for (const auto& p : plugins)
            if (const auto c = p->fixturesController())
                c->pushValuesToPorts(*manager);
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "+[DMXFixturesPlugin portsWillSend]", e.what());
    }
    // A plugin torn down while this pass held it may now be held here alone: it is released on
    // main, where its widgets live, not on the send thread.
    QList<Ptr> tornDown;
    for (Ptr& p : plugins)
        if (p->deleted())
            tornDown.append(std::move(p));
    plugins.clear();
    if (!tornDown.isEmpty())
        runOnMain([held = std::move(tornDown)] {});
}

DMXFixturesPlugin::Ptr DMXFixturesPlugin::create()
{
    // Two steps, because _finishCreation calls shared_from_this, which works only once a
    // shared_ptr owns the object. The constructor alone leaves a plugin without controller, panel
    // or registry entry.
    auto p = std::make_shared<DMXFixturesPlugin>();
    p->_finishCreation();
    return p;
}

DMXFixturesPlugin::DMXFixturesPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("DMX Fixtures"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(200, 120));
}

DMXFixturesPlugin::~DMXFixturesPlugin()
{
    // Covers a plugin released without an explicit teardown. Weak pointers to it have expired by
    // now, so the registry sweep removes its entry as a dead one, not by address.
    if (!deleted())
        prepareToBeDeleted();
}

void DMXFixturesPlugin::_finishCreation()
{
    controller_ = DMXFixturesController::create();
    modesMenu_ = std::make_shared<ModesMenu>(controller_);
    // The controller locks its delegate before each use and does not own it; the modesMenu_ member
    // keeps the menu alive.
    controller_->setDelegate(modesMenu_);
    controller_->uiBuilder()->setUIItemDescription(uiItemDescription());

    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    presetTarget_ = std::make_shared<LocalPresetWeakTarget<DMXFixturesController>>(controller_);
    localPresetItem_->addPresetTarget(presetTarget_, kPresetTargetKey);
    localPresetItem_->setPresetTypeString(kPresetType);

    const PLBuilderPluginPanel made = PLMakeBuilderPluginPanel(QString::fromLatin1(kClassName), controller_->uiBuilder(),
                                                               QStringLiteral("fixturesView"), *localPresetItem_);
    modesButton_ = new QComboBox(made.panel);
    modesButton_->setObjectName(QStringLiteral("modesButton"));
    modesButton_->setAccessibleName(QStringLiteral("Modes"));
    made.layout->insertWidget(0, modesButton_);
    modesMenu_->setButton(modesButton_);
    // A strong capture would let the widget's connection prolong the controller's life.
    const std::weak_ptr<DMXFixturesController> weak = controller_;
    // activated is emitted for a user's choice, not for setCurrentIndex, so refreshing the pop-up
    // does not loop back into selectMode.
    QObject::connect(modesButton_, &QComboBox::activated, modesButton_, [weak](int index) {
        if (const auto c = weak.lock())
            c->selectMode(index);
    });
    setContentView(made.panel);
    // Needs the button set above: this picks the first mode if none is chosen, which builds its
    // items, and then fills the pop-up.
    controller_->populateModesMenu();

    // Comes last, since the send thread may use the plugin as soon as it is listed.
    registry().lockAddObject(std::static_pointer_cast<DMXFixturesPlugin>(shared_from_this()));
}

void DMXFixturesPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    PLPlugin::prepareToBeDeleted();
    if (controller_) {
        DMXFixturesInspector::uninspectController(controller_);
        controller_->prepareToBeDeleted();
    }
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kPresetTargetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    auto g = registry().writeGuard();
    auto& list = registry().array();
    list.removeIf([this](const std::weak_ptr<DMXFixturesPlugin>& w) {
        const auto p = w.lock();
        // Expired entries are swept out along with this plugin's own.
        return !p || p.get() == this;
    });
}

void DMXFixturesPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (!controller_ || deleted())
        return;
    // The state is read back after the base class has handled the request; the argument hides the
    // method's name, hence the explicit this.
    if (this->inspected())
        DMXFixturesInspector::inspectController(controller_);
    else
        DMXFixturesInspector::uninspectController(controller_);
}

void DMXFixturesPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
    if (controller_ && controller_->uiBuilder())
        controller_->uiBuilder()->setUIItemDescription(description);
}

QVariantMap DMXFixturesPlugin::createSnapshot()
{
    // An empty map is also what loadSnapshot ignores, so restoring it changes nothing.
    if (deleted())
        return {};
    QVariantMap snapshot = PLPlugin::createSnapshot();
    if (controller_)
        snapshot.insert(kControllerKey, controller_->createSnapshot());
    if (localPresetItem_)
        snapshot.insert(kLocalPresetsKey, localPresetItem_->createSnapshot());
    return snapshot;
}

void DMXFixturesPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    PLPlugin::loadSnapshot(snapshot);
    // If the content can't be restored, only the base class's part of the snapshot has been
    // applied.
    if (!restoreContent())
        return;
    const QVariant presets = snapshot.value(kLocalPresetsKey);
    if (localPresetItem_ && presets.typeId() == QMetaType::QVariantMap)
        localPresetItem_->loadSnapshot(presets.toMap());
    const QVariant c = snapshot.value(kControllerKey);
    // The controller loads after the preset item, so its stored fixture and values are applied
    // over whatever that load left. A missing or mistyped entry keeps the current state.
    if (controller_ && c.typeId() == QMetaType::QVariantMap)
        controller_->loadSnapshot(c.toMap());
    // The load may have swapped in new mode and layout objects, so an inspector showing this
    // controller has to read them again.
    DMXFixturesInspector::refreshIfShowing(controller_);
}
