#pragma once
// The source players that live in folders built on this one (the movie player needs the playback
// engine's holder and links this library). Each is set at the layers' class set-up; unset, the
// kind has no player and selecting it shows nothing.
#include "platform/foundation/PLSeam.h"

#include <memory>

class MediaPlayer;

namespace MediaPlayersSeams {

// A new movie player (movies, GIFs, PDFs), one per file player.
inline const PLSeam<std::shared_ptr<MediaPlayer>()> makeMoviePlayer{"MediaPlayers.makeMoviePlayer"};

} // namespace MediaPlayersSeams
