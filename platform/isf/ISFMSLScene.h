#pragma once
// Renders one ISF shader with its current input values into a texture: every pass in order,
// each into its target buffer (persistent buffers keep their picture across frames, float
// buffers hold 32-bit floats) and the last one into the caller's texture.
// loadURL compiles through the primary cache on the calling thread; renders never compile,
// so call loadURL from a loader or the main thread, and renderToTexture from a render thread.
// Values, the render size and the fixed time may be set from any thread. A render takes no lock
// and, warmed, allocates nothing: it reads what the last load published and each input's value
// from a cell of its own (numbers under a sequence count, an image by an atomic pointer); what it
// keeps between frames (buffers, the uniform block, the pass sizes, the clock) is its own, so the
// callers keep renders of one scene from overlapping (the holder does by its render flag). Loads
// are serialised by a lock of their own.
#include "platform/basics/PLPublished.h"
#include "platform/isf/ISFAttr.h"
#include "platform/isf/ISFCompiledShader.h"
#include "platform/isf/ISFGLSLTranslator.h"

#include <QHash>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLTextureImage;

class ISFMSLScene {
public:
    explicit ISFMSLScene(std::shared_ptr<PLMTLDevice> device);
    ~ISFMSLScene();
    ISFMSLScene(const ISFMSLScene&) = delete;
    ISFMSLScene& operator=(const ISFMSLScene&) = delete;

    // Loads a shader file (an empty path unloads). The inputs start at their defaults; the
    // clock restarts when asked. A file that fails leaves compilerError() set.
    void loadURL(const QString& path, bool resetTimer = true);
    // The same with an entry made elsewhere (ISFMSLCache::compileSource).
    void loadShader(std::shared_ptr<const ISFCompiledShader> shader, const QString& path, bool resetTimer = true);
    QString url() const;
    bool compilerError() const;
    // Why the shader did not load or compile: the header's refusal or the compiler's log; and
    // what the header gave with the wrong type, also when it compiled.
    QString compilerErrorLog() const;
    std::shared_ptr<const ISFMSLDoc> doc() const;

    QList<ISFAttr> inputs() const;
    // An input with its current value; type None when there is none of that name.
    ISFAttr inputNamed(const QString& name) const;
    // Ignored for unknown names and values of another kind (an image input takes images).
    void setValue(const ISFMSLSceneVal& value, const QString& name);

    QSize renderSize() const;
    void setRenderSize(const QSize& size);

    // Renders into the whole texture of `target`. A scene without a compiled shader clears the
    // target to transparent black and answers false, as does a missing target or buffer. Marks
    // the target opaque only when it drew a shader known to write alpha 1 (opaqueOutput).
    bool renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* commandBuffer);
    // Fixes TIME for the next renders (seconds since load), for renders that must repeat.
    void setFixedTime(double seconds);
    // Whether rendering again, with the same main picture as the last render, could give another
    // picture: nothing rendered since the load, the shader reads the clock (TIME, TIMEDELTA,
    // FRAMEINDEX, DATE) or keeps a buffer across frames, or a value or picture was set to
    // something else since the last render (and once more after that where an event may have
    // fired).
    bool wouldRenderAnew() const;

private:
    struct Buffer {
        std::shared_ptr<PLMTLTextureImage> image;
        bool floatBuffer = false;
    };
    // One input's current value. A writer claims the count by making it odd and leaves it even
    // again; a reader retries while it is odd or moved. Images go by pointer beside it.
    struct Cell {
        std::atomic<std::uint32_t> seq{0};
        std::array<std::atomic<double>, 4> numbers{};
        std::atomic<std::shared_ptr<PLMTLTextureImage>> image;
    };
    // What one load made, published to the renders: immutable, but for the cells.
    struct Loaded;
    struct ImageSource {
        ISFImageSlot::Source source = ISFImageSlot::Input;
        int index = -1;   // the input's, or the target's among targets; -1 for none
        std::shared_ptr<PLMTLTextureImage> imported;
    };
    // A cell's numbers, consistent.
    static std::array<double, 4> readNumbers(const Cell& cell, std::uint32_t* seq = nullptr);
    static void writeNumbers(Cell& cell, const std::array<double, 4>& numbers);
    static ISFMSLSceneVal valueOf(const ISFAttr& declared, const Cell& cell);
    ISFAttr withValue(const Loaded& loaded, qsizetype index) const;

    const std::shared_ptr<PLMTLDevice> device_;
    std::mutex loadLock_;   // loads, one at a time
    std::uint64_t loads_ = 0;   // under loadLock_
    PLPublished<const Loaded> loaded_;
    std::atomic<std::uint64_t> renderSize_;   // width << 32 | height
    std::atomic<double> fixedTime_{-1};
    // Counted by every write that changes a value, a picture or the render size; the renders
    // note the count they drew with.
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<std::uint64_t> renderedChanges_{~std::uint64_t(0)};
    std::atomic<std::uint64_t> renderedSerial_{0};
    std::atomic<bool> renderedAfterChange_{false};
    std::shared_ptr<PLMTLTextureImage> placeholder_;   // under loadLock_, kept across loads

    // The renders' own: what they keep between frames, capacity kept.
    struct PassState {
        std::uint64_t serial = 0;   // of the load these belong to (0: none yet)
        std::vector<Buffer> persistent;                               // by target
        std::vector<std::shared_ptr<PLMTLTextureImage>> frameBuffers;   // by target, this frame's
        std::vector<char> block;
        std::vector<QSize> sizes;
        QSize sizesFull;
        int sizesLargest = 0;
        std::vector<double> sizesValues;   // by input: the value size expressions read of it
        std::vector<std::uint32_t> eventSeqs;   // by input: the count an event fired at, 0 when not
        double lastTime = -1;
        qint64 frameIndex = 0;
    } pass_;
};
