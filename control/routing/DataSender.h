#pragma once
// The holder an owner keeps in its list of senders: an enabled flag and at most one concrete
// sender, of the kind chosen by the user (none, MIDI, OSC or DMX). Each kind's sender is made with
// the holder's mask and default type for that kind. The holder caches the snapshot of its sender
// at every report, so switching away from a kind and back during a run brings its settings and
// output back, and saving never waits on a sender; only the active kind's settings are saved.
//
// Owners walk their holders, skip disabled ones, pick the sender by dataSenderType and call one
// of its send operations with their value converted by the sender's settings.
//
// Threads: kind switches, settings and snapshots on the main thread; the sender getters, enabled
// and dataSenderType from any thread (send paths); reports from a sender on the thread that
// changed it. No lock of the holder is held while it calls a sender or its owner.
//
// Teardown: prepareToBeDeleted clears the owner, tears the sender down and disables the holder;
// afterwards every setter and switch does nothing. A holder released without it runs it from its
// destructor.
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "platform/foundation/MirxObject.h"

#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DMXSender;
class MIDIOSCDMXSender;
class MIDISender;
class OSCSender;

class DataSender : public MirxObject,
                   public MIDIOSCDMXSenderDelegateProtocol,
                   public std::enable_shared_from_this<DataSender> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<DataSender>;
    enum Kind : std::int32_t { KindNone = 0, KindMIDI = 1, KindOSC = 2, KindDMX = 3 };

    // A holder for that owner (kept weakly); null, with a log line, for no owner.
    static Ptr createWithDelegate(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate);
    DataSender(Key, const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate);
    ~DataSender() override;
    DataSender(const DataSender&) = delete;
    DataSender& operator=(const DataSender&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- Masks and default types per kind; each is also passed on to the sender of that kind.
    void setOscSenderTypesMask(std::int32_t mask);
    std::int32_t oscSenderTypesMask() const { return masks_[KindOSC].load(); }
    void setOscSenderType(std::int32_t type);
    std::int32_t oscSenderType() const { return types_[KindOSC].load(); }
    void setMidiSenderTypesMask(std::int32_t mask);
    std::int32_t midiSenderTypesMask() const { return masks_[KindMIDI].load(); }
    void setMidiSenderType(std::int32_t type);
    std::int32_t midiSenderType() const { return types_[KindMIDI].load(); }
    void setDmxSenderTypesMask(std::int32_t mask);
    std::int32_t dmxSenderTypesMask() const { return masks_[KindDMX].load(); }
    void setDmxSenderType(std::int32_t type);
    std::int32_t dmxSenderType() const { return types_[KindDMX].load(); }

    // ---- The kind. Switching to a kind that has its sender does nothing; the old sender is torn
    // down, and when it was shown in its inspector the new one is shown in its own.
    void useNone();
    void useMIDI();
    void useOSC();
    void useDMX();
    std::int32_t dataSenderType() const { return dataSenderType_.load(); }
    std::shared_ptr<MIDISender> midiSender() const;
    std::shared_ptr<OSCSender> oscSender() const;
    std::shared_ptr<DMXSender> dmxSender() const;

    // The current kind's sender switches its output, made first when missing; kind none does
    // nothing.
    void switchToOutPortAtIndex(qint64 index);

    // A change of the flag reports as if the sender had changed.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_.load(); }

    std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol> delegate() const;
    void setDelegate(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate);

    // The cached snapshot of the current kind's sender plus "dataSenderType" and "enabled".
    QVariantMap createSnapshot() const;
    void addSnapshotToArray(QVariantList& array) const;
    // "dataSenderType" (0-3) and "enabled" when present; then the kind's sender is made when
    // missing and loads the same dictionary.
    void loadSnapshot(const QVariantMap& snapshot);

    // From the current sender: caches its snapshot, then tells the owner with this holder.
    void senderDetailsChanged(MirxObject* sender) override;

    QString description() const override;

private:
    using Senders = std::array<std::shared_ptr<MIDIOSCDMXSender>, 4>;
    void useKind(Kind kind);
    // Takes every sender out of the holder and tears them down outside the lock.
    void dropSenders();
    static void tearDown(const Senders& senders);
    std::shared_ptr<MIDIOSCDMXSender> senderOfKind(std::int32_t kind) const;
    void setMask(Kind kind, std::int32_t mask);
    void setType(Kind kind, std::int32_t type);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<std::int32_t> dataSenderType_{KindNone};
    std::array<std::atomic<std::int32_t>, 4> masks_{};   // by kind; [0] unused
    std::array<std::atomic<std::int32_t>, 4> types_{};

    mutable std::mutex delegateLock_;   // leaf lock
    std::weak_ptr<MIDIOSCDMXSenderDelegateProtocol> delegate_;

    mutable std::mutex sendersLock_;   // leaf lock: the senders by kind; [0] stays null
    Senders senders_;

    mutable std::mutex lastSnapLock_;   // leaf lock: the cached snapshots by kind
    std::array<std::optional<QVariantMap>, 4> lastSnaps_;
};
