// The clip grid's arithmetic: column counts, cell sizes and rows, the scroll position, where a
// drop lands, the row-receiver labels and the clip drag data.
#include "browser/MediaBrowserTriggerView.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLPropertyList.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Layout = MediaBrowserTriggerView::Layout;
using LayoutInput = MediaBrowserTriggerView::LayoutInput;

// Builds a layout input for the tables below. A visible height of 0 asks for no filler cells, and
// fields not set here keep the struct's own defaults, so a test sets only what it is about.
LayoutInput input(double width, double scroller, int files, int receivers)
{
    LayoutInput in;
    in.width = width;
    in.scrollerWidth = scroller;
    in.visibleHeight = 0;
    in.fileCount = files;
    in.receiverCount = receivers;
    return in;
}

TEST(MediaBrowserTriggerViewLayout, ColumnsFollowWidthAndRowReceivers)
{
    // Each expected width is (width - scroller - 2) / columns. For 300 and 15 that leaves 283
    // points, so 4 columns give 70.75 and 5 give 56.6.
    struct Case {
        const char* what;
        LayoutInput in;
        int columns;
        double cellWidth;
    };
    LayoutInput fixed = input(300, 15, 7, 0);
    fixed.autoSize = false;
    fixed.columns = 5;
    LayoutInput fixedZero = fixed;
    fixedZero.columns = 0;   // falls back to the automatic count
    // 40 - 2 leaves 38 points, less than one 60-point cell, yet the count must not drop to 0
    // because the width is divided by it.
    LayoutInput narrow = input(40, 0, 3, 0);
    // 443 points give 7 cells of 63 at the least width: too narrow for a 70-point title word.
    LayoutInput wordy = input(443, 0, 2, 0);
    // 441 / 7 = 63 is less than 70, so one column is given up and 441 / 6 = 73.5 holds the word.
    wordy.titleWordWidth = 70;
    LayoutInput longWord = wordy;
    // With the wanted width held at twice 60, 441 / 120 gives 3 columns of 147. Without that limit
    // a 400-point word would leave a single column.
    longWord.titleWordWidth = 400;   // elided anyway: cells no wider than twice the least
    LayoutInput wordyFixed = wordy;
    wordyFixed.autoSize = false;
    wordyFixed.columns = 7;
    // With 8 receivers the row should hold whole banks or an even part of one. 998 points take two
    // banks, 16 cells of 62.375, while 283 points cannot take 8 cells of 60, so the count drops to
    // 4, a divisor of 8.
    const Case cases[] = {
        {"a title word wider than the least cell", wordy, 6, 441.0 / 6},
        {"a title word past twice the least cell", longWord, 3, 147},
        {"a fixed count is kept whatever the titles", wordyFixed, 7, 63},
        {"8 receivers fall back to a divisor", input(300, 15, 0, 8), 4, 70.75},
        {"no receivers: 60-point cells", input(300, 15, 0, 0), 4, 70.75},
        {"receivers fitting whole", input(1000, 0, 0, 8), 16, 998.0 / 16},
        {"one receiver", input(300, 15, 0, 1), 4, 70.75},
        {"fixed count kept", fixed, 5, 283.0 / 5},
        {"fixed count of 0 computes one", fixedZero, 4, 70.75},
        {"too narrow for two gives one", narrow, 1, 38},
    };
    for (const Case& c : cases) {
        const Layout l = MediaBrowserTriggerView::computeLayout(c.in);
        EXPECT_EQ(l.columns, c.columns) << c.what;
        EXPECT_DOUBLE_EQ(l.cellWidth, c.cellWidth) << c.what;
    }
}

TEST(MediaBrowserTriggerViewLayout, CellHeightByDisplayMode)
{
    // One fixed column takes the whole usable width, so the cell is the given width less 2: 102
    // gives 100, 42 gives 40 and 22 gives 20.
    struct Case {
        int mode;
        double width;   // gives the cell width with 1 fixed column
        double previous;
        double height;
    };
    const Case cases[] = {
        {1, 102, 0, 21},       // title size 11 + 10
        {0, 42, 0, 25.6},      // 40 × 0.64
        {0, 22, 0, 15},        // 12.8, raised to the minimum
        {2, 102, 0, 11 + 64},  // title + 100 × 0.64
        {9, 102, 33, 33},      // unknown mode keeps the height
        {9, 102, 3, 15},
    };
    for (const Case& c : cases) {
        LayoutInput in = input(c.width, 0, 1, 0);
        in.autoSize = false;
        in.columns = 1;
        in.displayMode = c.mode;
        // The previous height matters in the rows with mode 9, which has no rule of its own. There
        // 33 is kept, and 3 is raised to the minimum of 15.
        in.previousCellHeight = c.previous;
        // A tolerance is used because products such as 40 × 0.64 have no exact binary form.
        EXPECT_NEAR(MediaBrowserTriggerView::computeLayout(in).cellHeight, c.height, 1e-9) << c.mode;
    }
}

TEST(MediaBrowserTriggerViewLayout, RowsCellsAndGridHeight)
{
    // Rows come from the files, rounded up. With 6 columns, 7 files need 2 rows and 13 need 3. A
    // bank of 8 receivers also spans 2 rows of 6, so 3 rows grow to 4 and the bank stays whole.
    struct Case {
        const char* what;
        int files, columns, receivers;
        double visibleHeight;
        int rows, cellCount;
    };
    const Case cases[] = {
        {"rows padded to receiver rows", 7, 6, 8, 0, 2, 12},
        {"receiver banks of 2 rows round 3 up to 4", 13, 6, 8, 0, 4, 24},
        {"empty page still has a row", 0, 4, 0, 0, 1, 4},
        {"spare cells fill the visible height", 2, 4, 0, 100, 1, 4 * 5},   // 21-point cells
    };
    for (const Case& c : cases) {
        LayoutInput in = input(1000, 0, c.files, c.receivers);
        in.autoSize = false;
        in.columns = c.columns;
        // Mode 1 takes its height from the title, not from the cell width, so the cells are 21
        // points high whatever the column count.
        in.displayMode = 1;
        // Filler cells raise cellCount but not rows. One row of 21 points in a height of 100 needs
        // 5 rows of cells to cover it, which makes 20 cells, while rows stays 1.
        in.visibleHeight = c.visibleHeight;
        const Layout l = MediaBrowserTriggerView::computeLayout(in);
        EXPECT_EQ(l.rows, c.rows) << c.what;
        EXPECT_EQ(l.cellCount, c.cellCount) << c.what;
        // The grid is never lower than the visible area: in the last case max(1 × 21, 100) gives
        // 100.
        EXPECT_DOUBLE_EQ(l.gridHeight, std::max(l.rows * l.cellHeight, c.visibleHeight)) << c.what;
    }
}

TEST(MediaBrowserTriggerViewLayout, CellRectsRunLeftToRightThenDown)
{
    // The layout is filled in by hand, so that cellRect is checked apart from computeLayout.
    Layout l;
    l.columns = 4;
    l.cellWidth = 50;
    l.cellHeight = 20;
    EXPECT_EQ(MediaBrowserTriggerView::cellRect(0, l), QRectF(0, 0, 50, 20));
    EXPECT_EQ(MediaBrowserTriggerView::cellRect(3, l), QRectF(150, 0, 50, 20));
    // Index 5 in 4 columns is row 1, column 1, which puts it at x = 50 and y = 20.
    EXPECT_EQ(MediaBrowserTriggerView::cellRect(5, l), QRectF(50, 20, 50, 20));
}

TEST(MediaBrowserTriggerViewScroll, PositionAndOrigin)
{
    // A grid shorter than its scroll view is at the top and stays there.
    EXPECT_EQ(MediaBrowserTriggerView::scrollPositionFor(100, 200, 0), 0);
    // With no distance to scroll, even a position of 0.5 gives the top. Dividing by that distance
    // unguarded would give a negative or undefined position.
    EXPECT_EQ(MediaBrowserTriggerView::clipTopFor(100, 200, 0.5), 0);
    // The position is the clip's top over the distance it can travel: 100 / (300 - 100) = 0.5.
    EXPECT_DOUBLE_EQ(MediaBrowserTriggerView::scrollPositionFor(300, 100, 100), 0.5);
    EXPECT_DOUBLE_EQ(MediaBrowserTriggerView::scrollPositionFor(300, 100, 200), 1);
    // The way back multiplies by the same 200 points, after limiting the position to 0...1: 0.25
    // gives 50, and 2 stops at 200. NaN has to be caught on its own, since comparisons with it are
    // false, and it goes to the top.
    const struct {
        double p, top;
    } set[] = {{0, 0}, {0.25, 50}, {1, 200}, {2, 200}, {-1, 0}, {std::nan(""), 0}};
    for (const auto& c : set)
        EXPECT_DOUBLE_EQ(MediaBrowserTriggerView::clipTopFor(300, 100, c.p), c.top) << c.p;
}

TEST(MediaBrowserTriggerViewDrop, CombinedViewPageAndIndex)
{
    // Pages A (5 clips) and B (3 clips) in 4 columns.
    const QList<qint64> breaks{8, 12};
    // A boundary belongs to the page after it, so 8 is page 1, index 0, and 9 is index 1. Index 6
    // lies in page 0's empty cells and still counts there. From 12 on there is no further page, so
    // 40 becomes 40 - 8 = 32 on the last one.
    const struct {
        qint64 grid;
        int page;
        qint64 index;
    } cases[] = {{9, 1, 1}, {6, 0, 6}, {12, 1, 4}, {0, 0, 0}, {8, 1, 0}, {40, 1, 32}};
    for (const auto& c : cases) {
        const auto pi = MediaBrowserTriggerView::pageIndexForGridIndex(breaks, 2, c.grid);
        EXPECT_EQ(pi.page, c.page) << c.grid;
        EXPECT_EQ(pi.index, c.index) << c.grid;
    }
    // Fewer pages than boundaries: the last page takes the rest.
    EXPECT_EQ(MediaBrowserTriggerView::pageIndexForGridIndex(breaks, 1, 9).page, 0);
    EXPECT_EQ(MediaBrowserTriggerView::pageIndexForGridIndex(breaks, 1, 9).index, 9);
}

TEST(MediaBrowserTriggerViewDrop, MarkerSideOfTheCell)
{
    // The cell spans 100 to 150, so its middle is 125. A drop up to and including the middle goes
    // before the clip, and one past it goes after, at index + 1.
    const QRectF cell(100, 0, 50, 20);
    EXPECT_EQ(MediaBrowserTriggerView::proposedDropIndexFor(3, cell, 110), 3);
    EXPECT_EQ(MediaBrowserTriggerView::proposedDropIndexFor(3, cell, 125), 3);
    EXPECT_EQ(MediaBrowserTriggerView::proposedDropIndexFor(3, cell, 126), 4);
    // -1 means no cell, and it must not turn into index 0 when the pointer is in a right half.
    EXPECT_EQ(MediaBrowserTriggerView::proposedDropIndexFor(-1, cell, 140), -1);
}

TEST(MediaBrowserTriggerViewDrop, DragDataRoundTrip)
{
    // The space in the first path checks that URL encoding is undone on the way back.
    const QStringList paths{QStringLiteral("/media/a b.mov"), QStringLiteral("/Pages/Page/clip.plfc")};
    // The test owns the returned data and frees it here, as no drag takes it over.
    std::unique_ptr<QMimeData> mime(MediaBrowserTriggerView::mimeDataForPaths(paths));
    const QVariant list = PLPropertyList::read(mime->data(QString::fromLatin1(MediaBrowserTriggerView::kFileDragType)));
    EXPECT_EQ(list.toStringList(), paths);

    // File URLs win over the clip paths; a web URL passes as its text.
    bool ok = false;
    EXPECT_EQ(MediaBrowserTriggerView::pathsFromMimeData(mime.get(), &ok), paths);
    QMimeData clipsOnly;
    // The number 3 is not a path. It is dropped, and the string beside it is still read.
    clipsOnly.setData(QString::fromLatin1(MediaBrowserTriggerView::kFileDragType),
                      PLPropertyList::write(QVariantList{QStringLiteral("/Pages/x"), 3}, PLPropertyListFormat::XML));
    EXPECT_EQ(MediaBrowserTriggerView::pathsFromMimeData(&clipsOnly, &ok), QStringList{QStringLiteral("/Pages/x")});
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.mp4"))});
    EXPECT_EQ(MediaBrowserTriggerView::pathsFromMimeData(&web, &ok), QStringList{QStringLiteral("https://example.org/a.mp4")});
    EXPECT_TRUE(ok);
    QMimeData text;
    // Plain text offers no paths. That gives an empty list with ok still true, so callers can tell
    // it from a failure.
    text.setText(QStringLiteral("hello"));
    EXPECT_TRUE(MediaBrowserTriggerView::pathsFromMimeData(&text, &ok).isEmpty());
    EXPECT_TRUE(ok);
}

TEST(MediaBrowserTriggerViewLabels, ReceiverLabelText)
{
    // OSC, key and MIDI sources show the last part of the address, while DMX keeps the whole of
    // it. The natural form changes just MIDI notes: status 0x90 with [60] reads C3. A controller
    // (0xB0), or a note whose number cannot be read, keeps its plain text.
    const struct {
        int kind;
        const char* src;
        int status;
        bool natural;
        const char* text;
    } cases[] = {
        {PLNodeReceiver::SrcOSC, "/bin/row/3", 0, false, "3"},
        {PLNodeReceiver::SrcKey, "/Keyboard/a", 0, true, "a"},
        {PLNodeReceiver::SrcMIDI, "/MIDI/ch. 1/note [60]", 0x90, false, "note [60]"},
        {PLNodeReceiver::SrcMIDI, "/MIDI/ch. 1/note [60]", 0x90, true, "C3"},
        {PLNodeReceiver::SrcMIDI, "/MIDI/ch. 1/ctrl [7]", 0xB0, true, "ctrl [7]"},
        {PLNodeReceiver::SrcMIDI, "/MIDI/ch. 1/note [x]", 0x90, true, "note [x]"},
        {PLNodeReceiver::SrcDMX, "/DMX/0/1", 0, false, "/DMX/0/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaBrowserTriggerView::receiverLabelText(c.kind, QString::fromLatin1(c.src), c.status, c.natural),
                  QString::fromLatin1(c.text))
            << c.src;
}

TEST(MediaBrowserTriggerViewLabels, LabelBoxShrinksButNotBelowEight)
{
    // Text width 10 per point of font size; subtext 3 per point and 14 high.
    const auto measure = [](double size, bool sub) { return QSizeF(size * (sub ? 3 : 10), sub ? 14 : size); };
    const QRectF cell(0, 0, 100, 40);

    // Short text: the box is 0.45 of the cell wide (plus 6), at its top right.
    const auto shortBox = MediaBrowserTriggerView::receiverLabelBox(
        cell, true, false, [](double size, bool) { return QSizeF(size, size); });
    // The font is 40 × 0.42 = 16.8, and so is the text's width here. That is under 45, so the
    // least width decides and the box is 51 wide.
    EXPECT_DOUBLE_EQ(shortBox.box.width(), 45 + 6);
    EXPECT_DOUBLE_EQ(shortBox.box.right(), cell.right());
    EXPECT_DOUBLE_EQ(shortBox.box.top(), cell.top());
    EXPECT_DOUBLE_EQ(shortBox.fontSize, 40 * 0.42 < 12 ? 12 : 40 * 0.42);

    // Text wider than the cell: font size / (1.2 × width / cell width), at least 8.
    const auto wide = MediaBrowserTriggerView::receiverLabelBox(cell, true, true, measure);
    // The text is 168 wide in a cell of 100, so the ratio is 1.2 × 1.68 = 2.016 and the font
    // becomes 16.8 / 2.016, about 8.33, still above the limit.
    const double fs = 16.8, ratio = 1.2 * (fs * 10) / 100;
    EXPECT_DOUBLE_EQ(wide.fontSize, std::max(8.0, fs / ratio));
    EXPECT_DOUBLE_EQ(wide.subFontSize, 8);
    // The two lines stack with a gap of 3: about 8.33 + 3 + 14 = 25.33.
    EXPECT_DOUBLE_EQ(wide.box.height(), wide.fontSize + 3 + 14);
    // In a 10-point cell the same sum gives about 0.83, so the limit of 8 decides, even though the
    // text then runs past the cell.
    const auto tiny = MediaBrowserTriggerView::receiverLabelBox(QRectF(0, 0, 10, 40), true, false, measure);
    EXPECT_DOUBLE_EQ(tiny.fontSize, 8);

    // Only a subtext: no text line.
    const auto subOnly = MediaBrowserTriggerView::receiverLabelBox(cell, false, true, measure);
    EXPECT_DOUBLE_EQ(subOnly.box.height(), 3 + 14);
}

} // namespace
