#pragma once
// The movie player's class-wide button images (resources/FilePlayerButton-*.png, tinted from the
// theme). They sit here, below the movie player, because the layer audio stage's mute buttons
// wear one of them too. A theme edit ("PLRedrawButtonsNotification") empties the slots and posts
// kMediaPlayerAVFButtonImagesReload, on which everyone dressed from them dresses again.
//
// Threads: main (loading tints from the theme copy made there).
#include "ui/items/button/ButtonImageSlots.h"

#include <QString>

extern const QString kMediaPlayerAVFButtonImagesReload;   // "reloadAVFButtonImagesNotification"

namespace MediaPlayerAVFButtonImages {

// Slots, in the order of the resource names.
enum Slot { kPlayDirection, kPlayPause, kBack, kFwd, kMute, kResetInPoint, kResetOutPoint, kSetInOutPoint,
            kQuantize, kQuantizeReset };

// The slots; the first call also starts following theme edits.
ButtonImageSlots& shared();

} // namespace MediaPlayerAVFButtonImages
