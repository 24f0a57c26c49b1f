#pragma once
// The "Comm Display" plugin: a monitor of incoming control data. Its pop-up picks one kind of
// input (0 nothing, 1 MIDI, 2 OSC, 3 HID); it then observes that kind's detect notifications and
// shows the last ten messages as text, newest first. It only observes: nothing is routed or
// published. The pause button freezes the list, the clear button empties it. The snapshot keeps
// the three controls ("type", "pause", "clear"), never the list.
//
// Threads: the handlers run on the posting threads (the MIDI callback thread, the OSC ports'
// threads, the HID thread); the line list is changed under its own lock, and the text is shown on
// main through a weak hand-off. Controls, snapshots and teardown are main-thread work.
#include "plugins/core/PLPlugin.h"

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct PLNotification;

class CommDisplay : public PLPlugin {
public:
    static constexpr const char* kClassName = "CommDisplay";
    static constexpr qsizetype kMaxLines = 10;
    enum Type : int { TypeNone = 0, TypeMIDI = 1, TypeOSC = 2, TypeHID = 3 };

    // Registers the kind's factory.
    static void classSetUp();
    // A new display with its controls bound to it (what the factory makes).
    static std::shared_ptr<CommDisplay> create();

    CommDisplay();   // use create(): the controls need the shared plugin as their target
    ~CommDisplay() override;

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;

    // ---- the controls' actions (main thread)
    void typePopUpButtonUsed();
    void pauseButtonUsed();
    void clearButtonUsed();

    // ---- the handlers (posting thread)
    void midiCallback(const PLNotification& note);
    void dedMidiCallback(const PLNotification& note);
    void oscCallback(const PLNotification& note);
    void hidCallback(const PLNotification& note);

    PLPopUpButton* typePopUpButton() const { return typePopUpButton_.data(); }
    PLButton* pauseButton() const { return pauseButton_.data(); }
    PLButton* clearButton() const { return clearButton_.data(); }
    QPlainTextEdit* contentsField() const { return contentsField_.data(); }
    // The lines, newest first (any thread).
    QStringList lines() const { return stringArray_.lockCreateArrayCopy(); }
    bool paused() const { return paused_.load(); }

private:
    void bindControls();
    void stopObserving();
    void observe(const QString& name, void (CommDisplay::*handler)(const PLNotification&));
    // Inserts the line in front, trims to kMaxLines and shows the text.
    void addLine(const QString& line);
    // Empties the list and the field; text of lines added before is no longer shown.
    void emptyList();
    void showText(const QString& text, quint64 seq);

    QPointer<PLPopUpButton> typePopUpButton_;
    QPointer<PLButton> pauseButton_;
    QPointer<PLButton> clearButton_;
    QPointer<QPlainTextEdit> contentsField_;
    MutLockArray<QString> stringArray_;
    std::atomic<bool> paused_{false};
    quint64 seq_ = 0;        // under the list's lock: one more for every change of the list
    quint64 shownSeq_ = 0;   // main thread: the change the field shows (older texts are stale)
    std::mutex observerLock_;   // a leaf: observers_
    std::vector<PLObserverToken> observers_;
};
