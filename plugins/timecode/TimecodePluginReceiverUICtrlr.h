#pragma once
// The source panel of the timecode settings inspector: the source kind, and per kind its page
// (the MIDI source of MTC; the LTC audio input, its channel and a live status line; the data
// source with a button to its receiver's inspector; the generator's start time), the offset, jam
// sync and the display rate of the kinds that have no rate of their own. The receiver it shows is
// held weakly; after prepareToBeDeleted every action and refresh does nothing.
//
// Threads: main; the device notifications may arrive on any thread and hop to main.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/timecode/models/LTCReceiver.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class PLButton;
class PLNSTabView;
class PLNSTextLabel;
class PLPopUpButton;
class PLTimecodeField;
class QCheckBox;
class QPushButton;
class QWidget;
class TimecodePluginReceiver;

class TimecodePluginReceiverUICtrlr {
public:
    TimecodePluginReceiverUICtrlr();
    ~TimecodePluginReceiverUICtrlr();

    // Builds the panel's widgets into a view of its own (owned by `parent`) and answers it.
    QWidget* awakeFromNib(QWidget* parent);
    void prepareToBeDeleted();
    bool deleted() const { return deleted_; }

    // Holds the receiver and shows it. Ignored for none or after deletion.
    void refreshWithRxr(const std::shared_ptr<TimecodePluginReceiver>& rxr);
    void refresh();
    std::shared_ptr<TimecodePluginReceiver> rxr() const;

    // ---- actions
    void typePUBUsed();
    void midiPUBUsed();
    void audioPUBUsed(PLPopUpButton* sender);
    void inspectReceiverButtonUsed();
    void dsButtonUsed();
    void oscNodeChosen(const QString& address);
    void startTimeFieldUsed();
    void offsetTimeFieldUsed();
    void jamSyncButtonUsed();
    void smpteDisplayPUBUsed();

    // The LTC status line for a receiver's state; a lost signal says whether the input went
    // silent or carries audio that does not decode.
    static QString ltcStatusText(double sampleRate, double fps, bool signalDetected,
                                 LTCInputState state = LTCInputState::Waiting);

    // ---- the widgets (tests and layout)
    QPointer<PLPopUpButton> typePUB;
    QPointer<PLNSTabView> tabView;
    QPointer<PLPopUpButton> midiPUB;
    QPointer<PLPopUpButton> audioPUB;
    QPointer<PLPopUpButton> audioChannelPUB;
    QPointer<PLNSTextLabel> audioStatusLabel;
    QPointer<QPushButton> dsPUB;
    QPointer<PLButton> inspectReceiverButton;
    QPointer<PLTimecodeField> startTimeField;
    QPointer<PLTimecodeField> offsetTimeField;
    QPointer<QCheckBox> jamSyncButton;
    QPointer<PLNSTabView> smpteDisplayTabView;
    QPointer<PLPopUpButton> smpteDisplayPUB;

private:
    void _populateMIDIPUB();
    void _populateAudioPUB();
    void _populateAudioChannelPUB();
    void _observe();

    bool deleted_ = false;
    bool refreshing_ = false;
    mutable std::mutex rxrLock_;   // a leaf: the holder only
    std::weak_ptr<TimecodePluginReceiver> rxr_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // queued calls hold it weakly
    std::vector<PLObserverToken> tokens_;
};
