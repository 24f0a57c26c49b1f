#include "analysis/plugins/Scopes.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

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
