#pragma once
// The backend classes every movie player chooses from: the GIF and the PDF backend as
// candidates (asked in that order whether they play a URL) and the FFmpeg backend as the
// fallback for everything else. PLMoviePlayerBackendsSetUp registers them with the global
// registry; the shell calls it once at launch, before the first load.
//
// Threads: any (the registry copies under its lock); normally the main thread at launch.
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"
#include "platform/basics/PLTime.h"

struct PLMoviePlayerBackendsSettings {
    PLSecondsClock hostSeconds;   // "now" for every backend made; the monotonic clock when empty
};

// The classes, each making its backends with `settings`.
PLMoviePlayerBackendClasses PLMoviePlayerBackendClassesMake(const PLMoviePlayerBackendsSettings& settings = {});
// Registers PLMoviePlayerBackendClassesMake()'s classes with PLMoviePlayerBackendRegistry::global().
void PLMoviePlayerBackendsSetUp();
