/*
 * Computes the sizes and frames of a builder from its arguments alone: it keeps no state and takes
 * no lock, so a caller gathers the inputs, calls, and applies the result itself. The stacked
 * functions work in points; the grid functions work in cells, which gridCell turns into points.
 * Repairing, minimizing and rotating pass the zero rectangle through unchanged, because it means
 * an item without a place, and placeNewItems is what gives it one. repairGridFrames and
 * placeNewItems edit their list in place and report whether they changed it.
 */
#include "ui/builder/models/UIBuilderLayout.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {
const QString kReceiversKey = QStringLiteral("rcvrs");
const QString kInvertKey = QStringLiteral("inv");
const QString kPositionXKey = QStringLiteral("X");
const QString kPositionYKey = QStringLiteral("Y");

// NaN, infinite and negative heights count as 0, so one bad height cannot spoil the sum of the
// others.
double usableHeight(double height)
{
    return std::isfinite(height) && height > 0 ? height : 0;
}

double floorSingle(double value)
{
    return std::floor(static_cast<float>(value));
}

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

QByteArray rectText(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toUtf8();
}

// A size with whole sides of at least one cell, for frames the repair makes up.
QSizeF wholeCells(const QSizeF& size, const QSizeF& fallback = QSizeF(1, 1))
{
    // With the default fallback, (2.4, 0.5) becomes (2, 1): the width is rounded, the height is
    // under one cell and takes the fallback.
    const auto side = [](double v, double f) {
        return std::isfinite(v) && v >= 1 ? std::min(std::round(v), UIBuilderLayout::kMaxGridCells) : f;
    };
    return QSizeF(side(size.width(), fallback.width()), side(size.height(), fallback.height()));
}
} // namespace

// ---- stacked layout

double UIBuilderLayout::stackedContentHeight(const QList<double>& heights)
{
    double total = 0;
    // The gap is added only once the total is above 0, so leading empty items bring none. The
    // total is truncated after each item, so fractions do not build up: two heights of 17.6 give
    // 17 and then trunc(17 + kStackedGap + 17.6). Capping at each step keeps the sum finite.
    for (double h : heights)
        total = std::trunc(std::min((total != 0 ? total + kStackedGap : 0) + usableHeight(h), kMaxViewExtent));
    return total;
}

double UIBuilderLayout::stackedHeight(const QList<double>& heights, const Pads& pads, bool instructionVisible,
                                      bool loadingLabelShown)
{
    double total = stackedContentHeight(heights);
    if (loadingLabelShown)
        total += kLoadingLabelHeight;
    // The instruction takes the place of the whole content, so neither the items nor the loading
    // label count while it is visible. The pads are added in both cases.
    const double h = (instructionVisible ? kInstructionHeight : total) + double(pads.top) + double(pads.bottom);
    return std::clamp(h, 0.0, kMaxViewExtent);
}

double UIBuilderLayout::stackedWidth(double width)
{
    // Has to come before the clamp, since std::clamp lets NaN through.
    if (!std::isfinite(width))
        return 0;
    return std::clamp(floorSingle(width), 0.0, kMaxViewExtent);
}

// Stacks from the last item upward, and frames[i] still belongs to heights[i]. bottom is the
// distance from the lower edge of size to the upper edge of the current item. With heights 10 and
// 20, no pads and a size 100 high, the last item gets y = 80 and the first y = 70 - kStackedGap.
QList<QRectF> UIBuilderLayout::stackedFrames(const QList<double>& heights, const QSizeF& size, const Pads& pads)
{
    QList<QRectF> frames(heights.size());
    const double width = size.width() - pads.left - pads.right;
    double bottom = pads.bottom;
    for (qsizetype i = heights.size() - 1; i >= 0; --i) {
        const double h = usableHeight(heights[i]);
        // bottom still equal to the pad means nothing with a height has been stacked yet, so no
        // gap is due.
        bottom = std::trunc(std::min((bottom > pads.bottom ? bottom + kStackedGap : bottom) + h, kMaxViewExtent));
        frames[i] = QRectF(pads.left, size.height() - bottom, width, h);
    }
    return frames;
}

// ---- grid mode

double UIBuilderLayout::gridCell(double width, double columns)
{
    // Written as a negation so that NaN is caught too; columns <= 0 would let it pass.
    if (!(columns > 0) || !std::isfinite(width))
        return 0;
    // Cells are whole points and the remainder stays unused: 100 points over 8 columns give 12 per
    // cell and leave 4. A width with fewer points than columns gives 0.
    const double cell = std::floor(static_cast<float>(width) / static_cast<float>(columns));
    return std::isfinite(cell) && cell > 0 ? cell : 0;
}

QRectF UIBuilderLayout::viewRectForGridRect(const QRectF& gridRect, const QSizeF& gridSize, double boundsWidth)
{
    // The answer when there is no usable grid or the cell comes out as 0: a rectangle of one
    // point, not an empty one.
    const QRectF unusable(0, 0, 1, 1);
    if (!(gridSize.width() > 0) || !(gridSize.height() > 0))
        return unusable;
    // The cell comes from the width alone and serves both axes, so cells are square whatever the
    // height of the view.
    const double cell = gridCell(boundsWidth, gridSize.width());
    if (cell <= 0)
        return unusable;
    return QRectF(floorSingle(gridRect.x() * cell), floorSingle(gridRect.y() * cell),
                  floorSingle(gridRect.width() * cell), floorSingle(gridRect.height() * cell));
}

// Two items that share a cell edge end up twice kItemInset apart, as each gives way on its own
// side.
QRectF UIBuilderLayout::itemViewFrame(const QRectF& gridFrame, double cell)
{
    return QRectF(gridFrame.x() * cell, gridFrame.y() * cell, gridFrame.width() * cell, gridFrame.height() * cell)
        .adjusted(kItemInset, kItemInset, -kItemInset, -kItemInset);
}

std::optional<QSizeF> UIBuilderLayout::gridViewSize(const QSizeF& gridSize, double referenceWidth)
{
    const double columns = gridSize.width();
    const double rows = gridSize.height();
    if (!(columns > 0) || !(rows > 0) || !std::isfinite(columns) || !std::isfinite(rows))
        return std::nullopt;
    // A grid with many columns gets a view wider than referenceWidth instead of vanishing cells.
    // The 0 that gridCell returns for a useless width ends at the same minimum.
    const double cell = std::max(kMinViewCell, gridCell(referenceWidth, columns));
    return QSizeF(std::min(columns * cell, kMaxViewExtent), std::min(rows * cell, kMaxViewExtent));
}

// Visits only the lines that can fall between low and high, so the work follows the visible range
// and not the grid. With 100 cells of 10 points, offset 0 and a range of 25 to 52, k runs from 3
// to 5 and the lines are 30, 40 and 50.
QList<double> UIBuilderLayout::gridLines(double cells, double cell, double offset, double low, double high)
{
    QList<double> lines;
    if (!(cells >= 0) || !std::isfinite(cell) || !std::isfinite(low) || !std::isfinite(high))
        return lines;
    double first = 0;
    double last = 0;   // a zero cell puts every line on the first one
    if (cell > 0) {
        first = std::max(0.0, std::ceil((low - offset) / cell));
        last = std::min(std::floor(cells), std::floor((high - offset) / cell));
    }
    for (double k = first; k <= last; ++k) {
        const double at = k * cell + offset;
        // Still needed after the bounds above: a zero cell skips them, and k * cell + offset can
        // round to just outside the range.
        if (at >= low && at <= high)
            lines.append(at);
    }
    return lines;
}

UIBuilderLayout::SelectionSprites UIBuilderLayout::selectionSprites(const QRectF& box)
{
    const auto corner = [](double x, double y) { return QRectF(x - 4, y - 4, 8, 8); };
    const double minX = box.x();
    const double maxX = box.x() + box.width();
    const double minY = box.y();
    const double maxY = box.y() + box.height();
    // The corner squares reach 4 beyond the box on each side. Their order here has to match the
    // order of the fields in SelectionSprites.
    return SelectionSprites{box, corner(minX, maxY), corner(maxX, maxY), corner(minX, minY), corner(maxX, minY)};
}

QRectF UIBuilderLayout::gridFramesUnion(const QList<QRectF>& gridFrames)
{
    QRectF all;
    bool any = false;
    for (const QRectF& f : gridFrames) {
        // Unplaced items are left out, so they do not pull the union to the origin. minimizedGrid
        // differs and counts them in its own bounds.
        if (!(f.width() > 0) || !(f.height() > 0) || !finiteRect(f))
            continue;
        all = any ? all.united(f) : f;
        any = true;
    }
    return any ? all : QRectF();
}

// Stricter than QRectF::isNull, which looks at the sides only: an empty rectangle at (2, 0) is not
// the zero rectangle.
bool UIBuilderLayout::isZeroRect(const QRectF& rect)
{
    return rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0;
}

// Measures from the origin of the grid, not from the first item: a single frame (2, 3, 4, 2) needs
// 6 by 5. Without usable frames the result is 0 by 0.
QSizeF UIBuilderLayout::minGridSize(const QList<QRectF>& gridFrames)
{
    const QRectF all = gridFramesUnion(gridFrames);
    return QSizeF(all.x() + all.width(), all.y() + all.height());
}

// Each side is fitted by itself: 3 by 8 requested with a minimum of 5 by 4 gives 5 by 8. A request
// that is not a positive finite size gives nothing, not the minimum.
std::optional<QSizeF> UIBuilderLayout::fittedGridSize(const QSizeF& requested, const QSizeF& minSize)
{
    if (!(requested.width() > 0) || !(requested.height() > 0) || !std::isfinite(requested.width())
        || !std::isfinite(requested.height()))
        return std::nullopt;
    return QSizeF(std::max(requested.width(), minSize.width()), std::max(requested.height(), minSize.height()));
}

QList<QRectF> UIBuilderLayout::gridFrames(const QList<GridItem>& items)
{
    QList<QRectF> frames;
    frames.reserve(items.size());
    for (const GridItem& item : items)
        frames.append(item.gridFrame);
    return frames;
}

bool UIBuilderLayout::placeNewItems(QList<GridItem>& items)
{
    bool placed = false;
    for (GridItem& item : items) {
        if (!isZeroRect(item.gridFrame))
            continue;
        // Measured again for each new item, because the one just placed counts too: two new items
        // of 2 by 1 on an empty grid land at (0, 0) and (0, 1).
        const double top = minGridSize(gridFrames(items)).height();
        // wholeCells gives at least one cell per side, so a placed item can no longer be taken for
        // one without a place.
        item.gridFrame = QRectF(QPointF(0, top), wholeCells(item.initialGridSize));
        placed = true;
    }
    return placed;
}

// Works in two passes. The first corrects each frame on its own and marks those that cannot keep
// their place; the second moves the marked ones and logs the changes. They cannot be merged,
// because the row below the kept frames is known only after the last item has been looked at.
bool UIBuilderLayout::repairGridFrames(QList<GridItem>& items, bool separateOverlaps)
{
    // why collects the reasons for the log, and a non-empty list also tells the second pass that
    // the frame changed.
    struct Repair {
        QStringList why;
        bool toBottom = false;
    };
    QList<Repair> repairs(items.size());
    // The frames as they came in, saved for the log because the first pass overwrites them.
    const QList<QRectF> read = gridFrames(items);
    QList<QRectF> kept;   // frames that stay where they are, for the overlap test
    for (qsizetype i = 0; i < items.size(); ++i) {
        GridItem& item = items[i];
        Repair& repair = repairs[i];
        QRectF f = item.gridFrame;
        if (isZeroRect(f))
            continue;
        // Comes before the range tests, because NaN fails every comparison there and would slip
        // through.
        if (!finiteRect(f)) {
            repair.why << QStringLiteral("is not a number");
            item.gridFrame = QRectF(QPointF(), wholeCells(item.initialGridSize));
            repair.toBottom = true;
            continue;
        }
        // Normalizing keeps the area covered: (5, 0, -2, 1) becomes (3, 0, 2, 1). It has to
        // precede the test for empty sides, which would otherwise replace the negative width.
        if (f.width() < 0 || f.height() < 0) {
            f = f.normalized();
            repair.why << QStringLiteral("has a negative size");
        }
        // Rounding can bring a side down to 0, as with a width of 0.3, which is why empty sides
        // are tested afterwards. QRectF compares approximately, so a frame within rounding error
        // of whole cells is neither changed nor logged.
        const QRectF whole(std::round(f.x()), std::round(f.y()), std::round(f.width()), std::round(f.height()));
        if (whole != f) {
            f = whole;
            repair.why << QStringLiteral("lies off the whole cells");
        }
        if (f.width() < 1 || f.height() < 1) {
            const QSizeF least = wholeCells(item.minGridSize);
            f.setSize(QSizeF(f.width() < 1 ? least.width() : f.width(), f.height() < 1 ? least.height() : f.height()));
            repair.why << QStringLiteral("has an empty side");
        }
        if (f.width() > kMaxGridCells || f.height() > kMaxGridCells) {
            f.setSize(QSizeF(std::min(f.width(), kMaxGridCells), std::min(f.height(), kMaxGridCells)));
            repair.why << QStringLiteral("is too large");
        }
        // Moved, not cut, so the item keeps its size: (-2, 1, 3, 2) becomes (0, 1, 3, 2).
        if (f.x() < 0 || f.y() < 0) {
            f.moveTo(std::max(f.x(), 0.0), std::max(f.y(), 0.0));
            repair.why << QStringLiteral("starts before the grid");
        }
        if (f.x() + f.width() > kMaxGridCells || f.y() + f.height() > kMaxGridCells) {
            repair.why << QStringLiteral("lies far off the grid");
            repair.toBottom = true;
        } else if (separateOverlaps) {
            // Only earlier items are compared, and their frames are already corrected, so of two
            // overlapping items the first in the list stays. Marked items are passed over because
            // they leave their place. Frames that merely share an edge do not intersect.
            for (qsizetype j = 0; j < i && !repair.toBottom; ++j) {
                if (!repairs[j].toBottom && !isZeroRect(items[j].gridFrame) && items[j].gridFrame.intersects(f)) {
                    repair.why << QStringLiteral("overlaps '%1'").arg(items[j].key);
                    repair.toBottom = true;
                }
            }
        }
        item.gridFrame = f;
        if (!repair.toBottom)
            kept.append(f);
    }
    // Moved items go below everything that stays, one under the other in list order.
    double bottom = minGridSize(kept).height();
    bool changed = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        GridItem& item = items[i];
        const Repair& repair = repairs[i];
        if (repair.why.isEmpty())
            continue;
        if (repair.toBottom) {
            // With kept frames reaching down to row 6, moved items 2 and 3 high start at rows 6
            // and 8.
            item.gridFrame.moveTo(0, bottom);
            bottom += item.gridFrame.height();
        }
        changed = true;
        PLLog("UIBuilder: the grid frame %s of '%s' %s; now %s", rectText(read[i]).constData(),
              item.key.toUtf8().constData(), repair.why.join(QStringLiteral(", ")).toUtf8().constData(),
              rectText(item.gridFrame).constData());
    }
    return changed;
}

std::optional<UIBuilderLayout::Grid> UIBuilderLayout::minimizedGrid(const QList<QRectF>& gridFrames)
{
    if (gridFrames.isEmpty())
        return std::nullopt;
    const QRectF& first = gridFrames.first();
    double left = first.x();
    double top = first.y();
    double right = first.x() + first.width();
    double bottom = first.y() + first.height();
    // The zero rectangle counts here as a point at (0, 0): next to it, a frame (2, 2, 2, 2) stays
    // where it is and the grid becomes 4 by 4.
    for (const QRectF& f : gridFrames) {
        left = std::min(left, f.x());
        top = std::min(top, f.y());
        right = std::max(right, f.x() + f.width());
        bottom = std::max(bottom, f.y() + f.height());
    }
    Grid grid;
    grid.gridSize = QSizeF(right - left, bottom - top);
    // Translating a zero rectangle could give it an origin, and it would then pass for a placed
    // item.
    for (const QRectF& f : gridFrames)
        grid.gridFrames.append(isZeroRect(f) ? f : f.translated(-left, -top));
    return grid;
}

// The old top becomes x, the distance from the old right edge to the grid's right side becomes y,
// and the sides swap: in a grid 8 wide, (2, 1, 3, 2) gives (1, 3, 2, 3). For a negative side the
// edge is taken from the other end, so top and right are the true edges.
QRectF UIBuilderLayout::rotatedGridFrame(const QRectF& gridFrame, double gridWidth)
{
    const double top = gridFrame.height() >= 0 ? gridFrame.y() : gridFrame.y() + gridFrame.height();
    const double right = gridFrame.width() >= 0 ? gridFrame.x() + gridFrame.width() : gridFrame.x();
    return QRectF(top, gridWidth - right, gridFrame.height(), gridFrame.width());
}

std::optional<UIBuilderLayout::Grid> UIBuilderLayout::rotatedGrid(const QList<QRectF>& gridFrames, const QSizeF& gridSize)
{
    if (gridFrames.isEmpty())
        return std::nullopt;
    // An unset or too small grid would turn frames out of it.
    const QSizeF least = minGridSize(gridFrames);
    // An unset grid of (-1, -1) with one frame (2, 0, 4, 1) counts as 6 by 1, which puts the
    // turned frame at y = 6 - 6 = 0 and not at a negative row.
    const double width = std::max(gridSize.width(), least.width());
    const double height = std::max(gridSize.height(), least.height());
    Grid grid;
    grid.gridSize = QSizeF(height, width);
    for (const QRectF& f : gridFrames)
        grid.gridFrames.append(isZeroRect(f) ? f : rotatedGridFrame(f, width));
    return grid;
}

int UIBuilderLayout::nextGridRotation(int rotation)
{
    // The remainder keeps the sign in C++, so 5 is the step of one plus 4 to lift negatives: 3
    // gives 8 % 4 = 0, and -1 gives 4 % 4 = 0.
    return ((rotation % 4) + 5) % 4;
}

QVariantMap UIBuilderLayout::rotatedGroupSnapshot(const QVariantMap& elementSnapshot, const QString& groupKey,
                                                  const QString& countKey)
{
    const QVariant groupValue = elementSnapshot.value(groupKey);
    if (groupValue.typeId() != QMetaType::QVariantMap)
        return elementSnapshot;
    QVariantMap group = groupValue.toMap();
    const std::optional<QSizeF> count = PLSnapshotValue::size(group.value(countKey));
    // A count without a cell would drop every receiver.
    if (!count || !(count->width() >= 1) || !(count->height() >= 1))
        return elementSnapshot;
    // Columns and rows trade places, so "{3, 2}" becomes "{2, 3}". The loops below go on with the
    // old count.
    group.insert(countKey, QStringLiteral("{%1, %2}").arg(count->height()).arg(count->width()));
    const QVariant receiversValue = group.value(kReceiversKey);
    if (receiversValue.typeId() == QMetaType::QVariantList) {
        const QVariantList receivers = receiversValue.toList();
        const qint64 columns = qint64(count->width());
        const qint64 rows = qint64(count->height());
        const qint64 n = receivers.size();
        // Receivers are stored row by row. Reading the columns from last to first, each from its
        // top row down, gives the turned order: a b c over d e f becomes the rows c f, b e and a
        // d.
        QVariantList turned;
        // Cells at or past the end of the list have no receiver; skip them without visiting.
        for (qint64 c = std::min(columns, n) - 1; c >= 0; --c)
            for (qint64 r = 0; r < rows && r * columns + c < n; ++r)
                turned.append(receivers.at(r * columns + c));
        group.insert(kReceiversKey, turned);
    }
    QVariantMap turned = elementSnapshot;
    turned.insert(groupKey, group);
    return turned;
}

QVariantMap UIBuilderLayout::rotatedPositionSnapshot(const QVariantMap& elementSnapshot, int newRotation)
{
    if (!elementSnapshot.contains(kPositionXKey) || !elementSnapshot.contains(kPositionYKey))
        return elementSnapshot;
    QVariantMap turned = elementSnapshot;
    // Both values are read from elementSnapshot; reading the second from turned would copy back
    // what this line has just written.
    turned.insert(kPositionXKey, elementSnapshot.value(kPositionYKey));
    turned.insert(kPositionYKey, elementSnapshot.value(kPositionXKey));

    QVariantMap x = turned.value(kPositionXKey).toMap();
    QVariantMap y = turned.value(kPositionYKey).toMap();
    QVariantList xReceivers = x.value(kReceiversKey).toList();
    QVariantList yReceivers = y.value(kReceiversKey).toList();
    // The flags sit on the first receiver of each axis, so if either has none that is a map, the
    // swapped axes are returned without touching the flags.
    if (xReceivers.isEmpty() || yReceivers.isEmpty() || xReceivers.first().typeId() != QMetaType::QVariantMap
        || yReceivers.first().typeId() != QMetaType::QVariantMap)
        return turned;
    const int rotation = ((newRotation % 4) + 4) % 4;
    // The flags follow from the new rotation and do not toggle the old ones: at 0 only Y is
    // inverted, at 1 neither, at 2 only X, at 3 both.
    const bool invertX = rotation == 2 || rotation == 3;
    const bool invertY = rotation == 3 || rotation == 0;
    // An axis that is not inverted loses the key altogether instead of storing false, and the
    // receivers after the first keep what they had.
    const auto setInvert = [](QVariantList& receivers, bool invert) {
        QVariantMap first = receivers.first().toMap();
        if (invert)
            first.insert(kInvertKey, true);
        else
            first.remove(kInvertKey);
        receivers[0] = first;
    };
    setInvert(xReceivers, invertX);
    setInvert(yReceivers, invertY);
    // toMap and toList return copies, so each changed level has to be stored back into the one
    // above it.
    x.insert(kReceiversKey, xReceivers);
    y.insert(kReceiversKey, yReceivers);
    turned.insert(kPositionXKey, x);
    turned.insert(kPositionYKey, y);
    return turned;
}
