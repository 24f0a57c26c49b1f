// The ISF generator player on the GPU: shaders on a file player read back as pixels, TIME that
// moves, what a missing file and a busy holder leave, the compile-error element, and the
// attributes it always lists.
#include "media/players/MediaPlayerISF.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "hosts/tests/ISFHolderTestSupport.h"
#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Green follows level, whose default of 1.0 makes the untouched output opaque cyan (0, 255, 255),
// the colour the tests wait for.
const char* kSolid = R"J(/*{ "INPUTS": [ {"NAME": "level", "TYPE": "float", "MIN": 0.0, "MAX": 1.0, "DEFAULT": 1.0} ] }*/
void main() { gl_FragColor = vec4(0.0, level, 1.0, 1.0); }
)J";

// Red grows with time (a tenth a second), so that consecutive frames differ.
const char* kClock = R"J(/*{ "INPUTS": [] }*/
void main() { gl_FragColor = vec4(fract(TIME * 0.1), 0.0, 0.0, 1.0); }
)J";

// The JSON header is valid and only the GLSL body is wrong, so the file itself can be read while
// its compilation fails.
const char* kBroken = R"J(/*{ "INPUTS": [] }*/
void main() { gl_FragColor = vec4(undefinedThing); }
)J";

// Keeps the outcomes in the order they were reported; loadDirectly reads the newest.
class RecordingCompletion : public MediaLoadCompletionProtocol {
public:
    void finishedLoad(const std::shared_ptr<MediaLoad>&, qint64 outcome) override { outcomes.push_back(outcome); }
    std::vector<qint64> outcomes;
};

// A builder view that renders through the player while the holder builds its items (its lock held).
class RenderingWhileBuilding : public UIBuilderViewProtocol {
public:
    // Keeps a plain reference, so the view has to be detached or gone before the player is.
    explicit RenderingWhileBuilding(MediaPlayerISF& player) : player_(player) {}
    void builderItemAdded(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override
    {
        ++asked;
        // The attempt runs on a second thread because this one is inside the holder's build. The
        // join keeps the build waiting until the render returns, so a render that blocked on the
        // holder's lock would hang the test instead of passing.
        std::thread([&] { during = player_.allocAndRenderFrameInCommandBuffer(nullptr); }).join();
    }
    void builderItemRemoved(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override {}
    void builderNeedsLayout(UIBuilder*) override {}
    void builderNeedsDisplay(UIBuilder*) override {}
    void builderGridChanged(UIBuilder*) override {}
    int asked = 0;
    // Starts as a real frame, so a null afterwards proves that a render ran and came back empty.
    std::shared_ptr<PLFrame> during = std::make_shared<PLFrame>();

private:
    MediaPlayerISF& player_;
};

// Marks the file as a loaded ISF generator without looking at the disk, which lets the tests hand
// over paths that do not exist or are empty.
std::shared_ptr<PLFile> isfFile(const QString& path)
{
    auto f = std::make_shared<PLFile>();
    f->setFilePath(path);
    f->setFileName(QFileInfo(path).fileName());
    f->setType(PLFile::typeISFGenerator);
    f->setStatus(PLFile::statusLoaded);
    return f;
}

QRgb pixelOf(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    // No texture reads as 0, which is transparent. An expected opaque colour differs from it by
    // 255 in alpha, so near rejects it and the wait goes on.
    return texture ? CreateCGImageRefFromPLMTLTextureImage(texture).convertToFormat(QImage::Format_ARGB32).pixel(1, 1) : 0;
}

// Compares the four channels one by one: with the default tolerance 252 passes for 255 and 251
// does not.
bool near(QRgb a, QRgb b, int tol = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol && std::abs(qAlpha(a) - qAlpha(b)) <= tol;
}

class ISFPlayer : public ISFShaderDirTest {
protected:
    void SetUp() override
    {
        ISFShaderDirTest::SetUp();
        Canvas::initialize();
        fp = FilePlayer::create();
        isf = std::dynamic_pointer_cast<MediaPlayerISF>(fp->srcISF());
        ASSERT_TRUE(isf);
        ASSERT_TRUE(isf->filterHolder());
    }
    void TearDown() override
    {
        fp->prepareToBeDeleted();
        ISFShaderDirTest::TearDown();
    }

    // One pass of the file player on a thread of its own, as the render thread does it.
    std::shared_ptr<PLMTLTextureImage> render()
    {
        std::shared_ptr<PLFrame> frame;
        std::thread([&] { frame = fp->allocAndRenderFrameInCommandBuffer(nullptr); }).join();
        // A pass without a frame becomes a null texture, which pixelOf accepts.
        return frame ? frame->texture() : nullptr;
    }
    void loadAndSettle(const std::shared_ptr<PLFile>& file)
    {
        fp->loadFile(file);
        // The file has to be settled, the player idle and the count of loading sources back at
        // zero, all in the same poll.
        ASSERT_TRUE(PLWaitFor([&] { return fp->settledFile() == file && !fp->busy() && fp->sourceLoadingCount() == 0; }));
    }
    // Goes past the file player and loads on the calling thread. The outcome is read right after
    // performLoad, so this relies on the player reporting before it returns; with no report at all
    // the result is notFinished.
    qint64 loadDirectly(const std::shared_ptr<PLFile>& file)
    {
        isf->setLoadCompletion(completion);
        auto token = MediaLoad::createWithFile(file, file);
        isf->performLoad(token);
        return completion->outcomes.empty() ? LoadOutcome::notFinished : completion->outcomes.back();
    }

    std::shared_ptr<FilePlayer> fp;
    std::shared_ptr<MediaPlayerISF> isf;
    std::shared_ptr<RecordingCompletion> completion = std::make_shared<RecordingCompletion>();
};

} // namespace

TEST_F(ISFPlayer, AGeneratorOnTheFilePlayerRendersAtItsSize)
{
    fp->setPlayerSize({16, 8});
    fp->setPlayerFPS(0);   // every pass a new frame
    loadAndSettle(isfFile(write("Solid.fs", kSolid)));
    EXPECT_EQ(fp->currentMediaSourceType(), MediaSourceType::isf);
    std::shared_ptr<PLMTLTextureImage> shown;
    // The assignment inside the condition leaves the matching texture in shown, for the failure
    // text and for the size check below.
    ASSERT_TRUE(PLWaitFor([&] { return near(pixelOf(shown = render()), qRgb(0, 255, 255)); })) << std::hex << pixelOf(shown);
    EXPECT_EQ(shown->size(), QSizeF(16, 8));

    // The clamped render size reaches the holder's frames.
    fp->setPlayerSize({0, -3});
    // The width of 0 and the height of -3 must both be raised to 1.
    const auto tiny = render();
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->size(), QSizeF(1, 1));
}

TEST_F(ISFPlayer, TimeAdvancesFromFrameToFrame)
{
    fp->setPlayerSize({8, 8});
    fp->setPlayerFPS(0);
    loadAndSettle(isfFile(write("Clock.fs", kClock)));
    int first = 0;
    // One step of red takes about 0.04 of TIME (1 / 255 / 0.1), so the earliest frames can still
    // read 0; waiting for a value above it gives a usable start.
    ASSERT_TRUE(PLWaitFor([&] { return (first = qRed(pixelOf(render()))) > 0; }));
    // Polls instead of comparing two neighbouring frames, which may round to the same red. After
    // one more second of TIME red is about 25 higher.
    EXPECT_TRUE(PLWaitFor([&] { return qRed(pixelOf(render())) > first; }));
}

TEST_F(ISFPlayer, AMissingFileIsReportedAndLeavesTheHolderAlone)
{
    // A good load comes first, so that the failing ones have a holder state they could damage.
    ASSERT_EQ(loadDirectly(isfFile(write("Solid.fs", kSolid))), LoadOutcome::loaded);
    ASSERT_TRUE(PLWaitFor([&] { return isf->filterHolder()->uiBuilder()->itemCount() == 1; }));
    // The later checks compare this pointer, so a rebuilt element with the same key and value
    // would fail them too.
    const auto level = isf->filterHolder()->uiBuilder()->elementForKey(QStringLiteral("level"));
    // Crops to the right half. The first failing load must put back the full frame, and the later
    // ones must leave it there.
    fp->setCleanApertureSettings(QRectF(0.5, 0, 0.5, 1));

    PLLogCapture log;
    const struct {
        const char* what;
        std::shared_ptr<PLFile> file;
        qint64 outcome;
    } cases[] = {
        {"removed from disk", isfFile(dir.filePath(QStringLiteral("Gone.fs"))), LoadOutcome::missing},
        {"no path", isfFile(QString()), LoadOutcome::cancelled},
        {"no file", nullptr, LoadOutcome::cancelled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loadDirectly(c.file), c.outcome) << c.what;
        // The condition is never true, so this takes its full 20 ms.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));   // anything queued to main runs
        EXPECT_EQ(isf->filterHolder()->uiBuilder()->elementForKey(QStringLiteral("level")), level) << c.what;
        EXPECT_EQ(fp->cleanApertureSettings(), QRectF(0, 0, 1, 1)) << c.what;
    }
    EXPECT_TRUE(log.has("err: isf file was nil"));
    // The shader loaded at the start still renders after three failed loads.
    EXPECT_NE(isf->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
}

TEST_F(ISFPlayer, ABusyHolderGivesNoFrameAndTheFilePlayerRepeatsItsLast)
{
    fp->setPlayerSize({8, 8});
    fp->setPlayerFPS(0);
    loadAndSettle(isfFile(write("Solid.fs", kSolid)));
    std::shared_ptr<PLMTLTextureImage> held;
    ASSERT_TRUE(PLWaitFor([&] { return near(pixelOf(held = render()), qRgb(0, 255, 255)); }));

    const auto view = std::make_shared<RenderingWhileBuilding>(*isf);
    isf->filterHolder()->uiBuilder()->setView(view);
    // Building the items calls the view back, and the view tries its render in the middle of that.
    isf->filterHolder()->populateUIBuilder();
    isf->filterHolder()->uiBuilder()->setView({});
    EXPECT_GT(view->asked, 0);
    EXPECT_EQ(view->during, nullptr);
    // Once the build is over the same call gives a frame again, so the refusal was only momentary.
    EXPECT_NE(isf->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    // The file player's pass over a frameless player shows the texture it holds.
    EXPECT_TRUE(fp->holdsLastTexture());
}

TEST_F(ISFPlayer, AShaderThatDoesNotCompileLoadsAndShowsItsError)
{
    // A compile error does not fail the load: the outcome is loaded, and the error appears as an
    // element of the builder.
    EXPECT_EQ(loadDirectly(isfFile(write("Broken.fs", kBroken))), LoadOutcome::loaded);
    ASSERT_TRUE(PLWaitFor([&] {
        return isf->filterHolder()->uiBuilder()->elementForKey(QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey)) != nullptr;
    }));
    // The pass goes on: it neither waits nor fails.
    std::thread([&] { isf->allocAndRenderFrameInCommandBuffer(nullptr); }).join();
}

TEST_F(ISFPlayer, ItsBuilderGroupIsAlwaysListed)
{
    QStringList keys;
    // Flattens the groups to their own key followed by the keys of their contents, so the
    // comparison also checks the order. No file has been loaded at this point.
    for (const auto& d : isf->fileAttributes()) {
        keys << d->attributeKey();
        for (const auto& c : d->contents())
            keys << c->attributeKey();
    }
    EXPECT_EQ(keys, (QStringList{"localPresetItemGroup", "isfLclPrestAttrib", "ISFUIBuilder", "uiBuilderISF"}));
    EXPECT_EQ(isf->localPresetItem()->presetTypeString(), QStringLiteral("FPISF"));
}

TEST_F(ISFPlayer, TheControlsTravelInTheSnapshotAndTheAttributes)
{
    ASSERT_EQ(loadDirectly(isfFile(write("Solid.fs", kSolid))), LoadOutcome::loaded);
    auto slider = std::dynamic_pointer_cast<UIBuilderSliderItem>(isf->filterHolder()->uiBuilder()->elementForKey(QStringLiteral("level")));
    ASSERT_TRUE(slider);
    // 0.25 differs from the default of 1.0, so a reset cannot be mistaken for a restored value.
    slider->slider()->setValueWithRangedValue(0.25, true);
    const QVariantMap snap = isf->createSnapshot();
    ASSERT_TRUE(snap.contains(QStringLiteral("uiBuilder")));
    const QVariant attribute = isf->valueForAttributeKey(QStringLiteral("uiBuilderISF"));
    EXPECT_EQ(attribute.toMap(), snap.value(QStringLiteral("uiBuilder")).toMap());

    // Moves the slider away first; only the snapshot can then bring 0.25 back. The same is done
    // below for the attribute.
    slider->slider()->setValueWithRangedValue(1.0, true);
    isf->loadSnapshot(snap);
    EXPECT_NEAR(slider->slider()->rangedValue(), 0.25, 1e-6);
    slider->slider()->setValueWithRangedValue(1.0, true);
    isf->setValue(attribute, QStringLiteral("uiBuilderISF"));
    EXPECT_NEAR(slider->slider()->rangedValue(), 0.25, 1e-6);
}
