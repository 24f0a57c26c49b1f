#pragma once
// The graph behind a CIImage, shared by the image, the blend kernel and the renderer of this
// folder. Nodes never change after they are made. Not part of the folder's public interface.
#include "platform/coreimage/CIImage.h"

#include <QRectF>
#include <QString>
#include <QTransform>

#include <limits>
#include <memory>

class PLMTLTextureImage;

struct CIImage::Node {
    enum class Kind { Empty, Texture, Color, Transform, Crop, Alpha, Blend, Pattern };
    // What a Pattern node draws, from its two colours and four parameters.
    enum class Pattern { Checkerboard, Stripes, LinearGradient, RadialGradient, Random };

    // Core Image's infinite rectangle.
    static QRectF infiniteRect()
    {
        const double m = std::numeric_limits<double>::max();
        return QRectF(-m / 2, -m / 2, m, m);
    }

    Kind kind = Kind::Empty;
    QRectF extent;
    bool infinite = false;
    std::shared_ptr<PLMTLTextureImage> texture;   // Texture: a copy, so later crops do not reach it
    QColorSpace colorSpace;
    CIColor color;                                // Color; a Pattern's first colour
    Pattern pattern = Pattern::Checkerboard;      // Pattern, of infinite extent
    CIColor color1;                               // a Pattern's second colour
    double params[4] = {0, 0, 0, 0};              // a Pattern's: centre or points, widths, radii
    QTransform transform;                         // Transform: input space to this space
    QRectF rect;                                  // Crop
    double alpha = 1.0;                           // Alpha
    QString blendName;                            // Blend: a function of MSLCompModeController
    std::shared_ptr<const Node> a;                // input, or the blend's foreground
    std::shared_ptr<const Node> b;                // the blend's background
};

namespace CIImageRenderer {
// Draws `node` over the whole of `target` (the encoder's open pass), one to one, image space
// origin at the target's bottom-left. Intermediates come from the global pool.
bool render(const std::shared_ptr<const CIImage::Node>& node, PLMTLRenderCommandEncoder* encoder,
            const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* commandBuffer);
} // namespace CIImageRenderer
