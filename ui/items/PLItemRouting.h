#pragma once
// The routing every item carries (the UI items and the stand-alone colour and string items): the
// receivers that drive it (a new one goes in front), the senders that send its value out (a new
// one goes at the end), the description handed to every receiver, the flags that gate received
// values, and their snapshot keys ("rcvrs", "sndrs", "NoRcrNoVis"). The owner makes the elements
// (their classes and delegates are its own) and decides what a change shows.
// Threads: any. Locks, all leaves, never held while calling out except as noted: the two lists'
// reader/writer locks (receivers are given the description under the read lock; snapshots and
// inspection walk copies; elements are torn down after the lock is released), descriptionLock_.
// Flags are atomics.
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DataSender;
class MIDIOSCDMXSender;
class PLNodeReceiver;

class PLItemRouting {
public:
    using ReceiverList = QList<std::shared_ptr<PLNodeReceiver>>;
    using SenderList = QList<std::shared_ptr<DataSender>>;

    // ---- receivers
    ReceiverList receivers() const { return receivers_.lockCreateArrayCopy(); }
    qsizetype receiverCount() const { return receivers_.lockCount(); }
    void insertReceiver(const std::shared_ptr<PLNodeReceiver>& receiver) { receivers_.lockInsertObject(receiver, 0); }
    void appendReceiver(const std::shared_ptr<PLNodeReceiver>& receiver) { receivers_.lockAddObject(receiver); }
    // The list becomes `ordered`; nothing is torn down.
    void replaceReceivers(const ReceiverList& ordered) { receivers_.lockReplaceWithObjectsFromArray(ordered); }
    void clearReceivers();
    // Teardown outside the lock; how many there were / whether there was one at the index.
    qsizetype retireAllReceivers();
    bool retireReceiverAt(qint64 index);
    // The receiver at `from` is put back at `to` (an index of the list without it). False when
    // either is outside the list or they are equal.
    bool moveReceiver(qint64 from, qint64 to);
    // True when at least one receiver is enabled.
    bool usingAReceiver() const;
    // The receivers at the indices, ascending, stopping at the first index not below the count;
    // negative indices and null entries are skipped.
    static ReceiverList receiversAtIndices(const ReceiverList& receivers, const QList<qint64>& indices);
    // The first receiver, or `make`'s (inserted in front by it) when there is none.
    std::shared_ptr<PLNodeReceiver> firstReceiverOr(const std::function<std::shared_ptr<PLNodeReceiver>()>& make) const;

    // ---- senders
    SenderList senders() const { return senders_.lockCreateArrayCopy(); }
    qsizetype senderCount() const { return senders_.lockCount(); }
    void addSender(const std::shared_ptr<DataSender>& sender) { senders_.lockAddObject(sender); }
    qsizetype retireAllSenders();
    bool retireSenderAt(qint64 index);
    bool moveSender(qint64 from, qint64 to);
    // The first sender, or `make`'s (appended by it) when there is none.
    std::shared_ptr<DataSender> firstSenderOr(const std::function<std::shared_ptr<DataSender>()>& make) const;
    // Deletes every sender, then makes one per dictionary entry with `make` and loads the entry
    // into it (senders are never reused). An entry that is not a dictionary makes none.
    void loadSenders(const QVariantList& snapshots, const std::function<std::shared_ptr<DataSender>()>& make);

    // ---- description (labels the receivers in menus and inspector tables)
    QString description() const;
    void setDescription(const QString& description);
    // Hands it to every receiver.
    void describeReceivers(const QString& description) const;

    // ---- flags
    // False while a load or reset asked for no output.
    bool outputOnReceiverUpdate() const { return outputOnReceiverUpdate_.load(); }
    void setOutputOnReceiverUpdate(bool output) { outputOnReceiverUpdate_.store(output); }
    bool ignoreReceiversIfNotVisible() const { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool ignore) { ignoreReceiversIfNotVisible_.store(ignore); }

    // ---- snapshot keys
    // "rcvrs" and "sndrs" (only when not empty, in list order) and "NoRcrNoVis" (only when on).
    void addToSnapshot(QVariantMap& snapshot) const;
    // "NoRcrNoVis", off when missing.
    void loadIgnoreFlag(const QVariantMap& snapshot);

    // ---- inspection
    // Every receiver shown in its class's inspector is hidden, and every part of a sender that
    // `partsOf` names and that is shown (its pane asked to refresh). True when a sender part was.
    using SenderParts = std::function<QList<std::shared_ptr<MIDIOSCDMXSender>>(const DataSender& holder)>;
    bool uninspectAll(const SenderParts& partsOf) const;

private:
    MutLockArray<std::shared_ptr<PLNodeReceiver>> receivers_;
    MutLockArray<std::shared_ptr<DataSender>> senders_;
    mutable std::mutex descriptionLock_;   // leaf: description_
    QString description_;
    std::atomic<bool> outputOnReceiverUpdate_{true};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};
};
