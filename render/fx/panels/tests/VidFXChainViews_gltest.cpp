// The chains' views as the effect panels keep them: one per chain, gone with their chain.
#include "render/fx/panels/VidFXChainViews.h"

#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXSetUp.h"
#include "render/fx/panels/ObjectChainView.h"
#include "render/fx/panels/tests/FXPanelGLTestSupport.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

using ChainViews = FXPanelGLTest;

TEST_F(ChainViews, EachChainHasOneViewThatGoesWithTheChain)
{
    VidFXSetUp::initialize();
    auto a = VidFXChainManager::mainManager()->createChain();
    auto b = VidFXChainManager::mainManager()->createChain();
    QWidget* viewA = VidFXChainViews::viewFor(a);
    ASSERT_NE(viewA, nullptr);
    EXPECT_EQ(VidFXChainViews::viewFor(a), viewA);   // kept, not made again
    QWidget* viewB = VidFXChainViews::viewFor(b);
    ASSERT_NE(viewB, nullptr);
    EXPECT_NE(viewB, viewA);
    EXPECT_EQ(ObjectChainView::viewForChain(a.get()), viewA);

    const QPointer<QWidget> goneA(viewA);
    const QPointer<QWidget> keptB(viewB);
    a->prepareToBeDeleted();
    a.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(goneA.isNull());
    EXPECT_FALSE(keptB.isNull());

    // A chain that is not a video-effect chain, or is deleted, has none.
    EXPECT_EQ(VidFXChainViews::viewFor(LayerFXChain::createPassThroughChain()), nullptr);
    EXPECT_EQ(VidFXChainViews::viewFor(nullptr), nullptr);
    b->prepareToBeDeleted();
    EXPECT_EQ(VidFXChainViews::viewFor(b), nullptr);
    b.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(keptB.isNull());
}

} // namespace
