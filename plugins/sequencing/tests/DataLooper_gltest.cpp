// The Data Looper's widgets on the live address space: the kind's factory and its panel (track
// list, picker, "New", snapshots, renames), the curve image and the preview drawn from a take, the
// track editor drawn and edited with the mouse (one "track edit" undo step per gesture), and the
// options inspector's threshold field and track table. Pixels are read from the widgets as drawn.
#include "plugins/sequencing/DLColorManager.h"
#include "plugins/sequencing/DataLooper.h"
#include "plugins/sequencing/DataLooperOptionsInsp.h"
#include "plugins/sequencing/DataLooperTrackEditor.h"
#include "plugins/sequencing/DataLooperTrackListView.h"
#include "plugins/sequencing/DataLooperTrackPreviewView.h"
#include "plugins/sequencing/DataLooperTrackView.h"
#include "plugins/sequencing/DataLooperWaveformImage.h"

#include "control/routing/NumFXChainManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/sequencing/tests/SequencingPluginFixture.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/DataLooperOptions.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "plugins/sequencing/models/DataLooperTrackEditorModel.h"
#include "plugins/sequencing/models/DataLooperTrackModel.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

DataLooperTrackValues ramp(int n, double measures)
{
    DataLooperTrackValues vals;
    for (int i = 0; i <= n; ++i)
        vals.push_back(DataLooperTrackValue::createWithTime(measures * i / n, double(i) / n));
    return vals;
}

bool filled(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 128;
}

class DataLooperTest : public SequencingPluginFixture<DataLooper> {
protected:
    DataLooper::Ptr make(const QString& name) { return makeKind(QStringLiteral("DataLooper"), name); }
    // The panel on the screen at a given size, its events run.
    static QWidget* show(const DataLooper::Ptr& p, QSize size = QSize(640, 300))
    {
        QWidget* view = p->glView();
        view->resize(size);
        view->show();
        PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
        return view;
    }
};

} // namespace

// The curve image: filled under a ramp over two measures, empty above it; a long take (at least
// half as many samples as columns) is read column by column and looks the same; no take, nothing.
TEST(DataLooperWaveformImage, FillsUnderTheCurveOverWholeMeasures)
{
    const QColor wave(0, 0, 255);
    for (const int n : {20, 2000}) {
        const QImage image = DataLooperWaveformImage::render(ramp(n, 2.0), QSize(200, 50), wave);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(filled(image, 100, 45)) << n;    // middle, low
        EXPECT_FALSE(filled(image, 10, 5)) << n;     // start, high: the ramp is still low
        EXPECT_TRUE(filled(image, 195, 5)) << n;     // end, high
        EXPECT_FALSE(filled(image, 100, 5)) << n;    // middle, high
        EXPECT_EQ(QColor(image.pixel(150, 45)).blue(), 255) << n;
    }
    // A take ending at 1.5 is drawn over 2 measures: the second half of the width stays low.
    const QImage shorter = DataLooperWaveformImage::render(ramp(20, 1.5), QSize(200, 50), wave);
    EXPECT_TRUE(filled(shorter, 190, 45));
    EXPECT_TRUE(filled(shorter, 152, 5));
    const QImage none = DataLooperWaveformImage::render({}, QSize(200, 50), wave);
    EXPECT_FALSE(filled(none, 100, 45));
    EXPECT_TRUE(DataLooperWaveformImage::render(ramp(5, 1.0), QSize(), wave).isNull());
}

// A press on a playing preview moves the playhead to the nearest measure with its phase kept;
// candidates outside the track lose.
TEST(DataLooperTrackPreviewView, APressPicksTheNearestMeasureAtThePlayheadsPhase)
{
    struct Case {
        double fraction, T, lastTime;
        std::int64_t want;
    };
    for (const Case& c : {Case{2.4 / 4, 4, 1.7, 2}, Case{0.1 / 4, 4, 0.7, 0}, Case{0.9, 4, 3.95, 3}, Case{0.5, 0, 0.5, -1}}) {
        EXPECT_EQ(DataLooperTrackPreviewView::measureForClick(c.fraction, c.T, c.lastTime), c.want)
            << c.fraction << " " << c.T << " " << c.lastTime;
    }
}

// A new looper shows Track 1 in its list with "View All" picked; "New" adds Track 2 to the list
// and the picker; a rename moves the tracks' nodes; a snapshot gives a looper with the same take.
TEST_F(DataLooperTest, TheKindsPanelListsItsTracksAndTheSnapshotKeepsTheTake)
{
    const auto p = make(QStringLiteral("DL A"));
    ASSERT_TRUE(p);
    show(p);
    // The drawing area draws its frames off the GUI thread, cleared to its background.
    DataLooperGLView* area = p->glView();
    ASSERT_TRUE(PLWaitFor([&] {
        ThreadedSpriteDrawPass::performDrawOnDedicatedThread();
        return area->preparedFrameCount() > 0;
    }));
    const QImage frame = area->preparedFrame();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(frame.width() - 2, frame.height() - 2).rgb(), area->clearColor().rgb());
    ASSERT_EQ(p->engine()->tracksCopy().size(), 1);
    EXPECT_EQ(p->trackListView()->trackViews().size(), 1);
    EXPECT_EQ(p->trackPickerPUB()->titleOfSelectedItem(), QStringLiteral("View All"));
    p->newTrackButton()->setBoolValue(true, true);
    ASSERT_TRUE(PLWaitFor([&] { return p->trackListView()->trackViews().size() == 2; }));
    EXPECT_EQ(p->engine()->tracksCopy().at(1)->name(), QStringLiteral("Track 2"));
    EXPECT_GE(p->trackPickerPUB()->indexOfItemWithTitle(QStringLiteral("Track 2")), 0);

    auto space = OSCAddressSpace::mainAddressSpace();
    EXPECT_TRUE(space->findNodeForAddress(QStringLiteral("/DL A/Track 1")));
    p->setPluginName(QStringLiteral("DL Loops"));
    EXPECT_TRUE(space->findNodeForAddress(QStringLiteral("/DL Loops/Track 1")));
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/DL A/Track 1")));

    p->engine()->tracksCopy().first()->model()->editCompleteLoadTrackVals(ramp(40, 2.0));
    const QVariantMap snap = p->createSnapshot();
    const auto q = make(QStringLiteral("DL B"));
    q->loadSnapshot(snap);
    ASSERT_EQ(q->engine()->tracksCopy().size(), 2);
    EXPECT_EQ(q->engine()->tracksCopy().first()->model()->trackVals().lockCopy(), ramp(40, 2.0));
    EXPECT_TRUE(PLWaitFor([&] { return q->trackListView()->trackViews().size() == 2; }));
}

// The preview draws the take's curve over its measures (a line at the middle of a two-measure
// take), tinted red while a recording mode is on.
TEST_F(DataLooperTest, ThePreviewDrawsTheTakeAndTheRecordingTint)
{
    const auto p = make(QStringLiteral("DL Preview"));
    show(p);
    const auto track = p->engine()->tracksCopy().first();
    track->model()->editCompleteLoadTrackVals(ramp(40, 2.0));
    track->model()->setMode(DataLooperTrackModel::ModePlay);
    DataLooperTrackPreviewView* preview = p->trackListView()->trackViews().first()->previewView();
    ASSERT_TRUE(PLWaitFor([&] { return preview->trackBufferCount() > 0 && !preview->trackNeedsRender(); }));
    const quint64 made = preview->trackBufferCount();
    PLWaitFor([&] { return preview->trackBufferCount() > made; }, std::chrono::milliseconds(300));
    const QImage played = preview->grab().toImage();
    const int w = played.width(), h = played.height();
    const QColor wave = DataLooper::_dlColorDict().value(QStringLiteral("waveColor")).value<QColor>();
    auto nearWave = [&](QColor c) { return std::abs(c.blue() - wave.blue()) < 40 && std::abs(c.red() - wave.red()) < 40; };
    EXPECT_TRUE(nearWave(played.pixelColor(w * 19 / 20, h * 3 / 4)));
    EXPECT_FALSE(nearWave(played.pixelColor(w * 4 / 10, 2)));

    track->model()->setMode(DataLooperTrackModel::ModeRecOver);
    ASSERT_TRUE(PLWaitFor([&] {
        const QImage recording = preview->grab().toImage();
        // Above the curve, clear of the label at the lower left.
        const QColor c = recording.pixelColor(w * 4 / 10, 2);
        return c.red() > c.green() + 40 && c.red() > c.blue() + 40;
    }));
}

// Picking the track shows the editor, which draws the take; a press in the top band adds a warp
// point, a drag of the bottom band's right half to the end lengthens the loop to whole measures,
// each as one "track edit" that undo takes back.
TEST_F(DataLooperTest, TheEditorDrawsTheTakeAndEditsItUndoably)
{
    const auto p = make(QStringLiteral("DL Editor"));
    QWidget* view = show(p, QSize(640, 320));
    const auto track = p->engine()->tracksCopy().first();
    track->model()->editCompleteLoadTrackVals(ramp(200, 2.0));
    p->selectTrackNamed(QStringLiteral("Track 1"));
    DataLooperTrackEditor* editor = p->trackEditor();
    ASSERT_TRUE(PLWaitFor([&] { return editor->isVisible() && editor->track() == track; }));
    PLUndoManager undo;
    editor->editorModel()->setUndoManager(&undo);
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));

    // Drawn: the curve fills the lower right of the edit area, not its upper left.
    const QImage drawn = editor->grab().toImage();
    const QRectF area = editor->editAreaRect();   // y up
    const QColor wave = DataLooper::_dlColorDict().value(QStringLiteral("waveColor")).value<QColor>();
    auto qtPoint = [&](double fx, double fy) {
        return QPoint(int(area.x() + fx * area.width()), int(editor->height() - (area.y() + fy * area.height())));
    };
    auto isWave = [&](QPoint pt) {
        const QColor c = drawn.pixelColor(pt);
        return std::abs(c.blue() - wave.blue()) < 30 && std::abs(c.green() - wave.green()) < 30;
    };
    EXPECT_TRUE(isWave(qtPoint(0.9, 0.3)));
    EXPECT_FALSE(isWave(qtPoint(0.1, 0.8)));

    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, editor->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(editor, &e);
    };
    // A press in the top band at a quarter of the width: a warp point at 0.5 measures.
    const QRectF top = editor->topTrackRect();
    const QPointF inTop(top.x() + top.width() / 4, editor->height() - top.center().y());
    mouse(QEvent::MouseButtonPress, inTop, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inTop, Qt::NoButton);
    ASSERT_EQ(editor->editorModel()->warpLineVals().size(), 1u);
    EXPECT_NEAR(editor->editorModel()->warpLineVals().front().time, 0.5, 0.02);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("track edit"));

    // The bottom band's right half dragged out by half its width: 3 measures on release.
    const QRectF bottom = editor->bottomTrackRect();
    const double y = editor->height() - bottom.center().y();
    const double x0 = bottom.x() + bottom.width() * 0.9;
    mouse(QEvent::MouseButtonPress, QPointF(x0, y), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(x0 * 0.6, y), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(x0 * 0.6, y), Qt::NoButton);
    EXPECT_DOUBLE_EQ(track->model()->trackValsMaxDuration(), 3.0);
    // Undo takes the length back in one step; the warp point's press and its release (the press
    // goes on as a drag of the new point) in two more.
    ASSERT_TRUE(undo.undo());
    EXPECT_DOUBLE_EQ(track->model()->trackValsMaxDuration(), 2.0);
    EXPECT_EQ(editor->editorModel()->warpLineVals().size(), 1u);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(editor->editorModel()->warpLineVals().size(), 1u);
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(editor->editorModel()->warpLineVals().empty());
    EXPECT_FALSE(undo.canUndo());
    editor->editorModel()->setUndoManager(nullptr);
    (void)view;
}

// The options inspector: the threshold field reads a math expression clamped to 0..1 and leaves
// the value alone for text that is no number; the track table renames a track.
TEST_F(DataLooperTest, TheOptionsInspectorsFieldAndTableReachTheLooper)
{
    const auto p = make(QStringLiteral("DL Options"));
    p->setInspected(true);
    const auto insp = DataLooperOptionsInsp::instance();
    ASSERT_TRUE(insp);
    insp->refresh();
    PLNSTextField* field = insp->truncateDurationField();
    ASSERT_TRUE(field);
    struct Case {
        const char* text;
        double want;
    };
    for (const Case& c : {Case{"1.5", 1.0}, Case{"-2", 0.0}, Case{"1/4", 0.25}, Case{"", 0.0}, Case{"abc", 0.0}}) {
        field->setStringValue(QString::fromLatin1(c.text));
        insp->truncateItemUsed(field);
        EXPECT_DOUBLE_EQ(p->engine()->truncateThreshold(), c.want) << c.text;
    }
    insp->refresh();
    ASSERT_EQ(insp->trackTV()->rowCount(), 1);
    insp->trackTV()->item(0, 0)->setText(QStringLiteral("Bass"));
    EXPECT_EQ(p->engine()->tracksCopy().first()->name(), QStringLiteral("Bass"));
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/DL Options/Bass")));
    p->setInspected(false);
}

// The colour editor writes the looper's colours; the wave colour also asks the previews to paint
// their curves again.
TEST(DLColorManager, TheWaveColourAlsoRedrawsTheCurves)
{
    QVariantMap dict = ThemeColorStore::defaultColorsDictForKey(QString::fromLatin1(ThemeColorStore::kDLColorDict));
    for (const char* key : {"timeColor", "waveColor", "warpColor"})
        ASSERT_TRUE(dict.value(QString::fromLatin1(key)).value<QColor>().isValid()) << key;
    DLColorManager m(&dict);
    int curves = 0, redraws = 0;
    auto& center = NotificationCenter::defaultCenter();
    const auto a = center.addObserver(QString::fromLatin1(kDataLooperRedrawNotification), nullptr, [&](const PLNotification&) { ++curves; });
    const auto b = center.addObserver(QString::fromLatin1(RedrawNotifications::kDR), nullptr, [&](const PLNotification&) { ++redraws; });
    m.control<ThemeColorManager::ColorWell>(QStringLiteral("timeColor"))->setColor(QColor(1, 2, 3), true);
    EXPECT_EQ(dict.value(QStringLiteral("timeColor")).value<QColor>().rgb(), QColor(1, 2, 3).rgb());
    EXPECT_EQ(curves, 0);
    m.control<ThemeColorManager::ColorWell>(QStringLiteral("waveColor"))->setColor(QColor(4, 5, 6), true);
    EXPECT_EQ(dict.value(QStringLiteral("waveColor")).value<QColor>().rgb(), QColor(4, 5, 6).rgb());
    EXPECT_EQ(curves, 1);
    EXPECT_EQ(redraws, 2);
    center.removeObserver(a);
    center.removeObserver(b);
}
