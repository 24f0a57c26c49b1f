/*
 * Runs person, face and mask analysis on frames from a chosen video tap, and publishes boxes as
 * OSC values and pictures as output taps. A new frame only wakes a worker, which reads the tap's
 * newest buffer and passes it to processTapFrame. Settings live in one VideoTrackingState guarded
 * by localLock_; edits end in refreshBackend, which brings taps, OSC nodes, status text, buttons
 * and inspector in line. Passes work on a copy of the settings and look up taps and nodes when
 * they publish, so output switched off meanwhile is dropped. Creation goes through create(),
 * because the callbacks need an owning shared pointer.
 */
#include "analysis/plugins/VideoTracking.h"
#include "analysis/plugins/VideoTrackingInsp.h"

#include "analysis/models/PLFrameReadBack.h"
#include "analysis/models/PLImageTrackingReqController.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLDeleteOnMain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/vision/PLTrackingRequests.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QWidget>

namespace {

// Keys and tree names shared by writers and readers: createLocalPresetSnapshot and
// loadLocalPresetSnapshot must use the same snapshot keys, and the publishing methods find nodes
// by the tree names the refresh methods built them with.
const QString kSnapTap = QStringLiteral("kVideoAnalysisSnapTap");
const QString kSnapState = QStringLiteral("kVideoAnalysisState");
const QString kLocalPresets = QStringLiteral("lclPrsts");
const QString kHuman = QStringLiteral("Human Detect");
const QString kFace = QStringLiteral("Face Detect");
const QString kHand = QStringLiteral("Hand Detect");
// Same order as the corners array in _publishTracked, which pairs names and positions by index.
const char* const kCorners[] = {"BL", "BR", "TL", "TR"};

// A missing key or a value of another type gives an empty map, so callers need no check of their
// own.
QVariantMap mapAt(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

PLButton* makeButton(const QString& title, const QString& name, QWidget* parent, bool toggle)
{
    auto* b = new PLButton(parent);
    b->setTitle(title);
    b->setTitle2(title);
    b->setObjectName(name);
    b->setTriggerOnMain(true);
    if (toggle)
        b->setButtonType(1);
    b->setMinimumSize(toggle ? 90 : 50, 22);
    return b;
}

// The type is set whenever create is true, also on a node that was already there, so repeating a
// refresh puts the expected type back.
std::shared_ptr<OSCNode> node(const QString& address, bool create, OSCNodeType type)
{
    const auto n = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, create);
    if (n && create)
        n->setNodeType(type);
    return n;
}

// Looks the node up without creating it. A pass that finishes after its tree was removed therefore
// sends nothing and cannot bring the nodes back.
void send(const QString& address, const std::function<void(OSCMessage&)>& fill)
{
    const auto n = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
    if (!n)
        return;
    if (const auto msg = OSCMessage::createWithAddress(n->fullName())) {
        fill(*msg);
        n->dispatchMessage(msg);
    }
}

void sendDouble(const QString& address, double v)
{
    send(address, [v](OSCMessage& m) { m.addDouble(v); });
}

// The one source of slot names, used both to build the nodes and to publish to them, so the
// addresses agree. A count of 2 with chirality 3 gives "Hand 0 (L)", "Hand 0 (R)", "Hand 1 (L)",
// "Hand 1 (R)"; chirality 0 gives "Hand 0", "Hand 1". A count of zero or less, or an unknown
// chirality, gives no slots.
QStringList handSlots(const VideoTrackingState& s)
{
    QStringList out;
    for (int n = 0; n < s.handDetectMaxCount; ++n) {
        switch (s.handDetectChirality) {
        case 0: out << QStringLiteral("Hand %1").arg(n); break;
        case 1: out << QStringLiteral("Hand %1 (L)").arg(n); break;
        case 2: out << QStringLiteral("Hand %1 (R)").arg(n); break;
        case 3: out << QStringLiteral("Hand %1 (L)").arg(n) << QStringLiteral("Hand %1 (R)").arg(n); break;
        default: break;
        }
    }
    return out;
}

} // namespace

void VideoTracking::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("VideoTracking"),
                            [] { return std::static_pointer_cast<PLPlugin>(VideoTracking::create()); });
    VideoTrackingStateInspector::classSetUp();
}

// The inspector is handed a shared pointer to the plugin, so nothing happens when no shared owner
// exists, as during destruction.
void VideoTracking::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    const auto insp = VideoTrackingStateInspector::sharedInspector();
    const auto self = weak_from_this().lock();
    if (!insp || !self)
        return;
    if (inspected)
        insp->inspectThisObject(self);
    else
        insp->uninspectThisObject(self);
}

// Settings changed from anywhere (panel, snapshot, inspector): the inspector shows them.
void VideoTracking::_refreshInspector()
{
    if (!inspected())
        return;
    if (const auto insp = VideoTrackingStateInspector::sharedInspector())
        insp->setNeedsRefresh(true);
}

// Construction has two steps because shared_from_this works only once a shared pointer owns the
// object. Callbacks are therefore wired in _finishCreation and not in the constructor.
VideoTracking::Ptr VideoTracking::create()
{
    // The last hold may go on the render or pass thread: widgets and threads go on main.
    Ptr plugin(new VideoTracking, PLDeleteOnMain());
    plugin->_finishCreation();
    return plugin;
}

// Builds the widgets without connecting them. The tap pop-up, made here, is joined to the receiver
// in _finishCreation.
VideoTracking::VideoTracking()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Video Tracking"));
    setMinViewSize(QSizeF(300, 150));

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("VideoTracking"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    tapPUB_ = new PLPopUpButton(view);
    tapPUB_->setObjectName(QStringLiteral("tapPUB"));
    tapPUB_->setMinimumHeight(22);
    grid->addWidget(tapPUB_, 0, 0, 1, 4);
    statusField_ = new PLNSTextLabel(view);
    statusField_->setObjectName(QStringLiteral("statusField"));
    grid->addWidget(statusField_, 1, 0, 1, 4);
    // The order of the ten toggles is a contract: _toggleUsed reads them by index and
    // refreshBackend writes them back by index, so titles, names and both of those lists must
    // change together.
    const char* toggleTitles[] = {"Persons", "Whole Body", "Faces", "Hands", "Person Mask", "Attention", "Objectness",
                                  "Person Preview", "Face Preview", "Hand Preview"};
    const char* toggleNames[] = {"humanDetectToggle", "humanDetectTorsoOnlyToggle", "faceDetectToggle", "handDetectToggle",
                                 "humanMaskToggle", "attentionSaliencyToggle", "objectSaliencyToggle",
                                 "humanDetectShowPreview", "faceDetectShowPreview", "handDetectShowPreview"};
    for (int i = 0; i < toggleCount; ++i) {
        toggles_[i] = makeButton(QString::fromLatin1(toggleTitles[i]), QString::fromLatin1(toggleNames[i]), view, true);
        // Toggles 0 to 3 fill row 2, 4 to 6 row 6 and 7 to 9 row 7; toggle 8, for example, lands
        // in row 7, column 1. Rows 3 to 5 are left for the pick buttons and the hand note.
        grid->addWidget(toggles_[i], i < 4 ? 2 : (i < 7 ? 6 : 7), i < 4 ? i : (i < 7 ? i - 4 : i - 7));
    }
    const char* picks[] = {"Prev", "Next", "Rand"};
    grid->addWidget(new QLabel(QStringLiteral("Person"), view), 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("Face"), view), 4, 0);
    for (int i = 0; i < 3; ++i) {
        humanButtons_[i] = makeButton(QString::fromLatin1(picks[i]), QStringLiteral("human%1Button").arg(QLatin1String(picks[i])), view, false);
        faceButtons_[i] = makeButton(QString::fromLatin1(picks[i]), QStringLiteral("face%1Button").arg(QLatin1String(picks[i])), view, false);
        grid->addWidget(humanButtons_[i], 3, i + 1);
        grid->addWidget(faceButtons_[i], 4, i + 1);
    }
    handNote_ = new PLNSTextLabel(view);
    handNote_->setObjectName(QStringLiteral("handNote"));
    grid->addWidget(handNote_, 5, 0, 1, 4);
    // Row 8 holds no widget and takes the spare height, which keeps the controls together at the
    // top.
    grid->setRowStretch(8, 1);
    setContentView(view);
}

// Teardown runs here if nobody asked for it earlier. In a destructor the virtual call reaches this
// class's own prepareToBeDeleted.
VideoTracking::~VideoTracking()
{
    if (!deleted())
        prepareToBeDeleted();
    passes_.reset();   // a pass waiting is dropped
}

// Wires the worker, tap receiver, trackers, buttons and preset observers. The callbacks hold the
// plugin weakly: a strong hold in something the plugin owns would keep it alive for good. They
// lock the pointer for the length of the call and also check deleted(), as a plugin can be torn
// down while someone still holds it.
void VideoTracking::_finishCreation()
{
    const std::weak_ptr<VideoTracking> weak = std::static_pointer_cast<VideoTracking>(shared_from_this());
    // The pass reads the tap's newest frame itself: the producer only wakes it.
    passes_ = std::make_unique<PLHandOffWorker<char, maxPassesInFlight>>([weak, inFlight = inFlight_](char&) {
        auto p = weak.lock();
        if (p && !p->deleted()) {
            if (const auto frame = p->rTap_ ? p->rTap_->allocAndSafelyGetBufferCopy() : nullptr)
                p->processTapFrame(frame);
        }
        // Gives back the place taken in tapReceivedNewFrame, also when the plugin is gone or had
        // no frame. The counter is reached through the lambda's own capture, so this does not
        // depend on the plugin being alive.
        inFlight->fetch_sub(1);
        // Should this be the last hold, the plugin and its widgets go on main.
        if (p)
            runOnMain([held = std::move(p)] {});
    });
    rTap_ = PLTapReceive::create(QString());
    rTap_->setDelegate(shared_from_this());
    rTap_->setWantsEveryFrame(true);
    rTap_->setPopUpButton(tapPUB_->myObject());

    // Makes a completion handler bound to one tracker. It ignores the arguments it is given, as
    // _publishTracked reads the current target from the tracker itself.
    const auto completed = [weak](Which which) {
        return [weak, which](PLImageTrackingReqController&, const QImage&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->_publishTracked(which);
        };
    };
    humanTracker_ = PLImageTrackingReqController::create([] { return std::make_unique<PLHumanRectanglesRequest>(); });
    humanTracker_->setCompletedHandler(completed(Which::Human));
    faceTracker_ = PLImageTrackingReqController::create([] { return std::make_unique<PLFaceRectanglesRequest>(); });
    faceTracker_->setCompletedHandler(completed(Which::Face));

    // The toggles share one action, since _toggleUsed reads all of them whichever was pressed.
    for (auto& t : toggles_)
        t->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->_toggleUsed();
        });
    for (int i = 0; i < 3; ++i) {
        for (const Which which : {Which::Human, Which::Face}) {
            // The loop index doubles as the Pick value, so the buttons made as "Prev", "Next",
            // "Rand" must stay in the order of that enum.
            PLButton* b = (which == Which::Human ? humanButtons_ : faceButtons_)[i];
            b->setAction([weak, which, i](const std::shared_ptr<MirxObject>&, const PLUISender&) {
                if (const auto p = weak.lock(); p && !p->deleted())
                    p->buttonUsed(which, Pick(i));
            });
        }
    }
    auto& centre = NotificationCenter::defaultCenter();
    // Between the two notifications restoringPreset_ is set, and processTapFrame and
    // _publishTracked return early, so half-restored settings are neither analysed nor published.
    // The flag is atomic because passes read it off the main thread.
    presetStartToken_ = PLObserverToken(centre.addObserver(QStringLiteral("PresetStartNotification"), nullptr, [weak](const PLNotification&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->restoringPreset_.store(true);
    }));
    presetDoneToken_ = PLObserverToken(centre.addObserver(QStringLiteral("PresetDoneNotification"), nullptr, [weak](const PLNotification&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->restoringPreset_.store(false);
    }));
    // A first name: no taps and no nodes for the default settings, a status to read.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    pushUIItemDescriptionToItems(uiItemDescription());
}

// ---------------------------------------------------------------- settings, nodes, status

VideoTrackingState VideoTracking::state() const
{
    std::lock_guard g(localLock_);
    return state_;
}

// The lock is released before refreshBackend, which takes localLock_ again through state() and
// _refreshTaps; holding a plain mutex across the call would deadlock.
void VideoTracking::setState(const VideoTrackingState& state)
{
    {
        std::lock_guard g(localLock_);
        state_ = state;
    }
    refreshBackend();
}

// Starts from the current state so that settings without a toggle here, such as stickiness, hand
// count and mask quality, survive. A toggle whose widget is gone reads as off.
void VideoTracking::_toggleUsed()
{
    VideoTrackingState s = state();
    s.humanDetectEnabled = toggles_[0] && toggles_[0]->intValue() == 1;
    s.humanDetectFullBody = toggles_[1] && toggles_[1]->intValue() == 1;
    s.faceDetectEnabled = toggles_[2] && toggles_[2]->intValue() == 1;
    s.handDetectEnabled = toggles_[3] && toggles_[3]->intValue() == 1;
    s.humanMaskEnabled = toggles_[4] && toggles_[4]->intValue() == 1;
    s.attentionSaliencyMaskEnabled = toggles_[5] && toggles_[5]->intValue() == 1;
    s.objectSaliencyMaskEnabled = toggles_[6] && toggles_[6]->intValue() == 1;
    s.humanDetectShowPreview = toggles_[7] && toggles_[7]->intValue() == 1;
    s.faceDetectShowPreview = toggles_[8] && toggles_[8]->intValue() == 1;
    s.handDetectShowPreview = toggles_[9] && toggles_[9]->intValue() == 1;
    setState(s);
}

// Brings everything derived from the settings up to date, and can be called repeatedly: existing
// taps are kept and widgets are written only where they differ. It touches widgets, so it belongs
// on the main thread.
void VideoTracking::refreshBackend()
{
    if (deleted())
        return;
    _refreshTaps();
    _refreshNodes();
    _updateStatusField();
    _updateButtonStates();
    const VideoTrackingState s = state();
    const bool values[] = {s.humanDetectEnabled, s.humanDetectFullBody, s.faceDetectEnabled, s.handDetectEnabled,
                           s.humanMaskEnabled, s.attentionSaliencyMaskEnabled, s.objectSaliencyMaskEnabled,
                           s.humanDetectShowPreview, s.faceDetectShowPreview, s.handDetectShowPreview};
    for (int i = 0; i < toggleCount; ++i)
        if (toggles_[i] && (toggles_[i]->intValue() == 1) != values[i])
            toggles_[i]->setIntValue(values[i] ? 1 : 0, false);
    _refreshInspector();
}

// Compares the taps wanted with those that exist, then creates, renames or removes them. Previews
// need both the detector and its preview switch, while masks need just their own. Taps are torn
// down and created outside localLock_, so code they call into can take that lock.
void VideoTracking::_refreshTaps()
{
    if (deleted())
        return;
    const VideoTrackingState s = state();
    const bool wanted[] = {s.humanDetectEnabled && s.humanDetectShowPreview, s.faceDetectEnabled && s.faceDetectShowPreview,
                           s.handDetectEnabled && s.handDetectShowPreview, s.humanMaskEnabled,
                           s.attentionSaliencyMaskEnabled, s.objectSaliencyMaskEnabled};
    // Same order as wanted and as the Out values that index outTaps_. A plugin named "Cam" gets
    // "Cam- Human Detect".
    const char* formats[] = {"%1- Human Detect", "%1- Face Detect", "%1- Hand Detect",
                             "%1- Human Mask", "%1- Attention Mask", "%1- Object Mask"};
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(formats[i]).arg(pluginName());
        std::shared_ptr<PLTapSend> gone;
        {
            std::lock_guard g(localLock_);
            // An existing tap is kept and at most renamed, so it stays the same object when other
            // settings change.
            if (wanted[i] && outTaps_[i]) {
                if (outTaps_[i]->name() != name)
                    outTaps_[i]->setName(name);
                continue;
            }
            if (!wanted[i])
                gone = std::move(outTaps_[i]);
        }
        if (gone) {
            gone->prepareToBeDeleted();
            continue;
        }
        if (!wanted[i])
            continue;
        // Made outside the lock: a tap announces itself to every receiver.
        auto made = PLTapSend::createWithPluginPtr(name, shared_from_this());
        {
            std::lock_guard g(localLock_);
            // Checked again because the lock was free while the tap was made. If another refresh
            // filled the place first, that tap stays and the new one is torn down below.
            if (!outTaps_[i]) {
                outTaps_[i] = std::move(made);
                continue;
            }
        }
        made->prepareToBeDeleted();
    }
}

// Returns a shared hold, so a pass can go on using the tap after _refreshTaps has removed it from
// the array. Null means this output is off.
std::shared_ptr<PLTapSend> VideoTracking::outputTap(Out which) const
{
    std::lock_guard g(localLock_);
    return outTaps_[int(which)];
}

void VideoTracking::_publishPreview(Out which, const QImage& image, const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (!outputTap(which))
        return;
    // Drawing goes to a separate picture: even when the format already matches, Qt detaches the
    // shared data once painting starts. The caller's image stays unmarked for the analyses that
    // follow.
    QImage drawn = image.convertToFormat(QImage::Format_ARGB32);
    if (which != Out::HandPreview) {
        // The tracked target green, the others red; boxes are y up, the picture y down.
        const auto t = tracker(which == Out::HumanPreview ? Which::Human : Which::Face);
        const auto current = t->target();
        QPainter painter(&drawn);
        const double w = drawn.width(), h = drawn.height();
        for (const auto& target : t->targets()) {
            // Turns a normalised box into pixels and flips it. With y 0.2, height 0.3 and a
            // picture 1000 high, the top edge is (1 - 0.2 - 0.3) * 1000 = 500. The pen grows with
            // the picture, 6 pixels at a width of 1920, and is never thinner than 2.
            const QRectF b = target->normBoundingBox();
            painter.setPen(QPen(target == current ? Qt::green : Qt::red, std::max(2.0, w / 320)));
            painter.drawRect(QRectF(b.x() * w, (1.0 - b.y() - b.height()) * h, b.width() * w, b.height() * h));
        }
    }
    _publishImage(which, drawn, drawn.size(), frame);
}

// Scales the picture to the wanted size if needed, ignoring its aspect ratio, and stamps the
// texture with the source frame's time so that the output keeps the timing of its input.
void VideoTracking::_publishImage(Out which, const QImage& image, QSize size, const std::shared_ptr<PLMTLTextureImage>& frame)
{
    const auto tap = outputTap(which);
    const auto pool = PLMTLPool::global();
    if (!tap || !pool || image.isNull() || size.isEmpty())
        return;   // switched off meanwhile: made and dropped
    const QImage shown = (image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                             .convertToFormat(QImage::Format_ARGB32);
    if (auto texture = pool->createFromNSBitmapImageRep(shown)) {
        texture->setTime(frame->time());
        tap->setBuffer(texture);
    }
}

void VideoTracking::_refreshNodes()
{
    const VideoTrackingState s = state();
    _refreshBoxTree(kHuman, s.humanDetectEnabled);
    _refreshBoxTree(kFace, s.faceDetectEnabled);
    _refreshHandTree(s);
}

// Builds or removes one detector's nodes, such as "/Cam/Human Detect/Center/X" for a plugin named
// "Cam". Setting a null node at the root takes the branch away. With no plugin name there is no
// address to work on, so nothing happens.
void VideoTracking::_refreshBoxTree(const QString& tree, bool wanted)
{
    const QString name = pluginName();
    if (name.isEmpty())
        return;
    const QString root = QStringLiteral("/%1/%2").arg(name, tree);
    if (!wanted) {
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, root);
        return;
    }
    node(QStringLiteral("/%1").arg(name), true, OSCNodeDirectory);
    // Parents come before leaves so that each level gets its own type; a point node likewise
    // precedes its X and Y.
    node(root, true, OSCNodeDirectory);
    const auto point = [&](const QString& leaf) {
        node(root + u'/' + leaf, true, OSCNodeType2DPoint);
        node(root + u'/' + leaf + QStringLiteral("/X"), true, OSCNodeTypeFloat);
        node(root + u'/' + leaf + QStringLiteral("/Y"), true, OSCNodeTypeFloat);
    };
    point(QStringLiteral("Center"));
    for (const char* leaf : {"Width", "Height", "Detected"})
        node(root + u'/' + QLatin1String(leaf), true, OSCNodeTypeFloat);
    for (const char* corner : kCorners)
        point(QLatin1String(corner));
}

// Unlike the box trees, this branch is removed and rebuilt on each refresh while hands are
// enabled, whichever setting changed.
void VideoTracking::_refreshHandTree(const VideoTrackingState& s)
{
    const QString name = pluginName();
    if (name.isEmpty())
        return;
    const QString root = QStringLiteral("/%1/%2").arg(name, kHand);
    // Rebuilt whole so slots of a larger count or another mode do not linger.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, root);
    if (!s.handDetectEnabled)
        return;
    node(QStringLiteral("/%1").arg(name), true, OSCNodeDirectory);
    node(root, true, OSCNodeDirectory);
    for (const QString& slot : handSlots(s)) {
        const QString at = root + u'/' + slot;
        node(at, true, OSCNodeDirectory);
        node(at + QStringLiteral("/Detected"), true, OSCNodeTypeFloat);
        node(at + QStringLiteral("/Center"), true, OSCNodeType2DPoint);
        node(at + QStringLiteral("/Center/X"), true, OSCNodeTypeFloat);
        node(at + QStringLiteral("/Center/Y"), true, OSCNodeTypeFloat);
    }
}

QString VideoTracking::statusText() const
{
    return statusField_ ? statusField_->stringValue() : QString();
}

// Connected means the receiver has a tap name that is not null; it starts with a null one. A
// source with no analysis enabled reads "Nothing enabled", and an analysis without a source "No
// video source". Labels are written only when their text changes.
void VideoTracking::_updateStatusField()
{
    const VideoTrackingState s = state();
    const bool connected = rTap_ && !rTap_->name().isNull();
    const bool any = s.anyAnalysisEnabled();
    const QString text = connected ? (any ? QStringLiteral("Running") : QStringLiteral("Nothing enabled"))
                                   : (any ? QStringLiteral("No video source") : QStringLiteral("Disabled, no source"));
    if (statusField_ && statusField_->stringValue() != text)
        statusField_->setStringValue(text);
    // Hand poses need a trained model this system does not have; the slots stay, never detected.
    const QString note = s.handDetectEnabled ? QStringLiteral("Hand poses: not available on this system") : QString();
    if (handNote_ && handNote_->stringValue() != note)
        handNote_->setStringValue(note);
}

void VideoTracking::_updateButtonStates()
{
    const VideoTrackingState s = state();
    for (int i = 0; i < 3; ++i) {
        if (humanButtons_[i] && humanButtons_[i]->isEnabled() != s.humanDetectEnabled)
            humanButtons_[i]->setEnabled(s.humanDetectEnabled);
        if (faceButtons_[i] && faceButtons_[i]->isEnabled() != s.faceDetectEnabled)
            faceButtons_[i]->setEnabled(s.faceDetectEnabled);
    }
}

// The first button speaks for its row, since _updateButtonStates gives all three the same state.
bool VideoTracking::buttonsEnabled(Which which) const
{
    const auto& buttons = which == Which::Human ? humanButtons_ : faceButtons_;
    return buttons[0] && buttons[0]->isEnabled();
}

std::shared_ptr<PLImageTrackingReqController> VideoTracking::tracker(Which which) const
{
    return which == Which::Human ? humanTracker_ : faceTracker_;
}

// Changes which target the tracker follows and publishes nothing itself.
void VideoTracking::buttonUsed(Which which, Pick pick)
{
    if (deleted())
        return;
    const auto t = tracker(which);
    switch (pick) {
    case Pick::Prev: t->selectPrevTarget(); break;
    case Pick::Next: t->selectNextTarget(); break;
    case Pick::Random: t->selectRandomTarget(); break;
    }
}

// ---------------------------------------------------------------- frames

void VideoTracking::tapReceiveChanged(PLTapReceive*)
{
    const std::weak_ptr<VideoTracking> weak = std::static_pointer_cast<VideoTracking>(shared_from_this());
    runOnMain([weak] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->_updateStatusField();
    });
}

// Called by the tap's producer, so it does no analysis here. It reserves one of maxPassesInFlight
// places and pushes a token that merely wakes the worker; the worker fetches the frame.
void VideoTracking::tapReceivedNewFrame(PLTapReceive* receiver)
{
    if (deleted() || !receiver || !passes_)
        return;
    // Dropped, not queued: the newest frame is the one worth analysing.
    int busy = inFlight_->load();
    // On failure compare_exchange_weak reloads busy, so the limit is tested against the latest
    // count on each round. Two producers competing for the last place cannot both get it.
    do {
        if (busy >= maxPassesInFlight)
            return;
    } while (!inFlight_->compare_exchange_weak(busy, busy + 1));
    // The worker never sees a refused token, so its place is given back here; otherwise each
    // refusal would lower the limit for good.
    if (!passes_->tryPush(0))
        inFlight_->fetch_sub(1);
}

// One analysis pass over one frame. The frame is read back once and shared by the enabled
// analyses, which all follow the same copy of the settings. With nothing enabled it returns before
// the read-back.
void VideoTracking::processTapFrame(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (deleted() || restoringPreset())
        return;
    const VideoTrackingState s = state();
    if (!s.anyAnalysisEnabled())
        return;
    QString error;
    const QImage image = PLFrameReadBack::read(frame, &error);
    if (image.isNull()) {
        PLLog("ERR: (%s) at %s", qPrintable(error), "VideoTracking::processTapFrame");
        return;
    }
    if (s.humanDetectEnabled) {
        // Copied into the handler by value, so the handler refers neither to the plugin nor to
        // this call's local state.
        const bool upperBodyOnly = !s.humanDetectFullBody;
        humanTracker_->setSetupHandler([upperBodyOnly](PLVisionRequest& r) {
            static_cast<PLHumanRectanglesRequest&>(r).upperBodyOnly = upperBodyOnly;
        });
        // Negative values are raised to 0 first, as -1 converted to uint64_t would become
        // 18446744073709551615 and a lost target would practically never be let go.
        humanTracker_->setMaxUntrackedFrameCount(uint64_t(std::max(0, s.humanDetectStickiness)));
        if (auto request = humanTracker_->requestForImage(image))
            request->perform();
        _publishPreview(Out::HumanPreview, image, frame);
    }
    if (s.faceDetectEnabled) {
        faceTracker_->setMaxUntrackedFrameCount(uint64_t(std::max(0, s.faceDetectStickiness)));
        if (auto request = faceTracker_->requestForImage(image))
            request->perform();
        _publishPreview(Out::FacePreview, image, frame);
    }
    if (s.handDetectEnabled) {
        _publishHands(s);
        _publishPreview(Out::HandPreview, image, frame);
    }
    // Same order as the requests array below and as the consecutive Out values from HumanMask on;
    // the index i selects from all three.
    const bool masks[] = {s.humanMaskEnabled, s.attentionSaliencyMaskEnabled, s.objectSaliencyMaskEnabled};
    for (int i = 0; i < 3; ++i) {
        if (!masks[i])
            continue;
        PLPersonSegmentationRequest person;
        person.quality = int(s.humanMaskQuality);
        PLAttentionSaliencyRequest attention;
        PLObjectnessSaliencyRequest objectness;
        PLMaskRequest* requests[] = {&person, &attention, &objectness};
        // A mask that fails is logged and skipped, and the remaining masks are still tried on the
        // same frame.
        const QImage mask = requests[i]->generate(image, &error);
        if (mask.isNull())
            PLLog("ERR: (%s) at %s", qPrintable(error), "VideoTracking::processTapFrame");
        else
            _publishImage(Out(int(Out::HumanMask) + i), mask, VideoTrackingMaskSize(frame->size().toSize(), mask.size()), frame);
    }
}

// Sends the tracked box in normalised coordinates with y up. Detected goes out first, also when
// there is no target. A box at (0.2, 0.3) sized 0.4 by 0.2 has its centre at (0.4, 0.4), BL at
// (0.2, 0.3) and TR at (0.6, 0.5).
void VideoTracking::_publishTracked(Which which)
{
    const QString name = pluginName();
    if (name.isEmpty() || restoringPreset())
        return;
    const QString root = QStringLiteral("/%1/%2/").arg(name, which == Which::Human ? kHuman : kFace);
    const auto target = tracker(which)->target();
    send(root + QStringLiteral("Detected"), [has = bool(target)](OSCMessage& m) { m.addBOOL(has); });
    if (!target)
        return;   // the box nodes keep the last box
    const QRectF b = target->normBoundingBox();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    sendDouble(root + QStringLiteral("Width"), w);
    sendDouble(root + QStringLiteral("Height"), h);
    sendDouble(root + QStringLiteral("Center/X"), x + w * 0.5);
    sendDouble(root + QStringLiteral("Center/Y"), y + h * 0.5);
    const double corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    for (int i = 0; i < 4; ++i) {
        sendDouble(root + QLatin1String(kCorners[i]) + QStringLiteral("/X"), corners[i][0]);
        sendDouble(root + QLatin1String(kCorners[i]) + QStringLiteral("/Y"), corners[i][1]);
    }
}

// Reports false for each slot and leaves the Center nodes alone, so listeners get a definite
// answer for hands on each frame.
void VideoTracking::_publishHands(const VideoTrackingState& s)
{
    const QString root = QStringLiteral("/%1/%2/").arg(pluginName(), kHand);
    for (const QString& slot : handSlots(s))
        send(root + slot + QStringLiteral("/Detected"), [](OSCMessage& m) { m.addBOOL(false); });
}

// ---------------------------------------------------------------- names, snapshots, teardown

void VideoTracking::setPluginName(const QString& name)
{
    if (deleted())
        return;
    const QString old = pluginName();
    if (old.isEmpty()) {
        PLPlugin::setPluginName(name);
        refreshBackend();
        return;
    }
    if (name.isEmpty()) {
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(old));
        return;
    }
    setPluginNameMovingAddresses(name);
}

void VideoTracking::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (tapPUB_)
        tapPUB_->setUIItemDescription(QStringLiteral("%1 -> Tap").arg(description));
}

// Holds the tap choice and the analysis settings, without the base plugin's data. createSnapshot
// adds these entries to the full snapshot.
QVariantMap VideoTracking::createLocalPresetSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s;
    if (rTap_)
        s.insert(kSnapTap, rTap_->createSnapshot());
    s.insert(kSnapState, state().createSnapshot());
    return s;
}

void VideoTracking::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty() || !restoreContent())
        return;
    // Each part is optional: a snapshot lacking a key leaves that part as it is. The lock covers
    // just the load into state_, because refreshBackend below locks again.
    if (snapshot.contains(kSnapState)) {
        std::lock_guard g(localLock_);
        state_.loadSnapshot(mapAt(snapshot, kSnapState));
    }
    if (rTap_ && snapshot.contains(kSnapTap))
        rTap_->loadSnapshot(mapAt(snapshot, kSnapTap));
    refreshBackend();
}

// Local entries are inserted last, so they replace a base entry stored under the same key.
QVariantMap VideoTracking::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap s = PLPlugin::createSnapshot();
    const QVariantMap local = createLocalPresetSnapshot();
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

void VideoTracking::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // Done before the base class loads, while pluginName() still gives the name under which the
    // present nodes were built.
    if (snapshot.value(QStringLiteral("RestContent")).toBool() && !pluginName().isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(pluginName()));
    PLPlugin::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    loadLocalPresetSnapshot(snapshot);
    refreshBackend();
}

// Safe to call twice, as the deleted() check returns early the second time. Observers go first, so
// no preset notification arrives during the rest of the teardown.
void VideoTracking::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Kept from the start because the node tree is removed at the very end, after the base class
    // teardown.
    const QString name = pluginName();
    presetStartToken_.reset();
    presetDoneToken_.reset();
    std::shared_ptr<PLTapSend> taps[6];
    {
        std::lock_guard g(localLock_);
        // Moving empties the array under the lock, so a pass still running finds no tap and
        // publishes nothing. The taps are then torn down without the lock held.
        for (int i = 0; i < 6; ++i)
            taps[i] = std::move(outTaps_[i]);
    }
    for (const auto& t : taps)
        if (t)
            t->prepareToBeDeleted();
    if (rTap_)
        rTap_->prepareToBeDeleted();
    if (const auto insp = VideoTrackingStateInspector::sharedInspector())
        if (const auto self = weak_from_this().lock())   // none while destroyed
            insp->uninspectThisObject(self);
    if (tapPUB_)
        tapPUB_->prepareToBeDeleted();
    for (const auto& t : toggles_)
        if (t)
            t->prepareToBeDeleted();
    for (int i = 0; i < 3; ++i)
        for (PLButton* b : {humanButtons_[i].data(), faceButtons_[i].data()})
            if (b)
                b->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
    // Removes the plugin's whole branch, trees of all detectors included, in one step.
    if (!name.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(name));
}
