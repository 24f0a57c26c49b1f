#pragma once
// The cell of one timecode output in the settings inspector's output table (identifier
// "MainCell", 52 points high): the output kind and, per kind, its page (MTC: MIDI destination and
// frame format; LTC: audio output, channel and frame format; OSC: output port and address), with
// the output's offset. The output is held weakly; after prepareToBeDeleted every action and
// refresh does nothing.
//
// Threads: main; the port and device notifications may arrive on any thread and hop to main.
#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

class PLNSTabView;
class PLNSTextField;
class PLPopUpButton;
class PLTimecodeField;
class TimecodePluginSender;

class TimecodePluginSenderCellView : public QWidget {
public:
    static constexpr int kRowHeight = 52;

    explicit TimecodePluginSenderCellView(QWidget* parent = nullptr);
    ~TimecodePluginSenderCellView() override;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_; }

    // Holds the output and shows it; ignored for none or after deletion. `displayFPS` is the
    // plugin source's display rate (the offset's rate).
    void refreshWithSender(const std::shared_ptr<TimecodePluginSender>& sender, double displayFPS = 30);
    void refresh();
    std::shared_ptr<TimecodePluginSender> sender() const;

    // ---- actions
    void typePUBUsed();
    void midiPUBUsed(PLPopUpButton* sender);
    void audioPUBUsed(PLPopUpButton* sender);
    void oscPUBUsed();
    void oscAddressFieldUsed();
    void offsetTimeFieldUsed();

    QPointer<PLPopUpButton> typePUB;
    QPointer<PLNSTabView> tabView;
    QPointer<PLPopUpButton> midiDstPUB, midiSMPTEPUB;
    QPointer<PLPopUpButton> audioPUB, audioChannelPUB, audioSMPTEPUB;
    QPointer<PLPopUpButton> oscPUB;
    QPointer<PLNSTextField> oscAddressField;
    QPointer<PLTimecodeField> offsetTimeField;

private:
    void generalInit();
    void _populateMIDIPUB();
    void _populateAudioPUB();
    void _populateAudioChannelPUB();
    void _populateOSCPUB();

    bool deleted_ = false;
    bool refreshing_ = false;
    double displayFPS_ = 30;
    mutable std::mutex senderLock_;   // a leaf: the holder only
    std::weak_ptr<TimecodePluginSender> sender_;
    std::vector<PLObserverToken> tokens_;
};
