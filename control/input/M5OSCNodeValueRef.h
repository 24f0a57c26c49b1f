#pragma once
// Names one value, or one run of values shown as a single UI item, of a mirrored node's typed
// values (M5OSCNodeValue) by the node's address and the value's flat index. UI items, cues,
// senders and control surfaces keep it in their snapshots as {"a" address, "i" index,
// "c" count} to stay bound to a remote value.
// Any thread: the fields are guarded by a leaf lock (a node value renames its references while
// the UI reads them).
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <mutex>

class M5OSCNodeValueRef : public MirxObject {
public:
    using Ptr = std::shared_ptr<M5OSCNodeValueRef>;

    // nullptr when the address is null or the index negative. Count 1 unless given.
    static Ptr createWithAddress(const QString& address, std::int32_t index = 0, std::int32_t valueCount = 1);
    // nullptr unless the snapshot holds a string "a" and an index "i" in 0..2^31-1; "c" is read
    // when it is a number in the same range, else the count is 1.
    static Ptr createWithSnapshot(const QVariantMap& snapshot);
    // {"a", "i"}, or an empty map when the address is null or the index negative.
    static QVariantMap createIncompleteSnapFromAddress(const QString& address, std::int32_t index);

    M5OSCNodeValueRef(const QString& address, std::int32_t index, std::int32_t valueCount);   // use the factories

    QVariantMap createSnapshot() const;
    // Each usable entry replaces its field; others are ignored.
    void loadSnapshot(const QVariantMap& snapshot);
    // address + "_" + index: "/synth/osc_2".
    QString generateKeyString() const;

    QString address() const;
    void setAddress(const QString& address);   // a null address is ignored
    std::int32_t index() const;
    void setIndex(std::int32_t index);          // a negative index is ignored
    // How many values from index() on the reference covers as one UI item; 0 when an earlier
    // reference of the same run covers it.
    std::int32_t valueCount() const;
    void setValueCount(std::int32_t count);     // a negative count is ignored

    QString description() const override;       // "<M5OSCNodeValueRef /a:0-1>"

private:
    mutable std::mutex lock_;
    QString address_;
    std::int32_t index_ = 0;
    std::int32_t valueCount_ = 1;
};
