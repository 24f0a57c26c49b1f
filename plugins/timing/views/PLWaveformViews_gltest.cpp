// Both curve views driven by real mouse events: 428 x 200 views, so the plot area is 400 wide
// from x 28, with 4 x 2 columns (every 50) and 4 rows (every 50).
#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/sprites/PLSprite.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/views/PLWaveformGLView.h"
#include "plugins/timing/views/PLWaveformInsp.h"
#include "plugins/timing/views/PLWaveformView.h"
#include "ui/workspace/InspChainManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

class Source : public WaveformViewDataSourceProtocol {
public:
    QList<std::shared_ptr<PLWaveform>> curves;
    QList<QVariantMap> dropped;
    double time = 0.5;
    QList<std::shared_ptr<PLWaveform>> waveformsForView(QWidget*) override { return curves; }
    int numberOfDivisionsForView(QWidget*) override { return 4; }
    int numberOfSubdivisionsForView(QWidget*) override { return 2; }
    int numberOfRowsForView(QWidget*) override { return 4; }
    double timeForWaveform(QWidget*) override { return time; }
    void addWaveformFromSnapshot(const QVariantMap& snapshot) override { dropped.append(snapshot); }
    QString labelString() override { return QStringLiteral("LFO"); }
};

// An LFO-like curve: one with an address.
class PathCurve : public PLWaveform {
public:
    QString wavePath() const override { return QStringLiteral("/LFO/Sine"); }
};

std::shared_ptr<PLWaveform> curveWith(std::initializer_list<QPointF> points, std::shared_ptr<PLWaveform> c = nullptr)
{
    if (!c)
        c = PLWaveform::create();
    for (const QPointF& p : points)
        c->addNodeAtPoint(p);
    c->sortPointsArray();
    return c;
}

// A curve point in the widget (Qt's frame).
QPointF at(double x, double y) { return QPointF(28 + x * 400, 200 - y * 200); }

void send(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPointF p, Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, p, w.mapToGlobal(p), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

void drag(QWidget& w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonPress, b, from, mods);
    send(w, QEvent::MouseMove, b, (from + to) / 2, mods);
    send(w, QEvent::MouseMove, b, to, mods);
    send(w, QEvent::MouseButtonRelease, b, to, mods);
}

QPointF nodePoint(const std::shared_ptr<PLWaveform>& c, int i) { return c->pointsArray().lockCreateArrayCopy().at(i)->point(); }

// Both kinds, laid out the way they draw: the display view by a paint, the editor by a pass.
struct Views {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PLWaveformView* display = nullptr;
    PLWaveformGLView* editor = nullptr;
    bool useEditor;

    explicit Views(bool editorKind) : useEditor(editorKind)
    {
        PLWaveformInspector::classSetUp();
        PLWaveform::uninspectAll();
        window->resize(428, 200);
        if (useEditor)
            editor = new PLWaveformGLView(source, window.get());
        else
            display = new PLWaveformView(source, window.get());
        view()->setGeometry(0, 0, 428, 200);
        window->show();
        if (display)
            display->reloadData();
        layOut();
    }
    QWidget* view() const { return useEditor ? static_cast<QWidget*>(editor) : display; }
    QImage layOut()
    {
        InspectorChainManager::refreshInspectorsNow();
        // What an owner does after its curves change.
        if (display) {
            display->reloadData();
            return display->grab().toImage();
        }
        QImage image(428, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        editor->refreshLocalCopies();
        editor->setSpritesNeedUpdate(true);
        QPainter p(&image);
        editor->performDrawing(p, QRectF(0, 0, 428, 200));
        return image;
    }
    // Inspect the curve by a press on it, so that its handles show.
    void inspectByPress(const std::shared_ptr<PLWaveform>& c, double t)
    {
        const QPointF p = at(t, c->evaluateAtTime(t));
        send(*view(), QEvent::MouseButtonPress, Qt::LeftButton, p);
        send(*view(), QEvent::MouseButtonRelease, Qt::LeftButton, p);
        layOut();
    }
};

class BothViews : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(BothViews, PressOnACurveInspectsItAndOnEmptyAreaEndsIt)
{
    Views v(GetParam());
    const auto a = curveWith({{0, 0}, {1, 1}});
    const auto b = curveWith({{0, 0.9}, {1, 0.9}});
    v.source->curves = {a, b};
    v.layOut();
    v.inspectByPress(b, 0.3);
    EXPECT_TRUE(b->inspected());
    EXPECT_FALSE(a->inspected());
    // Ctrl held: nothing happens.
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0.7, 0.2), Qt::ControlModifier);
    send(*v.view(), QEvent::MouseButtonRelease, Qt::LeftButton, at(0.7, 0.2), Qt::ControlModifier);
    v.layOut();
    EXPECT_TRUE(b->inspected());
    // A plain press on empty plot area ends every curve's inspection.
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0.7, 0.2));
    send(*v.view(), QEvent::MouseButtonRelease, Qt::LeftButton, at(0.7, 0.2));
    v.layOut();
    EXPECT_FALSE(b->inspected());
    // A press on a level bar inspects that bar's curve (bars 13 and 14 wide, one apart in the editor).
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, QPointF(3, 190));
    send(*v.view(), QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(3, 190));
    v.layOut();
    EXPECT_TRUE(a->inspected());
}

TEST_P(BothViews, DraggingANodeSnapsAndKeepsItInTheSquare)
{
    Views v(GetParam());
    const auto c = curveWith({{0, 0}, {0.5, 0.5}, {1, 1}});
    v.source->curves = {c};
    v.layOut();
    v.inspectByPress(c, 0.25);
    ASSERT_TRUE(c->inspected());
    struct Case {
        QPointF by;      // pointer movement, widget pixels
        QPointF expect;  // the node's new point
    } cases[] = {
        {{50, -50}, {0.625, 0.75}},    // onto a grid crossing
        {{53, -47}, {0.625, 0.75}},    // 3 off: snaps on both axes
        {{56, -44}, {0.64, 0.72}},     // 6 off: neither
        {{-400, 300}, {0, 0}},         // past the left and bottom edges
    };
    for (const Case& k : cases) {
        const QPointF from = at(nodePoint(c, 1).x(), nodePoint(c, 1).y());
        drag(*v.view(), from, from + k.by);
        v.layOut();
        // The dragged node may have moved in the list; find it as the one that is not an end.
        QPointF moved = nodePoint(c, 1);
        if (k.expect.x() == 0)
            moved = nodePoint(c, 0).y() == 0 && nodePoint(c, 1).y() == 0 ? nodePoint(c, 1) : nodePoint(c, 0);
        EXPECT_NEAR(moved.x(), k.expect.x(), 1e-9) << k.by.x();
        EXPECT_NEAR(moved.y(), k.expect.y(), 1e-9) << k.by.x();
        // Put it back in the middle for the next case.
        c->pointsArray().lockCreateArrayCopy().at(1)->setPoint(QPointF(0.5, 0.5));
        c->sortPointsArray();
        v.layOut();
    }
    // An autospaced curve keeps the node's x.
    c->setAutospace(true);
    const QPointF from = at(0.5, 0.5);
    drag(*v.view(), from, from + QPointF(80, -50));
    v.layOut();
    EXPECT_DOUBLE_EQ(nodePoint(c, 1).x(), 0.5);
    EXPECT_DOUBLE_EQ(nodePoint(c, 1).y(), 0.75);
}

TEST_P(BothViews, OptionDeletesAndCommandTogglesTheControlPoint)
{
    Views v(GetParam());
    const auto c = curveWith({{0, 0}, {0.5, 0.5}, {1, 1}});
    v.source->curves = {c};
    v.layOut();
    v.inspectByPress(c, 0.25);
    // Ctrl-press on a node without a control point turns it on; the same drag moves it.
    drag(*v.view(), at(0.5, 0.5), at(0.5, 0.5) + QPointF(50, -25), Qt::ControlModifier);
    v.layOut();
    auto node = c->pointsArray().lockCreateArrayCopy().at(1);
    ASSERT_TRUE(node->useControlPoint());
    EXPECT_NEAR(node->controlPoint().x(), 0.125, 1e-9);
    EXPECT_NEAR(node->controlPoint().y(), 0.125, 1e-9);
    EXPECT_EQ(node->point(), QPointF(0.5, 0.5));
    // Dragged left of its node, the control point ends straight above it.
    const QPointF cp = at(0.625, 0.625);
    drag(*v.view(), cp, cp + QPointF(-120, 0));
    v.layOut();
    EXPECT_DOUBLE_EQ(node->controlPoint().x(), 0.0);
    // Ctrl-press again turns it off.
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0.5, 0.5), Qt::ControlModifier);
    send(*v.view(), QEvent::MouseButtonRelease, Qt::LeftButton, at(0.5, 0.5), Qt::ControlModifier);
    v.layOut();
    EXPECT_FALSE(node->useControlPoint());
    // Alt-press deletes a node while the curve keeps two; the last one stays.
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0.5, 0.5), Qt::AltModifier);
    send(*v.view(), QEvent::MouseButtonRelease, Qt::LeftButton, at(0.5, 0.5), Qt::AltModifier);
    v.layOut();
    EXPECT_EQ(c->pointsArray().lockCount(), 2);
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0, 0) + QPointF(1, -1), Qt::AltModifier);
    send(*v.view(), QEvent::MouseButtonRelease, Qt::LeftButton, at(0, 0) + QPointF(1, -1), Qt::AltModifier);
    v.layOut();
    EXPECT_EQ(c->pointsArray().lockCount(), 1);
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(1, 1) + QPointF(-1, 1), Qt::AltModifier);
    v.layOut();
    EXPECT_EQ(c->pointsArray().lockCount(), 1);
}

TEST_P(BothViews, AltPressOnThePlotAddsANode)
{
    Views v(GetParam());
    const auto a = curveWith({{0, 0}, {1, 0}});
    const auto b = curveWith({{0, 1}, {1, 1}});
    v.source->curves = {a, b};
    v.layOut();
    // Two curves, none inspected, none under the press: nothing.
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0.25, 0.5), Qt::AltModifier);
    v.layOut();
    EXPECT_EQ(a->pointsArray().lockCount() + b->pointsArray().lockCount(), 4);
    // One curve: the node goes to it, unsnapped.
    v.source->curves = {a};
    v.layOut();
    send(*v.view(), QEvent::MouseButtonPress, Qt::LeftButton, at(0.2575, 0.5), Qt::AltModifier);
    v.layOut();
    ASSERT_EQ(a->pointsArray().lockCount(), 3);
    EXPECT_NEAR(nodePoint(a, 1).x(), 0.2575, 1e-9);
    EXPECT_NEAR(nodePoint(a, 1).y(), 0.5, 1e-9);
    EXPECT_TRUE(a->inspected());
}

TEST_P(BothViews, LockedCurvesAreEditedOnlyInTheDisplayView)
{
    Views v(GetParam());
    const auto c = curveWith({{0, 0}, {0.5, 0.5}, {1, 1}});
    v.source->curves = {c};
    v.layOut();
    // The display view hit-tests locked curves too; the editor does not, so inspect it directly.
    PLWaveform::inspectThisObject(c);
    c->setLocked(true);
    v.layOut();
    drag(*v.view(), at(0.5, 0.5), at(0.5, 0.5) + QPointF(50, -50));
    v.layOut();
    if (GetParam())
        EXPECT_EQ(nodePoint(c, 1), QPointF(0.5, 0.5));
    else
        EXPECT_EQ(nodePoint(c, 1), QPointF(0.625, 0.75));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BothViews, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Editor" : "Display"; });

TEST(PLWaveformGLView, DrawsGridCurvesAndTimeLine)
{
    Views v(true);
    const auto c = curveWith({{0, 0.5}, {1, 0.5}});
    c->setStrokeColor(QColor(255, 0, 255));
    v.source->curves = {c};
    v.source->time = 0.25;
    const QImage image = v.layOut();
    const QVariantMap colours = PLWaveform::_waveformColorDict();
    const QColor division = PLWaveformViewCore::color(colours, QStringLiteral("division"), QColor(255, 255, 0));
    // A division line at x 228, a curve at y 100 (Qt's frame), the time line at x 128.
    EXPECT_EQ(image.pixelColor(228, 150).rgb(), division.rgb());
    const QRgb magenta = QColor(255, 0, 255).rgb();
    EXPECT_TRUE(image.pixelColor(300, 100).rgb() == magenta || image.pixelColor(300, 99).rgb() == magenta);
    const QColor time = PLWaveformViewCore::color(colours, QStringLiteral("currentTime"), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(128, 40).rgb(), time.rgb());
    // No time: no time line.
    v.source->time = -1;
    EXPECT_NE(v.layOut().pixelColor(128, 40).rgb(), time.rgb());
}

TEST(PLWaveformGLView, RightDragStartsADataSourceDragOfTheCurvesAddress)
{
    Views v(true);
    const auto c = curveWith({{0, 0.5}, {1, 0.5}}, std::make_shared<PathCurve>());
    const auto plain = curveWith({{0, 0.1}, {1, 0.1}});
    v.source->curves = {c, plain};
    v.layOut();
    std::optional<QVariantMap> payload;
    int sessions = 0;
    DataSourceDrag::setSessionRunner([&](QObject*, QMimeData* mime) {
        ++sessions;
        payload = DataSourceDrag::dataSourcePayloadOf(mime);
        return true;
    });
    drag(*v.view(), at(0.5, 0.5), at(0.5, 0.5) + QPointF(30, 30), {}, Qt::RightButton);
    // A curve without an address starts none.
    drag(*v.view(), at(0.5, 0.1), at(0.5, 0.1) + QPointF(30, 30), {}, Qt::RightButton);
    DataSourceDrag::setSessionRunner({});
    EXPECT_EQ(sessions, 1);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->value(QStringLiteral("FloatNodeReceiver")).toMap().value(QStringLiteral("src")).toString(),
              QStringLiteral("/LFO/Sine"));
    EXPECT_EQ(payload->value(QStringLiteral("BoolNodeReceiver")).toMap().value(QStringLiteral("src")).toString(),
              QStringLiteral("/LFO/Sine"));
    EXPECT_FALSE(v.editor->actingAsDSDragSource());
}

TEST(PLWaveformGLView, DropsTakeOnlyArraysOfCurveSnapshots)
{
    Views v(true);
    const auto one = curveWith({{0, 0}, {1, 1}});
    const QVariantList three = {one->createSnapshot(), one->createSnapshot(), QVariantMap{{"autospace", true}}};
    QMimeData good;
    good.setData(PLWaveformGLView::kLFODragType, PLWaveformGLView::encodeLFODragPayload(three));
    EXPECT_TRUE(v.editor->performDrop(&good));
    ASSERT_EQ(v.source->dropped.size(), 3);
    EXPECT_EQ(v.source->dropped[2].value(QStringLiteral("autospace")).toBool(), true);

    struct Bad {
        const char* name;
        QString type;
        QByteArray data;
    } bad[] = {
        {"other type", QStringLiteral("com.palund.DataSourceDrag"), PLWaveformGLView::encodeLFODragPayload(three)},
        {"not a list", QString::fromLatin1(PLWaveformGLView::kLFODragType), QByteArray("garbage")},
        {"a dictionary", QString::fromLatin1(PLWaveformGLView::kLFODragType),
         PLPropertyList::write(QVariantMap{{"a", 1}}, PLPropertyListFormat::XML)},
        {"a string inside", QString::fromLatin1(PLWaveformGLView::kLFODragType),
         PLPropertyList::write(QVariantList{QVariantMap{}, QStringLiteral("x")}, PLPropertyListFormat::Binary)},
        {"empty", QString::fromLatin1(PLWaveformGLView::kLFODragType), QByteArray()},
    };
    for (const Bad& b : bad) {
        QMimeData mime;
        mime.setData(b.type, b.data);
        EXPECT_FALSE(v.editor->performDrop(&mime)) << b.name;
    }
    EXPECT_EQ(v.source->dropped.size(), 3);
}
