#pragma once
// The OSC kind of sender: one message per value to the address msgAddress through one of the OSC
// manager's output ports, with one argument typed by the sender type (boolean, integer, float,
// string, colour, or a nil / infinitum / no argument for momentary events). Values equal to the
// last one sent of their kind are dropped unless forced; floats may pass through a math
// expression in "$VAL" first. The port is found again by its label, else by its address and UDP
// port, whenever the port lists change, so it survives restarts and edits.
//
// Threads: sends from the threads that change owners' values, several at once; settings, port
// switches and loads from the main thread; port notifications on the posting thread. Locks, never
// two held together and none while reporting: the expression's own, lastSentLock_ (last
// values sent and should-send flags), outPortLock_ (port, its identification, msgAddress; held for
// writing while a message is handed to the port, so one sender's messages go out one at a time).
//
// Teardown: prepareToBeDeleted leaves the inspector, drops the manager and the port and stops
// observing; afterwards sends, setters, switches and refreshes do nothing.
#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/SenderManagerLink.h"
#include "control/routing/ValExpressionSetting.h"
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

class OSCManager;
class OSCMessage;
class OSCOutPort;

class OSCSender : public MIDIOSCDMXSender, public MIDIOSCDMXSenderClassPanes<OSCSender> {
public:
    using Ptr = std::shared_ptr<OSCSender>;
    static constexpr const char* kInspectorClassName = "OSCSenderInspector";
    enum : std::int32_t { TypeBool = 1, TypeInt = 2, TypeFloat = 4, TypeString = 8, TypeColor = 16, TypeMomentary = 32 };

    // With the application's OSC manager, taken when first needed.
    OSCSender();
    explicit OSCSender(const std::shared_ptr<OSCManager>& manager);
    ~OSCSender() override;

    void prepareToBeDeleted() override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }
    QString description() const override;

    // ---- Sends: nothing without a port or an address.
    void sendBOOL(bool value, bool force = false);
    void sendInt(std::int32_t value, bool force = false);        // 'i', or 'h' with sendAsLongLong
    // Through the expression when exprFlag (a failed evaluation or one that gives no finite
    // number leaves the value as it is); NaN and infinities are dropped. 'f' (clamped to the
    // 32-bit range) or 'd' with sendAsDouble.
    void sendFloat(double value, bool force = false);
    void sendString(const QString& value, bool force = false);   // a null string sends nothing
    void sendColor(const QColor& value, bool force = false);     // an invalid colour sends nothing
    void sendMomentary();                                        // never suppressed

    // ---- What owners send for their value v normalised to 0..1 (nothing for NaN)
    std::optional<bool> boolForValue(double v) const;
    std::optional<std::int32_t> intForValue(double v) const;
    // v itself (1 − v when inverted) when normalizeFlag, else the position in the owner's range.
    std::optional<double> floatForValue(double v, double rangeMin, double rangeMax) const;

    // ---- Output
    void switchToOutPortAtIndex(qint64 index) override;
    void refreshOutPort() override;
    std::shared_ptr<OSCOutPort> outPort() const;
    QString outputLabel() const;
    QString outputIPAddress() const;
    std::uint16_t outputPort() const;

    // ---- Settings (each reports and refreshes the inspector)
    QString msgAddress() const;
    void setMsgAddress(const QString& address);   // null allowed: nothing is sent
    double boolThreshVal() const { return boolThreshVal_.load(); }
    void setBoolThreshVal(double v);
    bool boolInvertFlag() const { return boolInvertFlag_.load(); }
    void setBoolInvertFlag(bool flag);
    std::int32_t lowIntVal() const { return lowIntVal_.load(); }
    void setLowIntVal(std::int32_t v);
    std::int32_t highIntVal() const { return highIntVal_.load(); }
    void setHighIntVal(std::int32_t v);
    bool intInvertFlag() const { return intInvertFlag_.load(); }
    void setIntInvertFlag(bool flag);
    bool normalizeFlag() const { return normalizeFlag_.load(); }
    void setNormalizeFlag(bool flag);
    bool floatInvertFlag() const { return floatInvertFlag_.load(); }
    void setFloatInvertFlag(bool flag);
    bool sendAsDouble() const { return sendAsDouble_.load(); }
    void setSendAsDouble(bool flag);
    bool sendAsLongLong() const { return sendAsLongLong_.load(); }
    void setSendAsLongLong(bool flag);
    qint64 momentarySenderType() const { return momentarySenderType_.load(); }
    void setMomentarySenderType(qint64 type);   // 0 nil, 1 infinitum, other: no argument
    bool exprFlag() const { return expression_.flag(); }
    void setExprFlag(bool flag);
    // Null and "$VAL" mean no expression; a text the parser refuses is kept with no effect.
    QString exprString() const { return expression_.string(); }
    void setExprString(const QString& text);

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

private:
    // Refreshes the inspector and lets the next value out.
    void senderTypeChanged() override;
    void generalInit();
    std::shared_ptr<OSCManager> manager();
    bool canSend() const;
    // Builds the message and hands it to the port, under the write lock of outPortLock_.
    void deliver(const std::function<void(OSCMessage&)>& fill);
    void letNextValuesOut();   // the boolean, integer and float should-send flags

    SenderManagerLink<OSCManager> manager_;

    mutable std::shared_mutex outPortLock_;
    std::weak_ptr<OSCOutPort> outPort_;
    QString outputLabel_;
    QString outputIPAddress_;
    std::uint16_t outputPort_ = 65535;
    QString msgAddress_ = QStringLiteral("/FromMirx/x");

    mutable std::mutex lastSentLock_;
    bool lastSentBoolVal_ = false;
    bool shouldSendBoolVal_ = true;
    std::int32_t lastSentIntVal_ = -1;
    bool shouldSendIntVal_ = true;
    double lastSentFloatVal_ = -1.0;
    bool shouldSendFloatVal_ = true;
    QString lastSentStringVal_;   // null: none sent yet
    bool shouldSendStringVal_ = true;
    QColor lastSentColorVal_;     // invalid: none sent yet
    bool shouldSendColorVal_ = true;

    std::atomic<double> boolThreshVal_{0.1};
    std::atomic<bool> boolInvertFlag_{false};
    std::atomic<std::int32_t> lowIntVal_{0};
    std::atomic<std::int32_t> highIntVal_{100};
    std::atomic<bool> intInvertFlag_{false};
    std::atomic<bool> normalizeFlag_{true};
    std::atomic<bool> floatInvertFlag_{false};
    std::atomic<qint64> momentarySenderType_{0};
    std::atomic<bool> sendAsDouble_{false};
    std::atomic<bool> sendAsLongLong_{false};

    ValExpressionSetting expression_;

    PLObserverToken outPortsChangedToken_;
    PLObserverToken inPortsChangedToken_;
    PLObserverToken outPortDeletionToken_;
};
