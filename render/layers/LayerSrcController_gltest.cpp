/*
 * Exercises a layer's source tab without a panel: enabled fields, titles, typed sizes and rates,
 * snapshots, inspection and teardown. The tests act through the tab's calls, then read the outcome
 * back from its file player and, in places, from the layer and the texts the tab shows. Loading
 * and ejecting finish later, so those tests wait before checking; typed values and snapshots are
 * checked straight after the call. Case tables run in order on one tab, so a row that must change
 * nothing expects the size left by the row before it.
 */
#include "render/layers/LayerSrcController.h"

#include "render/layers/tests/SourceTabTestSupport.h"

#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

// A named source layer with its tab, without a panel.
class SourceTab : public SourceTabFixture {
protected:
    // Runs once, before the first test of the suite, so the UI items' set-up is done before a test
    // body uses its tab.
    static void SetUpTestSuite() { UIItemsSetUp::classSetUp(); }
};

TEST_F(SourceTab, FieldsFollowTheSourceType)
{
    struct State {
        bool size;
        bool rate;
    };
    // Reads the tab afresh on each call, so the wait after the eject can poll it.
    auto state = [this] { return State{tab->sizeFieldsEnabled(), tab->rateFieldEnabled()}; };
    // Nothing loaded: all three off.
    EXPECT_FALSE(state().size);
    EXPECT_FALSE(state().rate);

    // A still image turns on the rate but not the size; the generated picture loaded next turns on
    // both.
    ASSERT_TRUE(loadAndWait(imageFile()));
    EXPECT_EQ(tab->filePlayer()->currentMediaSourceType(), MediaSourceType::image);
    EXPECT_FALSE(state().size);
    EXPECT_TRUE(state().rate);

    ASSERT_TRUE(loadAndWait(PLGeneratedPictureFile::create(PLGeneratedPictureFile::bars, Qt::white, QStringLiteral("bars"))));
    EXPECT_EQ(tab->filePlayer()->currentMediaSourceType(), MediaSourceType::coreImage);
    EXPECT_TRUE(state().size);
    EXPECT_TRUE(state().rate);

    tab->eject();
    // First the player must be idle with no file. The fields are then polled separately, as they
    // may go off a little later.
    ASSERT_TRUE(PLWaitFor([this] { return !tab->filePlayer()->settledFile() && !tab->filePlayer()->busy(); }));
    EXPECT_TRUE(PLWaitFor([&] { return !state().size && !state().rate; }));
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("Clip Layer Source"));
}

TEST_F(SourceTab, TitlesNameTheLayerAndTheFile)
{
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("Clip Layer Source"));
    EXPECT_EQ(tab->controllerWindowTitle(), QStringLiteral("Clip Layer Source"));
    ASSERT_TRUE(loadAndWait(imageFile()));
    EXPECT_EQ(tab->controllerTabTitle(), QStringLiteral("Clip Layer Src"));
    EXPECT_EQ(tab->controllerWindowTitle(), QStringLiteral("Clip Layer Src: still picture"));

    const auto unnamed = LayerSrcController::create(nullptr);
    EXPECT_EQ(unnamed->controllerTabTitle(), QStringLiteral("??? Source"));
    unnamed->prepareToBeDeleted();
}

TEST_F(SourceTab, TypedSizeSetsThePlayerSize)
{
    struct Case {
        const char* width;
        const char* height;
        QSizeF size;
    };
    // Typed text is worked out as arithmetic, rounded and held between 1 and maxSide(): "1920/2"
    // gives 960, "2.5" gives 3, "100000" stops at maxSide(), "0" and "-3" come up to 1. In the
    // last two rows the width 1 is also what the row before left.
    const Case cases[] = {
        {"1920/2", "540", QSizeF(960, 540)},
        {"100000", "10", QSizeF(maxSide(), 10)},
        {"0", "-3", QSizeF(1, 1)},
        {"no size", "2.5", QSizeF(1, 3)},
        {"-8", "3", QSizeF(1, 3)},   // unchanged: the fields show the size, not the text
    };
    for (const Case& c : cases) {
        // There is no wait after this call: player, layer and both fields must agree by the time
        // it returns.
        tab->renderSizeTextEntered(QString::fromLatin1(c.width), QString::fromLatin1(c.height));
        EXPECT_EQ(tab->filePlayer()->playerSize(), c.size) << c.width;
        // The player reports back: the layer takes the size and the fields show it.
        EXPECT_EQ(layer->layerSize(), c.size) << c.width;
        EXPECT_EQ(tab->widthText(), QString::number(qint64(c.size.width()))) << c.width;
        EXPECT_EQ(tab->heightText(), QString::number(qint64(c.size.height()))) << c.width;
    }
}

TEST_F(SourceTab, TypedRateIsANumberOrFallsBackTo30)
{
    tab->renderRateTextEntered(QStringLiteral("24"));
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 24.0);
    // Text that is no number gives 30 and does not keep the 24 set just before; "100/4" is worked
    // out to 25.
    tab->renderRateTextEntered(QStringLiteral("fast please"));
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 30.0);
    EXPECT_DOUBLE_EQ(tab->shownFPS(), 30.0);
    tab->renderRateTextEntered(QStringLiteral("100/4"));
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 25.0);

    // A tab without a layer takes no rate.
    const auto loose = LayerSrcController::create(nullptr);
    // 12 differs from the typed 60 and from the fallback 30, so either of them reaching the player
    // would show.
    loose->filePlayer()->setPlayerFPS(12);
    loose->renderRateTextEntered(QStringLiteral("60"));
    EXPECT_DOUBLE_EQ(loose->filePlayer()->playerFPS(), 12.0);
    loose->prepareToBeDeleted();
}

TEST_F(SourceTab, RenderIntervalFromAnotherThread)
{
    // The rate is one over the interval: 1 / 0.04 = 25. The join makes the call finish before the
    // player is read.
    std::thread([this] { tab->_setRenderInterval(0.04); }).join();
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 25.0);
    EXPECT_DOUBLE_EQ(tab->shownFPS(), 25.0);
    // An interval of 0 stands for a rate of 0, not for a division by zero.
    tab->_setRenderInterval(0.0);
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 0.0);
    EXPECT_EQ(tab->shownFPS(), 0.0);
    // Neither NaN nor a negative interval may turn into a rate: the player stays at 0.
    tab->_setRenderInterval(std::numeric_limits<double>::quiet_NaN());
    tab->_setRenderInterval(-1);
    EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 0.0);
}

TEST_F(SourceTab, SnapshotHoldsSizeAndInterval)
{
    tab->filePlayer()->setPlayerSize(QSizeF(1280, 720));
    tab->filePlayer()->setPlayerFPS(30);
    const QVariantMap snap = tab->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("wide")).toLongLong(), 1280);
    EXPECT_EQ(snap.value(QStringLiteral("high")).toLongLong(), 720);
    // The interval is saved in single precision, 1/30 becoming about 0.033333335, so the expected
    // value is rounded the same way and can be compared exactly.
    EXPECT_EQ(snap.value(QStringLiteral("RndInt")).toDouble(), double(float(1.0 / 30.0)));
    EXPECT_TRUE(snap.contains(QStringLiteral("filePlayerSnap")));
    EXPECT_TRUE(snap.contains(QStringLiteral("RestContent")));

    // Save, change, load, save again.
    tab->filePlayer()->setPlayerSize(QSizeF(320, 200));
    tab->filePlayer()->setPlayerFPS(5);
    tab->loadSnapshot(snap);
    EXPECT_EQ(tab->filePlayer()->playerSize(), QSizeF(1280, 720));
    // One over the rounded interval is about 29.9999984, hence the tolerance.
    EXPECT_NEAR(tab->filePlayer()->playerFPS(), 30.0, 1e-4);
    const QVariantMap again = tab->createSnapshot();
    // The loaded rate's interval rounds to the same float again, so saving and loading repeatedly
    // does not drift.
    for (const char* key : {"wide", "high", "RndInt"})
        EXPECT_EQ(again.value(QLatin1String(key)), snap.value(QLatin1String(key))) << key;
}

TEST_F(SourceTab, SnapshotWithoutRestContentOnlyTouchesTheWindowState)
{
    tab->filePlayer()->setPlayerSize(QSizeF(320, 200));
    tab->filePlayer()->setPlayerFPS(5);
    // A missing "RestContent" and a false one must act alike. 1920x1080 at 0.01 s (100 fps) is far
    // from the 320x200 at 5 fps set above, so applying any part of it would show.
    for (const QVariant& restContent : {QVariant(), QVariant(false)}) {
        QVariantMap snap{{QStringLiteral("wide"), 1920}, {QStringLiteral("high"), 1080}, {QStringLiteral("RndInt"), 0.01}};
        if (restContent.isValid())
            snap.insert(QStringLiteral("RestContent"), restContent);
        tab->loadSnapshot(snap);
        EXPECT_EQ(tab->filePlayer()->playerSize(), QSizeF(320, 200));
        EXPECT_DOUBLE_EQ(tab->filePlayer()->playerFPS(), 5.0);
    }
}

TEST_F(SourceTab, SnapshotSizesAreCheckedBeforeUse)
{
    tab->filePlayer()->setPlayerSize(QSizeF(320, 200));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QVariant wide, high;
        QSizeF size;
    };
    // A bad side drops the whole size: -5 leaves the good height 100 unused, and the text "640" is
    // not taken as a number, so the maxSide() square of the row above stays. 1e9 is a number and
    // is cut to maxSide().
    const Case cases[] = {
        {QVariant(), QVariant(1080), QSizeF(320, 200)},          // no width: left alone
        {QVariant(640), QVariant(), QSizeF(320, 200)},           // no height: left alone
        {QVariant(-5), QVariant(100), QSizeF(320, 200)},
        {QVariant(nan), QVariant(100), QSizeF(maxSide(), 100)},  // NaN is the largest
        {QVariant(1e9), QVariant(1e9), QSizeF(maxSide(), maxSide())},
        {QVariant(QStringLiteral("640")), QVariant(480), QSizeF(maxSide(), maxSide())},
    };
    for (const Case& c : cases) {
        // Without this key the sizes would not be applied at all.
        QVariantMap snap{{QStringLiteral("RestContent"), true}};
        // An invalid QVariant in the table means that the key is left out of the snapshot.
        if (c.wide.isValid())
            snap.insert(QStringLiteral("wide"), c.wide);
        if (c.high.isValid())
            snap.insert(QStringLiteral("high"), c.high);
        tab->loadSnapshot(snap);
        EXPECT_EQ(tab->filePlayer()->playerSize(), c.size) << c.wide.toString().toStdString();
    }
}

TEST_F(SourceTab, DescriptionsNameTheLayer)
{
    // The name comes from the argument, not from the fixture's layer, whose titles begin with
    // "Clip Layer".
    tab->updateUIItemDescriptionsWithLayerName(QStringLiteral("Other"));
    EXPECT_EQ(tab->filePlayer()->uiItemDescription(), QStringLiteral("Layer 'Other' Src Controls"));
}

TEST_F(SourceTab, WithoutItsInspectorNothingIsInspected)
{
    LayerSrcController::inspectThisObject(tab);
    EXPECT_FALSE(tab->inspected());
    EXPECT_EQ(LayerSrcController::firstInspectedObject(), nullptr);
}

TEST_F(SourceTab, TornDownTabDoesNothing)
{
    // Held separately so that the player can still be read after the tab's teardown.
    const auto player = tab->filePlayer();
    player->setPlayerSize(QSizeF(320, 200));
    tab->prepareToBeDeleted();
    EXPECT_EQ(tab->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    EXPECT_TRUE(tab->createSnapshot().isEmpty());
    // A size typed after teardown is ignored: 999x999 must leave the 320x200 set before.
    tab->renderSizeTextEntered(QStringLiteral("999"), QStringLiteral("999"));
    EXPECT_EQ(player->playerSize(), QSizeF(320, 200));
    tab->loadFile(PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, Qt::blue));
    EXPECT_FALSE(player->busy());   // nothing was queued
    EXPECT_EQ(player->settledFile(), nullptr);
}

} // namespace
