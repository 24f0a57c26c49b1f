#pragma once
// The typed values of one node mirrored from a remote OSCQuery server, built from the node's
// TYPE string of OSC type tags and its VALUE and RANGE arrays: per value its type code, current
// value, minimum, maximum, allowed values and a reference (M5OSCNodeValueRef). Runs of alike
// values are grouped into one UI item (the run's first reference counts them, the others 0).
// It makes the message that sends the current values back, and takes in incoming messages.
//
// Types, ranges, allowed values and counts are fixed at construction; current values change by
// setVal and applyOSCMessage, the address by setAddress. A changed description makes a new object.
// Threads: built and updated on the OSCQuery client's threads, read on main. Every accessor holds
// the lock briefly and answers copies; under it only values and references are touched.
#include "control/input/M5OSCNodeValueRef.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCValue.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class M5OSCNodeValue {
public:
    using Ptr = std::shared_ptr<M5OSCNodeValue>;
    using ValueList = QList<OSCValue::Ptr>;

    // nullptr when the type string or the address is null. VALUE and RANGE are the parsed JSON
    // attributes (undefined when the node has none). A description that cannot be fully parsed
    // is logged and keeps the values read before the problem.
    static Ptr createWithTypeString(const QString& typeString, const QJsonValue& jsonValArray,
                                    const QJsonValue& jsonRangeArray, const QString& forAddress);

    const QString& typeTagString() const { return typeTagString_; }
    QString address() const;
    // Sets the address of the value and of every reference (the node was renamed or moved).
    // A null address is ignored.
    void setAddress(const QString& address);

    int numberOfValues() const;
    int numberOfUIItems() const;                                // references counting above 0
    M5OSCNodeValueRef::Ptr valueRefForUIItemIndex(int k) const; // the k-th of those, or nullptr
    M5OSCNodeValueRef::Ptr valueRefForIndex(int i) const;
    QList<M5OSCNodeValueRef::Ptr> valueRefs() const;

    // Out of range: 0 or nullptr.
    int valTypeForIndex(int i) const;
    OSCValue::Ptr currentValForIndex(int i) const;
    OSCValue::Ptr minValForIndex(int i) const;
    OSCValue::Ptr maxValForIndex(int i) const;
    std::optional<ValueList> possibleValsForIndex(int i) const;   // none when not declared
    // Replaces the current value; nothing for a null value or an index out of range.
    void setVal(const OSCValue::Ptr& value, int forIndex);

    // The current values to the node's address, typed as the TYPE string says ("[ff]i" sends an
    // array of two floats and an int). nullptr when the address is no OSC address.
    OSCMessage::Ptr createOSCMessage() const;
    // One value goes to index 0; several fill the values in order, arrays walked in place.
    void applyOSCMessage(const OSCMessage::Ptr& msg);

    // The UI item names of the references ("Slider/Toggle"), for node search filters; the names
    // come from InputSeams::uiItemTypeNameForValueRef, references without a name are left out.
    QString typeAndUIItemString() const;

    M5OSCNodeValue(const QString& typeString, const QString& address);   // use the factory

private:
    struct Run;   // values collected since the last flush, at one bracket level
    bool _parse(const QString& typeString, QJsonValue vals, QJsonValue ranges);
    void _flush(Run& run);

    const QString typeTagString_;

    mutable std::mutex valLock_;   // everything below; a leaf lock
    QString address_;
    QList<int> valueTypes_;
    ValueList currentVals_, minVals_, maxVals_;
    QList<std::optional<ValueList>> possibleVals_;
    QList<M5OSCNodeValueRef::Ptr> valueRefs_;
};
