/*
 * Draws the passes of an ISF shader into a target texture through a command buffer, while other
 * threads may load shaders and set input values. loadShader resolves names, offsets and images
 * once into a Loaded and publishes it whole; after that, setters change only the values in its
 * cells. renderToTexture borrows the current Loaded, works out the pass sizes, fills one uniform
 * block from the cells and draws pass by pass, keeping what lasts between frames in pass_. Setters
 * and the render meet through atomics: a sequence count in each cell, and the counter changes_.
 * wouldRenderAnew compares what the last render noted with the present state.
 */
#include "platform/isf/ISFMSLScene.h"

#include "platform/isf/ISFLocalDate.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/files/PLNativeFileName.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// What a texture can be when the device does not say; imported images are bounded by it too.
constexpr int kMaxPassSide = ISFMSLDoc::kLargestPassSide;

// An offset of -1 means that the program has no such uniform, and the write is skipped, so callers
// pass offsets on unchecked. The whole run has to fit: in a block of 16 bytes, two floats fit at
// offset 8 but not at 12.
void putFloats(std::vector<char>& block, int offset, std::initializer_list<float> values)
{
    if (offset < 0 || offset + int(values.size() * sizeof(float)) > int(block.size()))
        return;
    std::memcpy(block.data() + offset, values.begin(), values.size() * sizeof(float));
}

void putInt(std::vector<char>& block, int offset, qint32 value)
{
    // The same rule as for floats. The copy goes through memcpy because the block is plain char
    // storage.
    if (offset >= 0 && offset + 4 <= int(block.size()))
        std::memcpy(block.data() + offset, &value, 4);
}

// NaN and infinity become 0. Finite values are clamped first, because converting a double beyond
// the range of float is undefined: 1e300 becomes 3.0e38, just inside the float's limit of about
// 3.4e38.
float toFloat(double d)
{
    return std::isfinite(d) ? float(std::clamp(d, -3.0e38, 3.0e38)) : 0.0f;
}

// An input takes a value of its own kind; numbers convert between the number-like kinds.
ISFMSLSceneVal coerce(const ISFMSLSceneVal& v, ISFValType type)
{
    // A null result means that the value does not fit the input's kind. setValue then leaves a
    // number-like input as it was.
    switch (type) {
    case ISFValType::Float:
        if (v.type() == ISFValType::Float || v.type() == ISFValType::Long || v.type() == ISFValType::Bool)
            return ISFMSLSceneVal::createWithFloat(v.doubleValue());
        break;
    case ISFValType::Long:
        // The result is held to 32 bits, the width of the uniform it ends in: 5000000000 becomes
        // 2147483647.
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
        // Null passes through here because it is a request to take the picture away.
        if (v.type() == ISFValType::Image || v.isNull())
            return v;
        break;
    default:
        break;
    }
    return {};
}

}

// The state of one load, built privately by loadShader and then shared as const. That const does
// not reach through the unique_ptr members: setValue still writes to the cells and the render
// still works the sizer. Code that holds a borrow keeps using the same load while a newer one is
// published.
struct ISFMSLScene::Loaded {
    std::uint64_t serial = 0;   // 0: nothing loaded yet
    bool resetTimer = true;
    QString url;
    // Null after loading an empty path. After a failed load it is set, but not compiled, and its
    // errorLog tells why.
    std::shared_ptr<const ISFCompiledShader> shader;
    QList<ISFAttr> inputs;   // as declared; the values live in the cells
    std::unique_ptr<Cell[]> cells;
    std::shared_ptr<PLMTLTextureImage> placeholder;
    std::chrono::steady_clock::time_point start;
    // Found once here so that a frame looks up no name: where the built-ins and each input sit
    // in the uniform block (-1 where not), the target of each pass and what each image reads.
    int dateOffset = -1, timeOffset = -1, deltaOffset = -1, frameIndexOffset = -1, passIndexOffset = -1,
        renderSizeOffset = -1;
    // One entry per input, images included, so that one index serves inputs, cells and this list
    // alike.
    std::vector<int> inputOffsets;
    std::vector<int> passTargets;   // by pass: its target among targetCount, -1 for the output
    int targetCount = 0;
    bool needsPool = false;   // some pass draws into a buffer
    bool movesByItself = false;   // reads the clock or keeps a buffer across frames
    bool hasEvents = false;       // an event input: a firing shows for one render only
    std::vector<ImageSource> images;   // by program image
    bool sizesFollowInputs = false;
    std::vector<int> sizeInputs;   // the number-like inputs, which size expressions may name
    std::unique_ptr<ISFPassSizer> sizer;   // used by the render only

    bool compiled() const { return shader && shader->compiled(); }
};

namespace {

// One picture: the same image, or one made over the same texture for the same source frame.
bool samePicture(const std::shared_ptr<PLMTLTextureImage>& a, const std::shared_ptr<PLMTLTextureImage>& b)
{
    // Equal pointers also cover two nulls. Otherwise the texture, timestamp, source rectangle and
    // flips must all agree, because setValue raises no change for a picture that counts as the
    // same.
    if (a == b)
        return true;
    return a && b && a->texture() == b->texture() && a->matchesTimestamp(b) && a->srcRect() == b->srcRect() &&
           a->flipH() == b->flipH() && a->flipV() == b->flipV();
}

// Whether GLSL source names one of the clock's built-ins as a word (a mention in a comment
// counts too: the shader is then only redrawn more often than it needs).
bool readsClock(const QByteArray& body)
{
    // isalnum is undefined for negative values, which bytes outside ASCII have where char is
    // signed, hence the cast.
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const char* name : {"TIME", "TIMEDELTA", "FRAMEINDEX", "DATE"}) {
        const qsizetype n = qsizetype(std::strlen(name));
        // A hit inside a longer word does not count, and the search goes on one byte further. In
        // RENDERTIME, TIME is found at position 6, but the R before it rules it out.
        for (qsizetype at = body.indexOf(name); at >= 0; at = body.indexOf(name, at + 1)) {
            const bool before = at > 0 && wordChar(body.at(at - 1));
            const bool after = at + n < body.size() && wordChar(body.at(at + n));
            if (!before && !after)
                return true;
        }
    }
    return false;
}

// The kinds whose value lives in a cell's four numbers. Image-like kinds use the cell's image
// instead.
bool isNumberLike(ISFValType type)
{
    return type == ISFValType::Float || type == ISFValType::Long || type == ISFValType::Bool || type == ISFValType::Event ||
           type == ISFValType::Point2D || type == ISFValType::Color;
}

// Both sides share one 64-bit word, so that a single atomic holds them and no reader pairs the
// width of one size with the height of another. Going through uint32_t keeps the sign of a
// negative height from spilling into the width. 640 x 360 is stored as 640 * 2^32 + 360.
std::uint64_t packSize(const QSize& s)
{
    return std::uint64_t(std::uint32_t(s.width())) << 32 | std::uint32_t(s.height());
}

QSize unpackSize(std::uint64_t v)
{
    return QSize(int(std::uint32_t(v >> 32)), int(std::uint32_t(v)));
}

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    // A hint to the processor that this is a spin loop. The wait is short, as a writer holds a
    // cell only for a few stores.
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}

// A read without a lock. An odd count means that a write is under way; the copy is accepted only
// when the count is the same even number before and after it, and is otherwise made again. The
// four numbers thus come from one write, never half of an old color and half of a new one. seqOut
// receives that count, by which the render later knows whether an event was set again.
std::array<double, 4> ISFMSLScene::readNumbers(const Cell& cell, std::uint32_t* seqOut)
{
    for (;;) {
        const std::uint32_t before = cell.seq.load(std::memory_order_acquire);
        if (before & 1u) {
            relax();
            continue;
        }
        std::array<double, 4> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = cell.numbers[i].load(std::memory_order_relaxed);
        // Keeps the relaxed loads above from moving past the second look at the count. Without the
        // fence, a mixed copy could pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (cell.seq.load(std::memory_order_relaxed) == before) {
            if (seqOut)
                *seqOut = before;
            return out;
        }
    }
}

// The count goes odd for the stores and even afterwards, for example from 4 to 5 to 6. A completed
// write adds 2 even when the numbers are the same as before, so a repeated firing of an event can
// be told from the first.
void ISFMSLScene::writeNumbers(Cell& cell, const std::array<double, 4>& numbers)
{
    // Writers take turns on the count; one holds it only for the four stores.
    std::uint32_t s = cell.seq.load(std::memory_order_relaxed);
    for (;;) {
        if (s & 1u) {
            relax();
            s = cell.seq.load(std::memory_order_relaxed);
            continue;
        }
        // A failed exchange puts the current count into s, so the loop either tries again with it
        // or waits if it is odd. The weak form may also fail for no reason, which the loop
        // absorbs.
        if (cell.seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
    }
    // Orders the odd count before the stores below: a reader that picks up one of the new numbers
    // will then also find the count moved and drop its copy.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < numbers.size(); ++i)
        cell.numbers[i].store(numbers[i], std::memory_order_relaxed);
    cell.seq.store(s + 2, std::memory_order_release);
}

// A cell holds bare doubles, and the declared type decides how they are read back: a first number
// of 1 is 1.0 for a float, 1 for a long and true for a switch.
ISFMSLSceneVal ISFMSLScene::valueOf(const ISFAttr& declared, const Cell& cell)
{
    if (declared.isImageLike())
        return ISFMSLSceneVal::createWithTextureImage(cell.image.load(std::memory_order_acquire));
    const std::array<double, 4> n = readNumbers(cell);
    switch (declared.type) {
    case ISFValType::Float:
        return ISFMSLSceneVal::createWithFloat(n[0]);
    case ISFValType::Long:
        return ISFMSLSceneVal::createWithLong(qint64(n[0]));
    case ISFValType::Bool:
    case ISFValType::Event:
        return ISFMSLSceneVal::createWithBool(n[0] != 0.0);
    case ISFValType::Point2D:
        return ISFMSLSceneVal::createWithPoint2D({n[0], n[1]});
    case ISFValType::Color:
        return ISFMSLSceneVal::createWithColorVals(n.data());
    default:
        return declared.currentVal;
    }
}

ISFAttr ISFMSLScene::withValue(const Loaded& loaded, qsizetype index) const
{
    // The declaration is copied and the live value put into the copy. The currentVal kept in the
    // load itself stays as the document gave it.
    ISFAttr a = loaded.inputs.at(index);
    a.currentVal = valueOf(a, loaded.cells[size_t(index)]);
    return a;
}

ISFMSLScene::ISFMSLScene(std::shared_ptr<PLMTLDevice> device)
    : device_(std::move(device)),
      loaded_([] {
          // Nothing loaded: the clock still runs from now.
          auto none = std::make_shared<Loaded>();
          none->start = std::chrono::steady_clock::now();
          return std::shared_ptr<const Loaded>(std::move(none));
      }()),
      renderSize_(packSize(QSize(640, 360)))
{
    // Started ahead of any render, since each drawn frame asks this clock for the local day.
    ISFLocalDateClock::start();
}

ISFMSLScene::~ISFMSLScene() = default;

// An empty path loads no shader, which compilerError does not report as an error. When the cache
// has no entry for a path, a shader holding nothing but a message takes its place, so the failure
// can be read from compilerErrorLog.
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
    // Everything that reads files, makes textures or looks names up happens here, on the loading
    // thread.
    QHash<QString, std::shared_ptr<PLMTLTextureImage>> imported;
    auto pool = PLMTLPool::global();
    if (shader && shader->compiled()) {
        for (const ISFImported& i : shader->doc->imported()) {
            QFile file;   // by its real name: the shader's folder may be named in bytes that are no UTF-8
            PLNativeFileName::openForReading(file, i.path);
            QImageReader reader(&file);
            // The size is asked for before the pixels are decoded, so an oversized picture is
            // turned away without the memory it would take. An invalid size is turned away as
            // well.
            const QSize s = reader.size();
            QImage img;
            if (s.isValid() && s.width() <= kMaxPassSide && s.height() <= kMaxPassSide)
                img = reader.read();
            // A missing pool and an unreadable picture both end in a null texture, and one such
            // image makes the whole load fail.
            auto tex = pool && !img.isNull() ? pool->createFromNSBitmapImageRep(img) : nullptr;
            if (!tex) {
                // The shader is shared and const, so the failure is noted on a copy. The copy
                // gives up its pipeline; the original keeps its own for others who hold it.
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

    auto next = std::make_shared<Loaded>();
    next->resetTimer = resetTimer;
    next->url = path;
    next->shader = std::move(shader);
    if (next->shader && next->shader->doc)
        next->inputs = next->shader->doc->inputs();
    // A cell is made of atomics, which can be neither copied nor moved, so the array gets its
    // final size here and never grows.
    next->cells = std::make_unique<Cell[]>(size_t(next->inputs.size()));
    for (qsizetype i = 0; i < next->inputs.size(); ++i) {
        const ISFAttr& a = next->inputs.at(i);
        Cell& c = next->cells[size_t(i)];
        if (a.isImageLike()) {
            c.image.store(a.currentVal.imageBuffer());
            continue;
        }
        const ISFMSLSceneVal& v = a.currentVal;
        const double* rgba = v.colorValuePointer();
        // The cell's count is left alone, because no other thread can see this load before it is
        // published. A color fills all four numbers. Other kinds put doubleValue first, which has
        // to be x for a point, and y second, so the point 3, 4 is stored as 3, 4, 0, 0.
        for (size_t k = 0; k < 4; ++k)
            c.numbers[k].store(rgba ? rgba[k] : k == 0 ? v.doubleValue() : k == 1 ? v.point2DVal().y() : 0.0);
    }
    if (next->compiled()) {
        const ISFGLSLProgram& prog = next->shader->program;
        // A name without a slot in the program gives -1, the offset that putFloats and putInt
        // skip.
        const auto offset = [&prog](const QString& name) { return prog.uniforms.value(name, {ISFUniformSlot::Float, -1}).offset; };
        next->dateOffset = offset(QStringLiteral("DATE"));
        next->timeOffset = offset(QStringLiteral("TIME"));
        next->deltaOffset = offset(QStringLiteral("TIMEDELTA"));
        next->frameIndexOffset = offset(QStringLiteral("FRAMEINDEX"));
        next->passIndexOffset = offset(QStringLiteral("PASSINDEX"));
        next->renderSizeOffset = offset(QStringLiteral("RENDERSIZE"));
        for (const ISFAttr& a : next->inputs) {
            next->inputOffsets.push_back(offset(a.name));
            // The input's offset was pushed just above, so the last index of inputOffsets is this
            // input's own.
            if (ISFMSLDoc::isSizeVariableType(a.type))
                next->sizeInputs.push_back(int(next->inputOffsets.size()) - 1);
        }
        // Passes that name the same target share one index and so one buffer. Targets a, b, a and
        // none give 0, 1, 0 and -1, with a targetCount of 2.
        QStringList targets;
        for (const ISFPass& p : next->shader->doc->passes()) {
            int t = -1;
            if (!p.target.isEmpty()) {
                t = int(targets.indexOf(p.target));
                if (t < 0) {
                    targets.append(p.target);
                    t = int(targets.size()) - 1;
                }
                next->needsPool = true;
            }
            next->passTargets.push_back(t);
        }
        next->targetCount = int(targets.size());
        for (const ISFImageSlot& s : prog.images) {
            ImageSource src;
            src.source = s.source;
            switch (s.source) {
            case ISFImageSlot::Input:
                // The last input of that name, as a lookup by name found it.
                for (qsizetype i = 0; i < next->inputs.size(); ++i)
                    if (next->inputs.at(i).name == s.name)
                        src.index = int(i);
                break;
            case ISFImageSlot::Target:
                // A name that no pass draws into gives -1, and imageFor then falls back to the
                // placeholder.
                src.index = int(targets.indexOf(s.name));
                break;
            case ISFImageSlot::Imported:
                src.imported = imported.value(s.name);
                break;
            }
            next->images.push_back(std::move(src));
        }
        // The block always holds the clock; only a body that names it reads it.
        next->movesByItself = readsClock(next->shader->doc->fragmentBody());
        // A persistent buffer carries one frame into the next, so the picture may move although no
        // input changes.
        for (const ISFPass& p : next->shader->doc->passes())
            next->movesByItself = next->movesByItself || p.persistent;
        for (const ISFAttr& a : next->inputs)
            next->hasEvents = next->hasEvents || a.type == ISFValType::Event;
        next->sizesFollowInputs = next->shader->doc->hasSizeExpressions();
        next->sizer = std::make_unique<ISFPassSizer>(next->shader->doc);
    }

    // Its place above the guard matters: locals are destroyed in reverse order, so the old loads
    // are freed once loadLock_ is open again.
    std::vector<std::shared_ptr<const Loaded>> dropped;   // let go after the lock
    // Loads from several threads take turns from here on, so that serials are published in rising
    // order and each load takes its start from the one it replaces. The slow work above stays
    // outside the lock.
    std::lock_guard g(loadLock_);
    // A load that made no placeholder of its own uses the one an earlier load left.
    if (blank)
        placeholder_ = blank;
    next->placeholder = placeholder_;
    next->serial = ++loads_;
    const auto before = loaded_.load();
    // Without a reset the start is carried over, so TIME runs on across the change of shader.
    next->start = resetTimer || !before ? std::chrono::steady_clock::now() : before->start;
    loaded_.publish(std::move(next), &dropped);
}

QString ISFMSLScene::url() const
{
    return loaded_.borrow()->url;
}

bool ISFMSLScene::compilerError() const
{
    const auto l = loaded_.borrow();
    return l->shader && !l->shader->compiled();
}

QString ISFMSLScene::compilerErrorLog() const
{
    const auto l = loaded_.borrow();
    return l->shader ? l->shader->errorLog : QString();
}

std::shared_ptr<const ISFMSLDoc> ISFMSLScene::doc() const
{
    const auto l = loaded_.borrow();
    return l->shader ? l->shader->doc : nullptr;
}

// Each value is whole, but the inputs are read one after another, so a writer may change a later
// one while the list is being built.
QList<ISFAttr> ISFMSLScene::inputs() const
{
    const auto l = loaded_.load();
    QList<ISFAttr> out;
    out.reserve(l->inputs.size());
    for (qsizetype i = 0; i < l->inputs.size(); ++i)
        out.append(withValue(*l, i));
    return out;
}

ISFAttr ISFMSLScene::inputNamed(const QString& name) const
{
    const auto l = loaded_.load();
    for (qsizetype i = 0; i < l->inputs.size(); ++i)
        if (l->inputs.at(i).name == name)
            return withValue(*l, i);
    return {};
}

// The value is converted to the input's declared kind before it is stored. An unknown name, or a
// value that does not convert, is passed over without a report.
void ISFMSLScene::setValue(const ISFMSLSceneVal& value, const QString& name)
{
    const auto l = loaded_.borrow();
    for (qsizetype i = 0; i < l->inputs.size(); ++i) {
        const ISFAttr& a = l->inputs.at(i);
        if (a.name != name)
            continue;
        Cell& cell = l->cells[size_t(i)];
        const ISFMSLSceneVal v = coerce(value, a.type);
        if (a.isImageLike()) {
            // coerce returns null both for a kind that does not fit and for a null value. The
            // value as it was passed tells them apart: null removes the picture, while a number
            // given to an image input is ignored.
            if (!v.isNull() || value.isNull()) {
                auto image = v.imageBuffer();
                if (!samePicture(cell.image.load(std::memory_order_acquire), image))
                    changes_.fetch_add(1, std::memory_order_release);
                cell.image.store(std::move(image), std::memory_order_release);
            }
        } else if (!v.isNull() && isNumberLike(a.type)) {
            // The same layout loadShader gives a new cell: four components for a color, otherwise
            // the number or x first and y second.
            const double* rgba = v.colorValuePointer();
            const std::array<double, 4> numbers = rgba ? std::array<double, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}
                                                       : std::array<double, 4>{v.doubleValue(), v.point2DVal().y(), 0.0, 0.0};
            // Events count every firing, whatever the value.
            if (a.type == ISFValType::Event || readNumbers(cell) != numbers)
                changes_.fetch_add(1, std::memory_order_release);
            writeNumbers(cell, numbers);
        }
        // The reader refuses a document that uses an input name twice, so there is no second match
        // to look for.
        return;
    }
}

QSize ISFMSLScene::renderSize() const
{
    return unpackSize(renderSize_.load(std::memory_order_acquire));
}

void ISFMSLScene::setRenderSize(const QSize& size)
{
    // A size with a side below 1 is ignored. The exchange hands back the previous size in the same
    // step, so the change is counted only when the size really moved, even with two callers at
    // once.
    if (size.width() >= 1 && size.height() >= 1 &&
        renderSize_.exchange(packSize(size), std::memory_order_acq_rel) != packSize(size))
        changes_.fetch_add(1, std::memory_order_release);
}

// The render uses the fixed time only from 0 up, so a negative or non-finite value returns it to
// the running clock.
void ISFMSLScene::setFixedTime(double seconds)
{
    fixedTime_.store(std::isfinite(seconds) ? seconds : -1, std::memory_order_release);
}

bool ISFMSLScene::wouldRenderAnew() const
{
    const auto borrowed = loaded_.borrow();
    if (!borrowed)
        return false;
    const Loaded& l = *borrowed;
    // A load not rendered yet needs one frame in any case, even without a compiled shader, because
    // that frame clears the target.
    if (renderedSerial_.load(std::memory_order_relaxed) != l.serial)
        return true;
    if (!l.compiled())
        return false;   // it clears to the same transparent black
    // The render puts a fired event back without raising changes_. After a frame that followed a
    // change, a shader with events is therefore due one more frame, in which the event shows as
    // off.
    return l.movesByItself || (l.hasEvents && renderedAfterChange_.load(std::memory_order_relaxed)) ||
           changes_.load(std::memory_order_acquire) != renderedChanges_.load(std::memory_order_acquire);
}

// Records one frame into cb. The result is false when there is nothing to draw into or with, and
// also when some pass could not be drawn, although the other passes are still recorded. pass_ is
// plain, unlocked state, so renders of one scene must not overlap.
bool ISFMSLScene::renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* cb)
{
    if (!target || !target->texture() || !cb)
        return false;
    // Withdrawn first, so that an early return does not leave the mark of an earlier frame on the
    // target. The last step sets it anew.
    target->setOpaque(false);
    const auto borrowed = loaded_.borrow();
    const Loaded& l = *borrowed;
    {
        // Read before the values are: a write meanwhile makes the next render count too.
        const std::uint64_t changes = changes_.load(std::memory_order_acquire);
        const bool changed = renderedChanges_.exchange(changes, std::memory_order_acq_rel) != changes;
        renderedAfterChange_.store(changed, std::memory_order_relaxed);
        renderedSerial_.store(l.serial, std::memory_order_relaxed);
    }
    // Clearing needs no draw call: an encoder that loads with Clear and ends at once does it.
    auto clearInto = [&](const std::shared_ptr<PLMTLTexture>& tex) {
        PLMTLRenderPassDescriptor pass;
        pass.colorAttachment.texture = tex;
        pass.colorAttachment.loadAction = PLMTLLoadAction::Clear;
        if (auto enc = cb->renderCommandEncoder(pass))
            enc->endEncoding();
    };
    PassState& st = pass_;
    if (st.serial != l.serial) {
        // A new load: its buffers start empty, and its clock from zero when it asked.
        st.serial = l.serial;
        st.persistent.assign(size_t(l.targetCount), Buffer{});
        st.frameBuffers.assign(size_t(l.targetCount), nullptr);
        st.eventSeqs.assign(size_t(l.inputs.size()), 0);
        // An invalid size equals no real target's, so the comparison further down works the pass
        // sizes out for the new load.
        st.sizesFull = QSize();
        if (l.resetTimer) {
            st.lastTime = -1;
            st.frameIndex = 0;
        }
    }
    // The pool is asked for only when some pass has a target. A shader that draws straight into
    // the output renders without one.
    const std::shared_ptr<PLMTLPool> pool = l.needsPool ? PLMTLPool::global() : nullptr;
    if (!l.compiled() || (l.needsPool && !pool)) {
        clearInto(target->texture());
        return false;
    }
    const ISFGLSLProgram& prog = l.shader->program;
    const QList<ISFPass>& passes = l.shader->doc->passes();
    const QSize full = target->texture()->size();
    const int largest = device_ && device_->maxTexture2DSize() > 0 ? device_->maxTexture2DSize() : kMaxPassSide;

    // The pass sizes are worked out again only when what they follow changed.
    bool sizesDue = st.sizesFull != full || st.sizesLargest != largest;
    if (l.sizesFollowInputs) {
        // The values the sizes were last worked out with, by input index. Inputs that no size
        // expression can name keep their 0 and only hold the place.
        if (st.sizesValues.size() != size_t(l.inputs.size())) {
            st.sizesValues.assign(size_t(l.inputs.size()), 0.0);
            sizesDue = true;
        }
        for (const int i : l.sizeInputs) {
            // As the input's own value reads it (a whole number, 1 or 0 for a switch): no allocation for a number.
            const double v = valueOf(l.inputs.at(i), l.cells[size_t(i)]).doubleValue();
            if (!(v == st.sizesValues[size_t(i)])) {
                st.sizesValues[size_t(i)] = v;
                sizesDue = true;
            }
        }
    }
    if (sizesDue) {
        st.sizesFull = full;
        st.sizesLargest = largest;
        l.sizer->sizesInto(full, st.sizesValues, largest, st.sizes);
    }

    const double fixed = fixedTime_.load(std::memory_order_acquire);
    // A fixed time of 0 or more replaces the clock. Otherwise the time is counted in seconds from
    // the load's start.
    const double now = fixed >= 0 ? fixed : std::chrono::duration<double>(std::chrono::steady_clock::now() - l.start).count();
    // A lastTime below 0 marks the first frame after a reset, whose delta is 0. A fixed time may
    // also go backwards: from 5 to 2 the delta is 0, not -3.
    const double delta = st.lastTime < 0 ? 0.0 : std::max(0.0, now - st.lastTime);
    st.lastTime = now;
    // The local date from the wall clock and the zone's published offsets: no call into the C
    // library's local time, which locks.
    const qint64 wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    const ISFLocalDate day = ISFLocalDateClock::now(wallMs);

    std::vector<char>& block = st.block;
    // Zeroed for every frame, so uniforms that nothing writes read as 0, and never shorter than 16
    // bytes. The vector keeps its capacity, so later frames of the same shader do not allocate.
    block.assign(size_t(std::max(prog.blockSize, 16)), '\0');
    const auto put = [&block](int offset, std::initializer_list<float> values) { putFloats(block, offset, values); };
    const auto putI = [&block](int offset, qint32 value) { putInt(block, offset, value); };
    put(l.dateOffset, {float(day.year), float(day.month), float(day.day), float(day.seconds)});
    put(l.timeOffset, {toFloat(now)});
    put(l.deltaOffset, {toFloat(delta)});
    // The count is 64 bits wide and the uniform 32, so it stops at the largest int instead of
    // wrapping to a negative number.
    putI(l.frameIndexOffset, qint32(std::min<qint64>(st.frameIndex, INT32_MAX)));
    for (qsizetype i = 0; i < l.inputs.size(); ++i) {
        const ISFAttr& a = l.inputs.at(i);
        if (!isNumberLike(a.type))
            continue;
        const int off = l.inputOffsets[size_t(i)];
        std::uint32_t seq = 0;
        const std::array<double, 4> v = readNumbers(l.cells[size_t(i)], &seq);
        switch (a.type) {
        case ISFValType::Float:
            put(off, {toFloat(v[0])});
            break;
        case ISFValType::Long:
            putI(off, qint32(std::clamp<qint64>(ISFMSLSceneVal::createWithLong(qint64(v[0])).longValue(), INT32_MIN, INT32_MAX)));
            break;
        case ISFValType::Bool:
            putI(off, v[0] != 0.0 ? 1 : 0);
            break;
        case ISFValType::Event:
            putI(off, v[0] != 0.0 ? 1 : 0);
            // Odd never: a count of 0 means none fired (a fired event's count is at least 2).
            st.eventSeqs[size_t(i)] = v[0] != 0.0 ? seq : 0;
            break;
        case ISFValType::Point2D:
            put(off, {toFloat(v[0]), toFloat(v[1])});
            break;
        case ISFValType::Color:
            put(off, {toFloat(v[0]), toFloat(v[1]), toFloat(v[2]), toFloat(v[3])});
            break;
        default:
            break;
        }
    }

    // A target gives the picture drawn earlier in this frame if there is one, otherwise the
    // persistent picture. A buffer that is not persistent and is read before its pass has drawn
    // therefore shows the placeholder, as does an input without an image.
    auto imageFor = [&](size_t slot) -> std::shared_ptr<PLMTLTextureImage> {
        const ImageSource& s = l.images[slot];
        std::shared_ptr<PLMTLTextureImage> img;
        switch (s.source) {
        case ISFImageSlot::Input:
            if (s.index >= 0)
                img = l.cells[size_t(s.index)].image.load(std::memory_order_acquire);
            break;
        case ISFImageSlot::Target:
            if (s.index >= 0) {
                img = st.frameBuffers[size_t(s.index)];
                if (!img)
                    img = st.persistent[size_t(s.index)].image;
            }
            break;
        case ISFImageSlot::Imported:
            img = s.imported;
            break;
        }
        return img && img->texture() ? img : l.placeholder;
    };
    auto draw = [&](const std::shared_ptr<PLMTLTexture>& into) {
        PLMTLRenderPassDescriptor pass;
        pass.colorAttachment.texture = into;
        // The old contents are given up, which holds only because the strip covers the whole
        // texture.
        pass.colorAttachment.loadAction = PLMTLLoadAction::DontCare;
        auto enc = cb->renderCommandEncoder(pass);
        if (!enc)
            return false;
        enc->setRenderPipelineState(l.shader->pipeline);
        for (qsizetype k = 0; k < prog.images.size(); ++k) {
            const ISFImageSlot& s = prog.images.at(k);
            auto img = imageFor(size_t(k));
            if (!img)
                continue;
            const QRectF r = img->srcRect();
            const double tw = img->texture()->width(), th = img->texture()->height();
            const bool fh = img->flipH(), fv = img->flipV();
            // The rectangle is given as start and extent in fractions of the texture, and a
            // negative extent reads backwards. For the top left 100 x 50 of a 200 x 100 texture,
            // it is 0, 0.5, 0.5, -0.5 unflipped: it starts at the lower edge and runs up. With
            // flipV, y starts at 0 and runs by +0.5.
            put(s.rectOffset, {float((fh ? r.x() + r.width() : r.x()) / tw), float((fv ? r.y() : r.y() + r.height()) / th),
                               float((fh ? -r.width() : r.width()) / tw), float((fv ? r.height() : -r.height()) / th)});
            put(s.sizeOffset, {float(r.width()), float(r.height())});
            enc->setFragmentTexture(img->texture(), s.unit, true);
            cb->noteWritten(img->texture());   // kept alive until the GPU is done with it
        }
        // Set after the image loop, because the loop writes each picture's rectangle and size into
        // the block, and anew for each draw, because PASSINDEX and RENDERSIZE differ between
        // passes.
        enc->setFragmentBytes(block.data(), block.size(), 0);
        enc->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
        enc->endEncoding();
        return true;
    };

    bool ok = true;
    for (qsizetype i = 0; i < passes.size(); ++i) {
        const ISFPass& p = passes.at(i);
        const bool last = i == passes.size() - 1;
        // A last pass without a target covers the output, whatever size expressions it has. For an
        // earlier pass without a target, the computed size only reaches RENDERSIZE, as it too
        // draws into the output texture.
        const QSize size = (last && p.target.isEmpty()) ? full : st.sizes.at(size_t(i));
        putI(l.passIndexOffset, qint32(i));
        put(l.renderSizeOffset, {float(size.width()), float(size.height())});
        const int t = l.passTargets[size_t(i)];
        if (t < 0) {
            // The draw stands before ok in the expression, so a failure in an earlier pass does
            // not keep this one from being drawn.
            ok = draw(target->texture()) && ok;
            continue;
        }
        auto make = [&]() { return p.floatBuffer ? pool->rgbaFloatTexSized(size) : pool->bgra8TexSized(size); };
        if (p.persistent) {
            // A new, cleared buffer when there is none or its size or kind changed.
            Buffer& b = st.persistent[size_t(t)];
            if (!b.image || b.image->texture()->size() != size || b.floatBuffer != p.floatBuffer) {
                // This buffer is never drawn into by the pass. It is the empty picture the pass
                // reads of itself the first time, and the fresh texture replaces it below.
                b.image = make();
                b.floatBuffer = p.floatBuffer;
                if (b.image)
                    clearInto(b.image->texture());
            }
        }
        // Each pass draws into a fresh texture, so that it can read its own buffer's last picture.
        auto fresh = make();
        // Without a texture the pass is left out. A persistent target then still holds its last
        // picture, and the later passes go on.
        if (!fresh) {
            ok = false;
            continue;
        }
        ok = draw(fresh->texture()) && ok;
        // A last pass with a target is run a second time, into the output and with the output's
        // size as RENDERSIZE. The fresh texture is not stored yet, so both draws read the same
        // earlier picture of the buffer.
        if (last) {
            put(l.renderSizeOffset, {float(full.width()), float(full.height())});
            ok = draw(target->texture()) && ok;
        }
        // Stored only now, so that later passes of this frame read the new picture. A persistent
        // one lasts into the next frame, the others until this frame ends.
        if (p.persistent)
            st.persistent[size_t(t)].image = std::move(fresh);
        else
            st.frameBuffers[size_t(t)] = std::move(fresh);
    }
    // Emptied so that a pass of the next frame cannot read a picture left from this one. The list
    // keeps its length of one entry per target.
    for (auto& b : st.frameBuffers)
        b.reset();
    // Counts frames in which a pass failed too, but not those that returned early above.
    ++st.frameIndex;
    // An event fires for one frame: it is put back unless it was set again meanwhile.
    for (qsizetype i = 0; i < l.inputs.size(); ++i) {
        std::uint32_t& fired = st.eventSeqs[size_t(i)];
        if (!fired)
            continue;
        Cell& c = l.cells[size_t(i)];
        std::uint32_t expected = fired;
        fired = 0;
        // Succeeds only while the count is still the one read when the block was filled. If that
        // was 4, it goes to 5, the value is set to 0 and the count ends at 6. If the event was set
        // again, the count has moved on, the exchange fails and the new firing is kept for the
        // next frame.
        if (c.seq.compare_exchange_strong(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            std::atomic_thread_fence(std::memory_order_release);
            c.numbers[0].store(0.0, std::memory_order_relaxed);
            c.seq.store(expected + 2, std::memory_order_release);
        }
    }
    // Every pass drew the whole target with a shader known to write alpha 1.
    target->setOpaque(ok && prog.opaqueOutput);
    return ok;
}
