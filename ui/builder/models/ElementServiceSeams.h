#pragma once
// What the elements ask of subsystems above this folder, which answer at their own set-up.
// Unset, the answers are the empty ones the elements' comments give.
//
// Threads: any.
#include "platform/foundation/PLSeam.h"

#include <QString>

#include <memory>

class MirxObject;
class PLMenuRep;
class PopUpButtonUIObjectProtocol;

namespace ElementServiceSeams {
// The clock plugins' menu: "-" then one item per clock titled with its name, or the single
// no-clocks item. Unset: the no-clocks item.
inline const PLSeam<std::shared_ptr<PLMenuRep>()> menuRepOfClockPlugins{"ClockPlugin.menuRepOfClockPlugins"};
// A controller that keeps `popUp` filled with the text-source assets (or, with `images`, with
// "<Direct Playback>" and the image assets) until it is released: each asset item carries the
// asset as represented object and its type as tag. Unset: the pop-up stays empty.
inline const PLSeam<std::shared_ptr<MirxObject>(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp, bool images)>
    connectSourceMenu{"AssetMgrTXTIMG.connectSourceMenu"};
} // namespace ElementServiceSeams

// Posted by the clock plugins when one is made, renamed or deleted.
inline const QString PLClockPluginsChangedNotificationName = QStringLiteral("PLClockPluginsChangedNotification");
