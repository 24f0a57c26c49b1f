// The composition-mode asset inspector over a library of its own: the preview's pixels, the test
// source blended by the inspected mode over the checkerboard backdrop, and the commands.
#include "assets/panels/AssetRefCompModeInsp.h"

#include "assets/AssetMgrCompModes.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "platform/testing/PLWaitFor.h"
#include "render/fx/tests/FXGLTestSupport.h"
#include "render/layers/Compositee.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CompModeInspectorGL : public FXGLTest {
protected:
    void SetUp() override
    {
        FXGLTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        lib.setLibraryPath(dir.filePath(QStringLiteral("Mirx6CompModes")));
        lib.setOlderLibraryPath(dir.filePath(QStringLiteral("SavedCompModes")));
        lib.loadAssets();
        inspector = std::make_shared<AssetRefCompModeInspector>();
        inspector->setLibrary(&lib);
    }
    void TearDown() override
    {
        if (inspector)
            inspector->prepareToBeDeleted();
        FXGLTest::TearDown();
    }
    AssetRef::Ptr named(const QString& name) const
    {
        for (const auto& a : lib.assets())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    // One preview pass on the render thread; the picture it shows.
    QImage preview()
    {
        const auto pane = AssetRefBufferViewInspector::mainInstance();
        pane->drawImage(QImage());
        fxtest::runOnRenderThread([&] { inspector->inspectorRenderCallback(); });
        EXPECT_TRUE(PLWaitFor([&] { return !pane->image().isNull(); }, std::chrono::seconds(5)));
        return pane->image().convertToFormat(QImage::Format_ARGB32);
    }

    QTemporaryDir dir;
    AssetMgrCompModes lib;
    std::shared_ptr<AssetRefCompModeInspector> inspector;
};

TEST_F(CompModeInspectorGL, ThePreviewBlendsTheTestSourceByTheModeOverTheBackdrop)
{
    const QImage board = AssetRefVidFXChainInspector::checkerboard(AssetRefBufferViewInspector::mainInstance()->shownSize());
    struct Case {
        const char* mode;
        int opacity;
        std::function<QRgb(QRgb)> expected;   // the centre's colour from the backdrop's there
    };
    const Case cases[] = {
        {"SourceAtop.metal", 100, [](QRgb) { return qRgb(255, 0, 0); }},
        {"Addition.metal", 100, [](QRgb b) { return qRgb(255, qGreen(b), qBlue(b)); }},
        {"Addition.metal", 0, [](QRgb b) { return b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2%").arg(QString::fromLatin1(c.mode)).arg(c.opacity).toStdString());
        const auto mode = named(QString::fromLatin1(c.mode));
        ASSERT_TRUE(mode);
        inspector->inspectAsset(mode);
        inspector->opacitySlider()->setValue(c.opacity);
        const QImage img = preview();
        ASSERT_FALSE(img.isNull());
        const QPoint centre(img.width() / 2 + 1, img.height() / 2 + 1);
        const QRgb got = img.pixel(centre);
        const QRgb want = c.expected(board.pixel(centre));
        EXPECT_NEAR(qRed(got), qRed(want), 3);
        EXPECT_NEAR(qGreen(got), qGreen(want), 3);
        EXPECT_NEAR(qBlue(got), qBlue(want), 3);
    }
    // No mode inspected: the pane is cleared.
    inspector->uninspectAll();
    const auto pane = AssetRefBufferViewInspector::mainInstance();
    pane->drawImage(board);
    fxtest::runOnRenderThread([&] { inspector->inspectorRenderCallback(); });
    EXPECT_TRUE(pane->image().isNull());
}

TEST_F(CompModeInspectorGL, AFoundModeIsReadOnlyAndSaveAsInspectsAnEditableCopy)
{
    const auto addition = named(QStringLiteral("Addition.metal"));
    ASSERT_TRUE(addition);
    inspector->inspectAsset(addition);
    EXPECT_TRUE(inspector->nameField()->isReadOnly());
    EXPECT_EQ(inspector->topCompositee()->glslCompName(), addition->resourceName());
    inspector->saveButtonUsed();   // a blend recipe has nothing to store
    EXPECT_EQ(inspector->inspectedAsset(), addition);
    EXPECT_FALSE(addition->hasAssetSnapDict());

    const auto copy = inspector->saveAsButtonUsed();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Addition.metal.copy"));
    EXPECT_TRUE(copy->deletable());
    EXPECT_EQ(inspector->inspectedAsset(), copy);
    EXPECT_FALSE(inspector->nameField()->isReadOnly());
    EXPECT_TRUE(lib.assets().contains(copy));

    // Renamed and described, and both reach the library file.
    inspector->selectedItemNameUsed(QStringLiteral("Glow Add"));
    inspector->descriptionFieldUsed(QStringLiteral("adds"));
    AssetMgrCompModes reread;
    reread.setLibraryPath(lib.libraryPath());
    reread.setOlderLibraryPath(dir.filePath(QStringLiteral("SavedCompModes")));
    reread.loadAssets();
    bool found = false;
    for (const auto& a : reread.assets())
        if (a->name() == QStringLiteral("Glow Add")) {
            found = true;
            EXPECT_EQ(a->fxDescription(), QStringLiteral("adds"));
            EXPECT_EQ(a->resourceName(), addition->resourceName());
        }
    EXPECT_TRUE(found);
    // A name in use is refused.
    inspector->selectedItemNameUsed(QStringLiteral("Addition.metal"));
    EXPECT_EQ(copy->name(), QStringLiteral("Glow Add"));

    inspector->closeButtonUsed();
    EXPECT_EQ(inspector->inspectedAsset(), nullptr);
}

} // namespace
