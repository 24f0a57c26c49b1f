/*
 * Previews one tap in a small panel (picture, frame rate, opacity and compositing controls) and
 * can play or meter the sound that goes with it. A change of tap enters at tapReceiveChanged,
 * which updates the layer-bound views on main and then schedules an audio resolve. The audio
 * setters store their value and end in resolveAssociatedAudio, which picks the source device and
 * creates, feeds or drops the monitor. Objects have to come from create(), because the wiring
 * needs a live shared_ptr, and prepareToBeDeleted undoes that wiring. audioTornDown_ blocks audio
 * work once teardown has begun, and stringsLock_ guards the device names and UIDs.
 */
#include "analysis/plugins/PreviewPlugin.h"

#include "analysis/PreviewView.h"
#include "analysis/plugins/PreviewViewInsp.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioLevelsReader.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioMonitor.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioOutputMenu.h"
#include "audio/panels/PLAudioMenuViews.h"
#include "app/canvas/Canvas.h"
#include "app/canvas/LayerTreeItem.h"
#include "browser/MediaBrowser.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "hosts/ISFHolder.h"
#include "platform/isf/ISFAttr.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/isf/ISFMSLSceneVal.h"
#include "render/fx/ISFFXObject.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSeams.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/ProjLayers.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/controls/PLPopUpButton.h"

#include <QCursor>
#include <QGridLayout>
#include <QMenu>
#include <QWidget>

#include <cmath>

namespace {

const QString kPreviewViewKey = QStringLiteral("previewView");
const QString kCaptureAudioChanged = QStringLiteral("CaptureInputAudioSourceChangedNotification");
const QString kMediaBinChooserKey = QStringLiteral("mblc");
const QString kMissingDeviceTip = QStringLiteral("This device isn't connected. The preview is silent until it is.");
const QString kPreFXSuffix = QStringLiteral(" (Pre-FX)");

// Gives the top-level OSC address a plugin's nodes live under, so "Preview 2" becomes "/Preview
// 2". An empty name would give "/", which is why callers check for one first.
QString folderOf(const QString& name) { return QStringLiteral("/%1").arg(name); }

// Stricter than QString's own ==, which treats a null string and an empty one as equal. Here null
// matches only null, so going from "no name" to "" counts as a change.
bool sameString(const QString& a, const QString& b)
{
    return (a.isNull() && b.isNull()) || (!a.isNull() && !b.isNull() && a == b);
}

// Sends one value to a node under its own full address, narrowed to float. A node without an
// address, or a message that can't be created, means nothing is sent.
void dispatchFloat(const std::shared_ptr<OSCNode>& node, double value)
{
    const QString address = node->fullName();
    if (address.isNull())
        return;
    if (auto msg = OSCMessage::createWithAddress(address)) {
        msg->addFloat(float(value));
        node->dispatchMessage(msg);
    }
}

} // namespace

void PreviewPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    PreviewViewInspector::classSetUp();
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(create()); });
    // Lets layer code open a preview by layer name through LayerSeams. The lambda discards the
    // returned pointer, since the plugin list creates the instance and the caller gets nothing to
    // hold.
    LayerSeams::openPreviewForLayerNamed.set([](const QString& layerName) { openPreviewForTapNamed(layerName); });
}

// Asks the main plugin list for a new instance, points its tap at tapName and opens it in a window
// at the cursor. Returns null, with no window opened, when there is no main list or the list can't
// make the plugin.
PreviewPlugin::Ptr PreviewPlugin::openPreviewForTapNamed(const QString& tapName)
{
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return nullptr;
    const auto made = std::dynamic_pointer_cast<PreviewPlugin>(list->createPluginOfClassName(QString::fromLatin1(kClassName)));
    if (!made)
        return nullptr;
    if (made->rTap_)
        made->rTap_->setName(tapName);
    made->openInNewWindowFromEventCoords(QPointF(QCursor::pos()));
    return made;
}

// Construction takes two steps because shared_from_this throws until a shared_ptr owns the object.
// _finishCreation hands out self as host and delegate, so an instance made any other way would
// have no views, tap or observers.
PreviewPlugin::Ptr PreviewPlugin::create()
{
    auto p = std::make_shared<PreviewPlugin>();
    p->_finishCreation();
    return p;
}

PreviewPlugin::PreviewPlugin() : audioChannelSelection_(PLAudioChannelSelection::automaticSelection())
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Preview"));
    // The qualified call spells out which override runs: during construction, virtual dispatch
    // can't reach past this class. It also means the name and the OSC nodes are set up before
    // _finishCreation runs.
    PreviewPlugin::setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
}

// Unlike shared_from_this, this yields null instead of throwing when no shared_ptr owns the
// object, as in the constructor and the destructor. Callers must test the result, or turn it into
// a weak_ptr that simply fails to lock.
std::shared_ptr<PreviewPlugin> PreviewPlugin::selfPtr()
{
    return std::static_pointer_cast<PreviewPlugin>(weak_from_this().lock());
}

// Covers an instance released without an explicit prepareToBeDeleted. selfPtr() is null by now, so
// the inspector step in there is skipped.
PreviewPlugin::~PreviewPlugin()
{
    if (!deleted())
        prepareToBeDeleted();
}

// Second half of construction: observers, panel, tap, media bin chooser and frame rate. The
// callbacks capture a weak_ptr, because a strong one stored in a member's callback would form a
// cycle and keep the plugin alive for good.
void PreviewPlugin::_finishCreation()
{
    const auto self = std::static_pointer_cast<PreviewPlugin>(shared_from_this());
    const std::weak_ptr<PreviewPlugin> weak = self;
    audioLevelsReader_ = std::make_unique<PLAudioLevelsReader>();

    auto& center = NotificationCenter::defaultCenter();
    // Device changes tend to arrive in bursts. Going through scheduleAudioResolve folds requests
    // that are still waiting into one pass and moves the work to main.
    const auto resolve = [weak](const PLNotification&) {
        if (const auto p = weak.lock())
            p->scheduleAudioResolve();
    };
    devicesObserver_ = PLObserverToken(center.addObserver(PLAudioDevicesChangedNotification, nullptr, resolve));
    captureObserver_ = PLObserverToken(center.addObserver(kCaptureAudioChanged, nullptr, resolve));

    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("previewPanel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    tapPopUpButton_ = new PLPopUpButton(panel);
    tapPopUpButton_->setObjectName(QStringLiteral("tapPopUpButton"));
    tapPopUpButton_->setAccessibleName(QStringLiteral("Tap"));
    tapPopUpButton_->setMinimumSize(120, 22);
    fpsPopUpButton_ = new PLPopUpButton(panel);
    fpsPopUpButton_->setObjectName(QStringLiteral("fpsPopUpButton"));
    fpsPopUpButton_->setAccessibleName(QStringLiteral("Frame Rate"));
    fpsPopUpButton_->setMinimumSize(50, 22);
    previewView_ = new PreviewView(panel);
    previewView_->setMinimumSize(80, 45);
    opacitySlider_ = new PLSliderControl(panel);
    opacitySlider_->setObjectName(QStringLiteral("opacitySlider"));
    opacitySlider_->setMinimumSize(80, 18);
    compPopUpButton_ = new PLPopUpButton(panel);
    compPopUpButton_->setObjectName(QStringLiteral("compPopUpButton"));
    compPopUpButton_->setMinimumSize(80, 18);
    // Bare views: they show the previewed layer's own items.
    opacitySlider_->deleteLocalSliderUIObject();
    compPopUpButton_->deleteLocalPopUpButtonUIObject();
    grid->addWidget(tapPopUpButton_, 0, 0);
    grid->addWidget(fpsPopUpButton_, 0, 1);
    grid->addWidget(previewView_, 1, 0, 1, 2);
    grid->addWidget(opacitySlider_, 2, 0);
    grid->addWidget(compPopUpButton_, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    setContentView(panel);

    previewView_->setHost(std::static_pointer_cast<PreviewViewHost>(self));
    previewView_->setFpsPopUpButton(fpsPopUpButton_);
    previewView_->setDevice(RenderProperties::global().device());
    previewView_->setInspectorRefreshRequest([weak] {
        if (const auto p = weak.lock())
            p->_requestInspectorRefresh();
    });

    mediaBinChooser_ = MediaBrowserListController::create();
    mediaBinChooser_->setDelegate(std::static_pointer_cast<MBListDelegateProtocol>(self));

    rTap_ = PLTapReceive::create(QString());
    rTap_->setPopUpButton(tapPopUpButton_->myObject());
    rTap_->setDelegate(std::static_pointer_cast<MirxObject>(self));

    fpsPopUpButton_->removeAllItems();
    // The position of a title is what counts: fpsButtonUsed passes the index to
    // PreviewView::fpsForIndex and accepts 0 to 3 only. Adding or reordering titles means changing
    // both of those too.
    fpsPopUpButton_->addItemsWithTitles({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")});
    fpsPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock())
            p->fpsButtonUsed();
    });
    fpsPopUpButton_->setTriggerOnMain(true);
    fpsPopUpButton_->selectItemAtIndex(3, true);
    fpsButtonUsed();   // the output may be queued; the view draws at 30 from the start
    setMinViewSize(QSizeF(minViewSize().width(), 80));
}

// Releases in a fixed order: audio first, then the tap, the chooser and the controls, then the
// inspector link and the OSC folder, and the base class last. A second call returns at once when
// deleted() is set.
void PreviewPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The exchange makes the audio teardown run once and raises the flag before anything is
    // released. From then on the audio setters and resolveAssociatedAudio return early, so no new
    // monitor is created behind the teardown.
    if (!audioTornDown_.exchange(true)) {
        devicesObserver_.reset();
        captureObserver_.reset();
        _tearDownAudio();
        if (audioLevelsReader_)
            audioLevelsReader_->prepareToBeDeleted();
    }
    if (rTap_)
        rTap_->prepareToBeDeleted();
    if (mediaBinChooser_)
        mediaBinChooser_->prepareToBeDeleted();
    // The buttons may already have been destroyed along with their panel, so each pointer is
    // tested before use.
    for (PLPopUpButton* b : {tapPopUpButton_.data(), fpsPopUpButton_.data(), compPopUpButton_.data()})
        if (b)
            b->prepareToBeDeleted();
    if (opacitySlider_)
        opacitySlider_->prepareToBeDeleted();
    if (previewView_)
        previewView_->prepareToBeDeleted();
    if (const auto insp = PreviewViewInspector::sharedInspector())
        if (const auto self = selfPtr())   // none while destroyed
            insp->uninspectThisObject(self);
    // The name is read while the plugin still has it, since it is the only key to the OSC folder.
    // With an empty name the address would be "/", the root of the whole space, hence the check
    // before setNode.
    const QString name = pluginName();
    mouseDownNode_.reset();
    xNode_.reset();
    yNode_.reset();
    if (!name.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, folderOf(name));
    PLPlugin::prepareToBeDeleted();
}

// ---------------------------------------------------------------- names and nodes

void PreviewPlugin::setPluginName(const QString& name)
{
    // Three cases: an empty name goes to the base alone, a rename moves the existing nodes, and a
    // first name creates them. For a plugin called "Preview 1" the leaves are "/Preview 1/Mouse
    // Down", "/Preview 1/Mouse Location/X" and "/Preview 1/Mouse Location/Y".
    if (name.isEmpty()) {
        PLPlugin::setPluginName(name);   // refused and logged by the base
        return;
    }
    const QString old = pluginName();
    if (!old.isEmpty()) {
        // The held nodes move with their folder.
        setPluginNameMovingAddresses(name);
        return;
    }
    PLPlugin::setPluginName(name);
    // The name is read back from the base, so the addresses follow the name that was really stored
    // and not the one asked for.
    const QString now = pluginName();
    if (now.isEmpty())
        return;
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // Keeps only a weak reference to the node. updateMouseDown therefore has to lock it and cope
    // with a node that has been removed from the address space.
    const auto hold = [&](std::weak_ptr<OSCNode>& holder, const QString& leaf) {
        const auto node = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(now, leaf), true);
        if (node)
            node->setNodeType(2);
        holder = node;
    };
    hold(mouseDownNode_, QStringLiteral("Mouse Down"));
    hold(xNode_, QStringLiteral("Mouse Location/X"));
    hold(yNode_, QStringLiteral("Mouse Location/Y"));
    // The two parent addresses are looked up after the leaves, because asking for the leaves is
    // what brings their parents into being. If a lookup finds nothing, the type is just not set.
    if (const auto folder = space->findNodeForAddress(folderOf(now), false))
        folder->setNodeType(1);
    if (const auto point = space->findNodeForAddress(QStringLiteral("/%1/Mouse Location").arg(now), false))
        point->setNodeType(3);
    OSCAddressSpaceMenu::refreshMenu();
}

// The base is told first, so inspected() is up to date before the shared inspector reacts. On the
// way out the chooser also lets go of its pop-up; the cast on nullptr picks the QWidget overload
// of setPopUpButton.
void PreviewPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    // The inspector's media bin pop-up belongs to whichever Preview it inspects.
    if (!inspected && mediaBinChooser_)
        mediaBinChooser_->setPopUpButton(static_cast<QWidget*>(nullptr));
    const auto insp = PreviewViewInspector::sharedInspector();
    if (!insp)
        return;
    const auto self = selfPtr();
    if (!self)
        return;
    if (inspected)
        insp->inspectThisObject(self);
    else
        insp->uninspectThisObject(self);
}

// Only the plugin's own two pop-ups take the description. The opacity slider and compositing
// pop-up show items that belong to the previewed layer, so they are left out.
void PreviewPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    for (PLPopUpButton* b : {tapPopUpButton_.data(), fpsPopUpButton_.data()})
        if (b)
            b->setUIItemDescription(description);
}

// Sends either all three values or none: if one node has gone, the whole update is dropped. The
// button state (1 or 0) goes out before the position, so a listener sees "down" before the X and Y
// that belong to it.
void PreviewPlugin::updateMouseDown(bool down, const QPointF& point)
{
    const auto downNode = mouseDownNode_.lock();
    const auto x = xNode_.lock();
    const auto y = yNode_.lock();
    if (deleted() || !downNode || !x || !y)
        return;
    dispatchFloat(downNode, down ? 1.0 : 0.0);
    dispatchFloat(x, point.x());
    dispatchFloat(y, point.y());
}

// ---------------------------------------------------------------- the previewed tap

void PreviewPlugin::tapReceiveChanged(PLTapReceive*)
{
    // The views follow on main, in this order, then the sound.
    runOnMain([weak = std::weak_ptr<PreviewPlugin>(selfPtr())] {
        // The closure can outlive the plugin or run after its teardown, so both the lock and
        // deleted() are checked again here. A null selfPtr() gives an empty weak_ptr and the
        // closure then does nothing.
        const auto p = weak.lock();
        if (!p || p->deleted())
            return;
        p->pushPreviewedLayerToOpacitySlider();
        p->pushPreviewedLayerToCompPopUpButton();
        p->pushPreviewedLayerToLayerTabs();
        p->pushPreviewedLayerToMediaBin();
    }, true);
    scheduleAudioResolve();
}

namespace {

// Shows `item` in `view`, or lets go of whatever the view showed when there is no item.
template <class View, class Item>
void showItemIn(View* view, const std::shared_ptr<Item>& item)
{
    if (!view)
        return;
    if (item) {
        // Both sides are compared as the same protocol pointer, so an item the view already shows
        // isn't added a second time.
        if (view->myUIObject() != std::static_pointer_cast<PLUIObjectProtocol>(item))
            item->addView(view);
    } else if (const auto shown = view->myUIObject()) {
        shown->removeView(view);
    }
}

} // namespace

// Layer and group taps, before or after effects, bring in that layer's opacity item, and the main
// output brings in the master fader. For other tap types the item stays null and showItemIn
// detaches the slider from whatever it showed.
void PreviewPlugin::pushPreviewedLayerToOpacitySlider()
{
    const auto sender = rTap_ ? rTap_->sender() : nullptr;
    if (deleted() || !sender || !opacitySlider_)
        return;
    std::shared_ptr<SliderUIObjectProtocol> item;
    const qint64 type = sender->type();
    if (type == LayerTap || type == LayerPreFX || type == GroupTap || type == GroupPreFX) {
        if (const auto layer = std::dynamic_pointer_cast<Layer>(sender->layerPtr()))
            if (const auto comp = layer->compController())
                item = comp->alphaItem();
    } else if (type == MainOutput) {
        if (const auto layers = ProjLayers::mainInstance())
            item = layers->masterFader();
    }
    showItemIn(opacitySlider_.data(), item);
}

void PreviewPlugin::pushPreviewedLayerToCompPopUpButton()
{
    const auto sender = rTap_ ? rTap_->sender() : nullptr;
    if (deleted() || !compPopUpButton_)
        return;
    std::shared_ptr<PopUpButtonUIObjectProtocol> item;
    // 0 stands for "no sender", which relies on none of the four types tested below being 0. The
    // item then stays null and the pop-up lets go of its old one. The main output has no
    // compositing mode here, so it clears the pop-up as well.
    const qint64 type = sender ? sender->type() : 0;
    if (type == LayerTap || type == LayerPreFX || type == GroupTap || type == GroupPreFX)
        if (const auto layer = std::dynamic_pointer_cast<Layer>(sender->layerPtr()))
            if (const auto comp = layer->compController())
                item = comp->compModeItem();
    showItemIn(compPopUpButton_.data(), item);
}

// Returns the object behind a main output, layer or group tap, and null for the other kinds. The
// result isn't necessarily a Layer, so callers use dynamic_pointer_cast and check it.
std::shared_ptr<MirxObject> PreviewPlugin::findPreviewedLayer() const
{
    if (deleted() || !rTap_)
        return nullptr;
    const auto sender = rTap_->sender();
    if (!sender)
        return nullptr;
    switch (sender->type()) {
    case MainOutput:
    case LayerTap:
    case LayerPreFX:
    case GroupTap:
    case GroupPreFX:
        return sender->layerPtr();
    default:
        return nullptr;
    }
}

std::shared_ptr<MirxObject> PreviewPlugin::findPreviewedPlugin() const
{
    if (deleted() || !rTap_)
        return nullptr;
    const auto sender = rTap_->sender();
    return sender && sender->type() == PluginTap ? sender->pluginPtr() : nullptr;
}

// Brings the previewed layer's tabs to the front when the view's option asks for it. Skipped while
// loadSnapshot is running, so restoring a preview doesn't switch the tabs in the user's window.
void PreviewPlugin::pushPreviewedLayerToLayerTabs()
{
    if (!previewView_ || !previewView_->selectLayerTab() || restoringSnapshot_.load() || !rTap_ || !rTap_->sender())
        return;
    if (const auto layer = std::dynamic_pointer_cast<Layer>(findPreviewedLayer()))
        layer->selectMyWindowTabs();
}

// Makes the selected media bin target the layer being previewed, as if the user had picked it in
// the bin's layer pop-up. Nothing happens without a bin, a main canvas or a matching plain layer.
void PreviewPlugin::pushPreviewedLayerToMediaBin()
{
    if (deleted() || restoringSnapshot_.load() || !mediaBinChooser_ || !rTap_)
        return;
    const auto bin = mediaBinChooser_->selectedBrowser();
    PLPopUpButton* target = bin ? bin->layersButton() : nullptr;
    Canvas* canvas = Canvas::mainCanvas();
    if (!target || !canvas)
        return;
    // name() may still be empty when the wanted tap hasn't been found, in which case the name
    // asked for is used.
    QString name = rTap_->name();
    if (name.isEmpty())
        name = rTap_->desiredName();
    auto layer = canvas->findLayerNamed(name);
    // The full name is tried first, so a layer whose real name ends in the suffix is still found.
    // Otherwise "Text 1 (Pre-FX)" loses its last 9 characters and "Text 1" is looked up; that
    // shortened name is also the title selected below.
    if (!layer && name.endsWith(kPreFXSuffix)) {
        name.chop(kPreFXSuffix.size());
        layer = canvas->findLayerNamed(name);
    }
    // The canvas and groups are no targets of a bin.
    if (!layer || layer->isCanvas() || layer->groupFlag())
        return;
    target->selectItemWithTitle(name, true);
}

// Maps a normalized point to the value range of an ISF input, each axis on its own. With a range
// of -1 to 1 on both axes, n = (0.25, 0.5) gives (-1 + 2 * 0.25, -1 + 2 * 0.5) = (-0.5, 0). With
// no range and a 1920x1080 render the same n gives (480, 540). Nothing is clamped, so an n outside
// 0 to 1 lands outside the range.
QPointF PreviewPlugin::isfMousePoint(const ISFMSLSceneVal& min, const ISFMSLSceneVal& max, const QPointF& n, const QSize& size)
{
    // A missing bound turns into NaN, which fails the isfinite test in axis. One missing end is
    // therefore enough to switch both axes to pixels.
    const QPointF lo = min.isNull() ? QPointF(qQNaN(), qQNaN()) : min.point2DVal();
    const QPointF hi = max.isNull() ? QPointF(qQNaN(), qQNaN()) : max.point2DVal();
    // A range of two equal ends, or none, means pixels of the render size.
    const auto axis = [](double a, double b, double v, int pixels) {
        if (std::isfinite(a) && std::isfinite(b) && a != b)
            return a + (b - a) * v;
        return pixels * v;
    };
    return QPointF(axis(lo.x(), hi.x(), n.x(), size.width()), axis(lo.y(), hi.y(), n.y(), size.height()));
}

// Picks inputs by type and name: a 2D point whose name contains "mouse" in any letter case, such
// as "iMouse" or "mousePos". Each one is scaled with its own range, so two inputs of one scene can
// receive different values.
void PreviewPlugin::setISFMouseInputs(ISFMSLScene& scene, const QPointF& n)
{
    const QSize size = scene.renderSize();
    for (const ISFAttr& in : scene.inputs())
        if (in.type == ISFValType::Point2D && in.name.contains(QStringLiteral("mouse"), Qt::CaseInsensitive))
            scene.setValue(ISFMSLSceneVal::createWithPoint2D(isfMousePoint(in.minVal, in.maxVal, n, size)), in.name);
}

// Passes the mouse position to every ISF effect on the previewed layer, if the view's option is
// on. Other kinds of effect, and ISF effects whose holder has no scene yet, are passed over.
void PreviewPlugin::forwardMouse(const QPointF& n)
{
    if (deleted() || !previewView_ || !previewView_->sendISFFXMouseMsgs())
        return;
    const auto layer = std::dynamic_pointer_cast<Layer>(findPreviewedLayer());
    const auto fx = layer ? layer->fxController() : nullptr;
    const auto chain = fx ? fx->chain() : nullptr;
    if (!chain)
        return;
    // A copy of the chain's list, taken under its lock.
    for (const auto& object : chain->objects())
        if (const auto isf = std::dynamic_pointer_cast<ISFFXObject>(object))
            if (const auto holder = isf->holder())
                if (const auto scene = holder->scene())
                    setISFMouseInputs(*scene, n);
}

void PreviewPlugin::fpsButtonUsed()
{
    if (!fpsPopUpButton_ || !previewView_)
        return;
    // The index is below 0 when nothing is selected. The check keeps such a value away from
    // fpsForIndex and leaves the current rate in place.
    const qint64 index = fpsPopUpButton_->indexOfSelectedItem();
    if (index < 0 || index > 3)
        return;
    previewView_->setMaxDrawFPS(PreviewView::fpsForIndex(index));
}

// ---------------------------------------------------------------- snapshots

QVariantMap PreviewPlugin::createSnapshot()
{
    // The chooser's state is nested in the view's map under its own key, not stored beside it, and
    // loadSnapshot reads it from the same place. Empty maps are left out, so a missing key on load
    // means there was nothing to save.
    if (deleted())
        return {};
    QVariantMap out = PLPlugin::createSnapshot();
    if (previewView_) {
        QVariantMap view = previewView_->createSnapshot();
        if (mediaBinChooser_) {
            const QVariantMap chooser = mediaBinChooser_->createSnapshot();
            if (!chooser.isEmpty())
                view.insert(kMediaBinChooserKey, chooser);
        }
        if (!view.isEmpty())
            out.insert(kPreviewViewKey, view);
    }
    return out;
}

void PreviewPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    // While this is set, the pushes to the layer tabs and the media bin do nothing, so they can't
    // override what is being restored. Code added before the matching store(false) must not return
    // early, or those pushes would stay off.
    restoringSnapshot_.store(true);
    PLPlugin::loadSnapshot(snapshot);
    const QVariant view = snapshot.value(kPreviewViewKey);
    // The base restores its part in any case, while the view and the media bin follow only if
    // restoreContent() allows it. The type test ignores an entry that is missing or isn't a map.
    if (restoreContent() && previewView_ && view.typeId() == QMetaType::QVariantMap) {
        const QVariantMap v = view.toMap();
        previewView_->loadSnapshot(v);
        const QVariant chooser = v.value(kMediaBinChooserKey);
        if (mediaBinChooser_ && chooser.typeId() == QMetaType::QVariantMap)
            mediaBinChooser_->loadSnapshot(chooser.toMap());
    }
    restoringSnapshot_.store(false);
}

// ---------------------------------------------------------------- audio

qint64 PreviewPlugin::usableAudioOutputMode(qint64 mode, const QString& name, const QString& uid)
{
    // Mode 0 is off, 1 is the default output and 2 is a particular device. Mode 2 needs something
    // to find the device by: with an empty name and UID it becomes 0, while a UID alone is enough.
    // A value such as 5 also becomes 0.
    if (mode != 0 && mode != 1 && mode != 2)
        return 0;
    if (mode == 2 && name.isEmpty() && uid.isEmpty())
        return 0;
    return mode;
}

// The device strings are copied under stringsLock_, so a reader can't catch one halfway through an
// assignment. Name and UID are fetched by separate calls, so a pair read this way may straddle a
// change.
QString PreviewPlugin::audioOutputName() const
{
    std::lock_guard g(stringsLock_);
    return audioOutputName_;
}

QString PreviewPlugin::audioOutputUID() const
{
    std::lock_guard g(stringsLock_);
    return audioOutputUID_;
}

QString PreviewPlugin::audioSourceUID() const
{
    std::lock_guard g(stringsLock_);
    return audioSourceUID_;
}

QString PreviewPlugin::audioSourceName() const
{
    std::lock_guard g(stringsLock_);
    return audioSourceName_;
}

// Compares the mode that would really take effect, not the one requested. Asking for 2 with no
// device stored counts as 0, so the device has to be set before the mode.
void PreviewPlugin::setAudioOutputMode(qint64 mode)
{
    if (deleted() || audioTornDown_.load())
        return;
    const qint64 usable = usableAudioOutputMode(mode, audioOutputName(), audioOutputUID());
    if (usable == audioOutputMode_)
        return;
    audioOutputMode_ = usable;
    _audioSettingsChanged();
}

// Stores name and UID together, then checks the mode again, since clearing both while in mode 2
// has to switch the output off. The lock ends with the inner block because resolveAssociatedAudio
// takes it again on the same thread.
void PreviewPlugin::setAudioOutputName(const QString& name, const QString& uid)
{
    if (deleted() || audioTornDown_.load())
        return;
    {
        std::lock_guard g(stringsLock_);
        if (sameString(name, audioOutputName_) && sameString(uid, audioOutputUID_))
            return;
        audioOutputName_ = name;
        audioOutputUID_ = uid;
    }
    audioOutputMode_ = usableAudioOutputMode(audioOutputMode_, name, uid);
    _audioSettingsChanged();
}

// Null stands for the automatic selection, so audioChannelSelection_ is never set to null here.
// Selections are compared by content, which spares a resolve when an equal one arrives as a
// different object.
void PreviewPlugin::setAudioChannelSelection(const PLAudioChannelSelection::Ptr& selection)
{
    if (deleted() || audioTornDown_.load())
        return;
    const auto next = selection ? selection : PLAudioChannelSelection::automaticSelection();
    if (audioChannelSelection_ && next->isEqual(audioChannelSelection_.get()))
        return;
    audioChannelSelection_ = next;
    _audioSettingsChanged();
}

void PreviewPlugin::setShowAudioLevels(bool on)
{
    if (deleted() || audioTornDown_.load() || showAudioLevels_.load() == on)
        return;
    showAudioLevels_.store(on);
    _audioSettingsChanged();
}

void PreviewPlugin::setAudioWithVolume(bool on)
{
    if (deleted() || audioTornDown_.load() || audioWithVolume_ == on)
        return;
    audioWithVolume_ = on;
    _audioSettingsChanged();
}

// The generation is raised without condition, because resolveAssociatedAudio raises it only when
// the source or the monitor changes. A new channel selection, for example, would otherwise go
// unnoticed by whoever watches the counter.
void PreviewPlugin::_audioSettingsChanged()
{
    audioUIGeneration_.fetch_add(1);
    resolveAssociatedAudio();
}

// Requests made while one is already waiting are dropped, since that pass reads the latest state
// anyway. Five device notifications in a row thus lead to one resolve. resolveLock_ is released
// before runOnMain, so the closure can take it even if it runs at once.
void PreviewPlugin::scheduleAudioResolve()
{
    if (deleted() || audioTornDown_.load())
        return;
    {
        std::lock_guard g(resolveLock_);
        if (audioResolvePending_)
            return;
        audioResolvePending_ = true;
    }
    runOnMain([weak = std::weak_ptr<PreviewPlugin>(selfPtr())] {
        const auto p = weak.lock();
        if (!p)
            return;
        {
            // Cleared before the resolve, not after it. A request that arrives while the resolve
            // is running then queues another pass instead of being lost.
            std::lock_guard g(p->resolveLock_);
            p->audioResolvePending_ = false;
        }
        p->resolveAssociatedAudio();
    });
}

// Brings the monitor and the level reader in line with the current sender and settings. It runs on
// main only; a call from another thread is turned into a scheduled one. Repeating it without a
// change is harmless, as the generation is then left alone.
void PreviewPlugin::resolveAssociatedAudio()
{
    if (deleted() || audioTornDown_.load())
        return;
    if (!isMainThread()) {
        scheduleAudioResolve();
        return;
    }
    audioResolves_.fetch_add(1);
    const auto sender = rTap_ ? rTap_->sender() : nullptr;
    const auto preFader = sender ? sender->associatedPreFaderAudioDevice() : nullptr;
    // With the volume option off, the pre-fader device wins if the sender has one. Otherwise the
    // sender's monitor device is used, and without a sender there is no device, so uid and name
    // stay null.
    const auto device = (!audioWithVolume_ && preFader) ? preFader : (sender ? sender->associatedAudioDeviceForMonitor() : nullptr);
    const QString uid = device ? device->deviceUID() : QString();
    const QString name = device ? device->MirxName() : QString();
    bool changed;
    {
        std::lock_guard g(stringsLock_);
        // Old and new values are compared before being overwritten, in the same locked block.
        // Whether a pre-fader device exists counts as well, because it decides if the volume menu
        // item is enabled.
        changed = !(sameString(uid, audioSourceUID_) && sameString(name, audioSourceName_)
                    && bool(preFader) == audioVolumeOptionApplies_);
        audioSourceUID_ = uid;
        audioSourceName_ = name;
    }
    audioVolumeOptionApplies_ = bool(preFader);
    if (audioOutputMode_ != 0) {
        // The monitor exists only while an output is chosen, so it is created on first need and
        // needs its defaults keys and delegate just once. The settings after this block are passed
        // on every time, with the source device last, once the output is in place.
        if (!audioMonitor_) {
            audioMonitor_ = PLAudioMonitor::create();
            audioMonitor_->setDefaultDeviceDefaultsKey(QStringLiteral("QTAudioPreviewDevice"));
            audioMonitor_->setDefaultChannelLegacyDefaultsKey(QStringLiteral("QTAudioPreviewChannel"));
            audioMonitor_->setDefaultChannelSelectionDefaultsKey(QStringLiteral("QTAudioPreviewChannelSelection"));
            audioMonitor_->setDefaultsChangedNotificationName(QStringLiteral("QTAudioDefaultsChangedNotification"));
            audioMonitor_->setDelegate(std::static_pointer_cast<PLAudioMonitorDelegate>(selfPtr()));
            changed = true;
        }
        audioMonitor_->setOutputMode(audioOutputMode_);
        audioMonitor_->setOutputDeviceName(audioOutputName());
        audioMonitor_->setOutputDeviceUID(audioOutputUID());
        audioMonitor_->setChannelSelection(audioChannelSelection_);
        audioMonitor_->useSourceDeviceWithUID(uid, name);
    } else if (audioMonitor_) {
        _tearDownAudio();
        changed = true;
    }
    // A null device tells the reader there is nothing to measure, which is how hiding the levels
    // stops it.
    if (audioLevelsReader_)
        audioLevelsReader_->useAudioDevice(showAudioLevels_.load() ? device : nullptr, sender ? sender->layerPtr() : nullptr);
    if (changed)
        audioUIGeneration_.fetch_add(1);
    _requestInspectorRefresh();
}

// The delegate goes first, so a state change during the monitor's own teardown doesn't call back
// into this object. Resetting the pointer lets resolveAssociatedAudio build a new monitor if the
// output is switched on again.
void PreviewPlugin::_tearDownAudio()
{
    if (!audioMonitor_)
        return;
    audioMonitor_->setDelegate(nullptr);
    audioMonitor_->prepareToBeDeleted();
    audioMonitor_.reset();
}

// levels must have room for two floats. Both are set to 0 before the other checks, so a caller
// that ignores a return value of 0 still draws silence and not leftover numbers.
int PreviewPlugin::getAudioLevelsForDrawing(float* levels)
{
    if (!levels)
        return 0;
    levels[0] = levels[1] = 0;
    if (audioTornDown_.load() || !showAudioLevels_.load() || !audioLevelsReader_)
        return 0;
    return audioLevelsReader_->readLevelsForDrawing(levels);
}

// Empty strings and an empty channel value are left out, and loadAudioSnapshot reads a missing key
// as the default. The mode is written as 0, 1 or 2 whatever the field holds.
QVariantMap PreviewPlugin::createAudioSnapshot() const
{
    QVariantMap out;
    out.insert(QStringLiteral("mode"), audioOutputMode_ == 2 ? 2 : audioOutputMode_ == 1 ? 1 : 0);
    const QString name = audioOutputName(), uid = audioOutputUID();
    if (!name.isEmpty())
        out.insert(QStringLiteral("outputName"), name);
    if (!uid.isEmpty())
        out.insert(QStringLiteral("outputUID"), uid);
    if (audioChannelSelection_) {
        const QVariantMap persisted = audioChannelSelection_->persistedValue();
        if (!persisted.isEmpty())
            out.insert(QStringLiteral("channels"), persisted);
    }
    out.insert(QStringLiteral("showLevels"), showAudioLevels_.load());
    out.insert(QStringLiteral("withVolume"), audioWithVolume_);
    return out;
}

// Replaces all audio settings at once: a key that is missing or has the wrong type resets its
// setting and doesn't keep the current one. The fields are written directly because going through
// the setters would trigger a resolve for each; here one is scheduled at the end.
void PreviewPlugin::loadAudioSnapshot(const QVariant& value)
{
    if (deleted() || audioTornDown_.load() || value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap s = value.toMap();
    const auto number = [&](const char* key) -> std::optional<double> {
        const QVariant v = s.value(QLatin1String(key));
        if (!v.isValid() || v.typeId() == QMetaType::QString)
            return std::nullopt;
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    const auto string = [&](const char* key) {
        const QVariant v = s.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    const double rawMode = number("mode").value_or(0);
    // Only the exact values 1 and 2 count. A stored 1.5 becomes 0 and isn't rounded to a device
    // mode.
    const qint64 mode = rawMode == 1 ? 1 : rawMode == 2 ? 2 : 0;
    const QString name = string("outputName"), uid = string("outputUID");
    const auto channels = PLAudioChannelSelection::selectionWithPersistedValue(s.value(QStringLiteral("channels")));
    audioOutputMode_ = usableAudioOutputMode(mode, name, uid);
    {
        std::lock_guard g(stringsLock_);
        audioOutputName_ = name;
        audioOutputUID_ = uid;
    }
    audioChannelSelection_ = channels ? channels : PLAudioChannelSelection::automaticSelection();
    showAudioLevels_.store(number("showLevels").value_or(0) != 0);
    audioWithVolume_ = number("withVolume").value_or(0) != 0;
    audioUIGeneration_.fetch_add(1);
    scheduleAudioResolve();
}

// The device the monitor really resolved comes first; the stored UID and name are the fallback
// while there is no monitor or it has found no device. 0 means unknown or not applicable, and the
// channel menu is built with that value.
uint32_t PreviewPlugin::audioOutputDeviceChannelCount() const
{
    if (audioOutputMode_ != 2)
        return 0;
    auto device = audioMonitor_ ? audioMonitor_->resolvedOutputDevice() : nullptr;
    if (!device)
        device = PLAudioManager::defaultManager().outputDeviceWithUID(audioOutputUID(), audioOutputName());
    const auto format = device ? device->outputFormat() : std::nullopt;
    return format ? format->streamDescription.channelsPerFrame : 0;
}

void PreviewPlugin::chooseAudioOutput(int64_t kind, const QString& uid, const QString& name)
{
    if (deleted() || audioTornDown_.load())
        return;
    switch (kind) {
    case PLAudioOutputMenu::KindDevice:
    case PLAudioOutputMenu::KindMissingDevice: {
        QString useName = name;
        // A missing device known only by its UID keeps the name it was saved with.
        if (useName.isNull() && !uid.isNull() && uid == audioOutputUID())
            useName = audioOutputName();
        // Without a name or a UID there is no device to choose, so the current output stays as it
        // is.
        if (useName.isEmpty() && uid.isEmpty())
            return;
        // The device has to be stored before the mode: setAudioOutputMode(2) would turn into 0 if
        // both strings were still empty. Choosing the current device again changes nothing, as
        // both setters return early.
        setAudioOutputName(useName, uid);
        setAudioOutputMode(2);
        break;
    }
    case PLAudioOutputMenu::KindDefault: setAudioOutputMode(1); break;
    case PLAudioOutputMenu::KindOff: setAudioOutputMode(0); break;
    default: break;
    }
}

void PreviewPlugin::chooseAudioOutputMenuItem(const QAction* item)
{
    chooseAudioOutput(PLAudioMenuViews::kindOfItem(item), PLAudioMenuViews::deviceUIDOfItem(item),
                      PLAudioMenuViews::deviceNameOfItem(item));
}

void PreviewPlugin::chooseAudioOutputMenuItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    chooseAudioOutput(PLAudioOutputMenu::kindOfItem(item), PLAudioOutputMenu::deviceUIDOfItem(item),
                      PLAudioOutputMenu::deviceNameOfItem(item));
}

void PreviewPlugin::audioMonitorStateChanged(PLAudioMonitor* monitor)
{
    // A callback from a monitor that has since been replaced or dropped is ignored. The generation
    // is raised on the calling thread, while the inspector refresh waits for main.
    if (!monitor || monitor != audioMonitor_.get() || deleted() || audioTornDown_.load())
        return;
    audioUIGeneration_.fetch_add(1);
    runOnMain([weak = std::weak_ptr<PreviewPlugin>(selfPtr())] {
        if (const auto p = weak.lock())
            p->_requestInspectorRefresh();
    });
}

// Only the chooser of the inspected Preview is visible in the shared inspector, so a change
// elsewhere needs no refresh.
void PreviewPlugin::mediaBrowserTargetChanged(MediaBrowserListController* chooser)
{
    if (deleted() || !chooser || chooser != mediaBinChooser_.get() || !inspected())
        return;
    if (const auto insp = PreviewViewInspector::sharedInspector())
        insp->setNeedsRefresh();
}

namespace {

// Every leaf of the menu, depth first.
void forEachAction(QMenu* menu, const std::function<void(QAction*)>& fn)
{
    // An action that holds a submenu isn't passed to fn itself, only the entries below it. Callers
    // can therefore connect whatever they receive without setting up a title that merely opens a
    // submenu.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu())
            forEachAction(a->menu(), fn);
        else
            fn(a);
    }
}

} // namespace

// Builds a fresh menu from the current settings on each call. It has no parent, so the caller owns
// it; null means the plugin is being torn down. The handlers hold the plugin weakly, so an open
// menu doesn't keep it alive.
QMenu* PreviewPlugin::audioContextualMenu()
{
    if (deleted() || audioTornDown_.load())
        return nullptr;
    auto* menu = new QMenu();
    const std::weak_ptr<PreviewPlugin> weak = selfPtr();

    PLAudioOutputMenu outputModel;
    outputModel.setOffTitle(QStringLiteral("Off"));
    outputModel.setDefaultTitle(QStringLiteral("<Default Preview Output>"));
    // The kinds are one ahead of the modes: 0 checks kind 1, 1 checks kind 2 and 2 checks kind 3.
    // This relies on the off, default and device kinds being numbered in that order.
    if (audioOutputMode_ >= 0 && audioOutputMode_ <= 2)
        outputModel.setCheckedKind(audioOutputMode_ + 1);
    if (audioOutputMode_ == 2) {
        outputModel.setRequestedName(audioOutputName());
        outputModel.setRequestedUID(audioOutputUID());
        outputModel.setMissingToolTip(kMissingDeviceTip);
    }
    QMenu* outputs = PLAudioMenuViews::outputMenu(outputModel);
    outputs->setTitle(QStringLiteral("Audio Preview"));
    // addMenu doesn't take ownership, so the submenu is parented by hand and goes away with the
    // menu. The flags are passed along because setParent with one argument would clear them and
    // turn the pop-up into an ordinary child widget.
    outputs->setParent(menu, outputs->windowFlags());
    menu->addMenu(outputs);
    forEachAction(outputs, [&](QAction* a) {
        if (PLAudioMenuViews::kindOfItem(a) == PLAudioOutputMenu::KindNone)
            return;
        QObject::connect(a, &QAction::triggered, menu, [weak, a] {
            if (const auto p = weak.lock())
                p->chooseAudioOutputMenuItem(a);
        });
    });

    PLAudioChannelMenu channelModel;
    channelModel.setChannelCount(audioOutputDeviceChannelCount());
    // Channels can be chosen only for a particular device. In the other modes the menu shows the
    // automatic selection and is disabled below, while the stored selection is kept for later.
    const auto current = audioOutputMode_ == 2 && audioChannelSelection_ ? audioChannelSelection_
                                                                         : PLAudioChannelSelection::automaticSelection();
    channelModel.setCurrentSelection(current);
    QMenu* channels = PLAudioMenuViews::channelMenu(channelModel);
    channels->setTitle(QStringLiteral("Audio Channels"));
    channels->setParent(menu, channels->windowFlags());
    QAction* channelsItem = menu->addMenu(channels);
    channelsItem->setEnabled(audioOutputMode_ == 2);
    forEachAction(channels, [&](QAction* a) {
        const auto selection = PLAudioMenuViews::selectionOfItem(a);
        if (!selection)
            return;
        a->setCheckable(true);
        a->setChecked(selection->isEqual(current.get()));
        // The selection is captured as a shared_ptr, so it stays alive as long as the connection
        // does.
        QObject::connect(a, &QAction::triggered, menu, [weak, selection] {
            if (const auto p = weak.lock())
                p->setAudioChannelSelection(selection);
        });
    });

    menu->addSeparator();
    QAction* levels = menu->addAction(QStringLiteral("Show Audio Levels"));
    levels->setCheckable(true);
    levels->setChecked(showAudioLevels());
    QObject::connect(levels, &QAction::triggered, menu, [weak] {
        // Flips the plugin's state at the moment of the click, not the state from when the menu
        // was built. The volume item below works the same way.
        if (const auto p = weak.lock())
            p->setShowAudioLevels(!p->showAudioLevels());
    });
    QAction* volume = menu->addAction(QStringLiteral("Preview Audio With Volume Applied"));
    volume->setCheckable(true);
    volume->setChecked(audioWithVolume_);
    // Uses the result of the last resolve: without a pre-fader device the option would make no
    // difference to what is heard.
    volume->setEnabled(audioVolumeOptionApplies_);
    QObject::connect(volume, &QAction::triggered, menu, [weak] {
        if (const auto p = weak.lock())
            p->setAudioWithVolume(!p->audioWithVolume());
    });
    return menu;
}

// The inspector is shared by all Previews, so it is marked for refresh only if this one is
// inspected. Otherwise a preview in the background would keep redrawing another one's settings.
void PreviewPlugin::_requestInspectorRefresh()
{
    refreshInspectorIfInspected();
    if (inspected())
        if (const auto insp = PreviewViewInspector::sharedInspector())
            insp->setNeedsRefresh();
}
