#pragma once
// One step of a blend recipe: an image drawn as a textured quad at four vertex positions
// (canvas space, y up; triangle-strip order bottom-left, top-left, bottom-right, top-right)
// and blended with what is below by a named blend mode at an opacity.
// Built by one thread (the blend pass) and read by the scene on the same thread.
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>

class PLMTLTextureImage;

struct MSLCompRecipeVertex {
    float position[2] = {0.0f, 0.0f};
};

class MSLCompModeController;

class MSLCompRecipeStep {
public:
    MSLCompRecipeStep() = default;

    std::shared_ptr<PLMTLTextureImage> img() const { return img_; }
    void setImg(std::shared_ptr<PLMTLTextureImage> image) { img_ = std::move(image); }
    // 0...1; NaN and values outside are clamped (NaN gives 0).
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    // The blend mode's name; false (and the name kept) for a name the mode list (the global one
    // when null) does not know.
    bool populateCompModeWithName(const QString& name, const MSLCompModeController* modes = nullptr);
    QString compModeName() const { return compModeName_; }
    // The rectangle's corners in strip order; a rectangle with a non-finite value is refused.
    bool populateVertexPositionsWithRect(const QRectF& rect);

    std::array<MSLCompRecipeVertex, 4>& verts() { return verts_; }
    const std::array<MSLCompRecipeVertex, 4>& verts() const { return verts_; }
    // Whether every position is finite.
    bool vertsFinite() const;
    // The bounding box of the four positions.
    QRectF vertexBounds() const;

private:
    std::shared_ptr<PLMTLTextureImage> img_;
    float opacity_ = 1.0f;
    QString compModeName_ = QStringLiteral("SourceOver");
    std::array<MSLCompRecipeVertex, 4> verts_{};
};
