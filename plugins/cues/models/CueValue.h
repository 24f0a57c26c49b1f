#pragma once
// One cue of a cue list: at its start time on the list's time line it sets one target (a data
// source of the same list, by node name, or for a media cue a layer, by layer name) to one value.
// A group (type 1) holds an ordered list of sub-cues that share its start time (unless locked)
// and are enabled, locked and moved together. Each cue owns a bool jump receiver; when it fires
// the cue asks its owner to jump to it.
//
// Threads: edited on main, read by the control tick ("DSProc") and by the jump receiver's
// dispatching thread. Every field sits behind propLock_, held only for the read or write itself;
// callbacks, sub-cues and the receiver are called after it is released. The sub-cue list is a
// locked array walked through copies. Owner and parent are weak, so a cue keeps neither alive.
//
// Teardown: prepareToBeDeleted clears enabled, sets deleted, tears the jump receiver and the
// sub-cues down and drops the file. Getters of a deleted cue answer none, 0 or false.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class BoolNodeReceiver;
class CueValueDelegateProtocol;

class CueValue : public BoolReceiverDelegateProtocol,
                 public PLFileDelegateProtocol,
                 public std::enable_shared_from_this<CueValue> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<CueValue>;

    static Ptr createAtStartTime(double startTime);
    CueValue(Key, double startTime);
    ~CueValue() override;
    CueValue(const CueValue&) = delete;
    CueValue& operator=(const CueValue&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- plain fields (each set reports as noted, never while a snapshot loads)
    QString cueName() const;
    void setCueName(const QString& name);         // display changed
    QString targetName() const;
    void setTargetName(const QString& name);      // changed
    QString cueNote() const;
    void setCueNote(const QString& note);         // display changed
    std::int64_t type() const;
    void setType(std::int64_t type);              // changed
    void justSetType(std::int64_t type);          // no report
    std::int64_t fadeCurve() const;
    void setFadeCurve(std::int64_t curve);        // changed
    QString stringValue() const;
    void setStringValue(const QString& value);    // changed
    // A number (float 0 by default); other kinds of value are refused.
    QVariant numberValue() const;
    void setNumberValue(const QVariant& value);   // changed
    QColor colorValue() const;
    void setColorValue(const QColor& color);      // changed; an invalid colour is refused
    std::int32_t possibleValIndex() const;
    void setPossibleValIndex(std::int32_t index); // passed to sub-cues, no report
    std::uint64_t timeIndex() const;
    void setTimeIndex(std::uint64_t index);       // passed to sub-cues, no report

    // Start time: a locked cue keeps its own; a group passes the time to each sub-cue.
    // Read without the lock (the tick reads it for every target).
    double startTime() const { return deleted() ? 0.0 : startTimeMirror_.load(std::memory_order_relaxed); }
    void setStartTime(double time);               // changed, when stored
    void justSetStartTime(double time);           // no report
    bool enabled() const;
    void setEnabled(bool enabled);                // changed when it differs; always passed to sub-cues
    bool locked() const;
    void setLocked(bool locked);                  // display changed when it differs; passed to sub-cues

    // ---- values read as numbers (0 / false without a number)
    double doubleValue() const { return deleted() ? 0.0 : numberMirror_.load(std::memory_order_relaxed); }
    std::int32_t intValue() const;
    bool boolValue() const;
    // The value of the cue's type as text or number (see CueTypes); null for none and groups.
    QVariant currentTypeValue() const;

    // ---- owner and group
    std::shared_ptr<CueValueDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<CueValueDelegateProtocol>& delegate);
    Ptr parentCue() const;
    void setParentCue(const std::weak_ptr<CueValue>& parent);

    bool isGroup() const { return type() == 1; }
    bool insertSubCue(const Ptr& cue, std::int32_t index = 0);
    bool insertSubCues(const QList<Ptr>& cues, std::int32_t index = 0);
    void removeSubCue(const Ptr& cue);
    void removeSubCues(const QList<Ptr>& cues);
    std::int32_t subCueCount() const;
    Ptr subCueAtIndex(std::int32_t index) const;
    QList<Ptr> subCues() const;   // a copy; empty for a deleted cue
    // 1 all, 0 none, -1 some (a plain cue: its own flag).
    std::int64_t enabledState() const;
    std::int64_t lockedState() const;
    QString groupValue() const;   // the group's summary text; null for a plain cue

    // ---- media (type 64)
    QString filePath() const;
    void setFilePath(const QString& path);        // changed
    QString fileName() const;                     // the file name of the path
    // The media library's node for the path, which has the cue among its delegates while held.
    PLFilePtr fileObject() const;
    QString mediaFilePath() const;                // the node's media path; null without one
    // Asks the node to re-evaluate its status (media cues only).
    void updateFileStatus();
    // The node's icon; a stop mark when it has none; null without a node.
    QImage thumbnail() const;

    // ---- jump receiver
    std::shared_ptr<BoolNodeReceiver> jumpRxr() const;
    bool enabledReceiver() const;
    void setUIItemDescription(const QString& description);
    void jumpButtonUsed();

    // The data source named `name` replaced its possible values: the index follows its value.
    void cueValueDataSourceNamedPossibleValsChanged(const QString& name, const QVariantList& oldVals,
                                                    const QVariantList& newVals);

    // ---- snapshots
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    // Older snapshots kept "startTime" one frame early.
    void loadLegacySnapshot(const QVariantMap& snapshot, double fps);

    // ---- as the jump receiver's delegate
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

    // ---- as its media node's delegate (any thread)
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    // 12 while the owner preloads media, else 11; 1 once deleted.
    qint64 statusForFile(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;

private:
    void generalInit(double startTime);
    template <class T>
    void store(T& field, const T& value)
    {
        std::lock_guard g(propLock_);
        field = value;
    }
    void reportChanged();
    void reportDisplayChanged();
    void reportMediaUpdated();
    void dropFileObject();
    bool loadingSnapshot() const { return snapshotLoading_.load(); }
    void dissolveInto(const Ptr& group, std::int32_t index, bool front);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> snapshotLoading_{false};
    mutable std::mutex propLock_;   // leaf lock: every field below
    QString cueName_;
    QString targetName_;
    QString cueNote_;
    std::int64_t type_ = 0;
    std::int64_t fadeCurve_ = 0;
    double startTime_ = 0;
    bool enabled_ = true;
    bool locked_ = false;
    QString stringValue_{QStringLiteral("")};
    QVariant numberValue_{0.0f};
    QColor colorValue_{QColor::fromRgbF(0, 0, 0, 1)};
    std::int32_t possibleValIndex_ = -1;
    QString filePath_;
    PLFilePtr fileObject_;
    std::uint64_t timeIndex_ = 0;
    std::weak_ptr<CueValue> parentCue_;
    // Copies of startTime_ and of numberValue_ as a double, written with them under the lock and
    // read without it.
    std::atomic<double> startTimeMirror_{0};
    std::atomic<double> numberMirror_{0};
    std::weak_ptr<CueValueDelegateProtocol> delegate_;
    std::shared_ptr<BoolNodeReceiver> jumpRxr_;
    MutLockArray<Ptr> subCuesArray_;   // owned: a group owns its sub-cues
};
