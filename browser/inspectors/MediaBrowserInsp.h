#pragma once
// "Media Bin Options": the workspace inspector of one media bin (its clip grid model), a tab view
// of Triggers (0), Control (1), Menus (2), Sending (3) and Options (4), each run by its controller
// on the inspector's first inspected bin. Which tab shows decides which of the bin's receivers
// and senders the low-level inspectors show, and starts or stops continuous learning of trigger
// items. One instance exists (registerInstance); every bin reaches it by its class name. It holds
// one bin at a time: inspectThisObjectToo replaces.
//
// Main thread, except the inspection calls and setTablesNeedRefresh (any thread: they only set
// flags; the chain manager's refresh tick does the rest).
#include "browser/inspectors/MBInspLayerController.h"
#include "browser/inspectors/MBInspNavController.h"
#include "browser/inspectors/MBInspSenderController.h"
#include "browser/inspectors/MBInspTriggerItemController.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/workspace/InspObject.h"

#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

class MediaBrowserInspector;
class MediaBrowserTriggerViewModel;

// The Options tab: seven settings of the bin, each mirrored here and passed on to the bin.
class MBInspectorDisplayController {
public:
    explicit MBInspectorDisplayController(MediaBrowserInspector* inspector);
    ~MBInspectorDisplayController();

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);
    void refresh();
    void displayModePopUpButtonUsed();

    int columns() const { return columns_; }
    void setColumns(int columns);
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    int displayMode() const { return displayMode_; }
    void setDisplayMode(int mode);
    bool drawReceiverTitles() const { return drawReceiverTitles_; }
    void setDrawReceiverTitles(bool on);
    bool preloadFiles() const { return preloadFiles_; }
    void setPreloadFiles(bool on);
    double iconAspectRatio() const { return iconAspectRatio_; }
    void setIconAspectRatio(double ratio);
    bool skipClipsOnOtherLayers() const { return skipClipsOnOtherLayers_; }
    void setSkipClipsOnOtherLayers(bool on);

    PLPopUpButton* displayModePopUpButton() const { return displayModePopUpButton_; }

private:
    void _showValues();   // the controls other than the pop-up follow the properties

    MediaBrowserInspector* inspector_;
    int columns_ = 6;
    bool autoSize_ = true;
    int displayMode_ = 2;
    bool drawReceiverTitles_ = true;
    bool preloadFiles_ = false;
    double iconAspectRatio_ = 0.64;
    bool skipClipsOnOtherLayers_ = false;
    bool showing_ = false;   // main: the controls are being set from the properties
    QPointer<PLPopUpButton> displayModePopUpButton_;
    QPointer<QSpinBox> columnsField_;
    QPointer<QCheckBox> autoSizeButton_;
    QPointer<QCheckBox> drawReceiverTitlesButton_;
    QPointer<QCheckBox> preloadFilesButton_;
    QPointer<QDoubleSpinBox> iconAspectRatioField_;
    QPointer<QCheckBox> skipClipsOnOtherLayersButton_;
};

class MediaBrowserInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorClassName = "MediaBrowserInspector";
    enum Tab { TriggersTab = 0, ControlTab = 1, MenusTab = 2, SendingTab = 3, OptionsTab = 4 };

    // Made on the first call and registered with the inspector chain.
    static std::shared_ptr<MediaBrowserInspector> registerInstance();

    MediaBrowserInspector();   // named "Media Bin Options", a workspace inspector
    ~MediaBrowserInspector() override;
    QString className() const override { return QString::fromLatin1(kInspectorClassName); }

    // Builds the panel (a widget application only) and observes the hardware-learn flag.
    void awakeFromNib();
    void prepareToBeDeleted() override;

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;

    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    void setTablesNeedRefresh(bool flag);
    // The bins ask for a refresh when their items change: the shown tab is rebuilt then.
    void setNeedsRefresh(bool needs) override;
    // The tab view's action and the rebuild of the shown tab.
    void tabViewElementChanged();
    void hardwareLearnFlagChangedNotification();

    // The first inspected bin, and the bin when exactly one is inspected.
    std::shared_ptr<MediaBrowserTriggerViewModel> inspectedBin() const;
    std::shared_ptr<MediaBrowserTriggerViewModel> singleInspectedBin() const;
    QString title() const { return title_; }

    int selectedTab() const;
    void selectTab(int tab);   // fires tabViewElementChanged
    PLNSTabView* tabView() const { return tabView_; }

    MBInspectorTriggerItemController& itemController() { return *itemController_; }
    MBInspectorNavController& navController() { return navController_; }
    MBInspectorLayerController& layerController() { return layerController_; }
    MBInspectorSenderController& senderController() { return senderController_; }
    MBInspectorDisplayController& displayController() { return displayController_; }

private:
    std::atomic<bool> tablesNeedRefresh_{true};
    std::atomic<int> selectedTab_{TriggersTab};
    QString title_;
    QPointer<PLNSTabView> tabView_;
    QPointer<QWidget> loadTemplateView_;
    std::vector<PLObserverToken> observers_;
    std::shared_ptr<MBInspectorTriggerItemController> itemController_ = std::make_shared<MBInspectorTriggerItemController>(this);
    MBInspectorNavController navController_{this};
    MBInspectorLayerController layerController_{this};
    MBInspectorSenderController senderController_{this};
    MBInspectorDisplayController displayController_{this};
};
