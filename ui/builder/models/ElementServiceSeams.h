#pragma once
// What the elements ask of subsystems above this folder, which answer at their own set-up.
// Unset, the answers are the empty ones the elements' comments give.
//
// Threads: any.
#include "platform/foundation/PLSeam.h"

#include <QString>

#include <functional>
#include <memory>

class MirxObject;
class PLAudioBandLevelsSource;
class PLMenuItemRep;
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
// The audio input menu with its "No Audio" item. Unset: a menu of "No Audio" only.
inline const PLSeam<std::shared_ptr<PLMenuRep>()> menuRepForAudioInputs{"PLAudioManager.menuRepForAudioInputs"};
// Puts at the top of an audio input menu the search item that filters `popUp`'s open menu, and a
// separator under it. Unset: the menu stays as it is.
inline const PLSeam<void(const std::shared_ptr<PLMenuRep>& menu, const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp)>
    addAudioInputSearchItem{"PLAudioInputPopUps.addAudioInputSearchItem"};
// True when the item chooses no input (headers, device-type submenus, "Clear Recent Sources", which
// it clears, the search item). Unset: false.
inline const PLSeam<bool(const std::shared_ptr<PLMenuItemRep>& item)> handleAudioInputMenuNonChoice{
    "PLAudioManager.handleAudioInputMenuNonChoice"};
// Starts capturing the input device of that name; `audioArrived` is told, off the audio thread,
// after audio has come in. Null when no device has the name. Unset: null.
inline const PLSeam<std::shared_ptr<PLAudioBandLevelsSource>(const QString& deviceName, std::function<void()> audioArrived)>
    startAudioBandLevelsSource{"PLAudioManager.startAudioBandLevelsSource"};
// Puts the device of that name first among the recent inputs. Unset: nothing.
inline const PLSeam<void(const QString& deviceName)> noteAudioInputChosen{"PLAudioManager.noteAudioInputChosen"};
} // namespace ElementServiceSeams

// Posted by the audio devices (audio/PLAudioManager.h, audio/PLAudioInputRecents.h).
inline const QString PLAudioDevicesChangedNotificationName = QStringLiteral("PLAudioDevicesChangedNotification");
inline const QString PLAudioDeviceRenamedNotificationName = QStringLiteral("PLAudioDeviceRenamedNotification");
inline const QString PLAudioInputRecentsChangedNotificationName = QStringLiteral("PLAudioInputRecentsChangedNotification");

// Posted by the clock plugins when one is made, renamed or deleted.
inline const QString PLClockPluginsChangedNotificationName = QStringLiteral("PLClockPluginsChangedNotification");
