#pragma once
// The compositing state of one item the compositor blends onto a surface: its frame, where it
// lands (layerRect or the quad), the part of the frame used (crop), visibility, opacity and the
// composition mode with what that mode needs (a Core Image filter holder, a Quartz Composer
// holder, or a blend recipe name). Its owner (a composition controller, a mixing effect) writes
// it; the compositor reads it through CompositeeProtocol.
// Any thread. Locks, all leaves except as noted: bufferLock_ (buffer_), compositionResourceLock_
// (recursive: the two filters and the two holders, and a quad's writers; held while a holder pops
// its panel, so the holder's own lock nests inside it), fieldLock_ (the sizes and the clean
// aperture). Flags, modes and opacity are atomics; the layer and crop rectangles, whose writers
// take turns by themselves, and the quad and the blend recipe name, which the compositor reads
// every pass, take no lock to read.
// Values from outside are checked here, the last stop before the compositor: rectangles, sizes,
// corners and opacities that are not finite or beyond kMaxCoordinate are dropped, opacity and
// crop are clamped into 0...1.
// Two-phase teardown: prepareToBeDeleted tears the holders down; afterwards glslCompName answers
// none, the quad is frozen and calculateBoundingRect answers (0, 0, 1, 1).
#include "platform/basics/PLAtomicRect.h"
#include "platform/basics/PLPublished.h"
#include "render/layers/CompositeeProtocol.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class Compositee : public CompositeeProtocol {
public:
    // Coordinates and sizes beyond this magnitude are refused as corrupt.
    static constexpr double kMaxCoordinate = 1.0e6;

    static std::shared_ptr<Compositee> create();
    Compositee();
    ~Compositee() override;
    Compositee(const Compositee&) = delete;
    Compositee& operator=(const Compositee&) = delete;

    // ---- CompositeeProtocol
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const override;
    bool glQuadFlag() const override { return glQuadFlag_.load(); }
    bool visible() const override { return visible_.load(); }
    double opacity() const override { return opacity_.load(); }
    QSizeF layerSize() const override;
    QRectF cleanApertureSettings() const override;
    QRectF layerRect() const override;
    QRectF cropRect() const override;
    QRectF calculateBoundingRect() const override;
    void setQuadVerticesFromArray(const float* vertices) override;
    void copyQuadVerticesToArray(float* vertices) const override;
    void copyRectVerticesToArray(float* vertices) const override;
    qint64 sizeMode() const override { return sizeMode_.load(); }
    qint64 compMode() const override { return compMode_.load(); }
    QString glslCompName() const override;
    std::shared_ptr<QCCompHolder> qcCompHolder() const override;
    std::shared_ptr<CIFilterHolder> ciCompHolder() const override;
    std::shared_ptr<CIFilter> allocSafelyGetCIOpacityFilter() const override;
    std::shared_ptr<CIFilter> allocSafelyGetCIQuadFilter() const override;
    std::shared_ptr<CIFilter> allocSafelyGetCICompositionFilterAndPopUIItems() const override;
    QString layerName() const override { return QString(); }

    // ---- owners' setters
    // Keeps the new image when it differs from the held one; null clears.
    void safelySetBuffer(const std::shared_ptr<PLMTLTextureImage>& buffer);
    void setSizeMode(qint64 mode);                  // 0...3; others refused
    void setLayerSize(const QSizeF& size);          // refused unless finite, >= 0 and bounded
    void setCleanApertureSettings(const QRectF& r); // refused unless finite and bounded
    void setVisible(bool visible) { visible_.store(visible); }
    void setCompMode(qint64 mode) { compMode_.store(mode); }
    void setGlQuadFlag(bool flag) { glQuadFlag_.store(flag); }
    // Refused (the old one stays) when a component is not finite or beyond kMaxCoordinate.
    void setLayerRect(const QRectF& rect);
    // Non-finite rectangles are refused; the rest is clamped into the unit square.
    void setCropRect(const QRectF& rect);
    // NaN is refused; other values are clamped into 0...1.
    void setOpacity(double opacity);
    // Nothing once deleted; an empty name clears.
    void setGLSLCompName(const QString& name);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // The quad of a new compositee: (0, 480), (640, 480), (640, 0), (0, 0).
    static std::array<float, 8> defaultQuadVertices();

private:
    void _setQuadFilterCornersLocked();

    std::atomic<bool> deleted_{false};

    mutable std::mutex bufferLock_;
    std::shared_ptr<PLMTLTextureImage> buffer_;

    mutable std::mutex fieldLock_;    // layerSize_, cleanApertureSettings_
    QSizeF layerSize_;
    QRectF cleanApertureSettings_{0.0, 0.0, 1.0, 1.0};
    PLAtomicRect layerRect_{QRectF(0.0, 0.0, 640.0, 480.0)};

    PLAtomicRect cropRect_{QRectF(0.0, 0.0, 1.0, 1.0)};

    std::atomic<qint64> sizeMode_{0};
    std::atomic<bool> visible_{true};
    std::atomic<double> opacity_{1.0};
    std::atomic<qint64> compMode_{CompModeKind::blendRecipe};
    std::atomic<bool> glQuadFlag_{false};

    mutable std::recursive_mutex compositionResourceLock_;
    PLPublished<const std::array<float, 8>> quadVertices_;
    std::shared_ptr<CIFilter> ciOpacityFilter_;
    std::shared_ptr<CIFilter> ciQuadFilter_;
    std::shared_ptr<CIFilterHolder> ciCompHolder_;
    std::shared_ptr<QCCompHolder> qcCompHolder_;
    PLPublished<const QString> glslCompName_{std::make_shared<const QString>(QStringLiteral("Addition"))};
};
