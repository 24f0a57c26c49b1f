#pragma once
// "Clock Settings": the workspace inspector of one Clock plugin's settings that are not changed
// in performance: clock mode, the MIDI source or audio input followed, audio channels, beats per
// measure and divisions, how the plugin shows tempo, Ableton Link, the resume and resync
// options, the audio-tempo sliders (the plugin's own, shown here) and which MIDI destinations get
// the clock's MIDI clock. It shows the clock of its first inspected ClockSettingsController;
// every action reaches the engine through controller -> plugin -> engine and does nothing when a
// link of that chain is gone.
//
// Threads: main thread (updateModesMenu moves itself there); refresh requests from elsewhere only
// mark it as needing a refresh.
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class ClockDS;
class ClockPlugin;
class PLMenuRep;

class ClockSettingsInspector : public InspectorObject {
public:
    ClockSettingsInspector();
    ~ClockSettingsInspector() override;
    QString className() const override { return QStringLiteral("ClockSettingsInspector"); }

    // Builds the panel and observes the MIDI and audio device notifications (main thread with a
    // widget application; nothing otherwise).
    void awakeFromNib();
    bool refresh() override;
    void refreshModeUI();
    void updateModesMenu();
    void updateDevicesMenu();
    void updateChannelsMenu();
    void updateLevelViewValue();
    void reloadData();
    void prepareToBeDeleted() override;
    void setUIItemDescription(const QString& description) override;

    // ---- actions
    void displayTimeModeButtonUsed();
    void clockModeMenuUsed();
    void deviceMenuUsed();
    void channelMenuUsed();
    void setBeatsPerMeasure();
    void setDivisions();
    void abletonLinkButtonUsed();
    void abletonLinkStartStopSyncButtonUsed();
    void restartOnResumeButtonUsed();
    void resyncOnDownbeatButtonUsed();

    // ---- the MIDI clock output table: row 0 the virtual destination, row n destination n - 1
    int numberOfRows() const;
    QString titleForRow(int row) const;
    bool enabledForRow(int row) const;
    void setEnabledForRow(int row, bool enabled);

    // "No Peers", "(1 peer)", "(3 peers)".
    static QString linkPeersText(int peers);
    // The MIDI device menu: "<Default>", the virtual source, then every source (tag 1 each).
    static std::shared_ptr<PLMenuRep> midiDevicesMenuRep();

    // ---- the panel (tests and layout)
    PLNSTextField* beatsTextField() const { return beatsTextField_.data(); }
    PLNSTextField* divisionsTextField() const { return divisionsTextField_.data(); }
    PLPopUpButton* modeButton() const { return modeButton_.data(); }
    PLPopUpButton* devicePUB() const { return devicePUB_.data(); }
    PLPopUpButton* channelPUB() const { return channelPUB_.data(); }
    PLPopUpButton* displayTimeModeButton() const { return displayTimeModeButton_.data(); }
    QLabel* abletonLinkLabel() const { return abletonLinkLabel_.data(); }
    PLButton* abletonLinkButton() const { return abletonLinkButton_.data(); }
    PLButton* abletonLinkStartStopSyncButton() const { return abletonLinkStartStopSyncButton_.data(); }
    QProgressBar* levelView() const { return levelView_.data(); }
    QTableWidget* midiClockOutTableView() const { return midiClockOutTableView_.data(); }
    QCheckBox* restartOnResumeButton() const { return restartOnResumeButton_.data(); }
    QCheckBox* resyncOnDownbeatButton() const { return resyncOnDownbeatButton_.data(); }
    QWidget* sliderArea() const { return sliderArea_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::shared_ptr<ClockPlugin> _plugin() const;
    std::shared_ptr<ClockDS> _clock() const;
    void _placeSlider(PLSliderControl* slider, int index);

    QPointer<PLNSTextField> divisionsTextField_;
    QPointer<PLNSTextField> beatsTextField_;
    QPointer<PLPopUpButton> modeButton_;
    QPointer<PLPopUpButton> devicePUB_;
    QPointer<PLPopUpButton> channelPUB_;
    QPointer<PLPopUpButton> displayTimeModeButton_;
    QPointer<QWidget> sliderArea_;
    QPointer<QProgressBar> levelView_;
    QPointer<QLabel> abletonLinkLabel_;
    QPointer<PLButton> abletonLinkButton_;
    QPointer<PLButton> abletonLinkStartStopSyncButton_;
    QPointer<QTableWidget> midiClockOutTableView_;
    QPointer<QCheckBox> restartOnResumeButton_;
    QPointer<QCheckBox> resyncOnDownbeatButton_;
    std::vector<PLObserverToken> observers_;
    bool reloading_ = false;   // main: the table is being refilled
};
