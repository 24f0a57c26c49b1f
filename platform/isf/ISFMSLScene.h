#pragma once
// Renders one ISF shader with its current input values into a texture: every pass in order,
// each into its target buffer (persistent buffers keep their picture across frames, float
// buffers hold 32-bit floats) and the last one into the caller's texture.
// loadURL compiles through the primary cache on the calling thread; renders never compile,
// so call loadURL from a loader or the main thread, and renderToTexture from a render thread.
// Values may be set from any thread. One lock guards the whole state; it is held across a
// render (renders of one scene are serialised) and never while compiling.
#include "platform/isf/ISFAttr.h"
#include "platform/isf/ISFCompiledShader.h"

#include <QHash>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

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
    // target to transparent black and answers false, as does a missing target or buffer.
    bool renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* commandBuffer);
    // Fixes TIME for the next renders (seconds since load), for renders that must repeat.
    void setFixedTime(double seconds);

private:
    struct Buffer {
        std::shared_ptr<PLMTLTextureImage> image;
        bool floatBuffer = false;
    };
    std::shared_ptr<PLMTLTextureImage> placeholder();

    const std::shared_ptr<PLMTLDevice> device_;
    mutable std::mutex lock_;
    QString url_;
    std::shared_ptr<const ISFCompiledShader> shader_;
    QList<ISFAttr> inputs_;
    QHash<QString, std::shared_ptr<PLMTLTextureImage>> imported_;
    QHash<QString, Buffer> persistent_;
    QSize renderSize_{640, 360};
    std::chrono::steady_clock::time_point start_;
    double lastTime_ = -1;
    double fixedTime_ = -1;
    qint64 frameIndex_ = 0;
    std::shared_ptr<PLMTLTextureImage> placeholder_;
};
