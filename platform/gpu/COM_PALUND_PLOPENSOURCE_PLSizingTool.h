#pragma once
// Where a source rectangle lands in a destination rectangle under a sizing mode, and the
// affine transforms that carry one onto the other. Modes: 0 fit (whole source visible, aspect
// kept), 1 fill (destination covered, aspect kept), 2 stretch (exactly the destination),
// 3 copy (no scaling); fit, fill and copy centre the source. Unknown modes fit.
// The rectangle and both transforms always agree: transformThatFitsRect maps the source onto
// rectThatFitsRect, and the inverse maps it back. Non-finite values count as 0; a source
// without area keeps scale 1 in that direction. Pure functions; any thread.
#include <QRectF>
#include <QTransform>

class COM_PALUND_PLOPENSOURCE_PLSizingTool {
public:
    enum SizingMode { Fit = 0, Fill = 1, Stretch = 2, Copy = 3 };

    static QRectF rectThatFitsRect(const QRectF& source, const QRectF& destination, int sizingMode);
    static QTransform transformThatFitsRect(const QRectF& source, const QRectF& destination, int sizingMode);
    // The identity when the mapping cannot be inverted (a destination without area).
    static QTransform inverseTransformThatFitsRect(const QRectF& source, const QRectF& destination, int sizingMode);
};
