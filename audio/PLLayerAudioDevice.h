#pragma once
// A layer's audio as a virtual input device, before (pre-fader) or after (post-fader) its volume
// and mute: named after the layer ("Layer 1", "Layer 1 (Pre-Fader)") with the UIDs
// "MirxLayerAudio:Layer 1" and "MirxLayerAudio:Layer 1:pre". Fed by one tap of the layer's stage,
// it forwards every buffer to its input delegates and to mix listeners (the layer mix devices).
// The tap runs only while somebody listens; only input delegates hold the stage's output.
// Threads: start/stop input, listeners and teardown on any thread (one lock, the stage is told
// outside it); delivery on the tap's thread, receivers called outside the lock.
#include "audio/LayerAudioTap.h"
#include "audio/LiveInputAudioLayerSource.h"
#include "audio/PLAudioDevice.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class LayerAudioStage;
class PLLayerAudioDevice;

class PLLayerAudioMixListener {
public:
    virtual ~PLLayerAudioMixListener() = default;
    // On the tap's thread; `time` is host seconds of frame 0. The buffer is the tap's: consume or
    // copy it before returning.
    virtual void layerAudioDevice(PLLayerAudioDevice* device, const PLAudioPCMBuffer& deliversMixBuffer,
                                  double atTime) = 0;
};

class PLLayerAudioDevice : public PLAudioDevice, public LayerAudioTapDelegate, public LiveInputAudioLayerSource {
    struct Key {
        explicit Key() = default;
    };

public:
    static QString deviceNameForLayerNamed(const QString& layerName, bool preFader);
    static QString deviceUIDForLayerNamed(const QString& layerName, bool preFader);

    // Null without a tap or a name. Makes itself the tap's delegate. The name is made unique
    // among the listed devices; the UID never is.
    static std::shared_ptr<PLLayerAudioDevice> create(const QString& layerName, bool preFader,
                                                      const std::shared_ptr<LayerAudioTap>& tap,
                                                      const std::shared_ptr<LayerAudioStage>& stage);
    PLLayerAudioDevice(Key, const QString& name, const QString& uid, bool preFader,
                       const std::shared_ptr<LayerAudioTap>& tap, const std::shared_ptr<LayerAudioStage>& stage);
    ~PLLayerAudioDevice() override;

    // Input delegates came or went (called by the device base).
    void startInput() override;
    void stopInput() override;

    // Null is ignored; held weakly.
    void addMixListener(const std::shared_ptr<PLLayerAudioMixListener>& listener);
    void removeMixListener(const std::shared_ptr<PLLayerAudioMixListener>& listener);

    void layerAudioTap(LayerAudioTap* tap, const PLAudioPCMBuffer& deliversAudioBuffer, double atTime) override;

    std::shared_ptr<LayerAudioStage> layerAudioStage() const override { return stage(); }

    bool preFader() const { return preFader_.load(); }
    void setPreFader(bool preFader) { preFader_.store(preFader); }
    std::shared_ptr<LayerAudioStage> stage() const;
    void setStage(const std::shared_ptr<LayerAudioStage>& stage);
    std::shared_ptr<LayerAudioTap> tap() const;
    QString deviceTypeName() const override { return QStringLiteral("Layers"); }
    qint64 deviceListingPriority() const override { return 0; }
    // "What this layer plays, before/after its volume and mute." with the format.
    QString deviceToolTip() const override;

    void prepareToBeDeleted() override;

private:
    void _updateTap();   // under listenLock_
    void notifyStage();

    mutable std::mutex listenLock_;   // everything below but the stage
    bool deletedHere_ = false;
    bool wantsStream_ = false;
    std::vector<std::weak_ptr<PLLayerAudioMixListener>> mixListeners_;
    bool tapOn_ = false;
    std::weak_ptr<LayerAudioTap> tap_;
    std::atomic<bool> preFader_{false};
    mutable std::mutex stageLock_;
    std::weak_ptr<LayerAudioStage> stage_;
};
