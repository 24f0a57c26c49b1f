// The clip grid as a widget over a real model: cells for the shown page, clicks and selection
// gestures, drops into the page, the context menu's enabling, tooltips, the collection export and
// the theme editor's effect on the layout.
#include "browser/MediaBrowserTriggerView.h"

#include "browser/MBColorManager.h"
#include "browser/models/MBTriggerReceiver.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "browser/models/tests/MBGridFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/sprites/PLSprite.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/inspectors/ThemeColorManager.h"

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A page that records what is dropped or added into it instead of loading it.
class RecordingPage : public MBTestFolder {
public:
    using MBTestFolder::MBTestFolder;
    // One request to put files into the page; copy tells copyFilesAtPaths from moveFilesAtPaths.
    struct Insert {
        QStringList paths;
        // The slot to insert before, or -1 when the request names no slot, as duplicating does.
        qint64 index;
        bool copy;
    };
    // Nothing is really inserted, so the page keeps its clips and clip(i) means the same file
    // before and after a drop.
    void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) override { inserts.append({paths, toIndex, false}); }
    void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) override { inserts.append({paths, toIndex, true}); }
    QList<Insert> inserts;
};

// An empty name becomes an empty slot, so {"c2", "", "c4"} makes a clip, a gap and a clip.
std::shared_ptr<RecordingPage> recordingPage(const QStringList& names)
{
    auto page = std::make_shared<RecordingPage>(QStringLiteral("Page"));
    PLFileArray clips;
    for (const QString& n : names)
        clips.append(n.isEmpty() ? mbTestEmptyClip() : mbTestClip(n));
    page->setClips(clips);
    return page;
}

// Shows one page of seven slots in a real widget, four columns wide. The tests send events by grid
// index and then read the selection, the fake layer's loads or the page's inserts.
class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layers = std::make_shared<MBFakeLayers>(QStringList{"A", "B"});
        pageList = std::make_shared<MBTestFolder>(QStringLiteral("Pages"), PLFile::typePageController);
        // Index 3 is the gap that the tests use as the empty cell; the names match the indexes of
        // the others.
        page = recordingPage({"c0", "c1", "c2", "", "c4", "c5", "c6"});
        pageList->setClips({page});
        view = new MediaBrowserTriggerView;
        // The pane owns the view, so the fixture holds the pane and keeps the view as a plain
        // pointer.
        pane.reset(view->pane());
        model = view->model();
        model->setPlugin(plugin);
        model->setLayerTargets(layers);
        model->setPageController(pageList);
        // The model has its plugin, layers and page list before the view wakes; the second bin
        // further down is built in the same order.
        view->awakeFromNib();
        // Clicks trigger into the current layer, which is why the tests look for loads on layer A.
        model->setCurrentLayer(std::static_pointer_cast<MBLayerTarget>(layers->layer(QStringLiteral("A"))));
        // 4 fixed columns of 100 points.
        model->setAutoSize(false);
        model->setColumns(4);
        pane->resize(440, 300);
        pane->show();
        showPage(page);
    }
    void TearDown() override
    {
        // The view is shut down while it still exists; resetting the pane then deletes it and
        // leaves the raw pointer unusable.
        view->prepareToBeDeleted();
        pane.reset();
    }
    void showPage(const PLFilePtr& p)
    {
        model->setCurrentDirectoryFile(p);
        // The grid is ready once there is a layout, a sprite for each of its cells, and as many
        // listed files as the page has. Without this wait a click could meet a cell that has no
        // sprite yet.
        ASSERT_TRUE(PLWaitFor([&] {
            return view->currentLayout().cellCount > 0 && int(view->spriteManager()->spriteArrayCopy().size()) == view->currentLayout().cellCount
                   && model->sortedFilterArrayCopy().size() == p->contentsCount();
        }));
    }
    // Worked out from the layout at the time of the call, so a point taken before a resize or a
    // change of columns may lie in another cell.
    QPointF centre(int index) const { return MediaBrowserTriggerView::cellRect(index, view->currentLayout()).center(); }
    // Delivers the event at once without the event queue, so the result can be checked on the next
    // line. On release no button counts as held any more, which is how Qt reports it.
    void mouse(QEvent::Type type, int index, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPointF p = centre(index);
        QMouseEvent e(type, p, view->mapToGlobal(p), type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(view, &e);
    }
    // Press and release fall on the same point with no move between them, so this is not taken for
    // a drag.
    void click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, index, mods);
        mouse(QEvent::MouseButtonRelease, index, mods);
    }
    std::shared_ptr<MBFakeLayer> layerA() const { return layers->layer(QStringLiteral("A")); }
    // Reads the page itself and not the model's filtered list. An index past the end gives a null
    // file.
    PLFilePtr clip(int i) const { return page->contents().value(i); }

    std::shared_ptr<MBFakeLayers> layers;
    std::shared_ptr<MBTestFolder> pageList;
    std::shared_ptr<RecordingPage> page;
    std::shared_ptr<MBTestPlugin> plugin = std::make_shared<MBTestPlugin>();
    MediaBrowserTriggerView* view = nullptr;   // owned by the pane
    std::unique_ptr<QWidget> pane;
    std::shared_ptr<MediaBrowserTriggerViewModel> model;
};

TEST_F(GridViewTest, CellsCoverThePageAndTheVisibleHeight)
{
    const auto l = view->currentLayout();
    EXPECT_EQ(l.columns, 4);
    EXPECT_GE(l.rows, 2);
    // Seven slots in four columns need two rows, hence eight cells, the last of them spare. A tall
    // viewport may add more rows, so these are lower bounds.
    EXPECT_GE(l.cellCount, 8);
    EXPECT_EQ(l.cellCount % 4, 0);
    EXPECT_GE(view->height(), int(view->scrollView()->viewport()->height()));
    // Every cell knows its grid index; the spare ones have no clip.
    const auto sprites = view->spriteManager()->spriteArrayCopy();
    // The index stored in a sprite has to match its place in the array, since hit testing finds
    // sprites and the selection works with indexes.
    for (int i = 0; i < sprites.size(); ++i)
        EXPECT_EQ(sprites[i]->userInfo().toInt(), i);
    EXPECT_EQ(view->fileSpriteAtPoint(centre(5)), sprites[5]);
}

TEST_F(GridViewTest, PlainClickTriggersAndSelectsNothing)
{
    click(2);
    ASSERT_EQ(layerA()->loads.size(), 1);
    EXPECT_EQ(layerA()->loads.first(), clip(2));
    EXPECT_TRUE(view->selectedIndexes().isEmpty());
    // The index outlives the release; the menu actions use it later as the clicked cell.
    EXPECT_EQ(view->mouseDownIndex(), 2);

    // An empty cell only clears the selection while eject-on-empty is off.
    click(1, Qt::ControlModifier);
    // Gives the click on the empty cell a selection to clear. Qt reports the Command key as
    // ControlModifier on macOS.
    EXPECT_EQ(view->selectedIndexes(), QList<int>{1});
    click(3);
    EXPECT_TRUE(view->selectedIndexes().isEmpty());
    EXPECT_EQ(layerA()->ejects, 0);
    // Still the one load from the first click: neither the modifier click nor the empty cell
    // triggered anything.
    EXPECT_EQ(layerA()->loads.size(), 1);
}

TEST_F(GridViewTest, ModifierClicksAndDragsSelect)
{
    // Command toggles.
    click(1, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    // The second click adds to the selection, and a further one on a selected cell takes it out
    // again.
    EXPECT_EQ(view->selectedIndexes(), (QList<int>{1, 4}));
    click(1, Qt::ControlModifier);
    EXPECT_EQ(view->selectedIndexes(), QList<int>{4});
    EXPECT_TRUE(layerA()->loads.isEmpty());

    // A click on a selected clip triggers nothing and, without a drag, clears the selection.
    click(4);
    EXPECT_TRUE(layerA()->loads.isEmpty());
    EXPECT_TRUE(view->selectedIndexes().isEmpty());

    // Shift-click on 6, drag to 2: 2..5 join 6 while dragging, and stay on release.
    mouse(QEvent::MouseButtonPress, 6, Qt::ShiftModifier);
    // The pointer jumps from 6 to 2 in a single move, so the cells between them must be filled in
    // from the range and not from the cells it passed.
    mouse(QEvent::MouseMove, 2, Qt::ShiftModifier);
    EXPECT_EQ(view->proposedSelectedIndexes(), (QList<int>{2, 3, 4, 5, 6}));
    // During the drag the range is only proposed; the real selection still holds the cell that was
    // pressed.
    EXPECT_EQ(view->selectedIndexes(), QList<int>{6});
    mouse(QEvent::MouseButtonRelease, 2, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedIndexes(), (QList<int>{2, 3, 4, 5, 6}));
    EXPECT_TRUE(layerA()->loads.isEmpty());
    // The empty slot's placeholder is handed out with the clips.
    EXPECT_EQ(view->selectedFiles().size(), 5);
}

TEST_F(GridViewTest, ContextMenuFollowsTheSelection)
{
    // Finds an item by its object name. A missing name is reported as a failure, because the false
    // returned here would otherwise satisfy the checks for disabled items.
    const auto enabled = [](QMenu* menu, const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                return a->isEnabled();
        ADD_FAILURE() << name;
        return false;
    };
    // On an empty cell: only the clicked index is recorded.
    std::unique_ptr<QMenu> onEmpty(view->menuForPoint(centre(3)));
    EXPECT_EQ(view->mouseDownIndex(), 3);
    EXPECT_TRUE(view->selectedIndexes().isEmpty());
    EXPECT_TRUE(enabled(onEmpty.get(), "selectAllMenuItem"));
    EXPECT_FALSE(enabled(onEmpty.get(), "duplicateMenuItem"));
    EXPECT_FALSE(enabled(onEmpty.get(), "exportSelectionItem"));
    EXPECT_FALSE(enabled(onEmpty.get(), "revealErrorLogMenuItem"));

    // On a clip: it joins the selection.
    click(0, Qt::ControlModifier);
    std::unique_ptr<QMenu> onClip(view->menuForPoint(centre(5)));
    // No modifier was held, yet clip 0 stays selected: opening the menu on an unselected clip adds
    // it and does not replace the selection.
    EXPECT_EQ(view->selectedIndexes(), (QList<int>{0, 5}));
    EXPECT_TRUE(enabled(onClip.get(), "duplicateMenuItem"));
    EXPECT_TRUE(enabled(onClip.get(), "deleteSelectedFiltesItem"));
}

TEST_F(GridViewTest, DuplicateFallsBackToTheClickedCell)
{
    std::unique_ptr<QMenu> menu(view->menuForPoint(centre(3)));   // empty: nothing selected
    view->deselectAll(true);
    click(5, Qt::ControlModifier);
    // The second click toggles the clip off again but still records where it was pressed.
    click(5, Qt::ControlModifier);   // leaves mouseDownIndex 5, nothing selected
    ASSERT_TRUE(view->selectedIndexes().isEmpty());
    view->duplicateSelectedFilesAction();
    ASSERT_EQ(page->inserts.size(), 1);
    EXPECT_EQ(page->inserts[0].paths, QStringList{clip(5)->filePath()});
    // With nothing selected the clicked clip is copied, and -1 leaves the position open.
    EXPECT_EQ(page->inserts[0].index, -1);
    EXPECT_TRUE(page->inserts[0].copy);
}

TEST_F(GridViewTest, DropsLandBeforeOrAfterTheCellUnderThePointer)
{
    // Plays a whole drag in the order Qt sends it: enter, move, drop. The marker is read before
    // the drop, as the drop resets it to -1.
    const auto drop = [&](const QPointF& at, Qt::DropActions actions, QMimeData* mime) {
        QDragEnterEvent enter(at.toPoint(), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(at.toPoint(), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        const qint64 marker = view->proposedDropIndex();
        QDropEvent d(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &d);
        return marker;
    };
    const QStringList paths{QStringLiteral("/Pages/Other/x.plfc"), QStringLiteral("/Pages/Other/y.plfc")};
    // Cell 1 is used for both drops, once near its left edge and once near its right edge.
    const QRectF c1 = MediaBrowserTriggerView::cellRect(1, view->currentLayout());
    std::unique_ptr<QMimeData> mime(MediaBrowserTriggerView::mimeDataForPaths(paths));

    // The left half means before the cell, so index 1. A drag that offers both actions is taken as
    // a move.
    EXPECT_EQ(drop(QPointF(c1.left() + 5, c1.center().y()), Qt::MoveAction | Qt::CopyAction, mime.get()), 1);
    // The right half means after the cell, so index 2. With copy alone on offer, the files are
    // copied.
    EXPECT_EQ(drop(QPointF(c1.right() - 5, c1.center().y()), Qt::CopyAction, mime.get()), 2);
    ASSERT_EQ(page->inserts.size(), 2);
    EXPECT_EQ(page->inserts[0].paths, paths);
    EXPECT_EQ(page->inserts[0].index, 1);
    EXPECT_FALSE(page->inserts[0].copy);
    EXPECT_EQ(page->inserts[1].index, 2);
    EXPECT_TRUE(page->inserts[1].copy);
    // The drop state is gone afterwards.
    EXPECT_FALSE(view->draggingEntered());
    EXPECT_EQ(view->proposedDropIndex(), -1);
}

TEST_F(GridViewTest, ToolTipsNameTheFileAndItsPathsLastPart)
{
    // A clip that belongs to no page, whose shown name differs from its file name, so the two
    // lines of the tooltip can be told apart.
    auto missing = std::make_shared<MBTestClip>();
    missing->setFilePath(QStringLiteral("/gone/away/clip.mov"));
    missing->setFileName(QStringLiteral("My Clip"));
    missing->setStatus(PLFile::statusMissing);
    EXPECT_EQ(MediaBrowserTriggerView::toolTipForFile(missing), QStringLiteral("My Clip\nclip.mov"));
    // Not on disk: the name twice, as the detail falls back to it.
    EXPECT_EQ(MediaBrowserTriggerView::toolTipForFile(clip(0)), QStringLiteral("c0\nc0"));
    // An empty slot and a null file both give no text.
    EXPECT_TRUE(MediaBrowserTriggerView::toolTipForFile(clip(3)).isEmpty());
    EXPECT_TRUE(MediaBrowserTriggerView::toolTipForFile(nullptr).isEmpty());
}

TEST_F(GridViewTest, SelectionIsCollectionFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"set", "set.fcol"}, {"set2.fcol", "set2.fcol"}};
    // The suffix is added to "set" and not doubled on "set2.fcol"; the function reports the name
    // it really used.
    for (const auto& c : cases) {
        QString written;
        ASSERT_TRUE(MediaBrowserTriggerView::writeCollection({clip(0), clip(2)}, dir.filePath(QString::fromLatin1(c.given)), &written))
            << c.given;
        EXPECT_EQ(written, dir.filePath(QString::fromLatin1(c.written)));
        EXPECT_TRUE(QFileInfo::exists(written)) << c.written;
        // Reading the file back shows that it holds a valid property list and not just that
        // something was created.
        EXPECT_TRUE(PLPropertyList::readFile(written).isValid()) << c.written;
    }
}

TEST_F(GridViewTest, ThemeEditsReachTheGrid)
{
    // This is a reference to the colours the grid itself draws with, so edits are seen by the
    // other tests too unless they are put back.
    QVariantMap& dict = MediaBrowserTriggerView::_mediaBrowserColorDict();
    // The standard theme gives every key.
    for (const char* key : {"bg", "frame", "sel", "trig", "trigBG", "iconBG", "layerSel", "layerSelText", "titleBG",
                            "titleFontAttribs", "attrVal", "attrSnap", "attrMix"})
        EXPECT_TRUE(dict.contains(QString::fromLatin1(key))) << key;
    // A full copy for the restore at the end of the grid's part of this test.
    const QVariantMap saved = dict;

    int posted = 0;
    const PLObserverToken token(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kMB), nullptr, [&](const PLNotification&) { ++posted; }));
    MBColorManager* manager = MBColorManager::mainInstance();
    auto* well = manager->control<ThemeColorManager::ColorWell>(QStringLiteral("triggerColor"));
    ASSERT_NE(well, nullptr);
    well->setColor(QColor(10, 200, 30), true);
    // The edit lands in the grid's own dictionary at once, without a separate apply step.
    EXPECT_EQ(dict.value(QStringLiteral("trig")).value<QColor>().rgb(), QColor(10, 200, 30).rgb());
    // A lower bound, because one edit may ask for more than one redraw.
    EXPECT_GE(posted, 1);

    // A 20-point title font makes taller cells (mode 1: title + 10).
    model->setDisplayMode(1);
    view->resizeView();
    // The cell height follows from the font size found in the theme, whatever size that is.
    EXPECT_DOUBLE_EQ(view->currentLayout().cellHeight, MediaBrowserTriggerView::titlePointSize(dict) + 10);
    manager->pushColorsToUI();
    auto* size = manager->control<QSlider>(QStringLiteral("titleTextFontSize"));
    ASSERT_NE(size, nullptr);
    size->setValue(20);
    // A title of 20 points plus 10 gives 30. The layout may follow the slider later, so the test
    // waits for it.
    ASSERT_TRUE(PLWaitFor([&] { return view->currentLayout().cellHeight == 30; }));
    dict = saved;

    // The title colour needs its attribute dictionary, made when missing.
    QVariantMap own;
    // A manager working on its own empty dictionary, apart from the grid's colours.
    MBColorManager bare(&own);
    bare.control<ThemeColorManager::ColorWell>(QStringLiteral("titleText"))->setColor(Qt::red, true);
    // The colour sits one level down, inside titleFontAttribs, which did not exist until the edit
    // created it.
    EXPECT_EQ(own.value(QStringLiteral("titleFontAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>().rgb(),
              QColor(Qt::red).rgb());
}

TEST_F(GridViewTest, QuantisationModesShowTheTriggerButton)
{
    const struct {
        int mode;
        bool shown;
    } cases[] = {{1, true}, {0, false}, {5, true}, {2, false}, {6, true}, {3, false}, {4, false}};
    // The order mixes the modes that show the button with those that hide it, so in nearly every
    // step the button has to change and a stale state would be noticed.
    for (const auto& c : cases) {
        model->quantizationPopUpButton()->selectItemAtIndex(c.mode, true);
        ASSERT_TRUE(PLWaitFor([&] { return model->quantizationMode() == c.mode; })) << c.mode;
        // Visibility is asked relative to the pane, so the answer does not depend on whether the
        // pane itself is on screen.
        EXPECT_TRUE(PLWaitFor([&] { return view->quantizedTriggerButton()->isVisibleTo(pane.get()) == c.shown; }))
            << c.mode;
    }
}

TEST_F(GridViewTest, RowReceiversShapeColumnsAndDrawTheirBorder)
{
    const auto rows = model->rows();
    for (int i = 0; i < 8; ++i)
        rows->createRowReceiver();
    const auto first = rows->rowReceiverAtIndex(0);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/mbtest/row0"), true);
    first->setSrcString(QStringLiteral("/mbtest/row0"));
    first->setEnabled(true);
    // The pixel check at the end needs this row to be on, so the test stops here if it is not.
    ASSERT_TRUE(first->enabled());
    model->setAutoSize(true);
    view->resizeView();
    // 8 rows fit no 480-point band: the columns fall back to 4, a divisor of 8.
    ASSERT_GE(view->width(), 242);
    ASSERT_LT(view->width(), 480);
    EXPECT_EQ(view->currentLayout().columns, 4);
    // Eight receivers over four columns fill two grid rows, so the grid has to have a multiple of
    // two rows.
    EXPECT_EQ(view->currentLayout().rows % 2, 0);

    const QImage image = view->grab().toImage();
    const QColor trig = MediaBrowserTriggerView::_mediaBrowserColorDict().value(QStringLiteral("trig")).value<QColor>();
    // On a high-density screen the grabbed image has more pixels than the view has points; the
    // factor turns points into pixels.
    const double scale = image.width() / double(view->width());
    // Cells are drawn on whole points.
    const QRect c0 = MediaBrowserTriggerView::cellRect(0, view->currentLayout()).toAlignedRect();
    const QRect c1 = MediaBrowserTriggerView::cellRect(1, view->currentLayout()).toAlignedRect();
    // Takes a position in points, so the checks below can use the cell rectangles as they are.
    const auto pixel = [&](const QPointF& p) { return image.pixelColor(int(p.x() * scale), int(p.y() * scale)).rgb(); };
    // The enabled row's cell is outlined in "trig" along its bottom edge; the disabled one is not.
    EXPECT_EQ(pixel(QPointF(c0.center().x(), c0.bottom())), trig.rgb());
    // The second receiver was created but not enabled.
    EXPECT_NE(pixel(QPointF(c1.center().x(), c1.bottom())), trig.rgb());
}

TEST_F(GridViewTest, DrawingSendsThePendingRowStates)
{
    const auto rows = model->rows();
    rows->createRowReceiver();
    rows->setStatesNeedRefresh();
    // grab() paints straight away, so the flag can be checked without waiting.
    view->grab();
    EXPECT_FALSE(rows->statesNeedRefresh()) << "the states went out with the paint";
}

TEST_F(GridViewTest, ARowMarkedAsAPaintTakesTheRenderRequestStillGoesOut)
{
    const auto rows = model->rows();
    rows->createRowReceiver();
    // Creating the receiver marks rows as changed. That has to drain first, or the wait at the end
    // could not be tied to the clip's change.
    ASSERT_TRUE(PLWaitFor([&] { return rows->dirtyReceiverIndexes().lockCount() == 0 && !rows->statesNeedRefresh(); }));
    // As a clip's change reports it (its row marked, a render asked for), with a paint queued
    // before it that takes the request before the draw thread has seen it.
    rows->updateDirtyStateForFile(clip(0));
    view->setNeedsRender();
    // The paint uses up the render request, as the next check confirms, and leaves the draw thread
    // without one.
    view->grab();
    EXPECT_FALSE(view->needsRender());
    EXPECT_TRUE(PLWaitFor([&] {
        // Asked for on every try, since the row's state goes out from a draw pass and a single
        // pass might come too early.
        ThreadedSpriteDrawPass::performDrawOnDedicatedThread();   // as the canvas's passes queue it
        return rows->dirtyReceiverIndexes().lockCount() == 0;
    })) << "the row's state never went out";
}

// Reports that the bin has its own window, the setting in which the tests expect its selection to
// be shared with the file inspector.
class OwnWindowPlugin : public MBTestPlugin {
public:
    bool isInOwnWindow() const override { return true; }
};

TEST_F(GridViewTest, BinsInTheirOwnWindowsShareTheSelectionWithTheFileInspector)
{
    PLFileArray inspected;
    QList<PLFileArray> asked;
    MBGridSeams::fileInspectorVisible.set([] { return true; });
    MBGridSeams::inspectedFiles.set([&] { return inspected; });
    // Plays the inspector: it notes each request and then shows those files, so the bin reads back
    // what it has just asked for.
    MBGridSeams::inspectFiles.set([&](const PLFileArray& files) {
        asked.append(files);
        inspected = files;
    });
    const auto own = std::make_shared<OwnWindowPlugin>();
    // Replaces the fixture's plugin, and the second bin gets the same one.
    model->setPlugin(own);

    // A second bin in its own window, showing another page.
    auto other = recordingPage({"d0", "d1"});
    auto* otherView = new MediaBrowserTriggerView;
    // The second pane owns its view, just as the fixture's pane does.
    std::unique_ptr<QWidget> otherPane(otherView->pane());
    otherView->model()->setPlugin(own);
    otherView->model()->setLayerTargets(layers);
    otherView->model()->setPageController(pageList);
    otherView->awakeFromNib();
    otherPane->resize(440, 300);
    otherPane->show();
    otherView->model()->setCurrentDirectoryFile(other);
    ASSERT_TRUE(PLWaitFor([&] { return otherView->currentLayout().cellCount > 0 && otherView->model()->sortedFilterArrayCopy().size() == 2; }));

    click(0, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    ASSERT_FALSE(asked.isEmpty());
    // Both clips arrive in one list, in grid order.
    EXPECT_EQ(asked.last(), (PLFileArray{clip(0), clip(2)}));
    EXPECT_EQ(MediaBrowserTriggerView::followedBin(), view);
    // Selecting the same two again (a right click on one of them) asks nothing.
    const qsizetype asks = asked.size();
    // The menu is thrown away at once; what counts is what opening it does to the selection.
    std::unique_ptr<QMenu>(view->menuForPoint(centre(0)));
    EXPECT_EQ(view->selectedIndexes(), (QList<int>{0, 2}));
    // The set of files is unchanged, so there is no new request. Asking again would only repeat
    // the inspection.
    EXPECT_EQ(asked.size(), asks);

    // The inspector turns to the other bin's clip: that bin selects it, this one lets go.
    inspected = {other->contents().value(1)};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(MediaBrowserTriggerView::kInspectedFilesDidChangeNotification));
    // Index 1 is d1, the clip put into the inspector above. The notification reaches the bins
    // later, hence the wait.
    ASSERT_TRUE(PLWaitFor([&] { return otherView->selectedIndexes() == QList<int>{1}; }));
    EXPECT_TRUE(view->selectedIndexes().isEmpty());
    // The followed bin changes together with the selection.
    EXPECT_EQ(MediaBrowserTriggerView::followedBin(), otherView);

    // An empty inspection by the user clears every bin.
    inspected.clear();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(MediaBrowserTriggerView::kInspectedFilesDidChangeNotification),
                                             nullptr, {{QStringLiteral("byInspectorUserAction"), true}});
    // The notification carries a flag that the user emptied the inspector; with it the bins clear
    // and none is followed.
    ASSERT_TRUE(PLWaitFor([&] { return otherView->selectedIndexes().isEmpty(); }));
    EXPECT_EQ(MediaBrowserTriggerView::followedBin(), nullptr);

    // TearDown knows only the fixture's view, so the second one is shut down here, before its pane
    // deletes it.
    otherView->prepareToBeDeleted();
    otherPane.reset();
    // The hooks are global and two of them refer to locals of this test, so they are taken out
    // before it returns.
    MBGridSeams::fileInspectorVisible.reset();
    MBGridSeams::inspectedFiles.reset();
    MBGridSeams::inspectFiles.reset();
}

TEST_F(GridViewTest, SortingAndClosingGapsReshapeThePage)
{
    // Reads the page's own order, with "-" for an empty slot.
    const auto names = [&] {
        QStringList out;
        for (const PLFilePtr& f : page->contents())
            out.append(f->isEmptyFile() ? QStringLiteral("-") : f->fileName());
        return out;
    };
    // Reads what the model lists. Comparing it with names() shows that the grid was brought up to
    // date and not only the page changed.
    const auto shownNames = [&] {
        QStringList out;
        for (const PLFilePtr& f : model->sortedFilterArrayCopy())
            out.append(f->isEmptyFile() ? QStringLiteral("-") : f->fileName());
        return out;
    };
    // The cells come back on main after each reload.
    const auto settle = [&] {
        // Also waits for the sprite count to match the layout, since the clicks that follow depend
        // on the cells.
        ASSERT_TRUE(PLWaitFor([&] {
            return view->spriteManager()->spriteArrayCopy().size() == view->currentLayout().cellCount
                   && view->currentLayout().cellCount > 0;
        }));
    };
    page->setClips({mbTestClip("b"), mbTestEmptyClip(), mbTestEmptyClip(), mbTestClip("a"), mbTestEmptyClip(), mbTestClip("c")});
    model->reloadData();
    settle();

    // The gap at a clip is no gap: nothing changes.
    std::unique_ptr<QMenu>(view->menuForPoint(centre(0)));
    // The clicked index comes from the menu opened just before, here 0, which holds clip "b".
    view->trimEmptyFilesAtClickedIndex();
    EXPECT_EQ(names(), (QStringList{"b", "-", "-", "a", "-", "c"}));
    settle();
    // At an empty slot the run of empty slots around it closes.
    view->deselectAll(true);
    std::unique_ptr<QMenu>(view->menuForPoint(centre(2)));
    view->trimEmptyFilesAtClickedIndex();
    // The click was on index 2, and the run of gaps at 1 and 2 closes on both sides of it. The gap
    // between "a" and "c" is a separate run and stays.
    EXPECT_EQ(names(), (QStringList{"b", "a", "-", "c"}));
    EXPECT_EQ(shownNames(), names());
    settle();
    // Sorting drops the empty slots.
    view->sortByNameAction();
    // Sorted by name, with the remaining gap removed, the page goes from four slots to three.
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(shownNames(), names());
}

TEST_F(GridViewTest, ColumnsMenuEntries)
{
    const struct {
        int tag;
        int columns;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {8, 8}};
    for (const auto& c : cases) {
        // The tag is the number of columns, and 0 is raised to 1. The second argument is false
        // here; with true the entry switches automatic columns instead.
        view->columnsMenuUsed(c.tag, false);
        EXPECT_EQ(view->currentLayout().columns, c.columns) << c.tag;
    }
    // Turning automatic columns on and off again keeps the count last computed.
    view->columnsMenuUsed(0, true);
    ASSERT_TRUE(model->autoSize());
    view->resizeView();
    // The count depends on the width, so it is read from the layout and not written down as a
    // number.
    const int automatic = view->currentLayout().columns;
    view->columnsMenuUsed(0, true);
    EXPECT_FALSE(model->autoSize());
    // The fixture's four columns do not come back; the computed count becomes the fixed one.
    EXPECT_EQ(model->columns(), automatic);
}

TEST_F(GridViewTest, TeardownTwiceIsQuiet)
{
    view->prepareToBeDeleted();
    // The second call has to cope with a view that is already shut down, and TearDown adds a
    // third.
    view->prepareToBeDeleted();
    EXPECT_TRUE(model->deleted());
    // After teardown there are no sprites left to hit, so a lookup gives null and the selection
    // hands out no files.
    EXPECT_EQ(view->fileSpriteAtPoint(centre(0)), nullptr);
    EXPECT_TRUE(view->selectedFiles().isEmpty());
}

} // namespace
