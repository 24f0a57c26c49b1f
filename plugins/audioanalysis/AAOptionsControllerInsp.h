#pragma once
// "Audio Analysis Inspector": the workspace inspector of the first inspected Audio Analysis
// plugin (through its AAOptionsController). It chooses the input device, the analysed channel,
// the play-through output and its channels, holds the filter list (names editable; add, remove,
// auto-space, defaults) and the load-template view of "AudioAnalysisPlugin" templates.
//
// Threads: inspect, uninspect and the refresh requests from any thread (they only mark); the
// panel and refresh on main.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspObject.h"

#include <QPushButton>
#include <QTableWidget>

#include <QPointer>

#include <atomic>
#include <memory>

class AAOptionsController;
class AudioAnalysisPlugin;

class AAOptionsControllerInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorName = "Audio Analysis Inspector";

    AAOptionsControllerInspector();
    ~AAOptionsControllerInspector() override;
    void prepareToBeDeleted() override;
    QString className() const override { return QStringLiteral("AAOptionsControllerInspector"); }

    // Builds the panel (nothing without a widget application).
    void awakeFromNib();
    bool refresh() override;

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    // The inspector shows a single plugin: "too" inspects it alone.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    // ---- actions
    void inputsMenuUsed();
    void channelMenuUsed();
    void outputsMenuUsed();
    void playThruChannelsMenuUsed();
    void addButtonUsed();
    void removeButtonUsed();
    void autospaceButtonUsed();
    void resetToDefaultUsed();
    // A typed filter name: one with "/" is ignored; a taken one gets the plugin's unique variant.
    void filterNameEdited(int row, const QString& name);

    // ---- menus
    void _updateInputsMenu();
    void _updateOutputsMenu();
    void _updateChannelSelectionMenu();
    void _updatePlayThruChannelsMenu();

    PLPopUpButton* inputsPopUpButton() const { return inputsPopUpButton_.data(); }
    PLPopUpButton* channelSelectionPopUpButton() const { return channelSelectionPopUpButton_.data(); }
    PLPopUpButton* playThruPopUpButton() const { return playThruPopUpButton_.data(); }
    PLPopUpButton* playThruChannelsPopUpButton() const { return playThruChannelsPopUpButton_.data(); }
    QTableWidget* filtersTable() const { return filtersTable_.data(); }

private:
    std::shared_ptr<AAOptionsController> firstOptions() const;
    std::shared_ptr<AudioAnalysisPlugin> plugin() const;
    void reloadFilterTable();

    std::atomic<bool> tablesNeedRefresh_{true};
    bool reloading_ = false;   // main only: the table is being refilled
    QPointer<PLPopUpButton> inputsPopUpButton_;
    QPointer<PLPopUpButton> channelSelectionPopUpButton_;
    QPointer<PLPopUpButton> playThruPopUpButton_;
    QPointer<PLPopUpButton> playThruChannelsPopUpButton_;
    QPointer<QTableWidget> filtersTable_;
    QPointer<QPushButton> addButton_, removeButton_, autospaceButton_, defaultsButton_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    PLObserverToken devicesObserver_;
    PLObserverToken recentsObserver_;
};
