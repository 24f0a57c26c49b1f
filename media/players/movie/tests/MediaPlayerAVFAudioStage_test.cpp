/*
 * Checks which holder serves as a stage's audio provider while holders are installed, replaced,
 * ejected and torn down. holderInstalled() takes the player, the old holder and the new one, and
 * playerTornDown() the player and the holder it had. The steps share one stage and build on each
 * other, so their order matters.
 */
#include "media/players/movie/MediaPlayerAVFAudioStage.h"

#include "MoviePlayerTestKit.h"
#include "media/players/MediaPlayerAudioController.h"

#include <gtest/gtest.h>

using namespace movietest;

namespace {

class LayerPlayer : public MediaPlayer {
public:
    void loadFile(const std::shared_ptr<PLFile>&, const std::optional<QVariantMap>&) override {}
    void eject() override {}
    void setPlayerSize(const QSizeF&) override {}
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        return nullptr;
    }
    // The test switches this through current to act as a source that isn't the layer's.
    bool isLayersCurrentSource() const override { return current; }
    bool current = true;
};

} // namespace

TEST(MediaPlayerAVFAudioStage, theInstalledHolderOfTheCurrentSourceIsTheStagesProvider)
{
    auto stage = MediaPlayerAudioController::create();
    auto player = std::make_shared<LayerPlayer>();
    player->setAudioController(stage);
    const auto first = FakeHolder::make(), second = FakeHolder::make();

    MediaPlayerAVFAudioStage::holderInstalled(*player, nullptr, first);
    EXPECT_EQ(stage->audioProvider(), first);
    MediaPlayerAVFAudioStage::holderInstalled(*player, first.get(), second);
    EXPECT_EQ(stage->audioProvider(), second);

    // Ejected (no holder), or installed while another player is the layer's source: the stage lets go.
    MediaPlayerAVFAudioStage::holderInstalled(*player, second.get(), nullptr);
    EXPECT_EQ(stage->audioProvider(), nullptr);
    MediaPlayerAVFAudioStage::holderInstalled(*player, nullptr, first);
    // The stage holds first at this point, so letting go has something to show.
    player->current = false;
    MediaPlayerAVFAudioStage::holderInstalled(*player, first.get(), second);
    EXPECT_EQ(stage->audioProvider(), nullptr);

    // Another source's provider stays when this player clears a holder it no longer has installed.
    player->current = true;
    // The old holder is null since the stage has none. Tearing down with first, which isn't the
    // provider, must then leave second in place.
    MediaPlayerAVFAudioStage::holderInstalled(*player, nullptr, second);
    MediaPlayerAVFAudioStage::playerTornDown(*player, first.get());
    EXPECT_EQ(stage->audioProvider(), second);
    MediaPlayerAVFAudioStage::playerTornDown(*player, second.get());
    EXPECT_EQ(stage->audioProvider(), nullptr);
    stage->prepareToBeDeleted();
}
