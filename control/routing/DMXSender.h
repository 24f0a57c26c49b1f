#pragma once
// The DMX kind of sender: writes values into the 512 channels of one of the DMX manager's
// dedicated output ports, from a chosen channel on, 8, 16 or 24 bits per value (most significant
// byte first), and marks the port changed; the manager's send pass transmits the universe at its
// own rate. Numbers take one value; colours become one of five layouts (grey, RGB, HSB, CMYK,
// RGBW) with three treatments of alpha. Repeated values are written again (no suppression).
// The port is identified by its position in the manager's dedicatedOutputs.
//
// Threads: writes from the threads that change owners' values, straight into the port's atomic
// channel bytes; settings, switches and loads from the main thread; the DMX setup notifications
// on the posting thread. portLock_ and the manager link's lock are leaves, never held while
// calling out.
//
// Teardown: prepareToBeDeleted leaves the inspector, drops the manager and the port and stops
// observing; afterwards writes, setters and switches do nothing.
#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/SenderManagerLink.h"
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QList>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

class DMXPort;
class M5DMXManager;

class DMXSender : public MIDIOSCDMXSender, public MIDIOSCDMXSenderClassPanes<DMXSender> {
public:
    using Ptr = std::shared_ptr<DMXSender>;
    static constexpr const char* kInspectorClassName = "DMXSenderInspector";
    enum : std::int32_t { TypeNumber = 1, TypeColor = 2 };
    static constexpr qint64 kNoPort = std::numeric_limits<qint64>::max();   // -1 in snapshots
    static constexpr int kChannelCount = 512;

    // With the application's DMX manager, taken when first needed.
    DMXSender();
    explicit DMXSender(const std::shared_ptr<M5DMXManager>& manager);
    ~DMXSender() override;

    void prepareToBeDeleted() override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }
    QString description() const override;

    // ---- Writes (force changes nothing here)
    void sendBOOL(bool value, bool force = false);   // writes nothing
    // The lowest 8, 16 or 24 bits; a negative value writes 0.
    void sendInt(std::int32_t value, bool force = false);
    // A normalised number scaled by the bit depth's maximum, rounded half away from zero and
    // clamped; NaN writes nothing.
    void sendFloat(double value, bool force = false);
    // An invalid colour writes nothing.
    void sendColor(const QColor& color, bool force = false);

    // What an owner sends for its value v normalised to 0..1: spread over lowIntVal..highIntVal
    // (from the top when inverted) when intNormalizeAndScaleFlag, else its own value in its own
    // range, truncated; nothing for NaN.
    std::optional<std::int32_t> intForValue(double v, double ownValue) const;

    // ---- Output
    void switchToOutPortAtIndex(qint64 index) override;
    void refreshOutPort() override;
    qint64 portNumber() const { return portNumber_.load(); }
    std::shared_ptr<DMXPort> outPort() const;
    double updateRate() const { return 1.0 / 44.0; }   // the DMX frame period owners assume

    // ---- Settings
    std::int32_t channel() const { return channel_.load(); }
    void setChannel(std::int32_t channel);   // 1-512, else refused
    std::int32_t lowIntVal() const { return lowIntVal_.load(); }
    void setLowIntVal(std::int32_t v);       // clamped to 0 .. the bit depth's maximum
    std::int32_t highIntVal() const { return highIntVal_.load(); }
    void setHighIntVal(std::int32_t v);
    bool intInvertFlag() const { return intInvertFlag_.load(); }
    void setIntInvertFlag(bool flag);
    bool intNormalizeAndScaleFlag() const { return intNormalizeAndScaleFlag_.load(); }
    void setIntNormalizeAndScaleFlag(bool flag);
    qint64 colorMode() const { return colorMode_.load(); }
    void setColorMode(qint64 mode);
    qint64 colorAlphaMode() const { return colorAlphaMode_.load(); }
    void setColorAlphaMode(qint64 mode);
    qint64 bitDepth() const { return bitDepth_.load(); }
    void setBitDepth(qint64 depth);          // 0-2 also set highIntVal to that depth's maximum
    qint64 colorRGBWMode() const { return colorRGBWMode_.load(); }
    void setColorRGBWMode(qint64 mode);      // 0 follows the user default "rgbwMode"

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- The conversions, as pure functions
    // 255, 65535, 16777215 for depths 0, 1, 2; 0 for any other depth.
    static qint64 maxForBitDepth(qint64 depth);
    // x × max rounded half away from zero, clamped to 0 .. max; nothing for NaN.
    static std::optional<qint64> integerForNormalized(double x, qint64 max);
    // The components a colour writes, 0..1 each, in order; a white mode of 0 is read as 1.
    static QList<double> colorComponents(const QColor& color, qint64 colorMode, qint64 alphaMode, qint64 rgbwMode);

private:
    void generalInit();
    std::shared_ptr<M5DMXManager> manager();
    std::shared_ptr<DMXPort> writablePort() const;
    // Writes `bytes` bytes of value from `channel` on, most significant first, each only when its
    // channel lies within the universe.
    static void writeBytes(DMXPort& port, std::int32_t channel, int bytes, qint64 value);
    void setupAboutToChange(const void* poster);
    void setupChanged(const void* poster);

    std::atomic<qint64> portNumber_{kNoPort};
    std::atomic<std::int32_t> channel_{1};
    std::atomic<std::int32_t> lowIntVal_{0};
    std::atomic<std::int32_t> highIntVal_{255};
    std::atomic<bool> intInvertFlag_{false};
    std::atomic<bool> intNormalizeAndScaleFlag_{true};
    std::atomic<qint64> colorMode_{1};
    std::atomic<qint64> colorAlphaMode_{0};
    std::atomic<qint64> bitDepth_{0};
    std::atomic<qint64> colorRGBWMode_{0};

    SenderManagerLink<M5DMXManager> manager_;

    mutable std::mutex portLock_;      // leaf lock
    std::weak_ptr<DMXPort> outPort_;

    PLObserverToken aboutToChangeToken_;
    PLObserverToken changedToken_;
};
