#pragma once
// The settings of a Video To DMX plugin that are not on its panel, edited in the one "Video to
// DMX Inspector" (workspace inspector): read start corner, direction, wrap, start port, colour
// model, RGBW variant (shown for RGBW only), start channel, pixels per universe and padding. The
// plugin inspects its VideoToDMXOptions, which stands for it, whenever it is inspected itself.
// Typed values pass through unchecked; the engine clamps them where it uses them.
//
// The start-port menu lists the DMX manager's dedicated outputs as "ARTNET - <subnet> -
// <universe>" (or the one item "No DMX Outputs available!") and is rebuilt on every
// "PLDMXSetupChangedNotification".
//
// Threads: inspect and uninspect from any thread (they only mark); everything else on main.
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/workspace/SharedInsp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <memory>

class M5DMXManager;
class VideoToDMX;

class VideoToDMXOptions : public MirxObject {
public:
    explicit VideoToDMXOptions(std::weak_ptr<VideoToDMX> plugin) : plugin_(std::move(plugin)) {}
    std::shared_ptr<VideoToDMX> plugin() const { return plugin_.lock(); }
    bool inspected() const { return inspected_; }
    // Inspects or uninspects itself in the shared inspector when the flag changes.
    void setInspected(bool on);

private:
    std::weak_ptr<VideoToDMX> plugin_;
    bool inspected_ = false;
};

class VideoToDMXOptionsInspector : public SharedInspector<VideoToDMXOptionsInspector> {
public:
    static constexpr const char* kInspectorName = "Video to DMX Inspector";
    VideoToDMXOptionsInspector();
    ~VideoToDMXOptionsInspector() override;
    QString className() const override { return QStringLiteral("VideoToDMXOptionsInspector"); }

    // Makes and registers the one inspector; harmless to repeat.
    void awakeFromNib();
    bool refresh() override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override { inspectThisObject(object); }
    // The manager whose outputs the start-port menu lists; the application's when none is set.
    void setDMXManager(const std::shared_ptr<M5DMXManager>& manager);
    void updatePortsMenu();

    // ---- actions (the widgets call them; tests may too)
    void popUpButtonUsed(QComboBox* sender);
    void textFieldUsed(QLineEdit* sender);

    QComboBox* readStartButton() const { return readStartButton_.data(); }
    QComboBox* readDirectionButton() const { return readDirectionButton_.data(); }
    QComboBox* readWrapModeButton() const { return readWrapModeButton_.data(); }
    QComboBox* startPortButton() const { return startPortButton_.data(); }
    QComboBox* colorSpaceButton() const { return colorSpaceButton_.data(); }
    QComboBox* colorModeRGBWButton() const { return colorModeRGBWButton_.data(); }
    QLineEdit* startChannelField() const { return startChannelField_.data(); }
    QLineEdit* pixelsPerUniverseField() const { return pixelsPerUniverseField_.data(); }
    QLineEdit* pixelPaddingField() const { return pixelPaddingField_.data(); }

private:
    std::shared_ptr<VideoToDMX> inspectedPlugin() const;

    std::weak_ptr<M5DMXManager> dmxManager_;
    PLObserverToken setupToken_;
    QPointer<QComboBox> readStartButton_, readDirectionButton_, readWrapModeButton_, startPortButton_,
        colorSpaceButton_, colorModeRGBWButton_;
    QPointer<QLineEdit> startChannelField_, pixelsPerUniverseField_, pixelPaddingField_;
};
