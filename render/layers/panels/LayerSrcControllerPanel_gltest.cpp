// The source tab's panel: its fields set the model and show what it keeps, its inspector, and a
// panel torn down while its model keeps changing.
#include "render/layers/panels/LayerSrcControllerPanel.h"

#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "render/layers/tests/SourceTabTestSupport.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A named source layer with its tab and the tab's panel.
class SourcePanel : public SourceTabFixture {
protected:
    // Runs once before the suite's first test. setUpLayerPanels registers the source inspector
    // that InspectorTakesTheTabTitle looks up.
    static void SetUpTestSuite()
    {
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        setUpLayerPanels();
    }

    // panelFor also stores the panel in its own list, so two owners hold it: that list and this
    // fixture. The teardown test has to make both let go.
    void SetUp() override
    {
        SourceTabFixture::SetUp();
        panel = std::dynamic_pointer_cast<LayerSrcControllerPanel>(LayerTabPanels::panelFor(tab));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->widthField());
    }

    // Does what a user's entry does, without key events: the text is put in the field, then the
    // panel is told that the field was used.
    void type(PLNSTextField* field, const QString& text)
    {
        field->setStringValue(text);
        panel->textFieldUsed(field);
    }

    std::shared_ptr<LayerSrcControllerPanel> panel;
};

// Walks through no source, an image, a generated picture and an eject. An image allows only the
// rate to be edited, a generated picture allows the size as well, and an eject turns the size and
// rate fields off again.
TEST_F(SourcePanel, FieldsFollowTheSourceType)
{
    struct State {
        bool size;
        bool rate;
    };
    // Reads the widgets anew on each call, so every expectation sees the current state and not a
    // copy taken earlier.
    auto state = [this] { return State{panel->widthField()->isEnabled(), panel->fpsField()->isEnabled()}; };
    // Nothing loaded: all three off.
    EXPECT_FALSE(state().size);
    EXPECT_FALSE(state().rate);
    EXPECT_FALSE(panel->heightField()->isEnabled());

    ASSERT_TRUE(loadAndWait(imageFile()));
    EXPECT_EQ(tab->filePlayer()->currentMediaSourceType(), MediaSourceType::image);
    EXPECT_FALSE(state().size);
    EXPECT_TRUE(state().rate);

    ASSERT_TRUE(loadAndWait(PLGeneratedPictureFile::create(PLGeneratedPictureFile::bars, Qt::white, QStringLiteral("bars"))));
    EXPECT_EQ(tab->filePlayer()->currentMediaSourceType(), MediaSourceType::coreImage);
    EXPECT_TRUE(state().size);
    EXPECT_TRUE(panel->heightField()->isEnabled());
    EXPECT_TRUE(state().rate);

    tab->eject();
    ASSERT_TRUE(PLWaitFor([this] { return !tab->filePlayer()->settledFile() && !tab->filePlayer()->busy(); }));
    // The fields are waited for separately, since they may follow the player's settled state a
    // little later.
    EXPECT_TRUE(PLWaitFor([&] { return !state().size && !state().rate; }));
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("Clip Layer Source"));
}

// Typed sizes are worked out as arithmetic, rounded and kept between 1 and maxSide(): "1920/2"
// gives 960, "100000" stops at maxSide(), "0" and "-3" become 1, "2.5" becomes 3, and text that is
// no number becomes 1.
TEST_F(SourcePanel, SizeFieldsSetThePlayerSize)
{
    struct Case {
        const char* width;
        const char* height;
        QSizeF size;
    };
    const Case cases[] = {
        {"1920/2", "540", QSizeF(960, 540)},
        {"100000", "10", QSizeF(maxSide(), 10)},
        {"0", "-3", QSizeF(1, 1)},
        {"no size", "2.5", QSizeF(1, 3)},
        {"-8", "3", QSizeF(1, 3)},   // unchanged: the fields show the size, not the text
    };
    // The cases depend on their order: the last one gives the same size as the one before it,
    // which tests that the width field goes back from "-8" to "1" even though the size did not
    // change.
    for (const Case& c : cases) {
        // The height is only put in its field, not sent. Using the width field then sends both,
        // because LayerTabSendFieldText reads width and height together whichever of the two was
        // used.
        panel->heightField()->setStringValue(QString::fromLatin1(c.height));
        type(panel->widthField(), QString::fromLatin1(c.width));
        EXPECT_EQ(tab->filePlayer()->playerSize(), c.size) << c.width;
        // The player reports back: the layer takes the size and the fields show it.
        EXPECT_EQ(layer->layerSize(), c.size) << c.width;
        EXPECT_EQ(panel->widthField()->stringValue(), QString::number(qint64(c.size.width()))) << c.width;
    }
}

// The rate also accepts arithmetic, so "100/4" gives 25. Text that can't be read gives 30, and the
// field shows that 30 in place of the text.
TEST_F(SourcePanel, RateFieldReadsANumberOrFallsBackTo30)
{
    type(panel->fpsField(), QStringLiteral("24"));
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 24.0);
    type(panel->fpsField(), QStringLiteral("fast please"));
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 30.0);
    EXPECT_DOUBLE_EQ(panel->fpsField()->doubleValue(), 30.0);
    type(panel->fpsField(), QStringLiteral("100/4"));
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 25.0);

    // A tab without a layer takes no rate.
    const auto loose = LayerSrcController::create(nullptr);
    // Made with create and not panelFor, so this panel is not in the kept list and loosePanel is
    // the test's own hold on it.
    const auto loosePanel = LayerSrcControllerPanel::create(loose);
    loose->filePlayer()->setPlayerFPS(12);
    loosePanel->fpsField()->setStringValue(QStringLiteral("60"));
    loosePanel->textFieldUsed(loosePanel->fpsField());
    EXPECT_DOUBLE_EQ(loose->filePlayer()->playerFPS(), 12.0);
    // A null sender must be ignored without touching any field.
    loosePanel->textFieldUsed(nullptr);
    loose->prepareToBeDeleted();
    EXPECT_TRUE(loosePanel->deleted());   // the panel goes with its model
}

TEST_F(SourcePanel, RenderIntervalFromAnotherThread)
{
    // An interval of 0.04 seconds is a rate of 1 / 0.04 = 25. The join means the player's rate can
    // be checked at once, while the field is updated on the main thread and has to be waited for.
    std::thread([this] { tab->_setRenderInterval(0.04); }).join();
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 25.0);
    EXPECT_TRUE(PLWaitFor([this] { return panel->fpsField()->doubleValue() == 25.0; }));
    QCoreApplication::processEvents();
    // An interval of zero is shown as rate 0, not as an infinite rate. Called on the main thread,
    // the change reaches the field without a wait.
    tab->_setRenderInterval(0.0);
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 0.0);
    EXPECT_EQ(panel->fpsField()->doubleValue(), 0.0);
    // Neither a NaN nor a negative interval is taken: the rate stays at the 0 set before.
    tab->_setRenderInterval(std::numeric_limits<double>::quiet_NaN());
    tab->_setRenderInterval(-1);
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 0.0);
}

// Inspecting the model marks both the tab and its panel, and uninspectAll clears the tab again.
TEST_F(SourcePanel, InspectorTakesTheTabTitle)
{
    const auto inspector = std::dynamic_pointer_cast<LayerSrcControllerInspector>(LayerSrcController::inspectorInstance());
    ASSERT_TRUE(inspector);
    LayerSrcController::inspectThisObject(tab);
    EXPECT_TRUE(tab->inspected());
    EXPECT_TRUE(panel->inspected());
    EXPECT_TRUE(inspector->isInspecting(tab.get()));
    EXPECT_EQ(LayerSrcController::firstInspectedObject(), tab);
    // The inspector takes its name from the first inspected tab during refresh, so the name is
    // checked only after this call.
    inspector->refresh();
    EXPECT_EQ(inspector->name(), QStringLiteral("Clip Layer Source"));
    LayerSrcController::uninspectAll();
    EXPECT_FALSE(tab->inspected());
    // Inspecting null is allowed and leaves nothing inspected.
    LayerSrcController::inspectThisObject(nullptr);
    EXPECT_EQ(LayerSrcController::firstInspectedObject(), nullptr);
}

TEST_F(SourcePanel, PanelTornDownWhileTheModelChangesOnAnotherThread)
{
    // Another thread keeps changing what the fields show while the panel goes away.
    std::atomic<int> changes{0};
    // Width runs from 100 to 149 and the interval alternates between 0.02 and 0.04, so each pass
    // differs from the one before and gives the panel something new to show.
    std::thread changer([&] {
        for (int i = 0; i < 400; ++i) {
            tab->_setRenderSize(QSizeF(100 + i % 50, 100));
            tab->_setRenderInterval(i % 2 ? 0.04 : 0.02);
            changes.fetch_add(1);
        }
    });
    // Waits for the first change, so the teardown does not start before the thread is at work.
    EXPECT_TRUE(PLWaitFor([&] { return changes.load() > 0; }));
    const std::weak_ptr<LayerSrcControllerPanel> gone = panel;
    // prepareToBeDeleted drops the kept list's share and the reset drops the fixture's. If the
    // weak pointer then has expired, no pending update was holding the panel strongly.
    panel->prepareToBeDeleted();
    panel.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(tab->panel(), nullptr);
    changer.join();
    QCoreApplication::processEvents();   // the queued field updates find no panel

    // The model works on, and a new panel shows its values.
    tab->renderSizeTextEntered(QStringLiteral("640"), QStringLiteral("480"));
    EXPECT_EQ(tab->filePlayer()->playerSize(), QSizeF(640, 480));
    // The model has no panel now, so panelFor makes a new one, and attachToModel fills its fields
    // from the model's current size.
    const auto again = std::dynamic_pointer_cast<LayerSrcControllerPanel>(LayerTabPanels::panelFor(tab));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->widthField()->stringValue(), QStringLiteral("640"));
    EXPECT_EQ(again->heightField()->stringValue(), QStringLiteral("480"));
}

TEST_F(SourcePanel, TheTabSnapshotHoldsThePanelsWindow)
{
    // The snapshot is asked of the model, yet it must contain the window that only the panel sits
    // in.
    panel->openInNewWindow();
    ASSERT_TRUE(panel->dragTabWindow());
    const QVariantMap snap = tab->createSnapshot();
    EXPECT_TRUE(snap.contains(QStringLiteral("wind")));
    EXPECT_TRUE(snap.contains(QStringLiteral("filePlayerSnap")));
    // Out of its window by a snapshot without one.
    tab->loadSnapshot({{QStringLiteral("RestWin"), true}});
    // Loading through the model has to move the panel too, and the next snapshot must no longer
    // name a window.
    EXPECT_FALSE(panel->dragTabWindow());
    EXPECT_FALSE(tab->createSnapshot().contains(QStringLiteral("wind")));
}

} // namespace
