/*
 * Computes where a layer lands on its surface, and the reverse step from a wanted rect to size
 * multipliers. place() works in a fixed order: trim the source, crop it, fit it, scale it, then
 * position it, each step using the size from the one before. Both methods work from their
 * arguments alone.
 */
#include "render/layers/CompositeeLayerGeometry.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

CompositeeLayerGeometry::Placement CompositeeLayerGeometry::place(const Inputs& in)
{
    using Sizing = COM_PALUND_PLOPENSOURCE_PLSizingTool;
    const double W = in.surface.width(), H = in.surface.height();
    // The source without its clean-aperture margins.
    const QRectF& aperture = in.cleanAperture;
    // The margin is taken off both sides: 1936 wide with a margin of 8 gives 1920. The width then
    // acts as a divisor, and zero skips the division.
    double sw = in.sourceSize.width() - 2.0 * aperture.x();
    if (aperture.width() > 0.0)
        sw /= aperture.width();
    double sh = in.sourceSize.height() - 2.0 * aperture.y();
    if (aperture.height() > 0.0)
        sh /= aperture.height();
    // Cropped, then fitted into the surface by the sizing mode.
    const QSizeF cropped(sw * in.crop.width(), sh * in.crop.height());
    const QRectF fitted = Sizing::rectThatFitsRect(QRectF(QPointF(0, 0), cropped), QRectF(0, 0, W, H), int(in.sizeMode));
    // Display size.
    const bool copy = in.sizeMode == Sizing::Copy;
    // Copy keeps the fitted size and ignores the multipliers.
    const double dw = copy ? fitted.width() : fitted.width() * in.multiplier.width();
    const double dh = copy ? fitted.height() : fitted.height() * in.multiplier.height();
    // Position by the position mode.
    Placement out;
    // The default range runs from just outside one edge to just outside the other. With W 1920 and
    // dw 960, minX is -960 and maxX 1920, so position 0.5 gives x 480, centred; the other two
    // modes give 480 there too.
    out.minX = -dw, out.maxX = W, out.minY = -dh, out.maxY = H;
    switch (in.posMode) {
    case Center:
        out.minX = -dw / 2.0, out.maxX = W - dw / 2.0, out.minY = -dh / 2.0, out.maxY = H - dh / 2.0;
        break;
    case Onscreen:
        // For a layer wider than the surface maxX turns negative, and the position then slides it
        // across the surface in the opposite direction.
        out.minX = 0.0, out.maxX = W - dw, out.minY = 0.0, out.maxY = H - dh;
        break;
    default: break;
    }
    const double x = out.minX + in.position.x() * (out.maxX - out.minX);
    const double y = out.minY + in.position.y() * (out.maxY - out.minY);
    out.rect = QRectF(x, y, dw, dh);
    return out;
}

QSizeF CompositeeLayerGeometry::multipliersForRect(const QRectF& rect, const QSizeF& surface, const QSizeF& sourceSize,
                                                   qint64 sizeMode)
{
    const QRectF fitted = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
        QRectF(QPointF(0, 0), sourceSize), QRectF(QPointF(0, 0), surface), int(sizeMode));
    return QSizeF(fitted.width() > 0.0 ? rect.width() / fitted.width() : 1.0,
                  fitted.height() > 0.0 ? rect.height() / fitted.height() : 1.0);
}
