/*
 * Builds one set of button images for the whole process on the first request. From then on a theme
 * redraw notice empties the set, refreshes the tints and tells its users to dress again, in that
 * order.
 */
#include "media/players/MediaPlayerAVFButtonImages.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/items/button/ButtonUIObject.h"

#include <mutex>

const QString kMediaPlayerAVFButtonImagesReload = QStringLiteral("reloadAVFButtonImagesNotification");

ButtonImageSlots& MediaPlayerAVFButtonImages::shared()
{
    static ButtonImageSlots images{{"FilePlayerButton-PlayDirection", "FilePlayerButton-PlayPause", "FilePlayerButton-Back",
                                    "FilePlayerButton-Fwd", "FilePlayerButton-Mute", "FilePlayerButton-ResetInPoint",
                                    "FilePlayerButton-ResetOutPoint", "FilePlayerButton-SetInOutPoint",
                                    "FilePlayerButton-Quantize", "FilePlayerButton-QuantizeReset"}};
    static std::once_flag classSetUp;
    std::call_once(classSetUp, [] {
        NotificationCenter::defaultCenter().addMainThreadObserver(
            QStringLiteral("PLRedrawButtonsNotification"), nullptr, [](const PLNotification&) {
                // The clearing and the new colours come before the post, so an observer that
                // dresses in answer to it cannot get an image in the old tint.
                images.clear();
                ButtonUIObject::refreshButtonColorDict();   // the tints come from the new theme
                NotificationCenter::defaultCenter().post(kMediaPlayerAVFButtonImagesReload);
            });
    });
    return images;
}
