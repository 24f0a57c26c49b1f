#include "analysis/plugins/Scopes.h"

#include "app/canvas/CanvasSeams.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <thread>

namespace {

// Runs passes until the tap shows a frame; the completion thread delivers it.
std::shared_ptr<PLMTLTextureImage> frameOf(Scopes& s, const QString& tapName)
{
    auto rx = PLTapReceive::create(tapName);
    for (int i = 0; i < 400; ++i) {
        s.renderCallback();
        if (auto f = rx->allocAndSafelyGetBuffer())
            return f;
        QThread::msleep(5);
    }
    return nullptr;
}

}

TEST(Scopes, TapsFollowNameAndEnabledScopes)
{
    REQUIRE_GPU();
    auto s = Scopes::create();
    s->setPluginName("Live");
    EXPECT_EQ(s->tapNames(), (QStringList{"Live- Waveform", "Live- Point", "Live- Vector", "Live- All"}));
    auto st = s->scopesState();
    st.enableParadeScope = st.enablePointScope = st.enableVectorScope = false;
    s->setScopesState(st);
    EXPECT_EQ(s->tapNames(), QStringList{"Live- All"});
    st.enableVideoPreview = false;
    s->setScopesState(st);
    EXPECT_TRUE(s->tapNames().isEmpty());
    EXPECT_FALSE(PLTapSend::findTapNamed("Live- All"));
    s->prepareToBeDeleted();
}

TEST(Scopes, ViewModeFollowsThePopUpAndFallsBackWhenItsItemGoes)
{
    REQUIRE_GPU();
    auto s = Scopes::create();
    EXPECT_EQ(s->scopesState().visibleScope, 4);
    auto st = s->scopesState();
    st.visibleScope = 2;
    s->setScopesState(st);
    EXPECT_EQ(s->scopesState().visibleScope, 2);
    st.enableVectorScope = false;   // its item goes: the first left ("All") is chosen
    s->setScopesState(st);
    EXPECT_EQ(s->scopesState().visibleScope, 4);
    st.enableAllScopes = false;
    s->setScopesState(st);
    EXPECT_EQ(s->scopesState().visibleScope, 0);
    const auto snap = s->createSnapshot();
    auto t = Scopes::create();
    t->loadSnapshot(snap);
    EXPECT_EQ(t->scopesState(), s->scopesState());
    s->prepareToBeDeleted();
    t->prepareToBeDeleted();
}

TEST(Scopes, PassPublishesEachScopeAndTheTiledPicture)
{
    REQUIRE_GPU();
    auto src = PLTapSend::create("Scope Source", 2);
    ASSERT_TRUE(src);
    src->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 36, Qt::red)));
    auto s = Scopes::create();
    s->setPluginName("Pass");
    s->sourceTap()->setName("Scope Source");
    auto st = s->scopesState();
    st.scopeRenderSize = QSizeF(200, 200);
    st.allScopesRenderSize = QSizeF(640, 360);
    st.vectorScopeState.drawType = 0;
    s->setScopesState(st);

    const auto wave = frameOf(*s, "Pass- Waveform");
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->width(), 64);
    EXPECT_EQ(wave->height(), 200);
    const auto vec = frameOf(*s, "Pass- Vector");
    ASSERT_TRUE(vec);
    const QImage v = CreateCGImageRefFromMTLTexture(vec->texture()).convertToFormat(QImage::Format_ARGB32);
    // Red lands in its target, 102.66° and 0.904 R about the centre.
    EXPECT_GT(qRed(v.pixel(80, 12)), 200);
    const auto point = frameOf(*s, "Pass- Point");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->width(), 200);
    const auto all = frameOf(*s, "Pass- All");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->width(), 640);
    EXPECT_EQ(all->height(), 360);
    // Four items in 2 × 2 cells of 320 × 180: waveform, point / vector, frame; the frame
    // fills its cell, the square scopes leave black beside them.
    const QImage a = CreateCGImageRefFromMTLTexture(all->texture()).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(a.pixel(480, 270) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(a.pixel(330, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(a.pixel(10, 190) & 0xFFFFFF, 0u);
    EXPECT_LE(s->inFlightCount(), 2u);
    s->prepareToBeDeleted();
}

#if DSP_COUNTS_REAL_TIME
TEST(Scopes, TheCanvasPassShareOfAShownScopesTakesNoLockAllocatesNothingAndLogsNothing)
{
    REQUIRE_GPU();
    Scopes::classSetUp();
    auto src = PLTapSend::create("RT Source", 2);
    ASSERT_TRUE(src);
    src->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 36, Qt::red)));
    auto s = Scopes::create();
    s->setPluginName("RT");
    s->sourceTap()->setName("RT Source");
    auto st = s->scopesState();
    st.scopeRenderSize = QSizeF(200, 200);
    st.allScopesRenderSize = QSizeF(640, 360);
    s->setScopesState(st);
    ASSERT_TRUE(s->contentView());
    auto all = PLTapReceive::create("RT- All");

    // The view's frame cell (bottom right of the 2 x 2 tiling) tells which source frame a pass saw.
    const auto viewShows = [&](QRgb rgb) {
        const QImage v = s->viewImage();
        return !v.isNull() && v.size() == QSize(640, 360) && (v.pixel(480, 270) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    };
    std::atomic<std::thread::id> passThread{};
    std::atomic<long> logs{0};
    PLLogSetSink([&](const QByteArray&) {
        if (std::this_thread::get_id() == passThread.load())
            logs.fetch_add(1);
    });
    dsptest::RealTimeCounts counted;
    bool warm = false, followed = false;
    int passes = 0;
    std::thread render([&] {
        passThread = std::this_thread::get_id();
        // Warm up: the first passes may set things up (contexts, textures, graticules).
        for (int i = 0; i < 600 && !warm; ++i) {
            CanvasSeams::renderScopesPlugins();
            QThread::msleep(5);
            warm = all->allocAndSafelyGetBuffer() && viewShows(qRgb(255, 0, 0));
        }
        if (!warm)
            return;
        src->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 36, Qt::blue)));
        // Every pass from now on is counted; the new frame must still reach the view through them.
        for (int i = 0; i < 600 && !followed; ++i) {
            const auto once = dsptest::realTimeCountsDuring([] { CanvasSeams::renderScopesPlugins(); });
            counted.allocations += once.allocations;
            counted.locks += once.locks;
            ++passes;
            QThread::msleep(5);
            followed = viewShows(qRgb(0, 0, 255));
        }
    });
    render.join();
    PLLogSetSink(nullptr);
    ASSERT_TRUE(warm) << "the scopes never showed the first frame";
    EXPECT_TRUE(followed) << "the counted passes never brought the new frame to the view";
    EXPECT_TRUE(counted.clean()) << counted.allocations << " allocations, " << counted.locks << " locks in " << passes
                                 << " passes";
    EXPECT_EQ(logs.load(), 0);
    s->prepareToBeDeleted();
    src->prepareToBeDeleted();
}
#endif

TEST(Scopes, TheLastHoldDroppedOffMainDestroysThePluginAndItsViewOnMain)
{
    REQUIRE_GPU();
    auto src = PLTapSend::create("Hold Source", 2);
    ASSERT_TRUE(src);
    src->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 36, Qt::green)));
    // Who ends up with the last hold: a thread running a pass, or the scopes' own thread woken by
    // canvas passes, dropped from main while its passes are in flight.
    for (const bool woken : {false, true}) {
        SCOPED_TRACE(woken ? "the scopes' thread" : "a pass thread");
        auto s = Scopes::create();
        s->sourceTap()->setName("Hold Source");
        QWidget* view = s->contentView();
        ASSERT_TRUE(view);
        std::atomic<int> destroyed{0}, offMain{0}, tapsGone{0};
        QObject::connect(view, &QObject::destroyed, [&] {
            destroyed.fetch_add(1);
            if (!isMainThread())
                offMain.fetch_add(1);
        });
        // The teardown lets go of the plugin's taps, whose list change the tap pop-ups hear on
        // the posting thread: it must be main.
        PLObserverToken tapList(NotificationCenter::defaultCenter().addObserver(
            PLTapSendArrayChangedNotification, nullptr, [&](const auto&) {
                tapsGone.fetch_add(1);
                if (!isMainThread())
                    offMain.fetch_add(1);
            }));
        std::weak_ptr<Scopes> weak = s;
        std::atomic<bool> stop{false};
        std::thread pass;
        if (woken) {
            pass = std::thread([&] {
                while (!stop.load()) {
                    Scopes::renderAllScopesPlugins();
                    QThread::msleep(1);
                }
            });
            // Passes have run once the view shows a picture; the wakes go on while main lets go.
            const bool ran = PLWaitFor([&] { return !s->viewImage().isNull(); });
            if (!ran) {
                stop.store(true);
                pass.join();
            }
            ASSERT_TRUE(ran) << "no pass ever ran";
        } else {
            pass = std::thread([held = s]() mutable {
                held->renderCallback();
                QThread::msleep(50);   // main lets go meanwhile: this thread holds the last
                held.reset();
            });
        }
        s.reset();
        if (!woken)
            pass.join();
        const bool gone = PLWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return weak.expired() && destroyed.load() == 1;
        });
        stop.store(true);
        if (pass.joinable())
            pass.join();
        ASSERT_TRUE(gone) << "the plugin was never destroyed";
        EXPECT_GT(tapsGone.load(), 0);
        EXPECT_EQ(offMain.load(), 0) << "the plugin was torn down off the main thread";
    }
    src->prepareToBeDeleted();
}

namespace {

// The tap's picture after passes with the current state have finished on the GPU.
QImage settledPicture(Scopes& s, const QString& tapName)
{
    auto rx = PLTapReceive::create(tapName);
    for (int pass = 0; pass < 3; ++pass) {
        s.renderCallback();
        for (int i = 0; i < 400 && s.inFlightCount() > 0; ++i)
            QThread::msleep(2);
    }
    const auto f = rx->allocAndSafelyGetBuffer();
    return f && f->texture() ? CreateCGImageRefFromMTLTexture(f->texture()).convertToFormat(QImage::Format_ARGB32)
                             : QImage();
}

// Light grey pixels: the white graticule at 0.4 alpha over black, or over a dark scope.
int greyPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int lo = std::min({qRed(p), qGreen(p), qBlue(p)}), hi = std::max({qRed(p), qGreen(p), qBlue(p)});
            n += lo > 50 && hi - lo < 30;
        }
    return n;
}

}

TEST(Scopes, TapGraticulesGoIntoEveryTapOnlyWhenAskedAndPublished)
{
    REQUIRE_GPU();
    auto src = PLTapSend::create("Grat Source", 2);
    ASSERT_TRUE(src);
    src->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 36, Qt::red)));
    auto s = Scopes::create();
    s->setPluginName("Grat");
    s->sourceTap()->setName("Grat Source");
    auto off = s->scopesState();
    off.scopeRenderSize = QSizeF(200, 200);
    off.allScopesRenderSize = QSizeF(640, 360);
    off.vectorScopeState.drawType = 0;
    auto on = off;
    on.showGraticuleInTaps = true;
    auto unpublished = on;
    unpublished.publishToTaps = false;

    for (const char* tap : {"Grat- Waveform", "Grat- Point", "Grat- Vector", "Grat- All"}) {
        const QString name = QString::fromLatin1(tap);
        s->setScopesState(off);
        const QImage plain = settledPicture(*s, name);
        s->setScopesState(on);
        const QImage lined = settledPicture(*s, name);
        s->setScopesState(unpublished);
        const QImage bare = settledPicture(*s, name);
        ASSERT_FALSE(plain.isNull()) << tap;
        ASSERT_EQ(lined.size(), plain.size()) << tap;
        EXPECT_GT(greyPixels(lined), greyPixels(plain) + 100) << tap;
        // Not published, no graticule is built: the composite holds the scope alone.
        EXPECT_EQ(bare.size(), plain.size()) << tap;
        EXPECT_LE(greyPixels(bare), greyPixels(plain) + 5) << tap;
    }
    // The view keeps its own graticule flag.
    EXPECT_TRUE(s->scopesState().showGraticuleInPrev);
    s->prepareToBeDeleted();
    src->prepareToBeDeleted();
}
