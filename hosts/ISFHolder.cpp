#include "hosts/ISFHolder.h"

#include "app/canvas/PLFrame.h"
#include "hosts/GeneratorHolder.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFMSLScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Kind = ISFPanelItem::Kind;

namespace {

// A menu of whole numbers from a shader's MIN to MAX is bounded: a header asking for billions of
// entries gets the first ones only.
constexpr qint64 kMaxNumericMenuItems = 4096;

qint32 toInt32(qint64 v)
{
    return static_cast<qint32>(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

bool hasPointRange(const ISFAttr& a)
{
    const QPointF lo = a.minVal.point2DVal(), hi = a.maxVal.point2DVal();
    return lo.x() != hi.x() || lo.y() != hi.y();
}

QSize renderSizeOf(const QSizeF& s)
{
    const double cap = RenderProperties::global().max2DTextureSize();
    return QSize(static_cast<int>(std::lround(std::clamp(s.width(), 1.0, cap))),
                 static_cast<int>(std::lround(std::clamp(s.height(), 1.0, cap))));
}

ISFPanelItem itemForInput(const ISFAttr& a, const QSize& renderSize, bool* made)
{
    ISFPanelItem item;
    item.key = a.name;
    item.title = a.label;
    *made = true;
    switch (a.type) {
    case ISFValType::Event:
        item.kind = Kind::MomentaryButton;
        item.title2 = a.label;
        break;
    case ISFValType::Bool:
        item.kind = Kind::ToggleButton;
        item.title2 = a.label;
        item.boolValue = a.currentVal.boolValue();
        break;
    case ISFValType::Long: {
        item.kind = Kind::PopUp;
        if (!a.labelArray.isEmpty() && a.labelArray.size() == a.valArray.size()) {
            for (qsizetype i = 0; i < a.labelArray.size(); ++i)
                item.menu.append({a.labelArray.at(i), a.valArray.at(i).longValue()});
        } else {
            const qint64 lo = toInt32(a.minVal.longValue()), hi = toInt32(a.maxVal.longValue());
            const qint64 from = std::min(lo, hi), to = std::min(std::max(lo, hi), from + kMaxNumericMenuItems - 1);
            for (qint64 n = from; n <= to; ++n)
                item.menu.append({QString::number(n), n});
        }
        const qint64 tag = toInt32(a.currentVal.longValue());
        for (const auto& m : std::as_const(item.menu))
            if (m.second == tag) {
                item.selectedTag = tag;
                item.hasSelection = true;
                break;
            }
        break;
    }
    case ISFValType::Float:
        item.kind = Kind::Slider;
        item.minRange = a.minVal.isNull() ? 0.0 : a.minVal.doubleValue();
        item.maxRange = a.maxVal.isNull() ? 1.0 : a.maxVal.doubleValue();
        item.rangedValue = std::clamp(a.currentVal.doubleValue(), std::min(item.minRange, item.maxRange),
                                      std::max(item.minRange, item.maxRange));
        break;
    case ISFValType::Point2D: {
        item.kind = Kind::Position;
        const QPointF def = a.defaultVal.point2DVal();
        if (hasPointRange(a)) {
            const QPointF lo = a.minVal.point2DVal(), hi = a.maxVal.point2DVal();
            // One axis without a range sits in the middle of it.
            item.point = QPointF(hi.x() != lo.x() ? (def.x() - lo.x()) / (hi.x() - lo.x()) : 0.5,
                                 hi.y() != lo.y() ? (def.y() - lo.y()) / (hi.y() - lo.y()) : 0.5);
        } else {
            item.size = QSizeF(renderSize);
            item.pointInPixels = def;
        }
        break;
    }
    case ISFValType::Color:
        item.kind = Kind::ColorRGB;
        if (const double* c = a.currentVal.colorValuePointer())
            item.rgba = {c[0], c[1], c[2], c[3]};
        break;
    case ISFValType::Image: item.kind = Kind::Tap; break;
    case ISFValType::Audio: item.kind = Kind::Audio; break;
    case ISFValType::AudioFFT: item.kind = Kind::AudioFFT; break;
    default: *made = false; break;
    }
    return item;
}

} // namespace

std::shared_ptr<ISFHolder> ISFHolder::createWithFile(const QString& path, const QSizeF& size)
{
    static const char* method = "-[ISFHolder initWithFile:sized:]";
    const auto device = RenderProperties::global().device();
    if (!GeneratorHolder::usableSize(size) || !device) {
        GeneratorHolder::logBail(method);
        return nullptr;
    }
    auto holder = std::make_shared<ISFHolder>();
    holder->mslScene_ = std::make_shared<ISFMSLScene>(device);
    if (!path.isEmpty())
        holder->mslScene_->loadURL(path);
    holder->populateUIBuilder();
    return holder;
}

ISFHolder::ISFHolder()
    : uiBuilder_(std::make_shared<ISFHolderPanel>()), prohibitedItemNames_(std::make_shared<MutLockArray<QString>>())
{
}

ISFHolder::~ISFHolder()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString ISFHolder::description() const
{
    const auto s = mslScene_;
    return QStringLiteral("<ISFHolder %1>").arg(s ? s->url() : QString());
}

void ISFHolder::useFile(const QString& path, bool resetTimer)
{
    if (deleted() || !mslScene_)
        return;
    std::lock_guard<std::mutex> guard(renderLock_);
    {
        std::lock_guard<std::mutex> ro(readonlyLock_);
        fxInputImagePortName_.clear();
    }
    uiBuilder_->clearInterface();
    mslScene_->loadURL(path, resetTimer);
    _populateUIBuilder();
}

void ISFHolder::populateUIBuilder()
{
    std::lock_guard<std::mutex> guard(renderLock_);
    _populateUIBuilder();
}

void ISFHolder::_populateUIBuilder()
{
    if (deleted() || !mslScene_)
        return;
    uiBuilder_->clearInterface();
    const QSize renderSize = mslScene_->renderSize();
    const QList<ISFAttr> inputs = mslScene_->inputs();
    const QList<QString> prohibited = prohibitedItemNames_->lockCreateArrayCopy();

    if (mslScene_->compilerError()) {
        if (auto element = uiBuilder_->createISFCompilerErrorElement()) {
            element->setTitle(QStringLiteral("ISF Error"));
            element->setFailedAssetURL(mslScene_->url());
            element->setErrorMessage(mslScene_->compilerErrorLog());
        }
        return;
    }
    for (const ISFAttr& a : inputs) {
        if (prohibited.contains(a.name))
            continue;
        if (a.type == ISFValType::Image) {
            std::lock_guard<std::mutex> ro(readonlyLock_);
            if (fxInputImagePortName_.isEmpty() && denotesFXPrimaryInput(a.name)) {
                fxInputImagePortName_ = a.name;
                continue;
            }
            if (fxInputImagePortName_ == a.name)
                continue;
        }
        bool made = false;
        const ISFPanelItem item = itemForInput(a, renderSize, &made);
        if (made)
            uiBuilder_->addItem(item);   // a used key is refused and left alone
    }
}

void ISFHolder::setSize(const QSizeF& size)
{
    if (deleted() || !mslScene_ || !GeneratorHolder::usableSize(size))
        return;
    const QSize s = renderSizeOf(size);
    if (s == mslScene_->renderSize())
        return;
    mslScene_->setRenderSize(s);
    uiBuilder_->setSizeOfItems(QSizeF(s));
    uiBuilder_->bangAll();
}

void ISFHolder::popUIItemsToFilter()
{
    std::lock_guard<std::mutex> guard(renderLock_);
    _popUIItemsToFilter();
}

void ISFHolder::_renderSceneInto(PLFrame& frame, const QSizeF& size, PLMTLCommandBuffer* commandBuffer)
{
    auto pool = PLMTLPool::global();
    auto tex = pool ? (renderToIOSurface_ ? pool->bgra8IOSurfaceBackedTexSized(size) : pool->bgra8TexSized(size)) : nullptr;
    mslScene_->renderToTexture(tex, commandBuffer);
    if (tex)
        frame.setTexture(tex);
}

void ISFHolder::_popUIItemsToFilter()
{
    const QList<ISFPanelItem> used = uiBuilder_->takeTriggeredItems();
    for (const ISFPanelItem& i : used) {
        switch (i.kind) {
        case Kind::Slider: mslScene_->setValue(ISFMSLSceneVal::createWithFloat(i.rangedValue), i.key); break;
        case Kind::MomentaryButton: mslScene_->setValue(ISFMSLSceneVal::createWithEvent(), i.key); break;
        case Kind::ToggleButton: mslScene_->setValue(ISFMSLSceneVal::createWithBool(i.boolValue), i.key); break;
        case Kind::PopUp:
            if (i.hasSelection)
                mslScene_->setValue(ISFMSLSceneVal::createWithLong(i.selectedTag), i.key);
            break;
        case Kind::Position: {
            const ISFAttr a = mslScene_->inputNamed(i.key);
            if (hasPointRange(a)) {
                const QPointF lo = a.minVal.point2DVal(), hi = a.maxVal.point2DVal();
                mslScene_->setValue(ISFMSLSceneVal::createWithPoint2D(QPointF(lo.x() + (hi.x() - lo.x()) * i.point.x(),
                                                                              lo.y() + (hi.y() - lo.y()) * i.point.y())),
                                    i.key);
            } else {
                mslScene_->setValue(ISFMSLSceneVal::createWithPoint2D(i.pointInPixels), i.key);
            }
            break;
        }
        case Kind::ColorRGB: mslScene_->setValue(ISFMSLSceneVal::createWithColorVals(i.rgba.data()), i.key); break;
        default: break;   // taps and audio are pushed as dedicated inputs
        }
    }
}

void ISFHolder::_pushDedicatedInputs(const std::shared_ptr<PLMTLTextureImage>& fallback)
{
    for (const ISFPanelItem& i : uiBuilder_->dedicatedInputs()) {
        if (!i.receiver)
            continue;
        if (auto frame = i.receiver())
            mslScene_->setValue(ISFMSLSceneVal::createWithTextureImage(std::move(frame)), i.key);
        else if (i.kind == Kind::Tap && fallback)
            mslScene_->setValue(ISFMSLSceneVal::createWithTextureImage(fallback), i.key);
    }
}

std::shared_ptr<PLFrame> ISFHolder::allocAndRenderFrameSized(const QSizeF& size,
                                                             const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (deleted() || !mslScene_ || !GeneratorHolder::usableSize(size))
        return nullptr;
    std::unique_lock<std::mutex> guard(renderLock_, std::try_to_lock);
    if (!guard.owns_lock())
        return nullptr;
    std::shared_ptr<PLMTLCommandBuffer> cb = commandBuffer;
    const bool own = !cb;
    if (own) {
        const auto queue = RenderProperties::global().renderQueue();
        cb = queue ? queue->commandBuffer() : nullptr;
        if (!cb)
            return nullptr;
    }
    auto frame = PLFrame::createWithTexture(nullptr);
    _pushDedicatedInputs(nullptr);
    _popUIItemsToFilter();
    _renderSceneInto(*frame, QSizeF(renderSizeOf(size)), cb.get());
    guard.unlock();
    if (own)
        cb->commit();
    return frame;
}

void ISFHolder::applyFilterToFrame(const std::shared_ptr<PLFrame>& frame,
                                   const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (!frame || deleted() || !mslScene_) {
        PLLog("\t\terr: bailing, %s", "-[ISFHolder applyFilterToFrame:inCommandBuffer:]");
        return;
    }
    const auto input = frame->texture();
    if (!input)
        return;
    const ISFMSLSceneVal inputVal = ISFMSLSceneVal::createWithTextureImage(input);
    std::shared_ptr<PLMTLCommandBuffer> cb = commandBuffer;
    const bool own = !cb;
    if (own) {
        const auto queue = RenderProperties::global().renderQueue();
        cb = queue ? queue->commandBuffer() : nullptr;
        if (!cb)
            return;
    }
    std::unique_lock<std::mutex> guard(renderLock_);
    const QSizeF size = input->srcRect().size();
    if (GeneratorHolder::usableSize(size) && renderSizeOf(size) != mslScene_->renderSize())
        setSize(size);
    {
        std::lock_guard<std::mutex> ro(readonlyLock_);
        if (!fxInputImagePortName_.isEmpty())
            mslScene_->setValue(inputVal, fxInputImagePortName_);
    }
    _pushDedicatedInputs(input);
    _popUIItemsToFilter();
    _renderSceneInto(*frame, mslScene_->renderSize(), cb.get());
    guard.unlock();
    if (own)
        cb->commit();
}

std::shared_ptr<ISFMSLScene> ISFHolder::scene() const
{
    std::lock_guard<std::mutex> guard(renderLock_);
    return mslScene_;
}

QString ISFHolder::fxInputImagePortName() const
{
    std::lock_guard<std::mutex> guard(readonlyLock_);
    return fxInputImagePortName_;
}

bool ISFHolder::renderToIOSurface() const
{
    std::lock_guard<std::mutex> guard(renderLock_);
    return renderToIOSurface_;
}

void ISFHolder::setRenderToIOSurface(bool on)
{
    std::lock_guard<std::mutex> guard(renderLock_);
    renderToIOSurface_ = on;
}

void ISFHolder::setUIItemDescription(const QString& description)
{
    if (!deleted())
        uiBuilder_->setUIItemDescription(description);
}

void ISFHolder::prepareToBeDeleted()
{
    if (deleted())
        return;
    uiBuilder_->prepareToBeDeleted();
    { std::lock_guard<std::mutex> wait(renderLock_); }   // a render in progress ends first
    deleted_.store(true);
}
