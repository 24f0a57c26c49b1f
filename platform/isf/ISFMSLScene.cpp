#include "platform/isf/ISFMSLScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/files/PLNativeFileName.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What a texture can be when the device does not say; imported images are bounded by it too.
constexpr int kMaxPassSide = ISFMSLDoc::kLargestPassSide;

void putFloats(QByteArray& block, int offset, std::initializer_list<float> values)
{
    if (offset < 0 || offset + int(values.size() * sizeof(float)) > block.size())
        return;
    std::memcpy(block.data() + offset, values.begin(), values.size() * sizeof(float));
}

void putInt(QByteArray& block, int offset, qint32 value)
{
    if (offset >= 0 && offset + 4 <= block.size())
        std::memcpy(block.data() + offset, &value, 4);
}

float toFloat(double d)
{
    return std::isfinite(d) ? float(std::clamp(d, -3.0e38, 3.0e38)) : 0.0f;
}

// An input takes a value of its own kind; numbers convert between the number-like kinds.
ISFMSLSceneVal coerce(const ISFMSLSceneVal& v, ISFValType type)
{
    switch (type) {
    case ISFValType::Float:
        if (v.type() == ISFValType::Float || v.type() == ISFValType::Long || v.type() == ISFValType::Bool)
            return ISFMSLSceneVal::createWithFloat(v.doubleValue());
        break;
    case ISFValType::Long:
        if (v.type() == ISFValType::Long || v.type() == ISFValType::Float)
            return ISFMSLSceneVal::createWithLong(std::clamp<qint64>(v.longValue(), INT32_MIN, INT32_MAX));
        break;
    case ISFValType::Bool:
    case ISFValType::Event:
        if (v.type() == ISFValType::Bool || v.type() == ISFValType::Event || v.type() == ISFValType::Float ||
            v.type() == ISFValType::Long)
            return ISFMSLSceneVal::createWithBool(v.boolValue());
        break;
    case ISFValType::Point2D:
    case ISFValType::Color:
        if (v.type() == type)
            return v;
        break;
    case ISFValType::Image:
    case ISFValType::Audio:
    case ISFValType::AudioFFT:
        if (v.type() == ISFValType::Image || v.isNull())
            return v;
        break;
    default:
        break;
    }
    return {};
}

}

ISFMSLScene::ISFMSLScene(std::shared_ptr<PLMTLDevice> device)
    : device_(std::move(device)), start_(std::chrono::steady_clock::now())
{
}

ISFMSLScene::~ISFMSLScene() = default;

void ISFMSLScene::loadURL(const QString& path, bool resetTimer)
{
    std::shared_ptr<const ISFCompiledShader> shader;
    if (!path.isEmpty()) {
        shader = ISFMSLCache::primary()->entryForURL(path, true);
        if (!shader) {
            auto missing = std::make_shared<ISFCompiledShader>();
            missing->errorLog = QStringLiteral("cannot read the shader file \"%1\"").arg(path);
            shader = missing;
        }
    }
    loadShader(std::move(shader), path, resetTimer);
}

void ISFMSLScene::loadShader(std::shared_ptr<const ISFCompiledShader> shader, const QString& path, bool resetTimer)
{
    // Everything that reads files or makes textures happens here, on the loading thread.
    QHash<QString, std::shared_ptr<PLMTLTextureImage>> imported;
    auto pool = PLMTLPool::global();
    if (shader && shader->compiled()) {
        for (const ISFImported& i : shader->doc->imported()) {
            QFile file;   // by its real name: the shader's folder may be named in bytes that are no UTF-8
            PLNativeFileName::openForReading(file, i.path);
            QImageReader reader(&file);
            const QSize s = reader.size();
            QImage img;
            if (s.isValid() && s.width() <= kMaxPassSide && s.height() <= kMaxPassSide)
                img = reader.read();
            auto tex = pool && !img.isNull() ? pool->createFromNSBitmapImageRep(img) : nullptr;
            if (!tex) {
                auto failed = std::make_shared<ISFCompiledShader>(*shader);
                failed->pipeline.reset();
                failed->errorLog = QStringLiteral("imported image \"%1\" cannot be read from %2").arg(i.name, i.path);
                PLLog("ERR: ISF %s: %s", qPrintable(path), qPrintable(failed->errorLog));
                shader = failed;
                imported.clear();
                break;
            }
            imported.insert(i.name, tex);
        }
    }
    std::shared_ptr<PLMTLTextureImage> blank;
    if (pool) {
        QImage clear(1, 1, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        blank = pool->createFromNSBitmapImageRep(clear);
    }
    std::lock_guard g(lock_);
    url_ = path;
    shader_ = std::move(shader);
    inputs_ = shader_ && shader_->doc ? shader_->doc->inputs() : QList<ISFAttr>();
    imported_ = std::move(imported);
    persistent_.clear();
    if (blank)
        placeholder_ = blank;
    if (resetTimer) {
        start_ = std::chrono::steady_clock::now();
        lastTime_ = -1;
        frameIndex_ = 0;
    }
}

QString ISFMSLScene::url() const
{
    std::lock_guard g(lock_);
    return url_;
}

bool ISFMSLScene::compilerError() const
{
    std::lock_guard g(lock_);
    return shader_ && !shader_->compiled();
}

QString ISFMSLScene::compilerErrorLog() const
{
    std::lock_guard g(lock_);
    return shader_ ? shader_->errorLog : QString();
}

std::shared_ptr<const ISFMSLDoc> ISFMSLScene::doc() const
{
    std::lock_guard g(lock_);
    return shader_ ? shader_->doc : nullptr;
}

QList<ISFAttr> ISFMSLScene::inputs() const
{
    std::lock_guard g(lock_);
    return inputs_;
}

ISFAttr ISFMSLScene::inputNamed(const QString& name) const
{
    std::lock_guard g(lock_);
    for (const ISFAttr& a : inputs_)
        if (a.name == name)
            return a;
    return {};
}

void ISFMSLScene::setValue(const ISFMSLSceneVal& value, const QString& name)
{
    std::lock_guard g(lock_);
    for (ISFAttr& a : inputs_) {
        if (a.name != name)
            continue;
        const ISFMSLSceneVal v = coerce(value, a.type);
        if (!v.isNull() || (a.isImageLike() && value.isNull()))
            a.currentVal = v;
        return;
    }
}

QSize ISFMSLScene::renderSize() const
{
    std::lock_guard g(lock_);
    return renderSize_;
}

void ISFMSLScene::setRenderSize(const QSize& size)
{
    std::lock_guard g(lock_);
    if (size.width() >= 1 && size.height() >= 1)
        renderSize_ = size;
}

void ISFMSLScene::setFixedTime(double seconds)
{
    std::lock_guard g(lock_);
    fixedTime_ = std::isfinite(seconds) ? seconds : -1;
}

std::shared_ptr<PLMTLTextureImage> ISFMSLScene::placeholder()
{
    if (!placeholder_) {
        QImage clear(1, 1, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        if (auto pool = PLMTLPool::global())
            placeholder_ = pool->createFromNSBitmapImageRep(clear);
    }
    return placeholder_;
}

bool ISFMSLScene::renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* cb)
{
    if (!target || !target->texture() || !cb)
        return false;
    std::lock_guard g(lock_);
    auto clearInto = [&](const std::shared_ptr<PLMTLTexture>& tex) {
        PLMTLRenderPassDescriptor pass;
        pass.colorAttachment.texture = tex;
        pass.colorAttachment.loadAction = PLMTLLoadAction::Clear;
        if (auto enc = cb->renderCommandEncoder(pass))
            enc->endEncoding();
    };
    auto pool = PLMTLPool::global();
    if (!shader_ || !shader_->compiled() || !pool) {
        clearInto(target->texture());
        return false;
    }
    const ISFGLSLProgram& prog = shader_->program;
    const QList<ISFPass>& passes = shader_->doc->passes();
    const QSize full = target->texture()->size();
    const int largest = device_ && device_->maxTexture2DSize() > 0 ? device_->maxTexture2DSize() : kMaxPassSide;
    const QList<QSize> passSizes = shader_->doc->passSizes(full, inputs_, largest);

    const double now = fixedTime_ >= 0 ? fixedTime_
                                       : std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double delta = lastTime_ < 0 ? 0.0 : std::max(0.0, now - lastTime_);
    lastTime_ = now;
    const QDateTime date = QDateTime::currentDateTime();
    const double daySeconds = date.time().msecsSinceStartOfDay() / 1000.0;

    QByteArray block(std::max(prog.blockSize, 16), '\0');
    auto slot = [&](const char* name) { return prog.uniforms.value(QLatin1String(name), {ISFUniformSlot::Float, -1}).offset; };
    putFloats(block, slot("DATE"), {float(date.date().year()), float(date.date().month()), float(date.date().day()),
                                    float(daySeconds)});
    putFloats(block, slot("TIME"), {toFloat(now)});
    putFloats(block, slot("TIMEDELTA"), {toFloat(delta)});
    putInt(block, slot("FRAMEINDEX"), qint32(std::min<qint64>(frameIndex_, INT32_MAX)));
    for (const ISFAttr& a : inputs_) {
        const int off = prog.uniforms.value(a.name, {ISFUniformSlot::Float, -1}).offset;
        const ISFMSLSceneVal& v = a.currentVal;
        switch (a.type) {
        case ISFValType::Float:
            putFloats(block, off, {toFloat(v.doubleValue())});
            break;
        case ISFValType::Long:
            putInt(block, off, qint32(std::clamp<qint64>(v.longValue(), INT32_MIN, INT32_MAX)));
            break;
        case ISFValType::Bool:
        case ISFValType::Event:
            putInt(block, off, v.boolValue() ? 1 : 0);
            break;
        case ISFValType::Point2D:
            putFloats(block, off, {toFloat(v.point2DVal().x()), toFloat(v.point2DVal().y())});
            break;
        case ISFValType::Color: {
            const double* c = v.colorValuePointer();
            if (c)
                putFloats(block, off, {toFloat(c[0]), toFloat(c[1]), toFloat(c[2]), toFloat(c[3])});
            break;
        }
        default:
            break;
        }
    }

    QHash<QString, std::shared_ptr<PLMTLTextureImage>> frameBuffers;   // this frame's passes
    auto imageFor = [&](const ISFImageSlot& s) -> std::shared_ptr<PLMTLTextureImage> {
        std::shared_ptr<PLMTLTextureImage> img;
        switch (s.source) {
        case ISFImageSlot::Input:
            for (const ISFAttr& a : inputs_)
                if (a.name == s.name)
                    img = a.currentVal.imageBuffer();
            break;
        case ISFImageSlot::Target:
            img = frameBuffers.value(s.name);
            if (!img)
                img = persistent_.value(s.name).image;
            break;
        case ISFImageSlot::Imported:
            img = imported_.value(s.name);
            break;
        }
        return img && img->texture() ? img : placeholder();
    };
    auto draw = [&](const std::shared_ptr<PLMTLTexture>& into) {
        PLMTLRenderPassDescriptor pass;
        pass.colorAttachment.texture = into;
        pass.colorAttachment.loadAction = PLMTLLoadAction::DontCare;
        auto enc = cb->renderCommandEncoder(pass);
        if (!enc)
            return false;
        enc->setRenderPipelineState(shader_->pipeline);
        for (const ISFImageSlot& s : prog.images) {
            auto img = imageFor(s);
            if (!img)
                continue;
            const QRectF r = img->srcRect();
            const double tw = img->texture()->width(), th = img->texture()->height();
            const bool fh = img->flipH(), fv = img->flipV();
            putFloats(block, s.rectOffset,
                      {float((fh ? r.x() + r.width() : r.x()) / tw), float((fv ? r.y() : r.y() + r.height()) / th),
                       float((fh ? -r.width() : r.width()) / tw), float((fv ? r.height() : -r.height()) / th)});
            putFloats(block, s.sizeOffset, {float(r.width()), float(r.height())});
            enc->setFragmentTexture(img->texture(), s.unit, true);
            cb->noteWritten(img->texture());   // kept alive until the GPU is done with it
        }
        enc->setFragmentBytes(block.constData(), size_t(block.size()), 0);
        enc->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
        enc->endEncoding();
        return true;
    };

    bool ok = true;
    for (int i = 0; i < passes.size(); ++i) {
        const ISFPass& p = passes.at(i);
        const bool last = i == passes.size() - 1;
        const QSize size = (last && p.target.isEmpty()) ? full : passSizes.at(i);
        putInt(block, slot("PASSINDEX"), i);
        putFloats(block, slot("RENDERSIZE"), {float(size.width()), float(size.height())});
        if (p.target.isEmpty()) {
            ok = draw(target->texture()) && ok;
            continue;
        }
        auto make = [&]() { return p.floatBuffer ? pool->rgbaFloatTexSized(size) : pool->bgra8TexSized(size); };
        if (p.persistent) {
            // A new, cleared buffer when there is none or its size or kind changed.
            Buffer& b = persistent_[p.target];
            if (!b.image || b.image->texture()->size() != size || b.floatBuffer != p.floatBuffer) {
                b.image = make();
                b.floatBuffer = p.floatBuffer;
                if (b.image)
                    clearInto(b.image->texture());
            }
        }
        // Each pass draws into a fresh texture, so that it can read its own buffer's last picture.
        auto fresh = make();
        if (!fresh) {
            ok = false;
            continue;
        }
        ok = draw(fresh->texture()) && ok;
        if (last) {
            putFloats(block, slot("RENDERSIZE"), {float(full.width()), float(full.height())});
            ok = draw(target->texture()) && ok;
        }
        if (p.persistent)
            persistent_[p.target].image = fresh;
        else
            frameBuffers.insert(p.target, fresh);
    }
    ++frameIndex_;
    // An event fires for one frame.
    for (ISFAttr& a : inputs_)
        if (a.type == ISFValType::Event)
            a.currentVal = ISFMSLSceneVal::createWithBool(false);
    return ok;
}
