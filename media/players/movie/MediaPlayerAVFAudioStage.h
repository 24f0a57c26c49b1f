#pragma once
// How a movie source player hands its holder to the layer's audio stage: the holder is the
// stage's provider while it is installed and the player is the layer's current source; the stage
// re-evaluates its output once a load finished (the movie's format, routing and whether it has
// audio are known only then), and lets go of the holder when the player is torn down.
// Threads: wherever the movie source player installs, finishes and tears down (main thread and
// its load paths); the stage's own locks keep these calls short.
#include <memory>

class MediaPlayer;
class PLMoviePlayerHolder;

namespace MediaPlayerAVFAudioStage {

// After the player swapped its holder from `old` to `holder` (either may be null).
void holderInstalled(const MediaPlayer& player, const PLMoviePlayerHolder* old,
                     const std::shared_ptr<PLMoviePlayerHolder>& holder);
// After a load finished, once the file's attributes are applied: the output and its volume.
void movieLoaded(const MediaPlayer& player);
// At teardown, with the holder installed then.
void playerTornDown(const MediaPlayer& player, const PLMoviePlayerHolder* holder);

} // namespace MediaPlayerAVFAudioStage
