#pragma once
// The clip grid's geometry without its widget: how many columns and how tall a cell for a width,
// where each cell sits, the scroll position as a fraction, and where a drop in the combined view
// of several pages lands. Pure functions, any thread.
#include <QList>
#include <QRectF>

namespace MBGridGeometry {

struct LayoutInput {
    double width = 0;            // the view's width
    double scrollerWidth = 0;    // the vertical scroller's width, 0 without one
    double visibleHeight = 0;    // the scroll view's content height
    int fileCount = 0;
    int receiverCount = 0;       // trigger rows
    bool autoSize = true;
    int columns = 6;
    int displayMode = 2;
    double iconAspectRatio = 0.64;
    double titlePointSize = 11;
    double previousCellHeight = 0;   // kept for an unknown display mode
    // The cell width the titles' longest word needs: chosen columns are at least that wide, up
    // to twice the least width (a longer word is elided).
    double titleWordWidth = 0;
};
struct Layout {
    int columns = 1;
    double cellWidth = 0;
    double cellHeight = 15;
    int rows = 1;
    double gridHeight = 0;
    int cellCount = 0;
};
Layout computeLayout(const LayoutInput& in);
// The cell's rectangle in view coordinates (row 0 at the top).
QRectF cellRect(int index, const Layout& layout);
// The title strip's height of a cell.
inline double titleStripHeight(double titlePointSize) { return titlePointSize + 2; }

// Scroll position: 0 the top, 1 the bottom. From the document height, the visible height and the
// visible top.
double scrollPositionFor(double documentHeight, double clipHeight, double clipTop);
// The visible top that shows position p (clamped to 0..1).
double clipTopFor(double documentHeight, double clipHeight, double position);

// Where a drop lands in the combined view: the page number among `pageCount` pages and the index
// within it, from the boundaries of the pages' cells.
struct PageIndex {
    int page = 0;
    qint64 index = 0;
};
PageIndex pageIndexForGridIndex(const QList<qint64>& lineBreaks, int pageCount, qint64 gridIndex);
// The drop index before which a drop at `x` over the cell lands.
qint64 proposedDropIndexFor(int cellIndex, const QRectF& cellRect, double x);

} // namespace MBGridGeometry
