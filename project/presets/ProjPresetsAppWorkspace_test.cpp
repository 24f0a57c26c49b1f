/*
 * Checks on the main canvas that fade marks reach layers inside groups and the canvas itself, and
 * that a marked canvas scales its master opacity by the installed list's fade factor. A minimal
 * fake layer supplies names and nesting, and a list with a hand-set clock holds a fade at its
 * half-way point. The canvas and the seams outlive the test, so it removes its layers and its list
 * at the end.
 */
#include "project/presets/ProjPresetsAppWorkspace.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasLayerNode.h"
#include "platform/foundation/UserDefaults.h"
#include "project/presets/PLMasterPreset.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FakeLayer : public CanvasLayerNode {
public:
    static std::shared_ptr<FakeLayer> make(const QString& name, bool group = false)
    {
        auto l = std::make_shared<FakeLayer>();
        l->name = name;
        // Having a member array, even an empty one, is what makes this layer a group: groupFlag()
        // tests only the pointer.
        if (group)
            l->members = std::make_shared<CanvasLayerArray>();
        return l;
    }
    QString layerName() const override { return name; }
    bool groupFlag() const override { return members != nullptr; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return members; }
    void prepareToBeDeleted() override {}
    QVariantMap createSnapshot() override { return {{QStringLiteral("name"), name}}; }
    void setLastCanvasSize(const QSizeF&) override {}
    void updateCompModeButton() override {}

    QString name;
    std::shared_ptr<CanvasLayerArray> members;
};

// The fade marks land on the main canvas's layers by name, and the canvas's master opacity
// follows the installed list's fade factor.
TEST(ProjPresetsAppWorkspace, FadeMarksAndTheCanvasFactor)
{
    Canvas::initialize();
    Canvas* canvas = Canvas::mainCanvas();
    ASSERT_NE(canvas, nullptr);
    const auto one = FakeLayer::make(QStringLiteral("Layer 1"));
    const auto group = FakeLayer::make(QStringLiteral("Group 1"), true);
    const auto two = FakeLayer::make(QStringLiteral("Layer 2"));
    // The group goes in first because the next call names it as the parent of Layer 2.
    canvas->insertLayers({one, group}, 0, nullptr);
    canvas->insertLayers({two}, 0, group);

    const auto ws = std::make_shared<ProjPresetsAppWorkspace>();
    ws->setFadeMarks({QStringLiteral("Layer 2"), QStringLiteral("Canvas/Main Output")});
    EXPECT_TRUE(canvas->fadeSnapshot());
    EXPECT_FALSE(one->fadeSnapshot());
    EXPECT_FALSE(group->fadeSnapshot());
    EXPECT_TRUE(two->fadeSnapshot());

    // A fade-out half way: the marked canvas shows half its master opacity.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    // The list sets fade marks itself when it triggers, which would replace the ones set above.
    struct Quiet : ProjPresetsAppWorkspace {
        void setFadeMarks(const QStringList&) override {}
        PLUndoManager* undoManager() override { return nullptr; }
    };
    const auto list = ProjPresets::create(std::make_shared<Quiet>(), &defaults);
    double now = 0;
    list->setClockForTests([&] { return now; });
    // Deliveries are thrown away, so the restore due after the fade-out never runs and the list
    // stays in its fade.
    list->setSchedulerForTests([](double, std::function<void()>) {});
    ProjPresets::installSeams(list);
    const auto a = PLMasterPreset::create();
    a->setPresetFadeOutDuration(2);
    const auto b = PLMasterPreset::create();
    b->setLayersSnapDict({{QStringLiteral("name"), QStringLiteral("Canvas/Main Output")},
                          {QStringLiteral("grp"), 1},
                          {QStringLiteral("fdSnp"), true}});
    // The direct restore puts a's two-second fade-out in force; triggering b then starts that fade
    // at time 0.
    list->_actuallyTriggerPreset(a);
    list->triggerPreset(b);
    ASSERT_TRUE(list->fadingPresetOut());
    canvas->setMasterOpacity(0.8);
    now = 1;
    // One of two seconds has passed, so the factor is 0.5 and 0.8 * 0.5 gives 0.4.
    EXPECT_DOUBLE_EQ(canvas->masterOpacity(), 0.4);

    ws->setFadeMarks({});
    EXPECT_FALSE(canvas->fadeSnapshot());
    EXPECT_FALSE(two->fadeSnapshot());
    // The clock still stands at 1 in mid-fade: without its mark the canvas ignores the factor and
    // shows the full 0.8.
    EXPECT_DOUBLE_EQ(canvas->masterOpacity(), 0.8);
    ProjPresets::installSeams(nullptr);
    a->prepareToBeDeleted();
    b->prepareToBeDeleted();
    canvas->deleteAllLayers();
}

} // namespace
