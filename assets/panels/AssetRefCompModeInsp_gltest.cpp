// The composition-mode asset inspector over a library of its own: the preview's pixels, the test
// source blended by the inspected mode over the checkerboard backdrop, and the commands.
#include "assets/panels/AssetRefCompModeInsp.h"

#include "assets/AssetMgrCompModes.h"
#include "assets/panels/AssetPreviewSource.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "control/routing/PLTapSend.h"
#include "hosts/CIFilterHolder.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "ui/builder/UIBuilderView.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "platform/testing/PLWaitFor.h"
#include "render/fx/tests/FXGLTestSupport.h"
#include "render/layers/Compositee.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test an inspector over a library in its own temporary folder, so saves and renames in
// one test do not reach another. The preview pane is the exception: it is the one shared instance,
// which is why preview() clears it first.
class CompModeInspectorGL : public FXGLTest {
protected:
    void SetUp() override
    {
        FXGLTest::SetUp();
        // A fatal assertion in the base class only leaves its own function, so it has to be
        // checked here. TearDown still runs after an early return, hence its null check on the
        // inspector.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        lib.setLibraryPath(dir.filePath(QStringLiteral("Mirx6CompModes")));
        lib.setOlderLibraryPath(dir.filePath(QStringLiteral("SavedCompModes")));
        lib.loadAssets();
        // Has to be owned by a shared_ptr: inspectAsset gets itself through weak_from_this and
        // would otherwise skip the refresh and the pane.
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
        // The first match wins, and null means there is none, so callers assert on the result.
        for (const auto& a : lib.assets())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    // One preview pass on the render thread; the picture it shows.
    QImage preview()
    {
        const auto pane = AssetRefBufferViewInspector::mainInstance();
        // Cleared first, so that the wait below ends on this pass's picture and not on one left
        // from an earlier pass.
        pane->drawImage(QImage());
        fxtest::runOnRenderThread([&] { inspector->inspectorRenderCallback(); });
        // The callback only commits the work; the picture arrives later from the completion
        // handler. After a timeout the returned image is null, which the callers assert on.
        EXPECT_TRUE(PLWaitFor([&] { return !pane->image().isNull(); }, std::chrono::seconds(5)));
        return pane->image().convertToFormat(QImage::Format_ARGB32);
    }

    // Members are destroyed in reverse order: the inspector goes before the library it was given
    // by pointer, and the folder goes last.
    QTemporaryDir dir;
    AssetMgrCompModes lib;
    std::shared_ptr<AssetRefCompModeInspector> inspector;
};

TEST_F(CompModeInspectorGL, ThePreviewBlendsTheTestSourceByTheModeOverTheBackdrop)
{
    const QSize size = AssetRefBufferViewInspector::mainInstance()->shownSize();
    const QImage board = AssetPreviewSource::checkerboard(size);
    EXPECT_EQ(inspector->topSource()->sourceName(), QStringLiteral("Star Shine"));
    EXPECT_EQ(inspector->bottomSource()->sourceName(), QStringLiteral("Checkerboard"));
    // In a 320 by 180 pane this is (161, 91), which lies inside the star.
    const QPoint centre(size.width() / 2 + 1, size.height() / 2 + 1);
    const QPoint corner(3, 3);   // outside the star: the backdrop alone under a source-atop
    struct Case {
        const char* mode;
        int opacity;
        QPoint at;
        std::function<QRgb(QRgb)> expected;   // from the backdrop's colour there
    };
    // At the centre the star is opaque white: source-atop replaces the backdrop with it, and
    // addition saturates at 255 whatever lies below. At opacity 0 addition adds nothing, so the
    // backdrop's own colour comes back. In the corner the source is transparent, so source-atop
    // leaves the backdrop.
    const Case cases[] = {
        {"SourceAtop.metal", 100, centre, [](QRgb) { return qRgb(255, 255, 255); }},
        {"SourceAtop.metal", 100, corner, [](QRgb b) { return b; }},
        {"Addition.metal", 100, centre, [](QRgb) { return qRgb(255, 255, 255); }},
        {"Addition.metal", 0, centre, [](QRgb b) { return b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2% (%3, %4)").arg(QString::fromLatin1(c.mode)).arg(c.opacity)
                         .arg(c.at.x()).arg(c.at.y()).toStdString());
        const auto mode = named(QString::fromLatin1(c.mode));
        ASSERT_TRUE(mode);
        inspector->inspectAsset(mode);
        // Reaches the top compositee through the slider's signal, as a user's drag would. Setting
        // the value it already has emits nothing, and the opacity simply stays.
        inspector->opacitySlider()->setValue(c.opacity);
        const QImage img = preview();
        ASSERT_FALSE(img.isNull());
        const QRgb got = img.pixel(c.at);
        const QRgb want = c.expected(board.pixel(c.at));
        // A difference of up to 3 in 255 allows for rounding in the blend and the read-back.
        EXPECT_NEAR(qRed(got), qRed(want), 3);
        EXPECT_NEAR(qGreen(got), qGreen(want), 3);
        EXPECT_NEAR(qBlue(got), qBlue(want), 3);
    }
    // No mode inspected: the pane is cleared.
    inspector->uninspectAll();
    const auto pane = AssetRefBufferViewInspector::mainInstance();
    // A picture is put in first, so a null image afterwards proves that the callback cleared it.
    // preview() would not do here, as it waits for a picture; the clearing is done inside the
    // callback itself, so there is nothing to wait for.
    pane->drawImage(board);
    fxtest::runOnRenderThread([&] { inspector->inspectorRenderCallback(); });
    EXPECT_TRUE(pane->image().isNull());
}

TEST_F(CompModeInspectorGL, TheBackdropCanBeALayersOutput)
{
    const auto tap = PLTapSend::create(QStringLiteral("Backdrop Layer"), 2);
    ASSERT_TRUE(tap);
    fxtest::runOnRenderThread([&] {
        // A 4:3 frame, unlike the pane's default 16:9, so the fitting is exercised as well.
        QImage blue(64, 48, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        tap->setBuffer(CreateTextureFromCGImage(blue));
    });
    const auto mode = named(QStringLiteral("SourceAtop.metal"));
    ASSERT_TRUE(mode);
    inspector->inspectAsset(mode);
    // The pop-up learns of the new layer through the event loop, so events are processed on each
    // poll; waiting alone would time out.
    ASSERT_TRUE(PLWaitFor([&] {
        QApplication::processEvents();
        return inspector->bottomSource()->popUp()->indexOfItemWithTitle(QStringLiteral("Backdrop Layer"))
               != PLPopUpButton::NotFound;
    }, std::chrono::seconds(5)));
    inspector->bottomSource()->popUp()->selectItemWithTitle(QStringLiteral("Backdrop Layer"), true);
    // The choice also takes effect through events, and rendering before it does would still show
    // the checkerboard.
    ASSERT_TRUE(PLWaitFor([&] {
        QApplication::processEvents();
        return inspector->bottomSource()->sourceName() == QStringLiteral("Backdrop Layer");
    }, std::chrono::seconds(5)));
    const QImage img = preview();
    ASSERT_FALSE(img.isNull());
    // The layer's 4:3 frame is fitted into the pane: its middle is blue, the star white over it.
    const QPoint centre(img.width() / 2 + 1, img.height() / 2 + 1);
    EXPECT_EQ(img.pixel(centre), qRgb(255, 255, 255));
    // In a 320 by 180 pane this is (161, 176). The fitted layer covers x from 40 to 280 over the
    // full height, so the point is inside the layer but below the star.
    const QRgb side = img.pixel(img.width() / 2 + 1, img.height() - 4);
    EXPECT_NEAR(qRed(side), 0, 3);
    EXPECT_NEAR(qGreen(side), 0, 3);
    EXPECT_NEAR(qBlue(side), 255, 3);
    tap->prepareToBeDeleted();
}

TEST_F(CompModeInspectorGL, ACoreImageModeShowsItsFiltersControls)
{
    AssetRef::Ptr ci;
    AssetRef::Ptr metal = named(QStringLiteral("Addition.metal"));
    // Takes the first Core Image mode listed, so the test does not depend on one particular
    // filter.
    for (const auto& a : lib.assets())
        if (a->type() == AssetRef::CoreImage && !ci)
            ci = a;
    ASSERT_TRUE(ci) << "the library lists the Core Image composite filters";
    inspector->inspectAsset(ci);
    QScrollArea* controls = inspector->scrollView();
    ASSERT_NE(controls, nullptr);
    // isHidden tells whether the widget itself was hidden; isVisible would also be false just
    // because no window is shown in the test.
    EXPECT_FALSE(controls->isHidden());
    ASSERT_NE(controls->widget(), nullptr);
    auto* view = dynamic_cast<UIBuilderView*>(controls->widget());
    ASSERT_NE(view, nullptr);
    // The panel edits the very builder of the filter the preview renders with, so a changed
    // control shows in the picture.
    EXPECT_EQ(view->builder(), inspector->topCompositee()->ciCompHolder()->uiBuilder());
    EXPECT_TRUE(inspector->unavailableLabel()->isHidden());
    // A blend recipe keeps what the view showed.
    inspector->inspectAsset(metal);
    // The same pointer, so the panel was neither rebuilt nor removed.
    EXPECT_EQ(controls->widget(), view);
    // A Quartz Composer mode is kept but says it cannot run here.
    const auto qc = AssetRefCompMode::createWithType(AssetRef::QuartzComposer);
    // Made by hand and never added to the library: inspecting needs only the asset.
    qc->setName(QStringLiteral("Old.qtz"));
    inspector->inspectAsset(qc);
    EXPECT_FALSE(inspector->unavailableLabel()->isHidden());
    EXPECT_EQ(inspector->unavailableLabel()->text(), QStringLiteral("not available on this system"));
}

TEST_F(CompModeInspectorGL, AFoundModeIsReadOnlyAndSaveAsInspectsAnEditableCopy)
{
    const auto addition = named(QStringLiteral("Addition.metal"));
    ASSERT_TRUE(addition);
    inspector->inspectAsset(addition);
    // The field is read-only because a mode found by the library is not deletable.
    EXPECT_TRUE(inspector->nameField()->isReadOnly());
    EXPECT_EQ(inspector->topCompositee()->glslCompName(), addition->resourceName());
    inspector->saveButtonUsed();   // a blend recipe has nothing to store
    // Save returns on the asset's type before it reaches uninspectAll, so the inspection stays
    // open.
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
    // A second manager reads the same file from disk, so the check covers what was saved and not
    // just what the first one holds in memory.
    AssetMgrCompModes reread;
    reread.setLibraryPath(lib.libraryPath());
    reread.setOlderLibraryPath(dir.filePath(QStringLiteral("SavedCompModes")));
    reread.loadAssets();
    bool found = false;
    for (const auto& a : reread.assets())
        if (a->name() == QStringLiteral("Glow Add")) {
            found = true;
            EXPECT_EQ(a->fxDescription(), QStringLiteral("adds"));
            // Renaming changes the listed name only; the recipe the copy refers to is still the
            // original's.
            EXPECT_EQ(a->resourceName(), addition->resourceName());
        }
    EXPECT_TRUE(found);
    // A name in use is refused.
    inspector->selectedItemNameUsed(QStringLiteral("Addition.metal"));
    // The refused name leaves the copy with the one it had before.
    EXPECT_EQ(copy->name(), QStringLiteral("Glow Add"));

    inspector->closeButtonUsed();
    EXPECT_EQ(inspector->inspectedAsset(), nullptr);
}

} // namespace
