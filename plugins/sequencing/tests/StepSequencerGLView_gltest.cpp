// The step view over a scripted source: frames drawn as the sprite draw thread draws them and read
// back pixel by pixel, mouse gestures sent as real events, undo of a gesture, and the track drag's
// payload.
#include "control/routing/DataSourceDrag.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/sequencing/StepSequencerGLView.h"
#include "plugins/sequencing/models/StepSequencerGeometry.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <mutex>

namespace G = StepSequencerTypes;

namespace {

class Source : public StepSequencerViewSource {
public:
    // Mutable so that the const readers can lock it too; the methods below hold it while they
    // touch tracks.
    mutable std::mutex lock;
    QList<StepSequencerViewTrack> tracks;
    int steps = 4;
    int current = 0;
    ViewState state;
    PLUndoManager* undo = nullptr;
    bool layout = false;

    // Returns the list by value, so the caller goes on reading its own copy after the lock is
    // released.
    QList<StepSequencerViewTrack> viewTracks() const override
    {
        std::lock_guard g(lock);
        return tracks;
    }
    int viewNumberOfSteps() const override { return steps; }
    int viewCurrentStep() const override { return current; }
    // The three step setters differ only in the field they write; edit does the locking and drops
    // indices past the end.
    void setStepValue(int t, int s, double v) override { edit(t, s, [v](StepSequencerViewStep& x) { x.value = v; }); }
    void setStepActive(int t, int s, bool a) override { edit(t, s, [a](StepSequencerViewStep& x) { x.active = a; }); }
    void setStepLocked(int t, int s, bool l) override { edit(t, s, [l](StepSequencerViewStep& x) { x.locked = l; }); }
    void setRowColor(int t, int row, const QColor& c) override
    {
        std::lock_guard g(lock);
        if (t < tracks.size() && row < tracks[t].rowColors.size())
            tracks[t].rowColors[row] = c;
    }
    // Finds the track by address, not by index, and replaces its whole step list. An unknown
    // address changes nothing.
    void restoreSteps(const QString& address, const QList<StepSequencerViewStep>& s) override
    {
        std::lock_guard g(lock);
        for (auto& t : tracks)
            if (t.address == address)
                t.steps = s;
    }
    PLUndoManager* viewUndoManager() const override { return undo; }
    // A request is handed out once: the exchange returns the flag and clears it, so the next call
    // gives false until a test sets it again.
    bool viewTakeLayoutRequest() override { return std::exchange(layout, false); }
    ViewState viewState() const override { return state; }
    void viewViewedTrackChanged(int t) override { state.viewedTrack = t; }

    // Snapshot for the checks. The index is not tested here, so t must name an existing track.
    QList<double> values(int t) const
    {
        std::lock_guard g(lock);
        QList<double> out;
        for (const auto& s : tracks[t].steps)
            out.append(s.value);
        return out;
    }
    StepSequencerViewStep step(int t, int s) const
    {
        std::lock_guard g(lock);
        return tracks[t].steps[s];
    }

private:
    template <class F>
    void edit(int t, int s, F f)
    {
        // The mutex is not recursive and stays held while f runs, so f must not call back into the
        // source. Only the upper bounds are tested; t and s must not be negative.
        std::lock_guard g(lock);
        if (t < tracks.size() && s < tracks[t].steps.size())
            f(tracks[t].steps[s]);
    }
};

StepSequencerViewTrack makeTrack(const QString& name, std::int64_t type, int rows, QList<double> values)
{
    StepSequencerViewTrack t;
    t.type = type;
    t.rows = rows;
    t.nodeName = name;
    // restoreSteps matches on this address, so tracks in one source need different names.
    t.address = QStringLiteral("/Seq/") + name;
    // Each step starts active and unlocked.
    for (double v : values)
        t.steps.append({v, true, false});
    return t;
}

// A plain struct rather than a gtest fixture, so that one test can build a fresh one for each of
// its cases. The window is declared after the source, so it goes first and takes its child view
// with it while the source still exists.
struct Fixture {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    QWidget window;
    StepSequencerGLView* view = nullptr;
    // The grid is 400 pixels wide right of the 28-pixel info column and its separating pixel.
    static constexpr int W = 429, H = 101;

    Fixture()
    {
        window.resize(W, H);
        view = new StepSequencerGLView(&window);
        view->setGeometry(0, 0, W, H);
        window.show();
        PLWaitFor([this] { return window.windowHandle() && window.windowHandle()->isExposed(); });
        view->refreshLocalCopies();
    }
    // Kept out of the constructor so that a test can fill the source before the view first sees
    // it.
    void attach() { view->setDatasource(source); }
    // Draws on the calling thread into an image of the view's size. Mouse tests call it too and
    // drop the image: they need the layout it leaves behind before they send events.
    QImage pass()
    {
        QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        view->performDrawing(p, QRectF(0, 0, W, H));
        // A second pass lays out what the first one learnt of the source.
        image.fill(Qt::black);
        // The image was blacked again above, so nothing drawn by the first pass can be mistaken
        // for the second's.
        view->performDrawing(p, QRectF(0, 0, W, H));
        return image;
    }
    // The widget point of the grid's step `s` at `fraction` of the height of track row `row` of
    // `rows` (row 0 at the top).
    QPoint cell(double s, double fraction, int row = 0, int rows = 1) const
    {
        // Assumes four steps of 100 pixels. For cell(1, 0.7, 0, 2), x is 29 + 400 * 1.5 / 4 = 179,
        // a row is 50 high, yUp is 50 + 35 = 85 and the widget y is 101 - 85 = 16. A fraction
        // outside 0..1 gives a point beyond the track.
        const double x = 29 + 400 * (s + 0.5) / 4;
        const double rowHeight = (H - 1.0) / rows;
        const double yUp = (rows - 1 - row) * rowHeight + fraction * rowHeight;
        return QPoint(int(x), int(H - yUp));
    }
    void send(QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons still held after the event, hence none on release.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), view->mapToGlobal(QPointF(p)), button, buttons, mods);
        // sendEvent delivers before it returns, so the source can be read right after a gesture.
        QApplication::sendEvent(view, &e);
    }
    void drag(QList<QPoint> points, Qt::KeyboardModifiers mods = {})
    {
        // The list must not be empty. With a single point the loop sends no move, and the gesture
        // is a click.
        send(QEvent::MouseButtonPress, points.first(), mods);
        for (int i = 1; i < points.size(); ++i)
            send(QEvent::MouseMove, points[i], mods);
        send(QEvent::MouseButtonRelease, points.last(), mods);
    }
};

// Reads the dictionary on each call, so expected colours come from the theme in force instead of
// constants.
StepSequencerGeometry::Colors theme() { return StepSequencerGeometry::Colors::fromDict(StepSequencerGLView::_stepSequencerColorDict()); }

// Compares each colour channel within tol and ignores alpha.
bool near(QRgb a, const QColor& b, int tol = 12)
{
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol && std::abs(qBlue(a) - b.blue()) <= tol;
}

} // namespace

TEST(StepSequencerGLView, DrawsEveryTrackInItsRowWithTheCursorOnTheCurrentStep)
{
    Fixture f;
    // Track 0 (top half): Index of 5 rows, steps in rows 4, 0, 2 and an inactive one. Track 1
    // (bottom half): Number of 4 rows, a full step, an empty one, a half one, a quarter one.
    f.source->tracks = {makeTrack(QStringLiteral("Track 1"), G::Index, 5, {4.5, 0, 2, 1}),
                        makeTrack(QStringLiteral("Track 2"), G::Number, 4, {4, 0, 2, 1})};
    // An inactive step is painted over its whole column, so its value of 1 does not show; the
    // checks at y 10 and y 40 both expect the division colour.
    f.source->tracks[0].steps[3].active = false;
    // Steps count from 0, so this is the third column, which begins at x = 29 + 200.
    f.source->current = 2;
    f.attach();
    const QImage img = f.pass();
    const QColor index = theme().indexFill, number = theme().floatFill, division = theme().division;
    const QColor cursor = theme().currentTime;
    // Rows of widget pixels (y down): track 0 spans 0..49, track 1 50..100.
    const auto px = [&](double step, int y) { return img.pixel(int(29 + 100 * step + 50), y); };
    // Five rows share 50 pixels, so row r is centred at y = 45 - 10 * r: row 4 at 5, row 2 at 25,
    // row 0 at 45. The value 4.5 still stands in row 4.
    EXPECT_TRUE(near(px(0, 4), index)) << "row 4 of the top track, at its top";
    EXPECT_FALSE(near(px(0, 40), index));
    EXPECT_TRUE(near(px(1, 45), index)) << "row 0, at the track's bottom";
    EXPECT_TRUE(near(px(2, 25), index)) << "row 2, in the middle";
    EXPECT_TRUE(near(px(3, 10), division)) << "the inactive step fills its column";
    EXPECT_TRUE(near(px(3, 40), division));
    EXPECT_TRUE(near(px(0, 55), number)) << "a full number step";
    EXPECT_FALSE(near(px(1, 90), number)) << "an empty one";
    // A number step fills upwards by value over rows: 2 of 4 covers the lower 25 of 50 pixels, so
    // y 90 is inside and y 60 above it.
    EXPECT_TRUE(near(px(2, 90), number));
    EXPECT_FALSE(near(px(2, 60), number)) << "half high";
    // The cursor strokes the third step's column; the second's is not stroked.
    EXPECT_TRUE(near(img.pixel(29 + 200, 30), cursor) || near(img.pixel(29 + 201, 30), cursor));
    EXPECT_FALSE(near(img.pixel(29 + 150, 30), cursor));
    // The info column: a cell per track in the grid's colour with its name over it.
    int text = 0;
    // Counts bright pixels in the first track's 28 by 50 cell; asking for just a few of them ties
    // the check to no font or glyph shape.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 28; ++x)
            text += qGray(img.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(text, 5);
}

TEST(StepSequencerGLView, OneTrackSpreadsOverItsRowsAndIsLaidOutAgainWhenTheModelSaysSo)
{
    Fixture f;
    f.source->tracks = {makeTrack(QStringLiteral("Track 1"), G::Index, 5, {4, 0, 0, 0}),
                        makeTrack(QStringLiteral("Track 2"), G::Index, 5, {0, 0, 0, 0})};
    // An index into tracks. The viewed track gets all 100 pixels, so each of its five rows is 20
    // high: row 0 covers y 80 to 100, row 4 y 0 to 20.
    f.source->state.viewedTrack = 1;
    f.attach();
    QImage img = f.pass();
    const QColor index = theme().indexFill;
    // Track 2 alone: its first step in row 0, at the bottom fifth of the whole height.
    EXPECT_TRUE(near(img.pixel(29 + 50, 95), index));
    EXPECT_FALSE(near(img.pixel(29 + 50, 10), index));
    // No layout request goes with this change: drawing again is enough for the view to pick up
    // another viewed track.
    f.source->state.viewedTrack = 0;
    img = f.pass();
    EXPECT_TRUE(near(img.pixel(29 + 50, 10), index)) << "track 1's first step in its top row";
    // A track removed while shown: the view lays out with what is left.
    f.source->tracks.removeLast();
    // The number of tracks changed, so the source also raises its one-time layout request.
    f.source->layout = true;
    // With -1 no single track is picked. The one left still has the whole height, so its value 4
    // is again found at y 10.
    f.source->state.viewedTrack = -1;
    img = f.pass();
    EXPECT_TRUE(near(img.pixel(29 + 50, 10), index));
}

TEST(StepSequencerGLView, GesturesEditStepsOfTheTrackTheyBeganOn)
{
    struct Case {
        const char* what;
        std::int64_t type;
        Qt::KeyboardModifiers mods;
        bool drawMode;
        QList<std::pair<double, double>> path;   // (step, fraction of the row's height)
        int row;                                 // the track row the gesture starts on (0 top, of 2)
        QList<double> values;                    // of track `row` afterwards (the steps start at 1)
        // Left empty where a case does not check the active flags.
        QList<bool> active;
    };
    // Values are the fraction times the rows: 0.7 * 5 = 3.5. A drag also fills steps the pointer
    // jumped over with the value of the point it reached: from step 1 to step 3 at 0.8, steps 2
    // and 3 both get 4. Points beyond the track clamp, so 1.5 gives 5 and -0.8 gives 0, although
    // the pointer is then over the other track. With Ctrl the jumped step is toggled as well, and
    // no value changes.
    const Case cases[] = {
        {"a click sets the step to its height", G::Index, {}, false, {{1, 0.7}}, 0, {1, 3.5, 1, 1}, {}},
        {"a drag sets every step it reaches", G::Index, {}, false, {{0, 0.2}, {1, 0.4}, {3, 0.8}}, 1, {1, 2, 4, 4}, {}},
        {"in draw mode only the clicked step follows", G::Index, {}, true, {{0, 0.2}, {2, 0.6}}, 0, {3, 1, 1, 1}, {}},
        {"a drag up out of the track sets the rows' count", G::Number, {}, false, {{0, 0.5}, {0, 1.5}}, 1, {5, 1, 1, 1}, {}},
        {"a drag down out of the track sets 0", G::Number, {}, false, {{2, 0.5}, {2, -0.8}}, 0, {1, 1, 0, 1}, {}},
        {"Ctrl toggles each step it crosses once", G::Index, Qt::ControlModifier, false, {{0, 0.5}, {1, 0.5}, {3, 0.5}}, 0,
         {1, 1, 1, 1}, {false, false, false, false}},
        {"Ctrl in draw mode toggles the clicked step only", G::Index, Qt::ControlModifier, true, {{1, 0.5}, {3, 0.5}}, 0,
         {1, 1, 1, 1}, {true, false, true, true}},
        {"a boolean step flips on the press only", G::Boolean, {}, false, {{0, 0.5}, {1, 0.5}, {2, 0.5}}, 0, {0, 1, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new source and view for each case, so no edit or gesture state carries over.
        Fixture f;
        const int rows = c.type == G::Boolean ? 1 : 5;
        // Both tracks start alike, so the same expected lists serve whichever row the gesture
        // begins on.
        f.source->tracks = {makeTrack(QStringLiteral("Track 1"), c.type, rows, {1, 1, 1, 1}),
                            makeTrack(QStringLiteral("Track 2"), c.type, rows, {1, 1, 1, 1})};
        f.source->state.drawMode = c.drawMode;
        f.attach();
        f.pass();
        QList<QPoint> points;
        for (const auto& [step, fraction] : c.path)
            points.append(f.cell(step, fraction, c.row, 2));
        f.drag(points, c.mods);
        EXPECT_EQ(f.source->values(c.row), c.values);
        // With two rows, 1 - row is the track the gesture did not begin on; it must be untouched
        // even when the path runs over it.
        EXPECT_EQ(f.source->values(1 - c.row), QList<double>({1, 1, 1, 1})) << "the other track";
        if (!c.active.isEmpty())
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(f.source->step(c.row, s).active, c.active[s]) << s;
    }
}

TEST(StepSequencerGLView, LockedStepsKeepTheirValuesAndAGestureIsOneUndoStep)
{
    Fixture f;
    PLUndoManager undo;
    f.source->undo = &undo;
    f.source->tracks = {makeTrack(QStringLiteral("Track 1"), G::Index, 5, {1, 1, 1, 1})};
    f.attach();
    f.pass();
    // Alt locks the second step; a drag over all four leaves it as it was.
    f.drag({f.cell(1, 0.5)}, Qt::AltModifier);
    EXPECT_TRUE(f.source->step(0, 1).locked);
    // 0.9 of five rows is 4.5. Step 2 lies between two points and is set too, while the locked
    // step 1 keeps its 1.
    f.drag({f.cell(0, 0.9), f.cell(1, 0.9), f.cell(3, 0.9)});
    EXPECT_EQ(f.source->values(0), QList<double>({4.5, 1, 4.5, 4.5}));
    // Ctrl still turns the locked step off.
    f.drag({f.cell(1, 0.5)}, Qt::ControlModifier);
    // The lock holds the value only, not the active flag.
    EXPECT_FALSE(f.source->step(0, 1).active);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("track edit"));
    // The latest gesture comes back first: this undoes the Ctrl click, the next undo the drag.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(f.source->step(0, 1).active);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(f.source->values(0), QList<double>({1, 1, 1, 1})) << "the whole drag at once";
    // Redoes the drag, the last thing undone; the locked step is still 1 afterwards.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(f.source->values(0), QList<double>({4.5, 1, 4.5, 4.5}));
}

TEST(StepSequencerGLView, ARightDragOutOfTheInfoColumnOffersTheTracksAddressOnce)
{
    Fixture f;
    f.source->tracks = {makeTrack(QStringLiteral("Track 1"), G::Index, 5, {1, 1, 1, 1}),
                        makeTrack(QStringLiteral("Colours"), G::Color, 3, {0, 1, 2, 0})};
    f.source->tracks[1].rowColors = {Qt::red, Qt::green, Qt::blue};
    f.attach();
    f.pass();
    // The runner is set through a static call and captures a local list, so it has to be cleared
    // however the test ends, including an early return from the ASSERT below.
    struct Reset {
        ~Reset() { DataSourceDrag::setSessionRunner({}); }
    } reset;
    QList<QVariantMap> payloads;
    DataSourceDrag::setSessionRunner([&](QObject*, QMimeData* mime) {
        // A drag without a payload is recorded as an empty map, so it still counts as a drag but
        // fails the key checks.
        payloads.append(DataSourceDrag::dataSourcePayloadOf(mime).value_or(QVariantMap()));
        return true;
    });
    for (const int row : {0, 1}) {
        // The middle of the 28-pixel info column, and of the upper or lower track's 50-pixel cell.
        const QPoint at(14, row == 0 ? 25 : 75);
        f.send(QEvent::MouseButtonPress, at, {}, Qt::RightButton);
        // x runs 14, 19, 54: this move is still inside the info column, the next one well outside
        // it.
        f.send(QEvent::MouseMove, at + QPoint(5, 0), {}, Qt::RightButton);
        f.send(QEvent::MouseMove, at + QPoint(40, 0), {}, Qt::RightButton);
        f.send(QEvent::MouseButtonRelease, at + QPoint(40, 0), {}, Qt::RightButton);
    }
    // An ASSERT because the lines below index both entries.
    ASSERT_EQ(payloads.size(), 2) << "one drag a gesture";
    // QVariantMap sorts its keys, so Bool comes before Float. An index track is offered to both
    // kinds of receiver, the colour track further down only to a colour receiver.
    EXPECT_EQ(payloads[0].keys(), QStringList({QStringLiteral("BoolNodeReceiver"), QStringLiteral("FloatNodeReceiver")}));
    EXPECT_EQ(payloads[0].value(QStringLiteral("FloatNodeReceiver")).toMap().value(QStringLiteral("src")), QStringLiteral("/Seq/Track 1"));
    EXPECT_EQ(payloads[0].value(QStringLiteral("BoolNodeReceiver")).toMap().value(QStringLiteral("tog")), false);
    EXPECT_EQ(payloads[1].keys(), QStringList({QStringLiteral("ColorNodeReceiver")}));
    EXPECT_EQ(payloads[1].value(QStringLiteral("ColorNodeReceiver")).toMap().value(QStringLiteral("src")), QStringLiteral("/Seq/Colours"));
    // The release must also end the view's role as drag source.
    EXPECT_FALSE(f.view->actingAsDSDragSource());
}

TEST(StepSequencerGLView, AColourTrackFadesInColourTowardsTheNextStep)
{
    Fixture f;
    // The values are rows, so the steps alternate between red (row 0) and blue (row 1).
    f.source->tracks = {makeTrack(QStringLiteral("Colours"), G::Color, 2, {0, 1, 0, 1})};
    f.source->tracks[0].rowColors = {Qt::red, Qt::blue};
    f.source->tracks[0].fadeTime = 1.0;   // the whole column ramps
    f.attach();
    const QImage img = f.pass();
    // Step 0 stands in row 0 (the lower half): red at its left edge, blue at its right, mixed between.
    const QColor left(img.pixel(29 + 3, 75)), middle(img.pixel(29 + 50, 75)), right(img.pixel(29 + 96, 75));
    // Column 0 starts at x 29 and is 100 wide. With the ramp over all of it, red at 3 pixels in is
    // about 0.97 * 255 = 247, and halfway red and blue are both near 128.
    EXPECT_GT(left.red(), 200);
    EXPECT_GT(right.blue(), 200);
    EXPECT_NEAR(middle.red(), 128, 30);
    EXPECT_NEAR(middle.blue(), 128, 30);
}
