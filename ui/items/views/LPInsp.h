#pragma once
// The one inspector of local-preset items ("Section Preset UI item Inspector"): a check box that
// switches the echo of every preset's trigger receiver, over four tabs: the presets, the six
// navigation receivers with the duplicate-skip option, the senders, and the echo velocities with
// the disable-after-write option. It shows the first inspected item (one at a time). Copy and
// paste move the item's snapshot through "copypasta"; a paste of an item of another preset type
// keeps the presets and takes only their trigger receivers (mergePastedSnapshot).
//
// Main thread, except inspect, uninspect and setTablesNeedRefresh (UIItemInsp.h).
#include "ui/items/views/ItemInspControls.h"
#include "ui/items/views/ItemNavTab.h"
#include "ui/items/views/UIItemInsp.h"

#include <QCheckBox>
#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <memory>

class CellInspectorPresetsController;
class LocalPresetUIObject;
class LPInspector;

class LPInspectorNavController : public ItemNavReceiversTab {
public:
    explicit LPInspectorNavController(LPInspector& inspector);

    void refreshSkipDupNavTriggers() { refresh(); }

protected:
    std::shared_ptr<PLNavigationReceivers> navigation() const override;
    void inspectNavReceiverAtIndex(qint64 index) const override;
    QString optionTitle() const override { return QStringLiteral("Skip duplicate triggers"); }
    bool optionValue() const override;
    void setOptionValue(bool on) override;

private:
    LPInspector& inspector_;
};

class LPInspectorOptsController {
public:
    explicit LPInspectorOptsController(LPInspector& inspector) : inspector_(inspector) {}
    QCheckBox* makeDisableWriteToggle(QWidget* parent);
    void refresh();
    void disableWriteUsed(bool on);
    QCheckBox* disableWriteToggle() const { return disableWriteToggle_; }

private:
    LPInspector& inspector_;
    QPointer<QCheckBox> disableWriteToggle_;
};

class LPInspector : public UIItemInspector {
public:
    enum TabIndex { PresetsTab = 0, NavTab = 1, SendersTab = 2, EchoTab = 3 };

    LPInspector();
    ~LPInspector() override;

    // Inspecting always shows one item.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    // Every change of what is inspected rebuilds the tables at the next refresh.
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    void copyFirstInspectedObject() override;
    void pasteFirstInspectedObject() override;

    // The first inspected local-preset item, and the one item when exactly one is inspected.
    std::shared_ptr<LocalPresetUIObject> firstItem() const;
    std::shared_ptr<LocalPresetUIObject> onlyItem() const;

    // The echo-presets check box: 1 on, 0 off, -1 mixed (Qt's tristate shows -1 as partial).
    static int echoPresetsState(const LocalPresetUIObject& item);
    void echoPresetsButtonUsed(int state);
    MixedStateButton* echoPresetsButton() const { return echoPresetsButton_; }

    // The snapshot a paste loads: the pasted one as it is when both carry the same "pts";
    // else the current presets stay and take the pasted trigger receivers pairwise by position.
    static QVariantMap mergePastedSnapshot(const QVariantMap& pasted, const QVariantMap& current);

    // A preset was clicked in hardware-learn mode: the presets tab shows its row.
    void showPresetRow(qint64 index);

    std::shared_ptr<LPInspectorNavController> navController() const { return navController_; }
    std::shared_ptr<CellInspectorPresetsController> presetsController() const { return presetsController_; }
    LPInspectorOptsController& optsController() { return optsController_; }

protected:
    QWidget* makeHeader() override;
    void makeTabs() override;
    void refreshHeader() override;

private:
    std::shared_ptr<LPInspectorNavController> navController_;
    std::shared_ptr<CellInspectorPresetsController> presetsController_;
    LPInspectorOptsController optsController_;
    QPointer<MixedStateButton> echoPresetsButton_;
    std::atomic<qint64> shownPresetCount_{-1};   // a preset added by "+" is selected in the presets tab
};
