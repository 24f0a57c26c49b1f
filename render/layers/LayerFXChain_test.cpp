/*
 * Checks the pass-through chain and how createChain() picks between it and one made by the
 * LayerSeams factory. The tests drive a chain through its public interface, with a counting effect
 * showing which messages reach the objects. The factory is shared static state, so the fixture
 * resets it after each test.
 */
#include "render/layers/LayerFXChain.h"

#include "app/canvas/PLFrame.h"
#include "platform/foundation/PLSeam.h"
#include "render/layers/LayerSeams.h"

#include <gtest/gtest.h>

namespace {

// An effect that counts the messages it sees and leaves the frame alone.
class CountingEffect : public ObjectChainObject {
public:
    QString className() const override { return QStringLiteral("CountingEffect"); }
    void processPassedPtr(ObjectChainMessage* message) override
    {
        // Only a video chain message counts; a message of another type would leave seen as it was.
        if (dynamic_cast<VidFXChainMsgPtr*>(message))
            ++seen;
    }
    int seen = 0;
};

class LayerFXChainTest : public ::testing::Test {
protected:
    // Without the reset, a factory set by one test would still answer createChain() in the next.
    void TearDown() override { LayerSeams::makeVidFXChain.reset(); }
};

TEST_F(LayerFXChainTest, PassThroughChainLeavesTheFrameAsItWas)
{
    // No factory is set here, so createChain() falls back to the pass-through chain.
    const auto chain = LayerFXChain::createChain();
    ASSERT_TRUE(chain);
    const auto frame = PLFrame::createWithTexture(nullptr);
    VidFXChainMsgPtr message(frame, nullptr);
    chain->passPtrThruChain(&message);
    chain->passPtrThruChain(nullptr);
    EXPECT_EQ(message.frame(), frame);
    EXPECT_EQ(frame->texture(), nullptr);
}

TEST_F(LayerFXChainTest, SnapshotComesBackAsLoaded)
{
    const auto chain = LayerFXChain::createPassThroughChain();
    const QVariantMap snap{{QStringLiteral("chainName"), QStringLiteral("Glow")},
                           {QStringLiteral("itemArray"),
                            QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("BlurFX")}}}}};
    chain->loadSnapshot(snap);
    EXPECT_EQ(chain->createSnapshot(), snap);
    // The pass-through chain counts the itemArray entries of its snapshot, not its live objects,
    // so one loaded item counts although no effect was made for it.
    EXPECT_EQ(chain->count(), 1);
    chain->prepAndRemoveAllObjects();
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(chain->createSnapshot().contains(QStringLiteral("itemArray")));
}

TEST_F(LayerFXChainTest, AddedEffectsSeeEveryFrameAndAreTornDownWithTheChain)
{
    const auto chain = LayerFXChain::createPassThroughChain();
    const auto a = ObjectChainObject::create<CountingEffect>();
    const auto b = ObjectChainObject::create<CountingEffect>();
    chain->addObject(a);
    chain->addObject(b);
    // Null is turned away before the list or the snapshot changes, which is why the count below is
    // 2 and not 3.
    chain->addObject(nullptr);
    EXPECT_EQ(chain->count(), 2);
    VidFXChainMsgPtr message(PLFrame::createWithTexture(nullptr), nullptr);
    chain->passPtrThruChain(&message);
    EXPECT_EQ(a->seen, 1);
    EXPECT_EQ(b->seen, 1);

    chain->prepareToBeDeleted();
    EXPECT_TRUE(chain->deleted());
    EXPECT_TRUE(a->deleted());
    chain->passPtrThruChain(&message);
    // Still 1: a deleted chain returns before it reaches its objects, and its list was emptied as
    // well.
    EXPECT_EQ(a->seen, 1);
    chain->loadSnapshot({{QStringLiteral("chainName"), QStringLiteral("late")}});
    // The late load was ignored, and a deleted chain answers an empty snapshot in any case.
    EXPECT_TRUE(chain->createSnapshot().isEmpty());
}

TEST_F(LayerFXChainTest, TheEffectsSubsystemMakesTheChainWhenItCan)
{
    const auto made = LayerFXChain::createPassThroughChain();
    LayerSeams::makeVidFXChain.set([made] { return made; });
    EXPECT_EQ(LayerFXChain::createChain(), made);
    // A factory that answers nothing leaves the tab with a working chain.
    LayerSeams::makeVidFXChain.set([] { return std::shared_ptr<LayerFXChain>(); });
    EXPECT_TRUE(LayerFXChain::createChain());
}

TEST_F(LayerFXChainTest, AudioSourceIsHeldWeakly)
{
    const auto chain = LayerFXChain::createPassThroughChain();
    auto source = std::make_shared<PLFrame>();
    chain->setAudioSource(source);
    EXPECT_EQ(chain->audioSource(), source);
    // This drops the last strong reference, so the chain's weak pointer has nothing left to lock.
    source.reset();
    EXPECT_EQ(chain->audioSource(), nullptr);
}

} // namespace
