#pragma once
// The Data IO group's OSC pane: the OSC manager's input and output ports, wildcard matching, the
// trigger mode of learned boolean receivers and the OSCQuery server with its addresses. Main
// thread.
#include "platform/foundation/PLObserverToken.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/models/PrefsMIDI.h"
#include "prefs/models/PrefsOSC.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;

class M6OSCPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6OSCPrefsController(QWidget* parent = nullptr, M5OSCManager::Ptr manager = M5OSCManager::mainManager());
    void awakeFromNib() override { loadPreferences(); }
    void clearPreferences() override;
    QStringList paneKeys() const override { return PrefsOSC::keys(); }
    void loadPreferencesForceRestoreDefaults(bool force) override;

    void oscRegexToggleUsed();
    void toggleOrValMatrixUsed(int row);
    void oscqEnableButtonUsed();
    void createNewInPortPressed();
    void deleteSelectedInPortPressed();
    void createNewOutPortPressed();
    void deleteSelectedOutPortPressed();

private:
    void reloadInPorts();
    void reloadOutPorts();
    void inCellEdited(QTableWidgetItem* item);
    void outCellEdited(QTableWidgetItem* item);
    void _updateOSCQStatusField();

    PrefsOSC model_;
    QCheckBox* oscRegexToggle_;
    QTableWidget* inPortTableView_;
    QTableWidget* outPortTableView_;
    QButtonGroup* toggleOrValMatrix_;
    QCheckBox* oscqEnabledButton_;
    QLabel* oscqStatusField_;
    PLObserverToken outPortsObserver_;
    bool reloading_ = false;
};

class QComboBox;

// The MIDI pane: which sources are enabled, natural note names, 14-bit control changes, the
// trigger mode of learned buttons and the clocks' default MIDI source.
class M6MIDIPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6MIDIPrefsController(QWidget* parent = nullptr, M5MIDIManager::Ptr manager = M5MIDIManager::mainManager());
    void awakeFromNib() override { loadPreferences(); }
    void clearPreferences() override;
    QStringList paneKeys() const override { return PrefsMIDI::keys(); }
    void loadPreferencesForceRestoreDefaults(bool force) override;
    void refreshStatus() override { reloadSources(); }

private:
    void reloadSources();

    PrefsMIDI model_;
    QTableWidget* sourcesTableView_;
    QCheckBox* naturalNoteNamesButton_;
    QCheckBox* fourteenBitButton_;
    QButtonGroup* toggleOrValMatrix_;
    QComboBox* defaultClockPopUp_;
    PLObserverToken setupObserver_;
    bool reloading_ = false;
};
