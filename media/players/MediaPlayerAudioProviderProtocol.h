#pragma once
// What a layer audio stage pulls its sound from (the movie player holder, the live-input
// provider). The interface lives with the audio models, which implement it below this folder.
#include "audio/PLAudioProvider.h"

using MediaPlayerAudioProviderProtocol = PLAudioProvider;
