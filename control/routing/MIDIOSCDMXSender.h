#pragma once
// The common base of the MIDI, OSC and DMX senders. A concrete sender knows its output, keeps the
// settings that say how an owner expresses its value, and transmits what it is handed. The base
// holds the current type (senderType), the mask of types the owner allows (only the interface
// reads it: a sender accepts any type), the inspected flag and the delegate, normally the holding
// DataSender, which is told of every change of settings, type or output.
//
// Threads: settings, output switches and snapshots from the main thread; sends from whichever
// thread changed the owner's value; getters from any thread. The delegate is called on the
// changing thread with no lock of the sender held.
//
// Teardown: prepareToBeDeleted clears the delegate and sets deleted; afterwards setters, switches
// and sends do nothing. Each concrete sender released without it runs its own from its destructor.
#include "control/routing/ClassPaneAccess.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "control/routing/SenderPaneProtocol.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class MIDIOSCDMXSender : public MirxObject {
public:
    using Ptr = std::shared_ptr<MIDIOSCDMXSender>;

    ~MIDIOSCDMXSender() override;
    MIDIOSCDMXSender(const MIDIOSCDMXSender&) = delete;
    MIDIOSCDMXSender& operator=(const MIDIOSCDMXSender&) = delete;

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // {"senderType": n}; the concrete senders add their keys at the same level.
    virtual QVariantMap createSnapshot() const;
    // "senderType", when it is an int32, is stored without a report.
    virtual void loadSnapshot(const QVariantMap& snapshot);

    // Set by the kind's inspector.
    void setInspected(bool inspected) { inspected_.store(inspected); }
    bool inspected() const { return inspected_.load(); }

    // Weak. Ignored once deleted; null clears it.
    void setDelegate(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate);
    std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol> delegate() const;

    // Store, then report to the delegate; ignored once deleted.
    void setSupportedTypesMask(std::int32_t mask);
    std::int32_t supportedTypesMask() const { return supportedTypesMask_.load(); }
    // A real change then runs senderTypeChanged.
    virtual void setSenderType(std::int32_t type);
    std::int32_t senderType() const { return senderType_.load(); }

    // The output by its position in the output menus of the sender's kind, and the output found
    // again from its stored identification; both report to the delegate.
    virtual void switchToOutPortAtIndex(qint64 index) = 0;
    virtual void refreshOutPort() = 0;

    // The class name of the kind's one shared inspector, and that inspector (null when none).
    virtual QString inspectorClassName() const = 0;
    static std::shared_ptr<SenderPaneProtocol> inspectorNamed(const QString& inspectorClassName);

protected:
    MIDIOSCDMXSender() = default;
    // The delegate's senderDetailsChanged with this sender; call with no lock held.
    void reportDetailsChanged();
    // When inspected, marks the kind's inspector for a refresh.
    void refreshInspectorIfInspected() const;
    // After setSenderType stored a different type and reported it.
    virtual void senderTypeChanged() {}
    // A setting or the output changed: reportDetailsChanged, then refreshInspectorIfInspected.
    void changed();
    // Stores a setting, then changed(); nothing once deleted.
    template <class T>
    void storeSetting(std::atomic<T>& field, T value)
    {
        if (deleted())
            return;
        field.store(value);
        changed();
    }
    // Takes this sender out of its inspector when it is shown there (teardown).
    void uninspectSelf();

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<std::int32_t> supportedTypesMask_{0};
    std::atomic<std::int32_t> senderType_{0};
    mutable std::mutex delegateLock_;   // leaf lock
    std::weak_ptr<MIDIOSCDMXSenderDelegateProtocol> delegate_;
};

// The class-level entry points of a sender kind.
template <class Kind>
using MIDIOSCDMXSenderClassPanes = ClassPaneAccess<Kind, SenderPaneProtocol>;
