/*
 * Draws the newest frame of the host's tap and turns mouse actions over it into calls on the host.
 * Each drawNow pass copies a frame, crops and size-checks it, hands the shader its inputs, and
 * records the fitted rectangle and label. The mouse handler maps clicks through that rectangle,
 * while decorateFrame paints the label. A press or drag also stores a point and raises a flag,
 * which didRenderTarget answers by reading one pixel and posting its colour on main. Geometry and
 * level colours cross threads under two small locks, and the host is re-locked from a weak pointer
 * at each use.
 */
#include "analysis/PreviewView.h"

#include "analysis/PreviewViewHost.h"
#include "app/pacing/PLFPSAdapt.h"
#include "audio/PLAudioLevelsReader.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLTextureInterop.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/isf/ISFMSLSceneVal.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLViewLocalCopies.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/models/RedrawNotifications.h"

#include <QColor>
#include <QCursor>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kClickColor = QStringLiteral("PLPrevWinClickColorNotification");
constexpr qint64 kHistogramTap = 32768;

// Pairs a snapshot key with member pointers to its getter and setter, so saving and loading walk
// one table and cannot disagree on a key.
struct BoolKey {
    const char* key;
    bool (PreviewView::*get)() const;
    void (PreviewView::*set)(bool);
};

// The six options that keep their value when a snapshot lacks them.
const BoolKey kKeptOptions[] = {
    {"sendJogMsgs", &PreviewView::sendJogMsgs, &PreviewView::setSendJogMsgs},
    {"sendQCSrcMouseMsgs", &PreviewView::sendQCSrcMouseMsgs, &PreviewView::setSendQCSrcMouseMsgs},
    {"sendQCFXMouseMsgs", &PreviewView::sendQCFXMouseMsgs, &PreviewView::setSendQCFXMouseMsgs},
    {"sendISFSrcMouseMsgs", &PreviewView::sendISFSrcMouseMsgs, &PreviewView::setSendISFSrcMouseMsgs},
    {"sendISFFXMouseMsgs", &PreviewView::sendISFFXMouseMsgs, &PreviewView::setSendISFFXMouseMsgs},
    {"selectLayerTab", &PreviewView::selectLayerTab, &PreviewView::setSelectLayerTab},
};

// A stored flag: a bool, or a finite number (0 is off). Anything else is unusable.
std::optional<bool> storedFlag(const QVariant& v)
{
    // A missing key arrives here as an invalid QVariant, so absent and unusable values share one
    // answer and the caller picks the fallback.
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text is refused although QVariant would convert it: the string "1" gives nothing, while the
    // number 1 gives true and 0.0 gives false. NaN is refused too, as it would otherwise compare
    // unequal to 0 and read as on.
    if (!ok || !std::isfinite(d) || v.typeId() == QMetaType::QString)
        return std::nullopt;
    return d != 0.0;
}

} // namespace

PreviewView::PreviewView(QWidget* parent, PLSecondsClock clock) : ThreadedCallbackSpriteISFMTLView(parent, std::move(clock))
{
    setObjectName(QStringLiteral("previewView"));
    // Key events reach a widget only while it has focus, so a click is what starts the key
    // handling below.
    setFocusPolicy(Qt::ClickFocus);
    if (const auto bg = bgSprite())
        bg->setActionCallback([this](PLSprite& s) { actionBGSprite(s); });
    copyLevelColors();
    // The callback holds a QPointer, not a bare this, and tests it on main, so a notification
    // still pending when the view goes away does nothing.
    levelsObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(RedrawNotifications::kLevels), nullptr, [p = QPointer<PreviewView>(this)](const PLNotification&) {
            runOnMain([p] {
                if (p && !p->deleted())
                    p->copyLevelColors();
            }, true);
        }));
    setSpritesNeedUpdate(true);
}

PreviewView::~PreviewView()
{
    // Virtual dispatch no longer reaches derived classes in a destructor; the qualified name makes
    // plain which version runs. If teardown was done earlier, the call returns at once.
    PreviewView::prepareToBeDeleted();
}

void PreviewView::prepareToBeDeleted()
{
    // Makes a second call harmless, since both the owner and the destructor may get here.
    if (deleted())
        return;
    levelsObserver_.reset();
    ThreadedCallbackSpriteISFMTLView::prepareToBeDeleted();
}

void PreviewView::setHost(std::weak_ptr<PreviewViewHost> host) { host_ = std::move(host); }

void PreviewView::setFpsPopUpButton(PLPopUpButton* button) { fpsPopUpButton_ = button; }

QString PreviewView::shaderPath()
{
    return PLResourcesFolder() + QStringLiteral("/shaders/") + QString::fromLatin1(kShaderName);
}

void PreviewView::setDevice(const std::shared_ptr<PLMTLDevice>& device)
{
    // The path is set before the base class receives the device. A url chosen earlier is kept.
    if (url().isEmpty())
        setUrl(shaderPath());
    ISFImageSpriteMTLView::setDevice(device);
}

bool PreviewView::usableFrameSize(const QSizeF& size)
{
    // Both limits are inclusive: 8 x 8 and 8192 x 8192 pass, 7 x 100 does not. NaN and infinite
    // sides fail.
    const double w = size.width(), h = size.height();
    return std::isfinite(w) && std::isfinite(h) && w >= kMinFrameSide && h >= kMinFrameSide && w <= kMaxFrameSide
           && h <= kMaxFrameSide;
}

QRectF PreviewView::fitRect(const QSizeF& content, const QRectF& bounds)
{
    // Written as a negated comparison so that NaN also yields the empty rectangle, and the
    // divisions below never see a zero side.
    if (!(content.width() > 0) || !(content.height() > 0) || bounds.isEmpty())
        return QRectF();
    // The smaller ratio wins, so neither side overflows. For 1920 x 1080 in 400 x 400 the ratios
    // are about 0.208 and 0.370; the result is 400 x 225, placed at y 87.5.
    const double scale = std::min(bounds.width() / content.width(), bounds.height() / content.height());
    const QSizeF fit(content.width() * scale, content.height() * scale);
    return QRectF(bounds.x() + (bounds.width() - fit.width()) / 2, bounds.y() + (bounds.height() - fit.height()) / 2,
                  fit.width(), fit.height());
}

QPointF PreviewView::normalisedPoint(const QPointF& point, const QRectF& shown, const QRectF& bounds)
{
    const QRectF r = shown.width() > 0 && shown.height() > 0 ? shown : bounds;
    if (!(r.width() > 0) || !(r.height() > 0))
        return QPointF(0, 0);
    // The subtraction from 1 flips y. With a shown rectangle of 400 x 225 at (0, 87.5), the point
    // (100, 143.75) becomes (0.25, 0.75). Points in the margins fall outside 0..1.
    return QPointF((point.x() - r.x()) / r.width(), 1.0 - (point.y() - r.y()) / r.height());
}

void PreviewView::applyLayerCrop(const std::shared_ptr<PLMTLTextureImage>& frame, const std::shared_ptr<MirxObject>& object)
{
    // Anything but a Layer casts to null, and each later step passes the null on, so the frame
    // keeps its full source rectangle.
    const auto layer = std::dynamic_pointer_cast<Layer>(object);
    const auto comp = layer ? layer->compController() : nullptr;
    if (const auto compositee = comp ? comp->compositee() : nullptr)
        ApplyNormalizedCropToImage(frame, compositee->cropRect());
}

double PreviewView::fpsForIndex(qint64 index)
{
    static constexpr double kRates[] = {5, 10, 20, 30};
    return index >= 0 && index < 4 ? kRates[index] : 30;
}

void PreviewView::setMaxDrawFPS(double)
{
    if (deleted())
        return;
    // Without a pop-up the index is -1, which fpsForIndex turns into 30.
    const qint64 index = fpsPopUpButton_ ? fpsPopUpButton_->indexOfSelectedItem() : -1;
    ThreadedCallbackSpriteISFMTLView::setMaxDrawFPS(fpsForIndex(index));
}

QSizeF PreviewView::lastBufferSize() const
{
    std::lock_guard g(geometryLock_);
    return lastBufferSize_;
}

QRectF PreviewView::lastBufferRect() const
{
    std::lock_guard g(geometryLock_);
    return lastBufferRect_;
}

void PreviewView::copyLevelColors()
{
    double level[4], bg[4];
    // Fetched into locals first, so the lock is held just for the copy and never while calling
    // other code.
    PLAudioLevelsReader::getLevelColorVals(level, bg);
    std::lock_guard g(levelColorsLock_);
    std::copy(level, level + 4, levelColorVals_);
    std::copy(bg, bg + 4, levelBGColorVals_);
}

void PreviewView::keyPressEvent(QKeyEvent* event)
{
    if (!deleted() && !host_.expired())
        UIItemKeyRouter::keyPressed(event);
}

void PreviewView::keyReleaseEvent(QKeyEvent* event)
{
    if (!deleted() && !host_.expired())
        UIItemKeyRouter::keyPressed(event);
}

void PreviewView::updateSprites()
{
    ThreadedCallbackSpriteISFMTLView::updateSprites();
}

void PreviewView::drawNow()
{
    // The strong reference keeps the host alive until this pass ends, even if its owner lets go
    // meanwhile.
    const auto host = host_.lock();
    if (deleted() || !host || !pacer().immutableTimeForAnotherFrame())
        return;
    const auto tap = host->previewTapReceiver();
    const auto scene = localISFScene();
    if (!tap || !scene)
        return;
    const auto sender = tap->sender();
    const double tapFPS = tap->tapFPS();
    auto frame = tap->allocAndSafelyGetBufferCopy();
    // Cropping comes before the size is read, so the size check, the fitted rectangle and the
    // label all use the cropped size.
    if (frame && sender)
        applyLayerCrop(frame, sender->layerPtr());
    QSizeF size = frame ? frame->srcRect().size() : QSizeF(0, 0);
    if (frame && !usableFrameSize(size)) {
        // No texture for it; said once per size.
        const QSize bad(int(size.width()), int(size.height()));
        if (bad != badSize_) {
            badSize_ = bad;
            PLLog("ERR: preview frame %d x %d not shown in %s", bad.width(), bad.height(), "PreviewView::drawNow");
        }
        frame.reset();
        size = QSizeF(0, 0);
    } else if (frame) {
        // A good frame forgets the refused size, so the same bad size is logged again if it
        // returns later. A pass with no frame leaves the memory as it is.
        badSize_ = QSize(-1, -1);
    }

    const qint64 tapType = sender ? sender->type() : 0;
    float levels[2] = {0, 0};
    int count = host->getAudioLevelsForDrawing(levels);
    // Forces levelMode to 0 for this tap type and while the button is held, whatever count the
    // host answered.
    if (tapType == kHistogramTap || mouseDown_.load())
        count = 0;
    const PLViewLocalCopies::Values v = localCopies()->values();
    // Backing pixels per view point: 800 over 400 gives 2, which makes the level bar 12 pixels
    // wide. An empty view falls back to 1.
    const double multiplier = v.bounds.width() > 0 ? v.backingBounds.width() / v.bounds.width() : 1.0;
    double level[4], bg[4];
    {
        std::lock_guard g(levelColorsLock_);
        std::copy(levelColorVals_, levelColorVals_ + 4, level);
        std::copy(levelBGColorVals_, levelBGColorVals_ + 4, bg);
    }
    scene->setValue(ISFMSLSceneVal::createWithLong(tapType == kHistogramTap ? 3 : 0), QStringLiteral("inputType"));
    scene->setValue(ISFMSLSceneVal::createWithBool(showAlpha()), QStringLiteral("viewAlpha"));
    scene->setValue(ISFMSLSceneVal::createWithLong(std::clamp(count, 0, 2)), QStringLiteral("levelMode"));
    scene->setValue(ISFMSLSceneVal::createWithFloat(levels[0]), QStringLiteral("levelLeft"));
    scene->setValue(ISFMSLSceneVal::createWithFloat(levels[1]), QStringLiteral("levelRight"));
    scene->setValue(ISFMSLSceneVal::createWithFloat(std::round(6.0 * multiplier)), QStringLiteral("levelBarWidth"));
    scene->setValue(ISFMSLSceneVal::createWithColorVals(level), QStringLiteral("levelColor"));
    scene->setValue(ISFMSLSceneVal::createWithColorVals(bg), QStringLiteral("levelBGColor"));
    {
        // Stored together so the mouse handler never pairs a new size with an old rectangle. With
        // no usable frame the size is 0 x 0 and the rectangle empty, which makes normalisedPoint
        // fall back to the whole view.
        std::lock_guard g(geometryLock_);
        lastBufferSize_ = size;
        lastBufferRect_ = fitRect(size, v.bounds);
        label_ = showFPS() ? QStringLiteral("%1 x %2, %3").arg(int(size.width())).arg(int(size.height())).arg(tapFPS, 0, 'f', 2)
                           : QString();
    }
    // Runs after the lock is released. A missing or refused frame is passed as null, rather than
    // skipping the draw.
    drawBuffer(frame);
    ThreadedCallbackSpriteISFMTLView::drawNow();
}

void PreviewView::didRenderTarget(const std::shared_ptr<PLMTLTextureImage>& target)
{
    // The exchange stands first so that a request is used up by one target, even when that target
    // turns out to be unusable. Several requests before one render collapse into a single sample.
    if (!sampleWanted_.exchange(false) || !target || !target->texture())
        return;
    const auto texture = target->texture();
    const auto format = texture->pixelFormat();
    if (format != PLMTLPixelFormat::RGBA8Unorm && format != PLMTLPixelFormat::BGRA8Unorm) {
        PLLog("ERR: unsupported pixel format (%lX) in %s", static_cast<unsigned long>(format), "PreviewView::didRenderTarget");
        return;
    }
    QPointF p;
    {
        std::lock_guard g(geometryLock_);
        p = clickedColorPoint_;
    }
    const QSize ts = texture->size();
    // Must precede the clamps: an empty texture would give an upper bound of -1, below the lower
    // bound, which std::clamp does not allow.
    if (ts.isEmpty())
        return;
    const int x = std::clamp(int(p.x()), 0, ts.width() - 1);
    const int y = std::clamp(int(p.y()), 0, ts.height() - 1);
    unsigned char px[4] = {0, 0, 0, 0};
    if (!texture->getBytes(px, 4, QRect(x, y, 1, 1)))
        return;
    // The two formats differ in where red and blue sit. Bytes 10, 20, 30 in BGRA mean red 30,
    // green 20, blue 10. The sampled alpha is dropped and the colour posted as opaque.
    const bool bgra = format == PLMTLPixelFormat::BGRA8Unorm;
    const int r = bgra ? px[2] : px[0], gr = px[1], b = bgra ? px[0] : px[2];
    // The colour is captured by value because this method may have returned by the time main runs
    // the block. The posted pointer refers to that captured copy, so a receiver must not keep it.
    runOnMain([color = QColor::fromRgbF(r / 255.0f, gr / 255.0f, b / 255.0f, 1.0f)] {
        NotificationCenter::defaultCenter().post(kClickColor, &color);
    });
}

void PreviewView::decorateFrame(QImage& frame)
{
    QString label;
    {
        // The label is written by drawNow, so it is copied out and the painting happens without
        // the lock.
        std::lock_guard g(geometryLock_);
        label = label_;
    }
    if (label.isEmpty() || frame.isNull())
        return;
    QPainter p(&frame);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    const QRect text = p.fontMetrics().boundingRect(label).adjusted(-2, -2, 2, 2);
    // Only the padded size of the text is used, moved to the bottom left corner. Text of 60 x 12
    // becomes a 64 x 16 box, which starts at y 209 in a frame 225 high.
    const QRect box(0, frame.height() - text.height(), text.width(), text.height());
    p.fillRect(box, Qt::black);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, label);
}

void PreviewView::actionBGSprite(PLSprite& sprite)
{
    const auto host = host_.lock();
    if (deleted() || !host)
        return;
    const int kind = sprite.lastActionType();
    if (kind == PLSprite::ActionRightMouseUp)
        return;
    if (kind == PLSprite::ActionRightMouseDown) {
        // Clears the held flag, so drawNow stops forcing the bar count to 0. A right press then
        // ends here: it neither samples a colour nor forwards a point.
        mouseDown_.store(false);
        if (QMenu* menu = contextualMenu())
            menu->popup(QCursor::pos());
        return;
    }
    const QPointF at = sprite.lastActionCoords();
    const PLViewLocalCopies::Values v = localCopies()->values();
    // lastBufferRect takes geometryLock_ itself, so this has to stay outside the locked block
    // below; the mutex is not recursive.
    const QPointF n = normalisedPoint(at, lastBufferRect(), v.bounds);
    const double multiplier = v.bounds.width() > 0 ? v.backingBounds.width() / v.bounds.width() : 1.0;
    {
        std::lock_guard g(geometryLock_);
        // The last valid pixel index: a sprite 400 wide at multiplier 2 gives 799, so a click on
        // its right edge (800) still lands inside. The floor of 0 keeps the clamp range valid for
        // an empty sprite.
        const double maxX = std::max(0.0, sprite.rect().width() * multiplier - 1);
        const double maxY = std::max(0.0, sprite.rect().height() * multiplier - 1);
        clickedColorPoint_ = QPointF(std::clamp(at.x() * multiplier, 0.0, maxX), std::clamp(at.y() * multiplier, 0.0, maxY));
    }
    switch (kind) {
    case PLSprite::ActionMouseDown:
        mouseDown_.store(true);
        // Raised after the point is stored, so a draw pass that sees the flag also finds this
        // click's position.
        sampleWanted_.store(true);
        host->updateMouseDown(true, n);
        host->pushPreviewedLayerToLayerTabs();
        host->pushPreviewedLayerToMediaBin();
        break;
    case PLSprite::ActionDrag:
        sampleWanted_.store(true);
        host->updateMouseDown(true, n);
        break;
    case PLSprite::ActionMouseUp:
        mouseDown_.store(false);
        host->updateMouseDown(false, n);
        break;
    default:
        // Other action kinds leave before the forwarding below, so the host hears nothing of them.
        return;
    }
    // "Send Jog Messages" counts like the others and does nothing of its own.
    if (sendJogMsgs() || sendQCSrcMouseMsgs() || sendQCFXMouseMsgs() || sendISFSrcMouseMsgs() || sendISFFXMouseMsgs())
        host->forwardMouse(n);
}

QMenu* PreviewView::contextualMenu()
{
    const auto host = host_.lock();
    if (deleted() || !host)
        return nullptr;
    // Deletion is left to the event loop. The pointer is a QPointer, so a menu that already
    // deleted itself on closing reads as null here.
    if (menu_)
        menu_->deleteLater();
    QMenu* menu = host->audioContextualMenu();
    if (menu) {
        // The one-argument setParent would reset the window flags and turn the pop-up into an
        // embedded child, so the menu's own flags are passed back in.
        menu->setParent(this, menu->windowFlags());
        menu->addSeparator();
    } else {
        menu = new QMenu(this);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* fps = menu->addAction(QStringLiteral("Show Size & FPS"));
    fps->setCheckable(true);
    fps->setChecked(showFPS());
    // Flips the stored option instead of reading the check mark. Naming this as the context object
    // ends the connection when the view is destroyed.
    QObject::connect(fps, &QAction::triggered, this, [this] {
        if (deleted())
            return;
        setShowFPS(!showFPS());
        requestInspectorRefresh();
    });
    QAction* alpha = menu->addAction(QStringLiteral("Show Alpha"));
    alpha->setCheckable(true);
    alpha->setChecked(showAlpha());
    QObject::connect(alpha, &QAction::triggered, this, [this] {
        if (deleted())
            return;
        setShowAlpha(!showAlpha());
        requestInspectorRefresh();
    });
    menu_ = menu;
    return menu;
}

void PreviewView::requestInspectorRefresh()
{
    // Calling an empty std::function throws, and the request is optional.
    if (refreshRequest_)
        refreshRequest_();
}

QVariantMap PreviewView::createSnapshot() const
{
    // A view being torn down gives an empty map, which loadSnapshot ignores. Otherwise the eight
    // flags are always written, while "preview", "fpsButtonSnap" and "audio" appear only if their
    // source exists.
    if (deleted())
        return {};
    QVariantMap out;
    const auto host = host_.lock();
    if (host)
        if (const auto tap = host->previewTapReceiver())
            out.insert(QStringLiteral("preview"), tap->createSnapshot());
    if (fpsPopUpButton_)
        out.insert(QStringLiteral("fpsButtonSnap"), fpsPopUpButton_->createSnapshot());
    if (host)
        out.insert(QStringLiteral("audio"), host->createAudioSnapshot());
    out.insert(QStringLiteral("showFPS"), showFPS());
    out.insert(QStringLiteral("showAlpha"), showAlpha());
    for (const auto& k : kKeptOptions)
        out.insert(QString::fromLatin1(k.key), (this->*k.get)());
    return out;
}

void PreviewView::loadSnapshot(const QVariantMap& snapshot)
{
    // An empty map changes nothing, not even the two flags that would otherwise fall back to
    // defaults.
    if (deleted() || snapshot.isEmpty())
        return;
    const auto host = host_.lock();
    const QVariant preview = snapshot.value(QStringLiteral("preview"));
    if (host && preview.typeId() == QMetaType::QVariantMap)
        if (const auto tap = host->previewTapReceiver())
            tap->loadSnapshot(preview.toMap());
    const QVariant fps = snapshot.value(QStringLiteral("fpsButtonSnap"));
    if (fpsPopUpButton_ && fps.typeId() == QMetaType::QVariantMap)
        fpsPopUpButton_->loadSnapshot(fps.toMap(), true);
    // Unlike the two parts above, only the key's presence is checked; the value goes to the host
    // with its type untested.
    if (host && snapshot.contains(QStringLiteral("audio")))
        host->loadAudioSnapshot(snapshot.value(QStringLiteral("audio")));
    // These two are overwritten on each load: a map without them turns the label off and alpha on,
    // whatever was set before.
    setShowFPS(storedFlag(snapshot.value(QStringLiteral("showFPS"))).value_or(false));
    setShowAlpha(storedFlag(snapshot.value(QStringLiteral("showAlpha"))).value_or(true));
    for (const auto& k : kKeptOptions)
        if (const auto flag = storedFlag(snapshot.value(QString::fromLatin1(k.key))))
            (this->*k.set)(*flag);
    // Comes last so that the receiver reads the options after they have been stored.
    requestInspectorRefresh();
}
