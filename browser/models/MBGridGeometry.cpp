/*
 * Computes layout, scroll and drop positions from plain values and keeps no state. computeLayout()
 * works in a fixed order, as cell height may depend on cell width, which depends on the columns,
 * and the row and cell counts come last.
 */
#include "browser/models/MBGridGeometry.h"

#include <algorithm>
#include <cmath>

namespace MBGridGeometry {

namespace {
constexpr double kMinCellWidth = 60;
constexpr double kMinCellHeight = 15;
} // namespace

Layout computeLayout(const LayoutInput& in)
{
    Layout out;
    const double usable = std::max(0.0, in.width - (in.scrollerWidth + 2));
    const int r = std::max(0, in.receiverCount);
    if (!in.autoSize && in.columns > 0) {
        out.columns = in.columns;
    } else {
        // A non-finite width is replaced before the clamp, which would let NaN through; the result
        // lies between 60 and 120.
        const double least = std::clamp(std::isfinite(in.titleWordWidth) ? in.titleWordWidth : 0.0, kMinCellWidth,
                                        2 * kMinCellWidth);
        // Columns come in multiples of the trigger rows: 1000 usable, r = 4 and least 60 give 4 *
        // 4 = 16.
        int c = r > 0 ? int(std::floor(usable / (r * least))) * r : int(std::floor(usable / least));
        if (r >= 2 && c <= 0) {
            // When one full set does not fit, it is split: 300 usable, r = 8 and least 60 fail
            // with d = 8, then d = 4 gives 4 columns.
            for (int i = 1; i <= r / 2; ++i) {
                const int d = r / i;
                c = int(std::floor(usable / (d * least))) * d;
                if (c > 1)
                    break;
            }
        }
        out.columns = c < 2 ? 1 : c;
    }
    out.cellWidth = usable / out.columns;
    double h = in.previousCellHeight;
    switch (in.displayMode) {
    case 0: h = out.cellWidth * in.iconAspectRatio; break;
    case 1: h = in.titlePointSize + 10; break;
    case 2: h = in.titlePointSize + out.cellWidth * in.iconAspectRatio; break;
    default: break;
    }
    out.cellHeight = std::isfinite(h) ? std::max(kMinCellHeight, h) : kMinCellHeight;
    int rows = int(std::ceil(double(std::max(0, in.fileCount)) / out.columns));
    if (r > 0) {
        const int receiverRows = int(std::ceil(float(r) / float(out.columns)));
        // Rounds up to whole receiver blocks: 8 receivers in 4 columns take 2 rows, so 5 rows
        // become 6.
        if (receiverRows > 0)
            rows = int(std::ceil(double(rows) / receiverRows)) * receiverRows;
    }
    out.rows = std::max(1, rows);
    const double visible = std::max(0.0, in.visibleHeight);
    out.gridHeight = std::max(out.rows * out.cellHeight, visible);
    // Empty cells fill the visible part: height 100, cells 30 high, 2 rows and 4 columns give 4 *
    // 4 = 16.
    out.cellCount = std::max(int(std::ceil(visible / out.cellHeight)), out.rows) * out.columns;
    return out;
}

QRectF cellRect(int index, const Layout& layout)
{
    const int cols = std::max(1, layout.columns);
    return QRectF((index % cols) * layout.cellWidth, (index / cols) * layout.cellHeight, layout.cellWidth,
                  layout.cellHeight);
}

double scrollPositionFor(double documentHeight, double clipHeight, double clipTop)
{
    const double range = documentHeight - clipHeight;
    // Written as a negation so that a NaN range also gives 0.
    if (!(range > 0))
        return 0;
    return std::clamp(clipTop / range, 0.0, 1.0);
}

double clipTopFor(double documentHeight, double clipHeight, double position)
{
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    const double range = documentHeight - clipHeight;
    return range > 0 ? range * p : 0;
}

PageIndex pageIndexForGridIndex(const QList<qint64>& lineBreaks, int pageCount, qint64 gridIndex)
{
    PageIndex out;
    if (pageCount <= 0)
        return out;
    qint64 start = 0;
    for (qint64 b : lineBreaks) {
        // Breaks must ascend. With breaks 4 and 10 and three pages, index 7 lands on page 1 at 3,
        // and index 4 on page 1 at 0.
        if (out.page >= pageCount - 1 || gridIndex < b)
            break;
        ++out.page;
        start = b;
    }
    out.page = std::min(out.page, pageCount - 1);
    out.index = std::max<qint64>(0, gridIndex - start);
    return out;
}

qint64 proposedDropIndexFor(int cellIndex, const QRectF& rect, double x)
{
    if (cellIndex < 0)
        return -1;
    // A drop exactly on the middle still goes before the cell.
    return cellIndex + (x > rect.left() + rect.width() * 0.5 ? 1 : 0);
}

} // namespace MBGridGeometry
