#pragma once
// Sends the clip states of a media bin's grid back to the controller that triggers its slots, so
// that pads and buttons light up by state (0 empty, 1 ready, 2 waiting, 3 shown on a layer, 4 shown
// on the bin's current layer). The grid hands it its row trigger receivers with one state each;
// for a MIDI output every note or controller receiver gets its state's velocity on its own
// channel and number, for an OSC output every OSC receiver gets its state's values at its own
// address (without the leading "/OSC" of the address space) followed by each template's key path.
// The output kind and port belong to the data sender, chosen in the media bin's inspector, which
// calls resetToDefault after each change.
//
// Threads: updateReceivers from any thread, one whole update at a time (echoMsgLock_); the
// inspector edits the template list on main through its locked operations; snapshots on main.
// echoMsgLock_ is held while the senders are called (they never call back into it).
//
// Teardown: prepareToBeDeleted tears the data sender down; afterwards every operation does
// nothing and templatesForState answers an empty list. The destructor runs it when nobody did.
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "plugins/core/statesender/MBStateSenderTemplate.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QList>
#include <QPointF>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class DataSender;
class PLNodeReceiver;

// What the sender asks of its one shared inspector beyond the inspection itself.
class MBStateSenderInspectorProtocol {
public:
    virtual ~MBStateSenderInspectorProtocol() = default;
    // Any thread: the table is reloaded at the inspector's next refresh.
    virtual void setTablesNeedRefresh(bool flag) = 0;
};

class MBStateSender : public MirxObject,
                      public MIDIOSCDMXSenderDelegateProtocol,
                      public InspectableObjectProtocol,
                      public std::enable_shared_from_this<MBStateSender> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<MBStateSender>;
    using TemplateArray = MutLockArray<MBStateSenderTemplate::Ptr>;
    static constexpr const char* kInspectorClassName = "MBStateSenderInspector";
    static constexpr int kMIDISenderTypesMask = 5;   // single note, controller
    static constexpr int kOSCSenderTypesMask = 14;   // integer, float, string

    // A sender with a data sender of kind none and the built-in templates of that (none).
    static Ptr create();
    explicit MBStateSender(Key);
    ~MBStateSender() override;
    MBStateSender(const MBStateSender&) = delete;
    MBStateSender& operator=(const MBStateSender&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // {"dataSender": …, "templates": [template snapshots]}; empty once deleted.
    QVariantMap createSnapshot() const;
    // "dataSender" loads into the data sender; "templates" replaces the list (entries that are
    // not dictionaries are skipped).
    void loadSnapshot(const QVariantMap& snapshot);

    // The built-in set of the current output: the MIDI set for the MIDI output's name, the OSC set,
    // or nothing for no output and DMX.
    void resetToDefault();

    // One state per receiver, in the same order; lists of different lengths send nothing.
    void updateReceivers(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, const QList<qint64>& toStates);

    // The templates of that state in list order; empty once deleted.
    QList<MBStateSenderTemplate::Ptr> templatesForState(qint64 state) const;
    // From the last path component back: the first number found (the first run of digits of a
    // component of two characters or more) is y, the next one less one is x; -1 for what is
    // missing. "/MIDI/ch. 2/note [53]" gives (1, 53): the 0-based channel and the note.
    static QPointF coordinatesForSrcString(const QString& src);
    // The five templates for an output of that name (matched by prefix).
    static QList<MBStateSenderTemplate::Ptr> defaultsForMIDIDeviceNamed(const QString& name);
    static QList<MBStateSenderTemplate::Ptr> defaultsForOSC();

    // From the data sender: marks the inspector's table for a reload while inspected.
    void senderDetailsChanged(MirxObject* sender) override;

    std::shared_ptr<DataSender> dataSender() const { return dataSender_; }
    TemplateArray& templatesArray() { return templatesArray_; }
    const TemplateArray& templatesArray() const { return templatesArray_; }

    // ---- inspection (the one shared inspector, by its class name)
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("MBStateSender"); }
    static std::shared_ptr<InspectorPaneProtocol> sharedInspector();
    static void inspectThisObject(const Ptr& sender);
    // Leaves the low-level items and value-effect chains, then shows the sender alone.
    static void inspectThisObjectToo(const Ptr& sender);
    static void uninspectThisObject(const Ptr& sender);
    static void uninspectAll();
    static Ptr firstInspectedObject();

    QString description() const override;

private:
    void sendMIDIStates(const PLNodeReceiver& receiver, qint64 state);
    void sendOSCStates(const PLNodeReceiver& receiver, qint64 state);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::shared_ptr<DataSender> dataSender_;   // set once by create
    TemplateArray templatesArray_;
    std::mutex echoMsgLock_;   // one whole update
};
