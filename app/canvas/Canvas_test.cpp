/*
 * Exercises a canvas through its layer tree, lookups, snapshots, sizes, settings and teardown,
 * using fake layers and controllers that record what reaches them. The fixture makes a fresh
 * canvas for each test and counts its layer notifications; the helpers that build trees reset that
 * count, so an expectation sees just the posts made since the last helper call. Table tests call
 * SetUp and TearDown themselves to start each row on a new canvas. Settings and seams belong to
 * the process, not to the canvas, so a value set there lasts beyond the fixture until something
 * replaces it.
 */
#include "platform/testing/PLLogCapture.h"
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "control/routing/PLTapSend.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <thread>

namespace {
// A stand-in for the real layer: a name, optionally members, and counters of what the canvas did.
class FakeLayer : public CanvasLayerNode {
public:
    // What makes a layer a group is having a member array, even an empty one; groupFlag looks at
    // the pointer, not at the count.
    static std::shared_ptr<FakeLayer> make(const QString& name, bool group = false)
    {
        auto l = std::make_shared<FakeLayer>();
        l->name = name;
        if (group)
            l->members = std::make_shared<CanvasLayerArray>();
        return l;
    }
    QString layerName() const override { return name; }
    bool groupFlag() const override { return members != nullptr; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return members; }
    // Counted rather than flagged, so that a test can tell one teardown from two.
    void prepareToBeDeleted() override { ++teardowns; }
    QVariantMap createSnapshot() override
    {
        // The flag is stored as a 64-bit integer, the form the tests also expect for the canvas's
        // own "grp".
        QVariantMap s{{"name", name}, {"grp", qint64(groupFlag())}, {"val", value}};
        QVariantList lyrs;
        for (const auto& sub : sublayersCopy())
            lyrs.append(sub->createSnapshot());
        // A layer without sublayers leaves the key out, as an empty canvas is expected to.
        if (!lyrs.isEmpty())
            s.insert("lyrs", lyrs);
        return s;
    }
    void setLastCanvasSize(const QSizeF& size) override { lastCanvasSize = size; }
    void updateCompModeButton() override { ++compModeUpdates; }

    QString name;
    std::shared_ptr<CanvasLayerArray> members;
    double value = 0;
    int teardowns = 0;
    int compModeUpdates = 0;
    QSizeF lastCanvasSize;
};
using Fake = std::shared_ptr<FakeLayer>;
using Nodes = QList<std::shared_ptr<CanvasLayerNode>>;

// Hands back as its snapshot whatever state it was last given, so one class can serve as group
// controller and as effect controller.
class FakeController : public CanvasController {
public:
    QVariantMap createSnapshot() override { return state; }
    // The counter tells a load of an empty map from no load at all, which the state alone could
    // not show.
    void loadSnapshot(const QVariantMap& s) override { state = s; ++loads; }
    void setRenderSize(const QSizeF& s) override { renderSize = s; }
    void _setRenderInterval(double s) override { renderInterval = s; }
    void prepareToBeDeleted() override { ++teardowns; }
    QVariantMap state;
    int loads = 0, teardowns = 0;
    QSizeF renderSize;
    double renderInterval = 0;
};

QStringList namesIn(const std::shared_ptr<CanvasLayerArray>& array)
{
    // Lists one level in array order and does not descend into groups.
    QStringList n;
    for (const auto& l : array->lockCreateArrayCopy())
        n << l->layerName();
    return n;
}


class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The framework has already run SetUp before a table's first row, so that canvas is torn
        // down here. On later rows the canvas was torn down by the row before, which relies on a
        // second prepareToBeDeleted being harmless; TeardownIsTwoPhase checks that.
        if (canvas)   // a table row starting over
            canvas->prepareToBeDeleted();
        canvas = Canvas::create();
        // Registered for this canvas as the sender, so that another canvas in the process does not
        // add to the count.
        changed = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            "CanvasLayersChangedNotification", canvas.get(), [this](const PLNotification&) { ++posts; }));
    }
    void TearDown() override { canvas->prepareToBeDeleted(); }

    // Top-level layers named after the letters of `letters`.
    QList<Fake> top(const char* letters)
    {
        QList<Fake> made;
        for (const char* c = letters; *c; ++c)
            made << FakeLayer::make(QString(QChar(*c)));
        // One insert for the whole list keeps the order of the letters, and the returned list has
        // the same order: for "ABCD", index 2 is C.
        canvas->insertLayers(Nodes(made.begin(), made.end()), 0, nullptr);
        posts = 0;
        return made;
    }
    Fake group(const QString& name, const QStringList& memberNames, const std::shared_ptr<CanvasLayerNode>& in,
               qsizetype at)
    {
        auto g = FakeLayer::make(name, true);
        // The group goes in empty and its members follow through a second insert, so that the
        // canvas itself gives them their parent, depth and index.
        canvas->insertLayers({g}, at, in);
        Nodes members;
        for (const auto& n : memberNames)
            members << FakeLayer::make(n);
        canvas->insertLayers(members, 0, g);
        posts = 0;
        return g;
    }
    std::shared_ptr<CanvasLayerNode> find(const QString& name) const
    {
        // The name may belong to the canvas itself or to nothing; the cast gives null for any
        // result that is not a layer node.
        return std::dynamic_pointer_cast<CanvasLayerNode>(canvas->findLayerNamed(name));
    }

    std::shared_ptr<Canvas> canvas;
    PLObserverToken changed;
    int posts = 0;
};
} // namespace

TEST_F(CanvasTest, MovesAtTheTopLevel)
{
    // The index counts slots in the list before the moved layers are taken out. For A to 2 in
    // ABCD, slot 2 lies between B and C, and the result is BACD. Out-of-range indices go to the
    // nearest end: -3 acts as 0 and 99 as 4. Several layers land in the order of the move list,
    // not of the tree, so CA to 0 gives CABD.
    struct Row { const char* move; qsizetype index; const char* result; } rows[] = {
        {"A", 2, "BACD"},  {"D", 0, "DABC"}, {"AB", 4, "CDAB"}, {"B", 1, "ABCD"},   // dropped on its own place
        {"B", 2, "ABCD"},  {"C", -3, "CABD"}, {"A", 99, "BCDA"}, {"BB", 0, "BACD"},   // listed twice
        {"CA", 0, "CABD"},
    };
    for (const Row& r : rows) {
        SetUp();
        const auto layers = top("ABCD");
        Nodes move;
        for (const char* c = r.move; *c; ++c)
            move << layers[*c - 'A'];
        canvas->insertLayers(move, r.index, nullptr);
        EXPECT_EQ(namesIn(canvas->layerArray()).join(""), r.result) << r.move << " to " << r.index;
        // One post for each insert, even when the order ends up unchanged, as for B to 1.
        EXPECT_EQ(posts, 1);
        const auto order = canvas->layerArray()->lockCreateArrayCopy();
        for (qsizetype i = 0; i < order.size(); ++i) {
            // Indices start at 1, one above the position in the array.
            EXPECT_EQ(order[i]->layerIndex(), i + 1);
            EXPECT_EQ(order[i]->layerDepth(), 0);
            EXPECT_EQ(order[i]->parentLayer(), nullptr);
        }
        TearDown();
    }
}

TEST_F(CanvasTest, MovesIntoAndOutOfGroups)
{
    auto layers = top("AD");
    auto g = group("G", {"X", "Y"}, nullptr, 1);   // [A, G(X, Y), D]
    auto a = layers[0];

    // The index refers to the target's own members: slot 1 of X, Y lies between the two.
    canvas->insertLayers({a}, 1, g);
    EXPECT_EQ(namesIn(canvas->layerArray()), QStringList({"G", "D"}));
    EXPECT_EQ(namesIn(g->layerArray()), QStringList({"X", "A", "Y"}));
    EXPECT_EQ(a->parentLayer(), g);
    EXPECT_EQ(a->layerDepth(), 1);
    EXPECT_EQ(a->layerIndex(), 3) << "pre-order: G 1, X 2, A 3, Y 4, D 5";
    EXPECT_EQ(find("D")->layerIndex(), 5);
    EXPECT_GT(a->compModeUpdates, 0);

    auto y = std::static_pointer_cast<FakeLayer>(find("Y"));
    const int updates = y->compModeUpdates;
    // With the last argument true, the layer changes parent without a refresh of its blend mode
    // button, so the counter must stay where it was.
    canvas->insertLayers({y}, 0, nullptr, true);   // out to the top, restoring a snapshot
    EXPECT_EQ(namesIn(canvas->layerArray()), QStringList({"Y", "G", "D"}));
    EXPECT_EQ(y->parentLayer(), nullptr);
    EXPECT_EQ(y->layerDepth(), 0);
    EXPECT_EQ(y->compModeUpdates, updates);
    // The group helper reset the count, so these are the two moves since.
    EXPECT_EQ(posts, 2);

    group("H", {"Z"}, g, 0);   // a group inside G: [Y, G(H(Z), X, A), D]
    // Slot 3 is the end of Y, G, D; once G is taken out, it follows D.
    canvas->insertLayers({g}, 3, nullptr);   // the whole subtree moves
    EXPECT_EQ(namesIn(canvas->layerArray()), QStringList({"Y", "D", "G"}));
    EXPECT_EQ(find("Z")->layerDepth(), 2);
    EXPECT_EQ(find("Z")->parentLayer(), find("H"));
    // Pre-order again: Y 1, D 2, G 3, H 4, Z 5.
    EXPECT_EQ(find("Z")->layerIndex(), 5);
    EXPECT_EQ(posts, 1);
}

TEST_F(CanvasTest, RefusedAndIgnoredInserts)
{
    top("A");
    auto g = group("G", {"X"}, nullptr, 1);
    auto inner = group("H", {"Z"}, g, 0);
    // Compared at the end, so that a refused insert is shown to leave the tree alone as well as to
    // post nothing.
    const QVariantMap before = canvas->createStructureSnapshot();

    PLLogCapture log;
    // The group itself and a group nested in it: either target would put G inside its own subtree.
    for (const auto& target : {std::static_pointer_cast<CanvasLayerNode>(g), std::static_pointer_cast<CanvasLayerNode>(inner)}) {
        canvas->insertLayers({g}, 0, target);
        EXPECT_TRUE(log.has("err, cancelling insert: attempted to insert into a sub-layer of one of the dragged layers"));
    }
    canvas->insertLayers({find("A")}, 0, find("X"));   // not a group
    canvas->insertLayers({}, 0, nullptr);
    // A list holding just a null entry counts as nothing to insert, like the empty list above it.
    canvas->insertLayers({nullptr}, 0, nullptr);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(canvas->createStructureSnapshot(), before);
}

TEST_F(CanvasTest, DeletingAGroupLeavesItsMembersInItsPlace)
{
    auto layers = top("PQ");
    auto g = group("G", {"X", "Y"}, nullptr, 1);   // [P, G(X, Y), Q]
    canvas->deleteLayer(g);
    EXPECT_EQ(namesIn(canvas->layerArray()), QStringList({"P", "X", "Y", "Q"}));
    // Deleting this group posts twice; the plain layer deleted further down posts once.
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(g->teardowns, 1);
    EXPECT_EQ(find("X")->parentLayer(), nullptr);
    EXPECT_EQ(find("Y")->layerIndex(), 3);

    auto outer = group("O", {"M"}, nullptr, 0);
    auto inner = group("I", {"N1", "N2"}, outer, 1);   // O(M, I(N1, N2))
    // The members move up one level, into the parent of the deleted group and at its slot, not out
    // to the top.
    canvas->deleteLayer(inner);
    EXPECT_EQ(namesIn(outer->layerArray()), QStringList({"M", "N1", "N2"}));
    EXPECT_EQ(find("N2")->parentLayer(), outer);

    posts = 0;
    canvas->deleteLayer(layers[0]);
    // Deleting null does nothing, so the single post expected below belongs to the layer before
    // it.
    canvas->deleteLayer(nullptr);
    EXPECT_EQ(layers[0]->teardowns, 1);
    EXPECT_EQ(canvas->findLayerNamed("P"), nullptr);
    EXPECT_EQ(posts, 1);

    // The copy keeps the top-level layers alive, so that their counters can still be read once the
    // canvas has let them go.
    const auto all = canvas->layerArray()->lockCreateArrayCopy();
    canvas->deleteAllLayers();
    EXPECT_EQ(canvas->layerArray()->lockCount(), 0);
    // Clearing the whole tree adds one post, however many layers it held.
    EXPECT_EQ(posts, 2);
    for (const auto& l : all)
        EXPECT_EQ(std::static_pointer_cast<FakeLayer>(l)->teardowns, 1) << l->layerName().toStdString();
}

TEST_F(CanvasTest, Finds)
{
    auto layers = top("AB");
    auto g = group("G", {"X", "Y"}, nullptr, 2);

    // The canvas answers to its own name as a group would: the layer and group lookups find it,
    // the non-group lookup does not.
    auto self = canvas->findLayerNamed("Canvas/Main Output");
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->isCanvas());
    EXPECT_EQ(canvas->findGroupNamed("Canvas/Main Output"), self);
    EXPECT_EQ(canvas->findNonGroupNamed("Canvas/Main Output"), nullptr);
    EXPECT_EQ(canvas->findLayerNamed(QString()), nullptr);
    EXPECT_EQ(canvas->findLayerNamed("Y"), find("Y"));
    EXPECT_EQ(canvas->findGroupNamed("G"), g);
    EXPECT_EQ(canvas->findGroupNamed("Y"), nullptr);
    EXPECT_EQ(canvas->findNonGroupNamed("G"), nullptr);
    EXPECT_EQ(canvas->findNonGroupNamed("X"), find("X"));
    EXPECT_EQ(canvas->findImmediateSublayerNamed("X"), nullptr) << "no descent into groups";
    EXPECT_EQ(canvas->findImmediateSublayerNamed("G"), g);
    // The neighbours at either end are null, and so is the neighbour of a layer that lies deeper
    // in the tree.
    EXPECT_EQ(canvas->findImmediateSublayerBefore(layers[0].get()), nullptr);
    EXPECT_EQ(canvas->findImmediateSublayerBefore(g.get()), layers[1]);
    EXPECT_EQ(canvas->findImmediateSublayerAfter(layers[0].get()), layers[1]);
    EXPECT_EQ(canvas->findImmediateSublayerAfter(g.get()), nullptr);
    EXPECT_EQ(canvas->findImmediateSublayerAfter(find("X").get()), nullptr) << "not a top-level layer";
    EXPECT_EQ(g->findImmediateSublayerBefore(find("X").get()), nullptr);
    EXPECT_EQ(g->findImmediateSublayerAfter(find("X").get()), find("Y"));

    QStringList names;
    for (const auto& item : canvas->flatLayerArray())
        names << item->layerName();
    // The flat list is in pre-order with the canvas first and each group ahead of its members. The
    // name list has the same order but shows the canvas under a shorter name.
    EXPECT_EQ(names, QStringList({"Canvas/Main Output", "A", "B", "G", "X", "Y"}));
    EXPECT_EQ(canvas->assembleLayerNameArray(), QStringList({"Canvas", "A", "B", "G", "X", "Y"}));
    const QVariantMap structure = canvas->createStructureSnapshot();
    EXPECT_EQ(structure.value("name"), "Canvas/Main Output");
    // Entry 2 is G, the third top-level layer, with X and Y nested in it.
    EXPECT_EQ(structure.value("lyrs").toList().at(2).toMap().value("lyrs").toList().size(), 2);

    canvas->deleteAllLayers();
    EXPECT_EQ(canvas->findImmediateSublayerNamed("A"), nullptr);
    // The canvas's own name does not depend on the tree, so it is still found once the layers are
    // gone.
    EXPECT_EQ(canvas->findGroupNamed("Canvas/Main Output"), self);
}

TEST_F(CanvasTest, UniqueNamesNeverRepeatOneInTheTree)
{
    // The lowest free number wins. Layer 1 and Layer 3 leave 2 free; a group called Layer 2 takes
    // that too, which gives 4. A bare "Layer" uses up no number, so the first name is still Layer
    // 1.
    struct Row { QStringList layers; QStringList groups; QString layer, group; } rows[] = {
        {{}, {}, "Layer 1", "Group 1"},
        {{"Layer 1", "Layer 3"}, {}, "Layer 2", "Group 1"},
        {{"Layer 1", "Layer 3"}, {"Layer 2"}, "Layer 4", "Group 1"},   // groups share the namespace
        {{"Group 1", "Layer 1"}, {"Group 2"}, "Layer 2", "Group 3"},
        {{"Layer"}, {}, "Layer 1", "Group 1"},
    };
    for (const Row& r : rows) {
        SetUp();
        for (const auto& g : r.groups)
            group(g, {}, nullptr, 0);
        // Layers go inside the first group when there is one: depth does not matter.
        auto in = r.groups.isEmpty() ? nullptr : find(r.groups.first());
        for (const auto& n : r.layers)
            canvas->insertLayers({FakeLayer::make(n)}, 0, in);
        EXPECT_EQ(canvas->generateUniqueLayerName(), r.layer) << r.layers.join(",").toStdString();
        EXPECT_EQ(canvas->generateUniqueGroupName(), r.group) << r.groups.join(",").toStdString();
        TearDown();
    }
}

TEST_F(CanvasTest, SnapshotRoundTrip)
{
    auto gc = std::make_shared<FakeController>();
    auto fx = std::make_shared<FakeController>();
    canvas->setGroupController(gc);
    canvas->setFXController(fx);

    QVariantMap empty = canvas->createSnapshot();
    EXPECT_EQ(empty.value("name"), "Canvas/Main Output");
    EXPECT_EQ(empty.value("grp"), qint64(1));
    EXPECT_EQ(empty.value("fdSnp"), true);
    EXPECT_FALSE(empty.contains("lyrs"));
    // Both controllers are set but still have an empty state at this point.
    EXPECT_FALSE(empty.contains("GrpCtrlr")) << "a controller with nothing to say is left out";

    gc->state = {{"rSz", "{1920, 1080}"}};
    fx->state = {{"chain", QVariantList{"a", "b"}}};
    // Moved away from its default of true; otherwise the comparison at the end would pass even if
    // loading ignored the flag.
    canvas->setFadeSnapshot(false);
    top("AB");
    group("G", {"X"}, nullptr, 2);
    const QVariantMap first = canvas->createSnapshot();
    // A, B and G; X is nested in G's own entry and does not count here.
    EXPECT_EQ(first.value("lyrs").toList().size(), 3);

    // A second canvas with the same layers (the layer list rebuilds them) loads the snapshot.
    auto other = Canvas::create();
    auto gc2 = std::make_shared<FakeController>();
    auto fx2 = std::make_shared<FakeController>();
    other->setGroupController(gc2);
    other->setFXController(fx2);
    for (const QVariant& v : first.value("lyrs").toList()) {
        const QVariantMap s = v.toMap();
        auto l = FakeLayer::make(s.value("name").toString(), s.value("grp").toBool());
        // Inserting at the current count appends, which keeps the order of the snapshot.
        other->insertLayers({l}, other->layerArray()->lockCount(), nullptr);
        for (const QVariant& m : s.value("lyrs").toList())
            other->insertLayers({FakeLayer::make(m.toMap().value("name").toString())}, 0, l);
    }
    other->loadSnapshot(first);
    // Whole maps are compared, so the layers, the fade flag and both controller states all have to
    // match.
    EXPECT_EQ(other->createSnapshot(), first);
    // The fixture tears down only its own canvas, so this one needs the call here.
    other->prepareToBeDeleted();
}

TEST_F(CanvasTest, LoadingABadSnapshotTakesWhatItCan)
{
    auto gc = std::make_shared<FakeController>();
    auto fx = std::make_shared<FakeController>();
    canvas->setGroupController(gc);
    canvas->setFXController(fx);
    // A controller is loaded only when its entry is a map, and an empty map counts. A "fdSnp" that
    // is missing or a text gives true, and so does 2.5. The wrong type for "lyrs" and the unknown
    // key do not stop the rest from loading.
    struct Row { QVariantMap snap; bool fade; int groupLoads, fxLoads; } rows[] = {
        {{}, true, 0, 0},
        {{{"fdSnp", "no"}, {"GrpCtrlr", QVariantList{1, 2}}, {"FXCtrlr", "chain"}}, true, 0, 0},
        {{{"fdSnp", qint64(0)}, {"GrpCtrlr", QVariantMap{{"k", 1}}}, {"lyrs", 7}, {"zzz", 1}}, false, 1, 0},
        {{{"fdSnp", false}, {"FXCtrlr", QVariantMap{}}}, false, 0, 1},
        {{{"fdSnp", 2.5}}, true, 0, 0},
    };
    for (const Row& r : rows) {
        // Starts from the opposite of the expected flag, so every row proves that the load wrote
        // it, also where the key is missing.
        canvas->setFadeSnapshot(!r.fade);
        gc->loads = fx->loads = 0;
        canvas->loadSnapshot(r.snap);
        EXPECT_EQ(canvas->fadeSnapshot(), r.fade);
        EXPECT_EQ(gc->loads, r.groupLoads);
        EXPECT_EQ(fx->loads, r.fxLoads);
    }
    EXPECT_EQ(canvas->layerArray()->lockCount(), 0) << "layers are rebuilt by the layer list";
}

TEST_F(CanvasTest, CanvasSizeReachesLayersBeforeTheNotificationAndIsClamped)
{
    auto layers = top("AB");
    auto gc = std::make_shared<FakeController>();
    canvas->setGroupController(gc);
    int sizePosts = 0;
    bool layersHadIt = false;
    PLObserverToken t(NotificationCenter::defaultCenter().addObserver(
        "CanvasSizeChangedNotification", canvas.get(), [&](const PLNotification&) {
            // The sizes are compared inside the observer: checking after the call could not tell
            // whether the layers were told before or after the post.
            ++sizePosts;
            layersHadIt = layers[0]->lastCanvasSize == canvas->canvasSize()
                && layers[1]->lastCanvasSize == canvas->canvasSize();
        }));

    // Setting the size it already has must not post.
    canvas->setCanvasSize(canvas->canvasSize());
    EXPECT_EQ(sizePosts, 0);
    canvas->setCanvasSize(QSizeF(1920, 1080));
    EXPECT_EQ(sizePosts, 1);
    EXPECT_TRUE(layersHadIt);
    EXPECT_EQ(gc->renderSize, QSizeF(1920, 1080));

    PLLogCapture log;
    // Each side is clamped by itself. NaN goes to the upper limit here, whereas the default size
    // setter keeps the present value for it.
    struct Row { QSizeF in, out; } rows[] = {
        {{0, -5}, {1, 1}}, {{20000, 720}, {16384, 720}}, {{double(NAN), 500}, {16384, 500}},
        {{-double(INFINITY), double(INFINITY)}, {1, 16384}},
    };
    for (const Row& r : rows) {
        canvas->setCanvasSize(r.in);
        EXPECT_EQ(canvas->canvasSize(), r.out) << r.in.width() << " x " << r.in.height();
    }
    EXPECT_TRUE(log.has("out of range"));
    Canvas::setMax2DTextureSize(4096);
    canvas->setCanvasSize(QSizeF(5000, 5000));
    EXPECT_EQ(canvas->canvasSize(), QSizeF(4096, 4096));
    // The limit is shared by the whole process, and other tests expect sizes clamped to 16384.
    Canvas::setMax2DTextureSize(16384);
}

TEST_F(CanvasTest, SettingsFromTheDefaultsFallBackWhenUnusable)
{
    QTemporaryDir dir;
    // A store of its own in a temporary folder, declared after the folder so that it is destroyed
    // before it.
    UserDefaults d(dir.filePath("Defaults.plist"));
    // An invalid QVariant stands for a key without a value, which falls back quietly; a stored but
    // unusable rate also logs.
    struct Row { QVariant fps; float expectFPS; bool logs; } fpsRows[] = {
        {QVariant(), 30, false}, {25.0, 25, false}, {qint64(50), 50, false}, {0.0, 30, true},
        {-12.0, 30, true},       {"fast", 30, true}, {double(NAN), 30, true}, {1e300, 30, true},
    };
    for (const Row& r : fpsRows) {
        d.setObject(r.fps, "defaultCanvasFPS");
        // Made anew for each row, so that every row is judged by its own read.
        PLLogCapture log;
        Canvas::readSettings(d);
        EXPECT_EQ(Canvas::canvasDefaultFPS(), r.expectFPS) << r.fps.toString().toStdString();
        EXPECT_EQ(log.has("\"defaultCanvasFPS\""), r.logs) << r.fps.toString().toStdString();
    }
    // An unusable side takes its default instead of being clamped: 0 gives 1280, not 1. A side
    // that is too large is cut to the limit, so 99999 gives 16384, and 1080.7 loses its fraction.
    struct SizeRow { QVariant w, h; QSizeF expect; } sizeRows[] = {
        {QVariant(), QVariant(), {1280, 720}}, {qint64(1920), qint64(1080), {1920, 1080}},
        {qint64(0), qint64(-4), {1280, 720}},  {qint64(99999), 1080.7, {16384, 1080}},
        {"wide", QVariant(), {1280, 720}},
    };
    for (const SizeRow& r : sizeRows) {
        d.setObject(r.w, "defaultCanvasWidth");
        d.setObject(r.h, "defaultCanvasHeight");
        Canvas::readSettings(d);
        EXPECT_EQ(Canvas::canvasDefaultSize(), r.expect) << r.w.toString().toStdString();
    }
    // Neither key has been stored yet, so these are the built-in values.
    EXPECT_TRUE(Canvas::displayDrivenRendererFlag());
    EXPECT_FALSE(Canvas::applyFXToDuplicateFramesFlag());
    d.setBool(false, "displayDrivenRenderer");
    d.setBool(true, "applyFXToDuplicateFrames");
    Canvas::readSettings(d);
    EXPECT_FALSE(Canvas::displayDrivenRendererFlag());
    EXPECT_TRUE(Canvas::applyFXToDuplicateFramesFlag());

    EXPECT_FALSE(Canvas::setCanvasDefaultFPS(0));
    EXPECT_TRUE(Canvas::setCanvasDefaultFPS(60));
    EXPECT_EQ(Canvas::canvasDefaultFPS(), 60);
}

TEST_F(CanvasTest, TheMainCanvasIsMadeOnceByTheClassSetUp)
{
    // Always so in its own process (the fixture's private canvas is not the main one); a
    // repeated run in one process has one already.
    if (!Canvas::mainCanvas()) {
        // Without a main canvas the size query still answers, with a small fixed size.
        EXPECT_EQ(Canvas::mainCanvasSize(), QSizeF(80, 60)) << "no main canvas yet";
    }
    Canvas::initialize();
    Canvas* main = Canvas::mainCanvas();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Canvas::mainCanvasSize(), QSizeF(1280, 720));
    EXPECT_EQ(main->findLayerNamed("Canvas/Main Output").get(), main);
    EXPECT_EQ(main->nominalRenderingFPS(), 30);
    EXPECT_EQ(main->masterOpacity(), 1.0);
    // Another set-up must keep the existing main canvas, since callers hold plain pointers to it.
    Canvas::initialize();
    EXPECT_EQ(Canvas::mainCanvas(), main);
}

TEST_F(CanvasTest, MasterOpacityFollowsPresetFadesOnlyWhenMarked)
{
    // While the canvas is marked to fade, the factor multiplies the stored opacity: 0.8 times 0.5
    // gives 0.4. Unmarked, it reads as the stored 0.8.
    CanvasSeams::presetFadingOpacityModifier.set([] { return 0.5; });
    canvas->setMasterOpacity(0.8);
    EXPECT_DOUBLE_EQ(canvas->masterOpacity(), 0.4);
    canvas->setFadeSnapshot(false);
    EXPECT_DOUBLE_EQ(canvas->masterOpacity(), 0.8);
    // NaN is ignored and the former opacity stays.
    canvas->setMasterOpacity(double(NAN));
    EXPECT_DOUBLE_EQ(canvas->masterOpacity(), 0.8);
    // The seam is a global, so a factor left in place would also dim canvases in later tests.
    CanvasSeams::presetFadingOpacityModifier.reset();
}

TEST_F(CanvasTest, RenumberingSortsTapsAndNewProjectResetsSize)
{
    // Declared outside the block, so that the counter outlives the observer that refers to it.
    std::atomic<int> sorts{0};
    {
        PLObserverToken t(NotificationCenter::defaultCenter().addObserver(
            PLTapSendArrayChangedNotification, nullptr, [&](const auto&) { ++sorts; }));
        top("A");
    }
    EXPECT_GT(sorts.load(), 0) << "renumbering re-sorts the tap list";

    auto gc = std::make_shared<FakeController>();
    canvas->setGroupController(gc);
    Canvas::setCanvasDefaultFPS(25);
    canvas->setCanvasSize(QSizeF(640, 480));
    // A new project takes size and rate from the current defaults and passes both to the group
    // controller; 25 frames a second make an interval of 0.04 seconds.
    canvas->newProject();
    EXPECT_EQ(canvas->canvasSize(), Canvas::canvasDefaultSize());
    EXPECT_EQ(gc->renderSize, Canvas::canvasDefaultSize());
    EXPECT_DOUBLE_EQ(gc->renderInterval, 1.0 / 25);
}

TEST_F(CanvasTest, TeardownIsTwoPhase)
{
    auto layers = top("AB");
    auto gc = std::make_shared<FakeController>();
    canvas->setGroupController(gc);
    canvas->prepareToBeDeleted();
    // The repeated call must change nothing: the counters below stay at 1.
    canvas->prepareToBeDeleted();
    EXPECT_EQ(layers[0]->teardowns, 1);
    EXPECT_EQ(gc->teardowns, 1);
    EXPECT_EQ(canvas->groupController(), nullptr);
    // Once torn down, the canvas ignores inserts: no layer is added and nothing is posted.
    canvas->insertLayers({FakeLayer::make("C")}, 0, nullptr);
    EXPECT_EQ(canvas->layerArray()->lockCount(), 0);
    EXPECT_EQ(posts, 0);

    PLLogCapture log;
    {
        auto forgotten = Canvas::create();
        auto l = FakeLayer::make("L");
        forgotten->insertLayers({l}, 0, nullptr);
        // Drops the last reference without the teardown call, so the destructor has to do the work
        // and log it. The layer is held outside the canvas, which lets its counter be read
        // afterwards.
        forgotten.reset();
        EXPECT_EQ(l->teardowns, 1);
    }
    EXPECT_TRUE(log.has("ERR: -[Canvas dealloc]- released without prepareToBeDeleted; tearing down from here"));
}

TEST_F(CanvasTest, TheRenderSideNeverSeesAHalfDoneReorder)
{
    const auto layers = top("ABCD");
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    // Plays the renderer: it copies the layer list over and over while the main thread reorders
    // it.
    std::thread render([&] {
        while (!done.load()) {
            const auto copy = canvas->layerArray()->lockCreateArrayCopy();
            QSet<CanvasLayerNode*> seen;
            for (const auto& l : copy)
                seen.insert(l.get());
            // A layer missing in mid-move would make the copy shorter than 4; one present twice
            // would make the set smaller than the copy.
            if (copy.size() != 4 || seen.size() != 4)
                ++bad;
        }
    });
    // The layer repeats every 4 steps and the slot every 5 (0, 2, 4, 1, 3), so all 20 pairs come
    // up within 20 steps, 100 times in all.
    for (int i = 0; i < 2000; ++i)
        canvas->insertLayers({layers[i % 4]}, (i * 7) % 5, nullptr);
    done = true;
    // Joined before the result is read, and before the locals that the thread uses by reference go
    // away.
    render.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(canvas->layerArray()->lockCount(), 4);
}
