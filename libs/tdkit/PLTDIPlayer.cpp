/*
 * Makes no player: both factories ignore the device and answer null on this platform.
 */
#include "libs/tdkit/PLTDIPlayer.h"

std::shared_ptr<PLTDISimplePlayer> PLTDISimplePlayer::createWithDevice(void* device)
{
    (void)device;
    return nullptr;
}

std::shared_ptr<PLTDIPlayer> PLTDIPlayer::createWithDevice(void* device)
{
    (void)device;
    return nullptr;
}
