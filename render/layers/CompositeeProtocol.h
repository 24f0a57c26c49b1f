#pragma once
// What the blend pass reads of one item it composites: the frame, where it lands (a rectangle or
// a free quad, in pixels of the surface it is composited onto, y up), the part of the frame used
// (crop, normalised), whether it shows, its opacity and its composition mode with the resources
// that mode needs. `Compositee` answers it from its own fields; a `Layer` forwards to its
// composition controller's compositee.
// Any thread: the compositor reads on the thread of whoever runs the blend pass while the owner
// writes from the main thread or a control thread, so every read here is safe from any thread.
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class CIFilter;
class CIFilterHolder;
class PLMTLTextureImage;
class QCCompHolder;

// Composition-mode kinds, one number space for compositees, the composition tab, video
// effects and the composition-mode library.
namespace CompModeKind {
inline constexpr qint64 coreImage = 2;      // a Core Image composition filter (ciCompHolder)
inline constexpr qint64 quartzComposer = 3; // a Quartz Composer composition (qcCompHolder)
inline constexpr qint64 blendRecipe = 5;    // a GLSL blend recipe named by glslCompName
} // namespace CompModeKind

class CompositeeProtocol {
public:
    virtual ~CompositeeProtocol() = default;

    // The frame to composite, as the caller's own reference (the compositor crops it in place,
    // so a layer answers a copy of its tap's image); null for none.
    virtual std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const = 0;
    virtual bool glQuadFlag() const = 0;        // placed by the quad (true) or by layerRect
    virtual bool visible() const = 0;
    virtual double opacity() const = 0;         // 0...1
    virtual QSizeF layerSize() const = 0;       // pixel size of the source frame
    virtual QRectF cleanApertureSettings() const = 0;
    virtual QRectF layerRect() const = 0;       // a negative width or height mirrors
    virtual QRectF cropRect() const = 0;        // normalised 0...1
    virtual QRectF calculateBoundingRect() const = 0;
    // Eight floats: bottom-left x, y; bottom-right; top-right; top-left. Null pointers are ignored.
    virtual void setQuadVerticesFromArray(const float* vertices) = 0;
    virtual void copyQuadVerticesToArray(float* vertices) const = 0;
    virtual void copyRectVerticesToArray(float* vertices) const = 0;
    virtual qint64 sizeMode() const = 0;        // 0 Fit, 1 Fill, 2 Stretch, 3 Copy
    virtual qint64 compMode() const = 0;        // CompModeKind; any other value draws nothing
    virtual QString glslCompName() const = 0;   // empty for none
    virtual std::shared_ptr<QCCompHolder> qcCompHolder() const = 0;
    virtual std::shared_ptr<CIFilterHolder> ciCompHolder() const = 0;
    // The compositee's own opacity filter (not a copy).
    virtual std::shared_ptr<CIFilter> allocSafelyGetCIOpacityFilter() const = 0;
    // A copy of the perspective filter with its current corners, so a pass may set its input.
    virtual std::shared_ptr<CIFilter> allocSafelyGetCIQuadFilter() const = 0;
    // Pushes the holder's control values into its filter and answers the filter; null without one.
    virtual std::shared_ptr<CIFilter> allocSafelyGetCICompositionFilterAndPopUIItems() const = 0;
    virtual QString layerName() const = 0;      // empty for a bare compositee
};
