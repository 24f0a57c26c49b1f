/*
 * Keeps the player's audio stage matched to the installed movie holder, and does nothing for a
 * player without a stage.
 */
#include "media/players/movie/MediaPlayerAVFAudioStage.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/MediaPlayer.h"
#include "media/players/MediaPlayerAudioController.h"

namespace MediaPlayerAVFAudioStage {

void holderInstalled(const MediaPlayer& player, const PLMoviePlayerHolder* old,
                     const std::shared_ptr<PLMoviePlayerHolder>& holder)
{
    const auto stage = player.audioController();
    if (!stage)
        return;
    if (holder && player.isLayersCurrentSource()) {
        // Avoids setting the same holder again as provider.
        if (stage->audioProvider() != holder)
            stage->setAudioProvider(holder);
    } else if (old) {
        // Reached without a new holder, or when the player is not the layer's current source; the
        // old holder is named so that it is the one released.
        stage->clearAudioProvider(old);
    }
}

void movieLoaded(const MediaPlayer& player)
{
    if (const auto stage = player.audioController()) {
        stage->applyAudioOutput();
        stage->volumeControlsUsed();
    }
}

void playerTornDown(const MediaPlayer& player, const PLMoviePlayerHolder* holder)
{
    if (const auto stage = player.audioController(); stage && holder)
        stage->clearAudioProvider(holder);
}

} // namespace MediaPlayerAVFAudioStage
