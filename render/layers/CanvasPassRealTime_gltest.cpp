// The canvas pass as a real-time path: what it reads most takes no lock; a warmed pass over the
// common kinds of layer (a still, a movie, a generator, a solid colour; an effect chain, an
// opacity below 1), or over one opaque generator shown as the frame, takes none and allocates nothing; a
// layer added or removed between passes is drawn from the next pass on; and one removed while a
// pass walks it is let go soon after that pass, with no further edit.
#include "tests/LayerTestFixture.h"

#include "app/canvas/PLFrame.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "control/chains/ObjectChainObject.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "hosts/ISFHolder.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/avf/tests/AVFBarMovies.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/PLPollUntil.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLCompletionThread.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/osc/OSCNode.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "ui/builder/models/TapElement.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <atomic>
#include <mutex>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

namespace {

class PassThroughEffect : public ObjectChainObject {
public:
    QString className() const override { return QStringLiteral("PassThroughEffect"); }
};

// Counts the frames it is handed, and where the picture it saw came from.
class CountingEffect : public ObjectChainObject {
public:
    QString className() const override { return QStringLiteral("CountingEffect"); }
    void processPassedPtr(ObjectChainMessage* message) override
    {
        if (const auto* m = dynamic_cast<VidFXChainMsgPtr*>(message); m && m->frame())
            seen.fetch_add(1);
    }
    std::atomic<int> seen{0};
};

// Runs an ISF shader on the frame, as an effect chain's ISF effect does.
class ISFTestEffect : public ObjectChainObject {
public:
    explicit ISFTestEffect(std::shared_ptr<ISFHolder> holder) : holder_(std::move(holder)) {}
    QString className() const override { return QStringLiteral("ISFTestEffect"); }
    void processPassedPtr(ObjectChainMessage* message) override
    {
        if (auto* m = dynamic_cast<VidFXChainMsgPtr*>(message); m && m->frame())
            holder_->applyFilterToFrame(m->frame(), m->commandBuffer());
    }

private:
    const std::shared_ptr<ISFHolder> holder_;
};

// The incoming picture, and a second one from a tap the effect's input is connected to.
const char* kEffect = R"J(/*{ "INPUTS": [ {"NAME": "inputImage", "TYPE": "image"}, {"NAME": "feed", "TYPE": "image"} ] }*/
void main() { gl_FragColor = mix(IMG_THIS_NORM_PIXEL(inputImage), IMG_THIS_NORM_PIXEL(feed), 0.5); }
)J";

const char* kGenerator = R"J(/*{ "INPUTS": [] }*/
void main() { gl_FragColor = vec4(fract(TIME * 0.1), 0.5, 0.0, 1.0); }
)J";

// Holds the pass inside its walk of the top-level layers until let go.
class GateLayer : public CanvasLayerNode {
public:
    QString layerName() const override { return QStringLiteral("Gate"); }
    bool groupFlag() const override { return false; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return nullptr; }
    void prepareToBeDeleted() override {}
    QVariantMap createSnapshot() override { return {}; }
    void renderCallback() override
    {
        entered = true;
        PLPollUntil([this] { return open.load(); }, 30);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

class CanvasPassRealTime : public LayerFixture {
protected:
    static void SetUpTestSuite() { PLMoviePlayerBackendsSetUp(); }
    void SetUp() override
    {
        LayerFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    }
    void TearDown() override
    {
        LayerFixture::TearDown();
        ISFMSLCache::setPrimary(nullptr);
    }

    // A pass as the display link runs it: stamped now, the pass, the upkeep.
    static void stampedPass(Canvas* canvas, dsptest::RealTimeCounts* counts)
    {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(ns), 16666667));
        if (counts)
            *counts = dsptest::realTimeCountsOfOwnCodeDuring([canvas] { canvas->renderCallback(); });
        else
            canvas->renderCallback();
        canvas->renderUpkeep();
    }

    // Twenty passes to warm, then five counted, a frame apart on a thread of their own, as the
    // display link runs them; `afterPass` looks at each counted one.
    void expectWarmedPassesClean(const std::function<void(int)>& afterPass = {})
    {
        std::thread([&] {
            const auto frameApart = [] { std::this_thread::sleep_for(std::chrono::milliseconds(17)); };
            for (int i = 0; i < 20; ++i) {
                stampedPass(canvas, nullptr);
                frameApart();
            }
            for (int i = 0; i < 5; ++i) {
                dsptest::RealTimeCounts counts;
                stampedPass(canvas, &counts);
                frameApart();
                EXPECT_EQ(counts.locks, 0) << "pass " << i;
                EXPECT_EQ(counts.allocations, 0) << "pass " << i;
                if (afterPass)
                    afterPass(i);
            }
        }).join();
        EXPECT_FALSE(mainOutput().isNull());
    }

    std::shared_ptr<Layer> addFileLayer(const QString& name, const std::shared_ptr<PLFile>& file)
    {
        auto layer = makeLayer(name);
        canvas->insertLayers({layer}, 0, nullptr);
        auto player = playerOf(layer);
        EXPECT_NE(player, nullptr);
        if (!player)
            return layer;
        player->setPlayerSize(QSizeF(kCanvasWidth, kCanvasHeight));
        layer->loadFile(file);
        EXPECT_TRUE(settleOn(player, file)) << qPrintable(name);
        return layer;
    }
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

// Our own code's locks and allocations: what Mesa (llvmpipe) does inside our GL calls is left
// out. Passes come a frame apart, as the display link runs them, so that the pictures the GPU
// held are back in the pool by the next one. A canvas of one opaque generator shows its picture
// as the frame, which draws nothing: that road too.
TEST_F(CanvasPassRealTime, AWarmedPassOverTheCommonLayersNeitherLocksNorAllocates)
{
    QImage still(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    still.fill(QColor(20, 200, 60));
    const QString stillPath = dir.filePath(QStringLiteral("still.png"));
    ASSERT_TRUE(still.save(stillPath));
    const auto stillFile = PLFileManager::defaultManager()->fileAtPath(stillPath);
    ASSERT_NE(stillFile, nullptr);
    const QString moviePath = avftest::barMovie(QStringLiteral("h264"));
    ASSERT_FALSE(moviePath.isEmpty()) << "the ffmpeg tool could not make the movie";
    const auto movieFile = PLFileManager::defaultManager()->fileAtPath(moviePath);
    auto generatorFile = std::make_shared<PLFile>();
    generatorFile->setFilePath(writeFile("Gen.fs", kGenerator));
    generatorFile->setFileName(QStringLiteral("Gen.fs"));
    generatorFile->setType(PLFile::typeISFGenerator);
    generatorFile->setStatus(PLFile::statusLoaded);
    const auto compositor = std::dynamic_pointer_cast<Compositor>(canvas->compositor());
    ASSERT_NE(compositor, nullptr);

    const struct Row {
        const char* name;
        std::function<void()> addLayers;
        bool shown;   // the frame is the layer's picture itself
    } rows[] = {
        {"a still, a movie, a generator, a half-opaque solid with an effect chain",
         [&] {
             addFileLayer(QStringLiteral("Still"), stillFile);
             addFileLayer(QStringLiteral("Movie"), movieFile);
             addFileLayer(QStringLiteral("Generator"), generatorFile);
             auto solid = addSolidLayer(QStringLiteral("Solid"), Qt::blue, {kCanvasWidth, kCanvasHeight});
             solid->compController()->alphaItem()->setDoubleValue(0.5);
             solid->fxController()->chain()->addObject(ObjectChainObject::create<PassThroughEffect>());
         },
         false},
        {"a lone opaque generator", [&] { addFileLayer(QStringLiteral("Generator"), generatorFile); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.addLayers();
        ASSERT_FALSE(HasFailure());
        expectWarmedPassesClean([&](int pass) {
            EXPECT_EQ(compositor->lastPassSummary().shownPictures, r.shown ? 1 : 0) << "pass " << pass;
        });
        canvas->deleteAllLayers();
    }
}

// A GL context that goes elsewhere between passes (a worker thread's, a closed window's) leaves the
// render thread's kept lookups of its own context good: a warmed pass after it neither locks nor
// allocates either.
TEST_F(CanvasPassRealTime, AContextGoneElsewhereLeavesTheNextPassClean)
{
    auto solid = addSolidLayer(QStringLiteral("Solid"), Qt::blue, {kCanvasWidth, kCanvasHeight});
    solid->compController()->alphaItem()->setDoubleValue(0.5);
    ASSERT_FALSE(HasFailure());
    expectWarmedPassesClean([](int) {
        std::thread([] {
            ASSERT_TRUE(PLGLThreadContext::makeCurrentForThisThread());
            ASSERT_NE(PLGL::functions(), nullptr);
            ASSERT_NE(PLGLContextObjects::current(), nullptr);
            PLGLThreadContext::releaseForThisThread();
        }).join();
    });
}

// The demo show's shape: two movies on the whole canvas, a Hap one and an H.264 one added over it
// at half opacity. On a software renderer the canvas adds their kept pictures on the CPU and
// uploads the sum, in the output window's byte order, and a warmed pass of that road neither
// locks nor allocates either.
TEST_F(CanvasPassRealTime, AWarmedPassAddingOneMovieOverAnotherNeitherLocksNorAllocates)
{
    const auto movie = [&](const char* name, const QStringList& codec) -> std::shared_ptr<PLFile> {
        const QString path = dir.filePath(QString::fromLatin1(name));
        const QString source = QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(kCanvasWidth).arg(kCanvasHeight);
        if (!avftest::runFFmpeg(QStringList{"-f", "lavfi", "-i", source, "-frames:v", "90"} + codec + QStringList{path}))
            return nullptr;
        return PLFileManager::defaultManager()->fileAtPath(path);
    };
    const auto hap = movie("below.mov", {"-c:v", "hap", "-format", "hap"});
    const auto h264 = movie("above.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_TRUE(hap && h264) << "the ffmpeg tool could not make the movies";
    addFileLayer(QStringLiteral("Below"), hap);
    auto above = addFileLayer(QStringLiteral("Above"), h264);
    above->compController()->alphaItem()->setDoubleValue(0.5);
    const auto compositor = std::dynamic_pointer_cast<Compositor>(canvas->compositor());
    ASSERT_TRUE(compositor);
    const bool software = RenderProperties::global().device()->isSoftwareRenderer();
    ASSERT_FALSE(HasFailure());

    expectWarmedPassesClean([&](int pass) {
        EXPECT_EQ(compositor->lastPassSummary().cpuBlends, software ? 1 : 0) << "pass " << pass;
        const auto frame = canvas->sTap() ? canvas->sTap()->allocAndSafelyGetBuffer() : nullptr;
        ASSERT_TRUE(frame && frame->texture()) << "pass " << pass;
        EXPECT_EQ(frame->texture()->shape().bgraStored, software) << "pass " << pass;
    });
}

// Beyond the common layers: a group of two layers, one at half opacity; an ISF effect on a layer,
// with an input connected to a live input's tap; a layer fed from that tap, which the input
// feeds a new picture before each pass.
// Passes come back to back, as a late display link runs them: what the GPU still holds of the
// last pass is not back in the pool yet.
TEST_F(CanvasPassRealTime, AWarmedBackToBackPassOverAGroupAnISFEffectAndATapInputNeitherLocksNorAllocates)
{
    const QSizeF size(kCanvasWidth, kCanvasHeight);
    auto group = makeLayer(QStringLiteral("Group"), true);
    canvas->insertLayers({group}, 0, nullptr);
    addSolidLayer(QStringLiteral("Member A"), Qt::red, size, group);
    auto halfOpaque = addSolidLayer(QStringLiteral("Member B"), Qt::green, size, group);
    halfOpaque->compController()->alphaItem()->setDoubleValue(0.5);

    auto filtered = addSolidLayer(QStringLiteral("Filtered"), Qt::blue, size);
    const auto holder = ISFHolder::createWithFile(writeFile("Effect.fs", kEffect), size);
    ASSERT_NE(holder, nullptr);
    ASSERT_FALSE(holder->scene()->compilerError()) << holder->scene()->compilerErrorLog().toStdString();
    filtered->fxController()->chain()->addObject(std::make_shared<ISFTestEffect>(holder));

    const auto camera = PLTapSend::create(QStringLiteral("Camera"), PLTapType::VideoInput);
    ASSERT_NE(camera, nullptr);
    const auto feedInput = std::dynamic_pointer_cast<TapElement>(holder->uiBuilder()->elementForKey(QStringLiteral("feed")));
    ASSERT_NE(feedInput, nullptr);
    ASSERT_NE(feedInput->receiver(), nullptr);
    const auto pool = PLMTLPool::global();
    const std::shared_ptr<PLMTLTextureImage> pictures[] = {pool->bgra8TexSized(size), pool->bgra8TexSized(size)};
    const auto feed = [&](int i) {
        const auto& picture = pictures[i % 2];
        pool->timestampThis(picture);
        camera->setBuffer(picture);
    };
    feed(0);
    feedInput->receiver()->setName(QStringLiteral("Camera"));
    ASSERT_TRUE(PLWaitFor([&] { return feedInput->receiver()->allocAndSafelyGetBuffer() != nullptr; }))
        << "the effect's input never reached the tap";
    auto input = std::make_shared<PLFile>();
    input->setFilePath(QStringLiteral("Camera"));
    input->setFileName(QStringLiteral("Camera"));
    input->setType(PLFile::typeReceiver);
    input->setStatus(PLFile::statusLoaded);
    auto tapped = addFileLayer(QStringLiteral("Tapped"), input);
    ASSERT_FALSE(HasFailure());

    std::thread([&] {
        for (int i = 0; i < 20; ++i) {
            feed(i);
            stampedPass(canvas, nullptr);
        }
        for (int i = 0; i < 5; ++i) {
            feed(i);
            dsptest::RealTimeCounts counts;
            stampedPass(canvas, &counts);
            EXPECT_EQ(counts.locks, 0) << "pass " << i;
            EXPECT_EQ(counts.allocations, 0) << "pass " << i;
        }
    }).join();
    EXPECT_FALSE(mainOutput().isNull());
    ASSERT_NE(group->sTap(), nullptr);
    EXPECT_NE(group->sTap()->allocAndSafelyGetBuffer(), nullptr) << "the group drew nothing";
    ASSERT_NE(tapped->sTap(), nullptr);
    EXPECT_NE(tapped->sTap()->allocAndSafelyGetBuffer(), nullptr) << "the tapped layer drew nothing";
    canvas->deleteAllLayers();
    holder->prepareToBeDeleted();
    camera->prepareToBeDeleted();
}

// More fences held at once than the kept ones (textures keep their last write's fence): more
// are made ahead off the thread that asks, and from then on a fence takes no lock and allocates
// nothing of its own while all those stay held.
TEST_F(CanvasPassRealTime, FencesPastTheKeptOnesAreMadeAheadOffThePass)
{
    std::thread([] {
        PLGLContextGuard guard(true);
        ASSERT_TRUE(guard);
        std::vector<std::shared_ptr<PLGLFence>> held;
        for (int i = 0; i < 300; ++i)
            held.push_back(PLGLFence::create());
        ASSERT_NE(held.back(), nullptr);
        // The first looks past the kept ones still make theirs.
        const auto ownCounts = [] {
            return dsptest::realTimeCountsOfOwnCodeDuring([] { (void)PLGLFence::create(); });
        };
        EXPECT_TRUE(PLWaitFor([&] {
            const auto counts = ownCounts();
            return counts.locks == 0 && counts.allocations == 0;
        })) << "no fence was made ahead";
        for (int i = 0; i < 16; ++i) {
            held.push_back(PLGLFence::create());
            const auto counts = ownCounts();
            EXPECT_EQ(counts.locks, 0) << "fence " << i;
            EXPECT_EQ(counts.allocations, 0) << "fence " << i;
        }
        EXPECT_TRUE(held.front()->waitCPU(5.0));
    }).join();
}

// A kind of texture wanted again while the last one is still held (as a pass right after another
// wants one while the GPU holds the last pass's): from then on, whenever a take leaves none of it
// free, a spare is made off the pass, so that the next take makes none.
TEST_F(CanvasPassRealTime, ThePoolMakesASpareOfAKindOffThePassWhenItsLastOneIsTaken)
{
    const auto pool = std::make_shared<PLMTLPool>(RenderProperties::global().device());
    std::thread([&pool] {
        PLGLContextGuard guard(true);
        ASSERT_TRUE(guard);
        const QSizeF size(37, 23);
        std::vector<std::shared_ptr<PLMTLTextureImage>> held;
        held.reserve(8);   // no growth while counted
        held.push_back(pool->bgra8TexSized(size));
        held.push_back(pool->bgra8TexSized(size));   // a second while the first is held
        ASSERT_NE(held.back(), nullptr);
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(PLWaitFor([&] { return pool->pooledTextureCount() > 0; })) << "no spare, round " << round;
            const auto counts = dsptest::realTimeCountsOfOwnCodeDuring([&] { held.push_back(pool->bgra8TexSized(size)); });
            ASSERT_NE(held.back(), nullptr);
            EXPECT_EQ(counts.locks, 0) << "round " << round;
            EXPECT_EQ(counts.allocations, 0) << "round " << round;
            EXPECT_EQ(held.back()->width(), 37);
        }
    }).join();
}

// What a pass reads over and over, per layer and per compositee value: no lock, no allocation.
TEST_F(CanvasPassRealTime, TheValuesAPassReadsMostTakeNoLock)
{
    auto layer = addSolidLayer(QStringLiteral("Read"), Qt::red, {kCanvasWidth, kCanvasHeight});
    const auto player = playerOf(layer);
    ASSERT_NE(player, nullptr);
    layerPass(layer);
    const auto shown = layer->allocAndSafelyGetBuffer();
    ASSERT_NE(shown, nullptr);
    bool all = true;
    PLMTLTextureImageStruct geometry{};
    const auto counts = dsptest::realTimeCountsDuring([&] {
        all = layer->compController() && layer->fxController() && RenderProperties::global().device()
              && RenderProperties::global().renderQueue() && player->currentSource()
              && player->currentMediaSourceType() != MediaSourceType::none;
        all = all && shown->srcRect().width() > 0 && !shown->flipH() && shown->duration() >= 0.0;
        shown->populateStruct(&geometry);
    });
    EXPECT_TRUE(all);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
}

// What each layer's pass asks of its frame and its render thread: the frame's picture, read many
// times and swapped by each effect, and the thread's interval, with no lock and no allocation;
// a read after a swap sees the new picture.
TEST_F(CanvasPassRealTime, AFramesPictureAndTheRenderThreadsIntervalTakeNoLock)
{
    auto layer = addSolidLayer(QStringLiteral("Frame"), Qt::red, {kCanvasWidth, kCanvasHeight});
    layerPass(layer);
    const auto shown = layer->allocAndSafelyGetBuffer();
    ASSERT_NE(shown, nullptr);
    RenderThread* const thread = layer->renderThread();
    ASSERT_NE(thread, nullptr);
    const double interval = thread->interval();
    const auto frame = PLFrame::createWithTexture(shown);
    std::shared_ptr<PLMTLTextureImage> before, between;
    double read = -1;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        before = frame->texture();
        frame->setTexture(nullptr);
        between = frame->texture();
        frame->setTexture(before);
        read = thread->interval();
    });
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(before, shown);
    EXPECT_EQ(between, nullptr);
    EXPECT_EQ(frame->texture(), shown);
    EXPECT_EQ(read, interval);
}

// The source tab, the member list and the name each layer's pass reads: no lock and no
// allocation, and each read sees the last rename and the last change to or from a group.
TEST_F(CanvasPassRealTime, ALayersSourceMembersAndNameAreReadWithoutALock)
{
    auto layer = addSolidLayer(QStringLiteral("Named"), Qt::red, {kCanvasWidth, kCanvasHeight});
    struct Seen {
        bool source = false;
        bool members = false;
        QString name;
    };
    const auto read = [&layer](const char* when) {
        Seen seen;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            seen.source = layer->srcController() != nullptr;
            seen.members = layer->layerArray() != nullptr;
            seen.name = layer->layerName();
        });
        EXPECT_EQ(counts.locks, 0) << when;
        EXPECT_EQ(counts.allocations, 0) << when;
        return seen;
    };
    Seen seen = read("at first");
    EXPECT_TRUE(seen.source);
    EXPECT_FALSE(seen.members);
    EXPECT_EQ(seen.name, QStringLiteral("Named"));
    layer->setLayerName(QStringLiteral("Renamed"));
    EXPECT_EQ(read("renamed").name, QStringLiteral("Renamed"));
    layer->setGroupFlag(true);
    seen = read("a group");
    EXPECT_FALSE(seen.source);
    EXPECT_TRUE(seen.members);
    layer->setGroupFlag(false);
    seen = read("a source again");
    EXPECT_TRUE(seen.source);
    EXPECT_FALSE(seen.members);
}

// The GL functions every draw, fence and bind of a pass asks for, and the objects of the current
// context every encoder binds (its framebuffer, vertex arrays, streamed bytes): found without a
// lock or an allocation once a context was asked once, and still those of the context current now
// after one context goes and another takes its place (at the same address, as like as not).
TEST_F(CanvasPassRealTime, TheGLFunctionsAndObjectsOfTheCurrentContextTakeNoLockAfterTheFirstLook)
{
    QOpenGLContext* before = QOpenGLContext::currentContext();
    QSurface* beforeSurface = before ? before->surface() : nullptr;
    const auto device = RenderProperties::global().device();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->shareContext(), nullptr);
    const QSurfaceFormat format = device->shareContext()->format();
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    ASSERT_TRUE(surface.isValid());
    for (int round = 0; round < 3; ++round) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        ASSERT_TRUE(context->create());
        ASSERT_TRUE(context->makeCurrent(&surface));
        auto* const expected = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(context.get());
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(PLGL::functions(), expected) << "round " << round;
        PLGLContextObjects* const first = PLGLContextObjects::current();
        ASSERT_NE(first, nullptr) << "round " << round;
        QOpenGLFunctions_4_5_Core* got = nullptr;
        PLGLContextObjects* gotObjects = nullptr;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            for (int i = 0; i < 8; ++i) {
                got = PLGL::functions();
                gotObjects = PLGLContextObjects::current();
            }
        });
        EXPECT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(gotObjects, first) << "round " << round;
        EXPECT_EQ(counts.locks, 0) << "round " << round;
        EXPECT_EQ(counts.allocations, 0) << "round " << round;
        if (got) {
            EXPECT_EQ(got->glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(got->glIsFramebuffer(gotObjects->framebuffer())) << "round " << round;
            EXPECT_TRUE(got->glIsVertexArray(gotObjects->emptyVertexArray())) << "round " << round;
        }
        context->doneCurrent();
    }
    if (before)
        before->makeCurrent(beforeSurface);
}

// Counting a GL path's own code leaves out what the driver locks and allocates inside a GL call,
// and only that: the caller's own allocation and lock in the same path still count.
TEST_F(CanvasPassRealTime, OwnCodeCountingLeavesOutOnlyTheDriversWork)
{
    QOpenGLContext* before = QOpenGLContext::currentContext();
    QSurface* beforeSurface = before ? before->surface() : nullptr;
    const auto device = RenderProperties::global().device();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->shareContext(), nullptr);
    QOffscreenSurface surface;
    surface.setFormat(device->shareContext()->format());
    surface.create();
    QOpenGLContext context;
    context.setFormat(device->shareContext()->format());
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    auto* const gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(&context);
    ASSERT_NE(gl, nullptr);
    std::mutex ownLock;
    const auto drawAndWait = [&](bool own) {
        for (int i = 0; i < 4; ++i) {
            gl->glClear(GL_COLOR_BUFFER_BIT);
            GLsync sync = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            gl->glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
            gl->glDeleteSync(sync);
        }
        if (own) {
            std::lock_guard<std::mutex> hold(ownLock);
            int* volatile kept = new int(1);   // volatile: not elided
            delete kept;
        }
    };
    drawAndWait(false);
    const auto all = dsptest::realTimeCountsDuring([&] { drawAndWait(false); });
    const auto driverOnly = dsptest::realTimeCountsOfOwnCodeDuring([&] { drawAndWait(false); });
    const auto withOwn = dsptest::realTimeCountsOfOwnCodeDuring([&] { drawAndWait(true); });
    if (DSP_COUNTS_REAL_TIME) {
        EXPECT_GT(all.locks + all.allocations, 0) << "the driver took no lock: the case shows nothing here";
    }
    EXPECT_EQ(driverOnly.locks, 0);
    EXPECT_EQ(driverOnly.allocations, 0);
    EXPECT_EQ(withOwn.locks, DSP_COUNTS_REAL_TIME ? 1 : 0);
    EXPECT_EQ(withOwn.allocations, DSP_COUNTS_REAL_TIME ? 1 : 0);
    context.doneCurrent();
    if (before)
        before->makeCurrent(beforeSurface);
}

// The taps the pass reads each layer's output and pre-effect picture through, before and after
// a rename: the same taps, read without a lock or an allocation.
TEST_F(CanvasPassRealTime, ALayersTapsAreReadWithoutALock)
{
    auto layer = addSolidLayer(QStringLiteral("Tapped"), Qt::red, {kCanvasWidth, kCanvasHeight});
    const auto output = layer->sTap();
    const auto preFX = layer->preFXTap();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(preFX, nullptr);
    EXPECT_NE(output, preFX);
    for (const auto* name : {"Tapped", "Renamed"}) {
        layer->setLayerName(QString::fromLatin1(name));
        std::shared_ptr<PLTapSend> readOutput, readPreFX;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            readOutput = layer->sTap();
            readPreFX = layer->preFXTap();
        });
        EXPECT_EQ(readOutput, output) << name;
        EXPECT_EQ(readPreFX, preFX) << name;
        EXPECT_EQ(output->name(), QString::fromLatin1(name));
        EXPECT_EQ(preFX->name(), QString::fromLatin1(name) + QStringLiteral(" (Pre-FX)"));
        EXPECT_EQ(counts.locks, 0) << name;
        EXPECT_EQ(counts.allocations, 0) << name;
    }
}

// The nodes a pass sends a layer's times and volume to, before and after a rename: read without a
// lock or an allocation, and those of the layer's name now.
TEST_F(CanvasPassRealTime, TheNodesOfALayersTimesAndVolumeAreReadWithoutALock)
{
    auto layer = addSolidLayer(QStringLiteral("Nodes"), Qt::red, {kCanvasWidth, kCanvasHeight});
    for (const auto* name : {"Nodes", "Renamed"}) {
        layer->setLayerName(QString::fromLatin1(name));
        std::shared_ptr<OSCNode> time, remaining, normalized, volume;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            time = layer->timeNode();
            remaining = layer->timeRemNode();
            normalized = layer->normTimeNode();
            volume = layer->volumeNode();
        });
        EXPECT_EQ(counts.locks, 0) << name;
        EXPECT_EQ(counts.allocations, 0) << name;
        const QString base = QStringLiteral("/Layers/") + QString::fromLatin1(name);
        ASSERT_TRUE(time && remaining && normalized && volume) << name;
        EXPECT_EQ(time->fullName(), base + QStringLiteral("/Time"));
        EXPECT_EQ(remaining->fullName(), base + QStringLiteral("/Time Remaining"));
        EXPECT_EQ(normalized->fullName(), base + QStringLiteral("/Normalized Time"));
        EXPECT_EQ(volume->fullName(), base + QStringLiteral("/Volume"));
    }
}

// What each layer's pass sends once warm: a movie's times, its volume when changed, the levels it
// read and the opacity waiting for it, with no lock and no allocation, to the nodes of the
// layer's name now (before and after a rename to a name beyond ASCII).
TEST_F(CanvasPassRealTime, ALayersTimesVolumeLevelsAndOpacityGoOutWithoutALock)
{
    const QString moviePath = avftest::barMovie(QStringLiteral("h264"));
    ASSERT_FALSE(moviePath.isEmpty()) << "the ffmpeg tool could not make the movie";
    auto layer = addFileLayer(QStringLiteral("Timed"), PLFileManager::defaultManager()->fileAtPath(moviePath));
    const auto player = playerOf(layer);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return player->duration() > 0; }));
    const auto audio = player->audioController();
    ASSERT_NE(audio, nullptr);
    struct Round {
        const char* name;
        double volume, opacity;
    };
    for (const Round& r : {Round{"Timed", 0.5, 0.25}, Round{"Renomm\xC3\xA9", 0.75, 0.5}}) {
        layer->setLayerName(QString::fromUtf8(r.name));
        const auto src = layer->srcController();
        for (int i = 0; i < 3; ++i)
            layer->_renderPublishTimes(src);
        audio->setVolume(r.volume);
        layer->opacityChanged(r.opacity);
        const auto counts = dsptest::realTimeCountsDuring([&] {
            layer->_renderPublishTimes(src);
            layer->_dispatchPendingOpacity();
        });
        EXPECT_EQ(counts.locks, 0) << r.name;
        EXPECT_EQ(counts.allocations, 0) << r.name;

        const QString base = QStringLiteral("/Layers/") + QString::fromUtf8(r.name);
        struct Sent {
            std::shared_ptr<OSCNode> node;
            const char* leaf;
            double low, high;
        };
        const double duration = player->duration();
        const Sent sent[] = {
            {layer->timeNode(), "/Time", 0, duration},
            {layer->timeRemNode(), "/Time Remaining", 0, duration},
            {layer->normTimeNode(), "/Normalized Time", 0, 1},
            {layer->volumeNode(), "/Volume", r.volume, r.volume},
            {layer->opacityNode(), "/Opacity", r.opacity, r.opacity},
        };
        for (const Sent& s : sent) {
            ASSERT_NE(s.node, nullptr) << r.name << s.leaf;
            const auto msg = s.node->lastReceivedMessage();
            ASSERT_NE(msg, nullptr) << r.name << s.leaf;
            EXPECT_EQ(msg->address(), base + QLatin1String(s.leaf)) << r.name;
            ASSERT_EQ(msg->typeTagString(), QStringLiteral("f")) << r.name << s.leaf;
            EXPECT_GE(msg->calculateFloatValue(), float(s.low)) << r.name << s.leaf;
            EXPECT_LE(msg->calculateFloatValue(), float(s.high)) << r.name << s.leaf;
        }
    }
}

// A waiting opacity goes out once, with the pass after it was set; a later one with the pass
// after that.
TEST_F(CanvasPassRealTime, AWaitingOpacityGoesOutOncePerChange)
{
    auto layer = addSolidLayer(QStringLiteral("Faded"), Qt::red, {kCanvasWidth, kCanvasHeight});
    struct Heard : OSCNodeDelegateProtocol {
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override { ++count; }
        std::atomic<int> count{0};
    };
    const auto heard = std::make_shared<Heard>();
    const auto node = layer->opacityNode();
    ASSERT_NE(node, nullptr);
    node->addDelegate(heard);
    const auto passes = [&](int n) {
        std::thread([&] {
            for (int i = 0; i < n; ++i)
                layer->_dispatchPendingOpacity();
        }).join();
    };
    passes(1);
    EXPECT_EQ(heard->count.load(), 0) << "nothing waits yet";
    for (const double opacity : {0.25, 0.5}) {
        const int before = heard->count.load();
        layer->opacityChanged(opacity);
        passes(3);
        EXPECT_EQ(heard->count.load(), before + 1) << opacity;
        ASSERT_NE(node->lastReceivedMessage(), nullptr);
        EXPECT_FLOAT_EQ(node->lastReceivedMessage()->calculateFloatValue(), float(opacity));
    }
}

// What each layer's pass does with its command buffers, outside GL: take one from the render
// queue, note the texture it writes, add a completion handler, ask whether it has work, commit
// it (handing it to the completion thread) and read the texture's write fence. Once the queue's
// buffers have been round a few times: no lock and no allocation, and every handler still runs
// once, on the completion thread.
TEST_F(CanvasPassRealTime, ACommandBuffersRoundTakesNoLockOnceWarmed)
{
    const auto queue = RenderProperties::global().renderQueue();
    ASSERT_NE(queue, nullptr);
    const auto written = PLMTLPool::global()->bgra8TexSized(QSizeF(8, 8));
    ASSERT_NE(written, nullptr);
    const auto texture = written->texture();
    // Small enough a handler for std::function to hold it in place.
    struct Ran {
        std::atomic<int> count{0};
        std::atomic<bool> onCompletionThread{true};
        PLMTLCompletionThread* completion = nullptr;
    } ran;
    ran.completion = queue->completionThread().get();
    ASSERT_NE(ran.completion, nullptr);
    constexpr int kWarm = 200;
    constexpr int kCounted = 16;
    std::thread([&] {
        ASSERT_FALSE(PLGL::shareGroupIsCurrent());   // no GL: what is counted is ours alone
        bool work = true;
        const auto round = [&] {
            auto buffer = queue->commandBuffer();
            buffer->noteWritten(texture);
            buffer->addCompletedHandler([r = &ran] {
                if (!r->completion->isCurrentThread())
                    r->onCompletionThread = false;
                r->count.fetch_add(1);
            });
            work = work && buffer->hasWork();
            buffer->commit();
            work = work && texture->writeFence() == nullptr;
        };
        for (int i = 0; i < kWarm; ++i) {
            round();
            if (i % 16 == 15) {
                ASSERT_TRUE(PLWaitFor([&] { return ran.count.load() == i + 1; }));
            }
        }
        for (int i = 0; i < kCounted; ++i) {
            const auto counts = dsptest::realTimeCountsDuring(round);
            EXPECT_EQ(counts.locks, 0) << "round " << i;
            EXPECT_EQ(counts.allocations, 0) << "round " << i;
            ASSERT_TRUE(PLWaitFor([&] { return ran.count.load() == kWarm + i + 1; }));
        }
        EXPECT_TRUE(work);
    }).join();
    EXPECT_EQ(ran.count.load(), kWarm + kCounted);
    EXPECT_TRUE(ran.onCompletionThread.load());
}

// The fence each commit and upload makes: once warmed, it takes no lock and allocates nothing
// of its own (what GL does inside its fence, flush and deletion of a sync is GL's); a fence still held is never
// handed out again, and a reused one waits for the work before it.
TEST_F(CanvasPassRealTime, AWarmedFenceTakesNoLockOfItsOwn)
{
    std::thread([] {
        PLGLContextGuard guard(true);
        ASSERT_TRUE(guard);
        QOpenGLFunctions_4_5_Core* const gl = guard.gl();
        ASSERT_NE(gl, nullptr);
        const auto held = PLGLFence::create();
        ASSERT_NE(held, nullptr);
        for (int i = 0; i < 600; ++i)
            EXPECT_NE(PLGLFence::create(), held);
        for (int i = 0; i < 32; ++i) {
            const auto counts = dsptest::realTimeCountsOfOwnCodeDuring([] { (void)PLGLFence::create(); });
            EXPECT_EQ(counts.locks, 0) << "fence " << i;
            EXPECT_EQ(counts.allocations, 0) << "fence " << i;
        }
        gl->glClear(GL_COLOR_BUFFER_BIT);
        const auto after = PLGLFence::create();
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(after->waitCPU(5.0));
        EXPECT_TRUE(after->isSignaled());
        EXPECT_TRUE(held->waitCPU(5.0));
    }).join();
}

TEST_F(CanvasPassRealTime, ALayerAddedOrRemovedBetweenPassesIsDrawnFromTheNextPassOn)
{
    const auto centre = [this] { return QColor(mainOutput().pixel(kCanvasWidth / 2, kCanvasHeight / 2)); };
    auto red = addSolidLayer(QStringLiteral("Red"), Qt::red, {kCanvasWidth, kCanvasHeight});
    canvasPass();
    EXPECT_EQ(centre(), QColor(Qt::red));

    // One swapped for another between two passes: the next pass shows the new one alone.
    canvas->deleteLayer(red);
    addSolidLayer(QStringLiteral("Green"), Qt::green, {kCanvasWidth, kCanvasHeight});
    canvasPass();
    EXPECT_EQ(centre(), QColor(Qt::green));

    // Removed and let go: the pass kept no hold of it, and the next one draws nothing.
    const std::weak_ptr<Layer> gone = made.last();
    canvas->deleteLayer(made.last());
    made.removeLast();
    EXPECT_TRUE(gone.expired()) << "something still holds a removed layer";
    canvasPass();
    EXPECT_EQ(centre(), QColor(Qt::black));
}

TEST_F(CanvasPassRealTime, ALayerRemovedWhileAPassWalksItIsLetGoSoonAfterThePass)
{
    auto red = addSolidLayer(QStringLiteral("Red"), Qt::red, {kCanvasWidth, kCanvasHeight});
    const std::weak_ptr<Layer> gone = red;
    const std::weak_ptr<FilePlayer> player = playerOf(red);
    ASSERT_FALSE(player.expired());
    // On top, so drawn last: the pass has walked past the red one when it stops at the gate.
    const auto gate = std::make_shared<GateLayer>();
    canvas->insertLayers({gate}, 0, nullptr);

    std::thread pass([this] {
        canvas->renderCallback();
        canvas->renderUpkeep();
    });
    ASSERT_TRUE(PLWaitFor([&] { return gate->entered.load(); }));
    canvas->deleteLayer(red);
    made.removeAll(red);
    red.reset();
    EXPECT_FALSE(gone.expired()) << "the pass's list should still hold it";
    gate->open = true;
    pass.join();

    EXPECT_TRUE(PLWaitFor([&] { return gone.expired(); }, std::chrono::seconds(5)))
        << "a removed layer is kept after the pass that walked it";
    EXPECT_TRUE(PLWaitFor([&] { return player.expired(); }, std::chrono::seconds(5)))
        << "a removed layer's player is kept after the pass";
}

// A layer's effect chain as the pass runs it, before and after an effect is added from the main
// thread: no lock and no allocation, and each run reaches every effect the chain held then.
TEST_F(CanvasPassRealTime, ALayersEffectChainRunsWithoutALock)
{
    auto layer = addSolidLayer(QStringLiteral("Effects"), Qt::red, {kCanvasWidth, kCanvasHeight});
    layerPass(layer);
    const auto shown = layer->allocAndSafelyGetBuffer();
    ASSERT_NE(shown, nullptr);
    const auto fx = layer->fxController();
    ASSERT_NE(fx, nullptr);
    const auto first = std::make_shared<CountingEffect>();
    const auto second = std::make_shared<CountingEffect>();
    fx->chain()->addObject(first);
    const auto frame = PLFrame::createWithTexture(shown);
    for (const auto& [added, expectFirst, expectSecond] :
         {std::tuple{std::shared_ptr<CountingEffect>(), 1, 0}, std::tuple{second, 2, 1}}) {
        if (added)
            fx->chain()->addObject(added);
        dsptest::RealTimeCounts counts;
        std::thread([&] { counts = dsptest::realTimeCountsDuring([&] { fx->processFrame(frame, nullptr); }); }).join();
        EXPECT_EQ(counts.locks, 0) << "effects " << fx->chain()->count();
        EXPECT_EQ(counts.allocations, 0) << "effects " << fx->chain()->count();
        EXPECT_EQ(first->seen.load(), expectFirst);
        EXPECT_EQ(second->seen.load(), expectSecond);
    }
    fx->chain()->prepAndRemoveAllObjects();
    std::thread([&] { fx->processFrame(frame, nullptr); }).join();
    EXPECT_EQ(first->seen.load(), 2) << "a removed effect gets no more frames";
}
