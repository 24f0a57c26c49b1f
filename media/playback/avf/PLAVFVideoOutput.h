#pragma once
// How the movie backend pulls pictures of one video track. An output is attached to the
// player item of a load; the item's decode thread hands it the track's packets and the output
// decodes them into pictures the item may upload (only those it keeps are uploaded), and the
// display thread asks the output for the frame of an item time, which the item's cache answers.
// Each codec family has its own output (the native one for what FFmpeg decodes, on a hardware
// device where there is one; Hap goes to the GPU compressed), chosen by canHandleTrackInfo.
//
// Threads: made and attached on the backend's load thread; open/flush/decode on the item's
// decode thread only; the time and frame calls on the display thread, which the backend makes
// with the item it published (attach and detach are its load thread's); nominalFPS from any thread.
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "platform/basics/PLTime.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct AVPacket;
struct AVStream;
class PLAVFPlayerItem;
class PLMTLTextureImage;

class PLAVFVideoOutput {
public:
    virtual ~PLAVFVideoOutput() = default;

    virtual void attachToPlayerItem(const std::shared_ptr<PLAVFPlayerItem>& item);
    virtual void detachFromPlayerItem(const std::shared_ptr<PLAVFPlayerItem>& item);
    // The item time on screen at that refresh; zero time when not attached.
    virtual PLTime itemTimeForCVTimeStamp(const PLDisplayLinkTimeStamp& timeStamp);
    virtual PLTime itemTimeForHostTime(double hostSeconds);
    // The frame for that item time when it is new since the last one handed out, else null.
    // Its time() is the presentation time, its duration() one frame at nominalFPS (0 when unknown).
    virtual std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLTime time);
    // The same of a given item, which the caller holds: neither locks nor allocates once warm.
    static PLTime itemTimeForCVTimeStamp(const PLAVFPlayerItem& item, const PLDisplayLinkTimeStamp& timeStamp);
    std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLAVFPlayerItem& item, PLTime time) const;

    double nominalFPS() const { return nominalFPS_.load(); }
    void setNominalFPS(double fps) { nominalFPS_.store(fps); }

    // One decoded picture: its presentation time, and the call that uploads it (null on failure).
    struct Picture {
        double ptsSeconds = 0;
        std::function<std::shared_ptr<PLMTLTextureImage>()> upload;
    };
    using PictureSink = std::function<void(Picture& picture)>;

    // Decode thread. False and *message when the track cannot be decoded.
    virtual bool openDecoder(const AVStream* stream, QString* message) = 0;
    // Drops what the decoder holds (after a seek).
    virtual void flushDecoder() = 0;
    // Sends one packet of the track (null: end of stream, drain) and hands every finished
    // picture to `sink`; false when the packet cannot be decoded (the item goes on).
    virtual bool decodePacket(const AVPacket* packet, const PictureSink& sink) = 0;

protected:
    std::shared_ptr<PLAVFPlayerItem> attachedItem() const;

private:
    std::weak_ptr<PLAVFPlayerItem> item_;   // the attaching thread's
    std::atomic<double> nominalFPS_{0};
};
