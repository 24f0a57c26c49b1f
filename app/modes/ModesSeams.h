#pragma once
// Where the output modes read the screens from; tests put their own screen lists here.
#include "platform/foundation/PLSeam.h"

#include <QList>
#include <QRectF>

namespace ModesSeams {

// The screens' y-up global frames, the main screen first (ProjScreens::screenFrames); unset,
// ProjScreens::systemScreenFrames answers. Main thread.
inline const PLSeam<QList<QRectF>()> screenFrames{"Modes.screenFrames"};

} // namespace ModesSeams
