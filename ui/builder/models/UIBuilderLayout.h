#pragma once
// The numbers of a UI builder's two layouts, as plain functions that the builder model and the
// view showing it share: the stacked layout (items one above the other between the pads, 4
// points apart, stretched to the width) and grid mode (square cells of one size, items placed
// in cells, the grid size kept large enough for every placed item, minimize and the quarter
// turn). Every rectangle in points is in the view's coordinates: origin top-left, y down. Grid
// frames are in cells; the zero rectangle means no place yet.
//
// Grid frames read from outside (a snapshot) go through repairGridFrames first: frames that are
// not numbers, negative, off the whole cells, empty, far off the grid or overlapping an earlier
// item are put right item by item, each with a log line.
//
// Threads: pure functions of their arguments (repairGridFrames also logs); any thread.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class UIBuilderLayout {
public:
    // ---- stacked layout
    static constexpr double kStackedGap = 4;
    static constexpr double kInstructionHeight = 40;   // the hint's room in an empty builder
    static constexpr double kLoadingLabelHeight = 30;  // the strip along the top
    // No view is made larger than this many points on either side (Qt's widget limit).
    static constexpr double kMaxViewExtent = 16777215;

    struct Pads {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };

    // The items' heights stacked with the gap between them, each step cut to whole points. A
    // height that is not a number or negative counts as 0.
    static double stackedContentHeight(const QList<double>& heights);
    // The builder's height: the hint's room or the items', the loading strip when it shows, and
    // the top and bottom pads; whole points, at most kMaxViewExtent.
    static double stackedHeight(const QList<double>& heights, const Pads& pads, bool instructionVisible,
                                bool loadingLabelShown);
    // The builder's width from the visible width of its scroll view or its own: cut to whole
    // points in single precision, within 0 and kMaxViewExtent.
    static double stackedWidth(double width);
    // The items' frames in a builder of `size`: from the last item up, the last one's bottom
    // edge `bottom` pad above the builder's, each earlier one 4 points above the next, all
    // stretched between the left and right pads with their own heights.
    static QList<QRectF> stackedFrames(const QList<double>& heights, const QSizeF& size, const Pads& pads);

    // ---- grid mode
    static constexpr double kMinViewCell = 14;   // where the view size follows the grid
    static constexpr double kItemInset = 2;      // between an item's cells and its view frame
    // Placed items never reach past this many cells; a larger frame is moved or shrunk.
    static constexpr double kMaxGridCells = 10000;

    // A cell's side in points: width ÷ columns, rounded down in single precision; 0 for a
    // non-positive column count or a width that gives no whole point.
    static double gridCell(double width, double columns);
    // A grid rectangle in points for a view `boundsWidth` wide: each number times the cell,
    // rounded down in single precision, no inset. (0, 0, 1, 1) for an unset or non-positive
    // grid size or a zero cell.
    static QRectF viewRectForGridRect(const QRectF& gridRect, const QSizeF& gridSize, double boundsWidth);
    // An item's view frame: its grid frame times the cell, inset by kItemInset on every side.
    static QRectF itemViewFrame(const QRectF& gridFrame, double cell);
    // The view size that shows the whole grid at `referenceWidth`: the cell is at least
    // kMinViewCell, so a narrow view grows wider than the visible area. Nothing for an unset
    // or non-positive grid size. Each side at most kMaxViewExtent.
    static std::optional<QSizeF> gridViewSize(const QSizeF& gridSize, double referenceWidth);

    // Where grid lines go inside [low, high] (edges included): at k × cell + offset for
    // k = 0 … cells (cells + 1 lines); none for negative cells (the unset grid). Only the lines in
    // the range are visited, so a huge grid costs no more than the area drawn.
    static QList<double> gridLines(double cells, double cell, double offset, double low, double high);

    // The selection's sprites around `box` (the view rectangle of the selected frames): the box
    // itself and four 8 × 8 corner handles centred on its corners. In the view's y-down
    // coordinates tl and tr sit on the box's bottom edge, bl and br on its top edge.
    struct SelectionSprites {
        QRectF box, tl, tr, bl, br;
    };
    static SelectionSprites selectionSprites(const QRectF& box);
    // The union of the frames, in which an empty rectangle adds nothing; the zero rectangle
    // without any.
    static QRectF gridFramesUnion(const QList<QRectF>& gridFrames);

    static bool isZeroRect(const QRectF& rect);
    // The largest right and bottom edges of the placed frames; (0, 0) without any.
    static QSizeF minGridSize(const QList<QRectF>& gridFrames);
    // A requested grid size raised to the minimum; nothing for a non-positive request.
    static std::optional<QSizeF> fittedGridSize(const QSizeF& requested, const QSizeF& minSize);

    // What the grid operations need of an item.
    struct GridItem {
        QString key;   // names the item in log lines
        QRectF gridFrame;
        QSizeF minGridSize;
        QSizeF initialGridSize;
    };
    static QList<QRectF> gridFrames(const QList<GridItem>& items);

    // Gives every item without a place its initial size at the left edge, directly below
    // everything placed, in list order (so new items stack down in the order they came).
    // Whether any item got a place.
    static bool placeNewItems(QList<GridItem>& items);

    // Puts right the frames that no editing makes, item by item in list order, with one log
    // line each: numbers that are not finite (the item gets its initial size at the bottom),
    // negative sizes (the same cells, turned positive), fractions of cells (rounded to whole
    // cells), an empty side (the item's minimum), a negative origin (moved to 0), sides longer
    // than kMaxGridCells (cut), and frames reaching past kMaxGridCells (moved to the bottom).
    // With separateOverlaps, an item overlapping an earlier one moves to the bottom too; use it
    // for frames read from outside, since editing may lay items over each other. Items moved to
    // the bottom keep their size and go in list order below everything that stays. Frames
    // without a place stay so. Whether any frame changed.
    static bool repairGridFrames(QList<GridItem>& items, bool separateOverlaps);

    struct Grid {
        QList<QRectF> gridFrames;
        QSizeF gridSize;
    };
    // Every frame moved so that the items' bounding box (seeded with the first frame; frames
    // without a place count as the zero rectangle) starts at the top-left cell, and the grid
    // exactly as large as that box. Nothing for no frames.
    static std::optional<Grid> minimizedGrid(const QList<QRectF>& gridFrames);
    // A quarter turn: the old top-right corner becomes the new top-left. A frame (x, y, w, h)
    // in a grid of (W, H) becomes (y, W − x − w, h, w) in a grid of (H, W); negative sizes count
    // from their far edge. The grid is taken at least as large as the placed frames, so no frame
    // leaves it; frames without a place stay so. Four turns give back every frame and the grid.
    // Nothing for no frames.
    static std::optional<Grid> rotatedGrid(const QList<QRectF>& gridFrames, const QSizeF& gridSize);
    static QRectF rotatedGridFrame(const QRectF& gridFrame, double gridWidth);
    // The rotation state after one more quarter turn (0 to 3).
    static int nextGridRotation(int rotation);

    // The inner layout of a group element turned with the grid: in the group snapshot under
    // `groupKey`, the count under `countKey` ("{columns, rows}") swapped and the receivers (one
    // per cell, row by row) reordered column by column from the last. An element snapshot
    // without a count comes back unchanged.
    static QVariantMap rotatedGroupSnapshot(const QVariantMap& elementSnapshot, const QString& groupKey,
                                            const QString& countKey);
    // A position element's snapshot turned with the grid: the "X" and "Y" slider snapshots
    // swapped and the invert flag "inv" of each one's first receiver set by the new rotation
    // state. Unchanged without both sliders.
    static QVariantMap rotatedPositionSnapshot(const QVariantMap& elementSnapshot, int newRotation);

    UIBuilderLayout() = delete;
};
