#pragma once
// "Cues Inspector": the workspace inspector of one Cue List plugin's options, shown while the
// plugin is inspected (one list at a time). Tab 0 the data sources, tab 1 the navigation
// receivers, tab 2 the time base (time mode, start time, sync, display rate, clock tempo), tab 3
// playback and display (loop, auto marks / follow / pause, preload, clip display, colour
// publishing, CSV export and merge). It keeps nothing itself: every control reads and writes the
// plugin's engine, whose setters keep the values in range.
//
// Threads: main; inspection from elsewhere only marks the tables for the next refresh.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include <atomic>
#include <memory>

class CuesEngine;
class CuesOptionsHost;
class CuesPluginOptionsInspectorDSController;
class CuesPluginOptionsInspectorNavController;

class CuesPluginOptionsInspector : public InspectorObject {
public:
    CuesPluginOptionsInspector();
    ~CuesPluginOptionsInspector() override;
    QString className() const override { return QStringLiteral("CuesPluginOptionsInspector"); }

    void awakeFromNib();
    bool refresh() override;
    void tabViewElementChanged();
    void updateTimeSignatureTextFields();
    void updateTimeTextFields();
    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    // Each shows the object alone.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    // The plugin of the first inspected options object; null without one.
    std::shared_ptr<CuesOptionsHost> plugin() const;

    // ---- actions (nothing without an inspected plugin)
    void timeSignatureModeButtonUsed();
    void displayModeButtonUsed();
    void clipDisplayPUBUsed();
    void checkBoxUsed(QCheckBox* sender);
    void textFieldUsed(PLNSTextField* sender);
    void exportToCSVButtonUsed();
    void mergeWithCSVButtonUsed();
    // The file name a CSV export proposes.
    static QString exportFileNameForPlugin(const QString& pluginName);
    // The export and import dialogs (also the list panel's "Cues" menu): on OK the folder is
    // remembered and the host writes or imports the chosen file. Main thread.
    static void runExportDialog(QWidget* parent, const std::shared_ptr<CuesOptionsHost>& host);
    static void runImportDialog(QWidget* parent, const std::shared_ptr<CuesOptionsHost>& host);

    // ---- the panel (tests and layout)
    PLNSTabView* tabView() const { return tabView_.data(); }
    CuesPluginOptionsInspectorDSController* dsController() const { return dsController_.get(); }
    CuesPluginOptionsInspectorNavController* navController() const { return navController_.get(); }
    PLPopUpButton* timeSignatureModeButton() const { return timeSignatureModeButton_.data(); }
    PLPopUpButton* displayModeButton() const { return displayModeButton_.data(); }
    PLPopUpButton* clipDisplayPUB() const { return clipDisplayPUB_.data(); }
    PLPopUpButton* timeSyncPickerPUB() const { return timeSyncPickerPUB_.data(); }
    PLNSTextField* startTimeField() const { return startTimeField_.data(); }
    PLNSTextField* syncOffsetField() const { return syncOffsetField_.data(); }
    PLNSTextField* displayFPSField() const { return displayFPSField_.data(); }
    PLNSTextField* defaultBPMField() const { return defaultBPMField_.data(); }
    PLNSTextField* clockBeatsPerMeasureField() const { return clockBeatsPerMeasureField_.data(); }
    PLNSTextField* clockDivisionsField() const { return clockDivisionsField_.data(); }
    QLabel* signatureUnitsField() const { return signatureUnitsField_.data(); }
    QCheckBox* slaveToSyncButton() const { return slaveToSyncButton_.data(); }
    QCheckBox* loopPlaybackButton() const { return loopPlaybackButton_.data(); }
    QCheckBox* publishRGBAButton() const { return publishRGBAButton_.data(); }
    QCheckBox* publishHSVAButton() const { return publishHSVAButton_.data(); }
    QCheckBox* preloadMediaButton() const { return preloadMediaButton_.data(); }
    QCheckBox* autoMarksButton() const { return autoMarksButton_.data(); }
    QCheckBox* autoFollowButton() const { return autoFollowButton_.data(); }
    QCheckBox* autoPauseButton() const { return autoPauseButton_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::shared_ptr<CuesEngine> _engine() const;

    std::atomic<bool> tablesNeedRefresh_{false};
    bool refreshing_ = false;
    QPointer<PLNSTabView> tabView_;
    std::unique_ptr<CuesPluginOptionsInspectorDSController> dsController_;
    std::unique_ptr<CuesPluginOptionsInspectorNavController> navController_;
    QPointer<PLPopUpButton> timeSyncPickerPUB_, timeSignatureModeButton_, displayModeButton_, clipDisplayPUB_;
    QPointer<PLNSTextField> startTimeField_, syncOffsetField_, displayFPSField_, defaultBPMField_, clockBeatsPerMeasureField_,
        clockDivisionsField_;
    QPointer<QLabel> signatureUnitsField_;
    QPointer<QCheckBox> slaveToSyncButton_, resumeOnDropoutButton_, loopPlaybackButton_, publishRGBAButton_, publishHSVAButton_,
        preloadMediaButton_, autoMarksButton_, autoFollowButton_, autoPauseButton_;
    QPointer<PLButton> exportButton_, mergeButton_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
