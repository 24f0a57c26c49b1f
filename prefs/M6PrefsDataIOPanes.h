#pragma once
// The Data IO group's OSC pane: the OSC manager's input and output ports, its dedicated sources,
// wildcard matching, the trigger mode of learned boolean receivers and the OSCQuery server with
// its addresses. Main thread.
#include "platform/foundation/PLObserverToken.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/models/PrefsMIDI.h"
#include "prefs/models/PrefsOSC.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class M6DedicatedSourcesBox;
class M6DedicatedMIDISourcePopoverController;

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
    M6DedicatedSourcesBox* dedicatedBox() const { return dedicated_; }

private:
    void reloadInPorts();
    void reloadOutPorts();
    void inCellEdited(QTableWidgetItem* item);
    void outCellEdited(QTableWidgetItem* item);
    void _updateOSCQStatusField();

    PrefsOSC model_;
    M6DedicatedSourcesBox* dedicated_;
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

// The MIDI pane: which sources are enabled, the dedicated sources (made and edited in the source
// editor), natural note names, 14-bit control changes, the trigger mode of learned buttons and
// the clocks' default MIDI source.
class M6MIDIPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6MIDIPrefsController(QWidget* parent = nullptr, M5MIDIManager::Ptr manager = M5MIDIManager::mainManager());
    void awakeFromNib() override { loadPreferences(); }
    void clearPreferences() override;
    QStringList paneKeys() const override { return PrefsMIDI::keys(); }
    void loadPreferencesForceRestoreDefaults(bool force) override;
    void refreshStatus() override { reloadSources(); }

    M6DedicatedSourcesBox* dedicatedBox() const { return dedicated_; }
    M6DedicatedMIDISourcePopoverController* sourcePopover() const { return sourcePopoverCtrlr_; }
    void addDedicatedPressed(QWidget* sender);
    void _showSourcePopoverForRow(const QString& key, const QString& name, QWidget* anchor, const QRect& cell);

protected:
    void hideEvent(QHideEvent* event) override;   // the editor goes with the pane

private:
    void reloadSources();
    void _makeSourcePopover();
    void showPopover(QWidget* anchor, const QRect& rect);

    PrefsMIDI model_;
    M5MIDIManager::Ptr midi_;
    M6DedicatedSourcesBox* dedicated_;
    M6DedicatedMIDISourcePopoverController* sourcePopoverCtrlr_ = nullptr;
    QTableWidget* sourcesTableView_;
    QCheckBox* naturalNoteNamesButton_;
    QCheckBox* fourteenBitButton_;
    QButtonGroup* toggleOrValMatrix_;
    QComboBox* defaultClockPopUp_;
    PLObserverToken setupObserver_;
    bool reloading_ = false;
};
