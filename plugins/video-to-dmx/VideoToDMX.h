#pragma once
// The Video To DMX plugin (kind "VideoToDMX", base name "Video To DMX"): a video tap sampled to a
// small image 44 times a second and written, pixel after pixel, into the dedicated DMX outputs
// (VideoToDMXEngine). The panel holds the source pop-up, the black-out button, the crop element and the
// two copy size fields; the converted image is published on a tap of its own named after the plugin. The
// reading order, port, channels, padding and colour model are plain settings.
//
// Snapshot: the plugin's keys plus "rTap", "crop" (the crop element's), "size" ("{w, h}"), "blackOutButton" and the numbers
// "portIndex", "startChannel", "pixelsPerUniverse", "readStartCorner", "readDirection",
// "readWrapMode", "colorMode", "colorRGBWMode", "pixelPadding", stored and loaded as given.
//
// Threads: made, edited, snapshotted and torn down on main; the engine ticks on its own thread.
#include "plugins/core/PLPlugin.h"
#include "plugins/video-to-dmx/models/VideoToDMXEngine.h"

#include <QPointer>

#include <memory>

class PLButton;
class PLPopUpButton;
class PLTapReceive;
class PLTapSend;
class QLineEdit;
class RectangleElement;
class VideoToDMXOptions;

class VideoToDMX : public PLPlugin {
public:
    using Ptr = std::shared_ptr<VideoToDMX>;
    static constexpr const char* kClassName = "VideoToDMX";

    static Ptr create();
    ~VideoToDMX() override;
    static void classSetUp();

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }
    void prepareToBeDeleted() override;
    // Renames the own tap with the plugin.
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    // Inspects or uninspects the options in the "Video to DMX Inspector" with the plugin.
    void setInspected(bool inspected) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    VideoToDMXEngine& engine() { return *engine_; }
    std::shared_ptr<VideoToDMXOptions> options() const { return options_; }
    std::shared_ptr<PLTapReceive> rTap() const { return rTap_; }
    // The plugin's own tap, named after it, showing the converted image.
    std::shared_ptr<PLTapSend> sTap() const { return sTap_; }
    // "Crop Video Src": the crop, normalized; its size follows the source's frames.
    std::shared_ptr<RectangleElement> cropElement() const { return cropElement_; }
    // The size fields' action: the copy size becomes their integer values, unchecked.
    void resFieldUsed();
    void blackOutUsed();

protected:
    VideoToDMX();

private:
    void _finishCreation();
    void _showCopySize();

    std::unique_ptr<VideoToDMXEngine> engine_;
    std::shared_ptr<VideoToDMXOptions> options_;
    std::shared_ptr<PLTapReceive> rTap_;
    std::shared_ptr<PLTapSend> sTap_;
    std::shared_ptr<RectangleElement> cropElement_;
    QPointer<PLPopUpButton> tapPopUpButton_;
    QPointer<PLButton> blackOutButton_;
    QPointer<QLineEdit> widthField_;
    QPointer<QLineEdit> heightField_;
};
