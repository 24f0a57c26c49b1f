/*
 * Passes questions about times and frames on to a player item and returns its answers as PLTime
 * values or texture images. The attached item is held weakly, so the calls that name no item lock
 * it first and answer zero time or null once it is gone. The overloads that take an item do
 * without that lock.
 */
#include "media/playback/avf/PLAVFVideoOutput.h"

#include "media/playback/avf/PLAVFPlayerItem.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>

void PLAVFVideoOutput::attachToPlayerItem(const std::shared_ptr<PLAVFPlayerItem>& item)
{
    item_ = item;
}

void PLAVFVideoOutput::detachFromPlayerItem(const std::shared_ptr<PLAVFPlayerItem>& item)
{
    // A late detach of an earlier item leaves a newer attachment in place.
    if (item_.lock() == item)
        item_.reset();
}

std::shared_ptr<PLAVFPlayerItem> PLAVFVideoOutput::attachedItem() const
{
    return item_.lock();
}

PLTime PLAVFVideoOutput::itemTimeForCVTimeStamp(const PLDisplayLinkTimeStamp& timeStamp)
{
    auto item = attachedItem();
    if (!item)
        return PLTime::make(0, 600);
    return itemTimeForCVTimeStamp(*item, timeStamp);
}

PLTime PLAVFVideoOutput::itemTimeForCVTimeStamp(const PLAVFPlayerItem& item, const PLDisplayLinkTimeStamp& timeStamp)
{
    // A time stamp without a finite host time is read as now, whereas itemTimeForHostTime answers
    // zero time for one.
    const double host = timeStamp.hostTimeSeconds();
    return PLTime::fromSeconds(item.itemTimeForHostTime(std::isfinite(host) ? host : item.hostSecondsNow()));
}

PLTime PLAVFVideoOutput::itemTimeForHostTime(double hostSeconds)
{
    auto item = attachedItem();
    if (!item || !std::isfinite(hostSeconds))
        return PLTime::make(0, 600);
    return PLTime::fromSeconds(item->itemTimeForHostTime(hostSeconds));
}

std::shared_ptr<PLMTLTextureImage> PLAVFVideoOutput::videoFrameForItemTime(PLTime time)
{
    auto item = attachedItem();
    if (!item)
        return nullptr;
    return videoFrameForItemTime(*item, time);
}

std::shared_ptr<PLMTLTextureImage> PLAVFVideoOutput::videoFrameForItemTime(PLAVFPlayerItem& item, PLTime time) const
{
    if (!time.isValid())
        return nullptr;
    auto frame = item.newFrameForItemTime(time.seconds());
    if (!frame.image)
        return nullptr;
    // Time and duration are set on the copy, not on the image the item returned.
    auto image = frame.image->copy();
    image->setTime(frame.ptsSeconds);
    // At 30000/1001 fps the duration comes to 20020 units, about 0.033367 s.
    const double fps = nominalFPS();
    // One frame at 600000 units per second, as the frame times are kept.
    image->setDuration(fps > 0 ? std::llround(600000.0 / fps) / 600000.0 : 0.0);
    return image;
}
