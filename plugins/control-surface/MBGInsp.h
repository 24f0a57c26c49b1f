#pragma once
// The "Multi-Button" and "Multi-Slider" panes: the inspected grid's per-cell receivers, one row per
// button or slider (its first receiver's source and "c,r"), learning them from the hardware and
// their echo. Learning
// styles: single (the selected row's button learns the next press), continuous (each press goes
// to the next button from the selected row on; a control pressed again is skipped) and range
// (two corners, top-left then bottom-right, give every address between them, columns fastest,
// to the buttons in order). The echo box shows the buttons' receivers' echo (mixed when they
// differ) and turns it on or off for all, re-sending the states when it comes on.
// Learning runs on the shared engine (ReceiverDetection.h); it ends when another grid is shown.
// The button grid's pane adds a "Nav" tab (its random, float and index receivers) and a "Send"
// tab (its own senders) beside the "Triggers" one, and an "Echo" tab (the velocities its buttons
// echo for on and off).
//
// Threads: inspect / uninspect from any thread; refresh, the actions and the learned records on
// main.
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/CellInspTabs.h"
#include "ui/items/views/ItemNavTab.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <memory>

class CellInspectorEchoController;
class MultiButtonGroup;
class MultiSliderGroup;
class PLUIObject;
class ReceiverDetectionRun;
struct ReceiverDetection;

class GroupReceiverInsp : public InspectorObject {
public:
    static constexpr const char* kPromptTopLeft = "Detect: Press Top-Left";
    static constexpr const char* kPromptBottomRight = "Detect: Press Bottom-Right";

    // className: the pane's class name; paneName its title; detectDescription the learning
    // receiver's description.
    GroupReceiverInsp(const char* className, const QString& paneName, const QString& detectDescription);
    ~GroupReceiverInsp() override;
    QString className() const override { return QString::fromLatin1(className_); }
    bool refresh() override;
    QWidget* inspectorView() const override;
    void buildView();

    QTableWidget* receiverTable() const { return table_.data(); }
    QComboBox* detectStylePUB() const { return style_.data(); }
    QPushButton* detectButton() const { return detect_.data(); }
    QCheckBox* echoItemsButton() const { return echo_.data(); }
    QLabel* rangePrompt() const { return prompt_.data(); }
    const std::shared_ptr<ReceiverDetectionRun>& detectionRun() const { return run_; }

    void detectButtonUsed(bool on);
    void echoItemsButtonUsed();
    void clearButtonUsed();
    void applyDetectionOnMain(const ReceiverDetection& record);

    // The tab view over the pane (null for a pane of one page).
    QTabWidget* tabView() const { return tabs_.data(); }

protected:
    // More pages beside the receivers one; refreshTab runs for the page shown at every refresh.
    virtual void _addTabs(QTabWidget& tabs) { (void)tabs; }
    virtual void _refreshTab(int index, bool changed) { (void)index, (void)changed; }
    // The inspected grid's cells in order, its column count, and how a cell re-sends its echo.
    struct Cells {
        QList<std::shared_ptr<PLUIObject>> items;
        int columns = 1;
        std::function<void(int index)> resendEcho;
    };
    virtual Cells _cells() const = 0;
    // The group hears its inspection, as an item hears its pane's; its owner's pane follows it.
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void _reload();
    void _endLearning();

    const char* const className_;
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
    std::shared_ptr<ReceiverDetectionRun> run_;
    std::weak_ptr<MirxObject> lastShown_;
    int nextRow_ = 0;   // continuous: the button the next press goes to
    QPointer<QTableWidget> table_;
    QPointer<QComboBox> style_;
    QPointer<QPushButton> detect_;
    QPointer<QCheckBox> echo_;
    QPointer<QLabel> prompt_;
    QPointer<QTabWidget> tabs_;
};

class MBGInspector;

// The Nav tab: "Choose Random", "Choose by float", "Choose by index".
class MBGInspectorNavController : public ItemNavReceiversTab {
public:
    explicit MBGInspectorNavController(MBGInspector& inspector);

protected:
    QList<int> rowKinds() const override { return {2, 3, 4}; }
    std::shared_ptr<PLNavigationReceivers> navigation() const override;
    void inspectNavReceiverAtIndex(qint64 index) const override;
    QString optionTitle() const override { return QStringLiteral("Ignore receivers while hidden"); }
    bool optionValue() const override;
    void setOptionValue(bool on) override;

private:
    MBGInspector& inspector_;
};

// The Send tab: the grid's own senders.
class MBGInspectorSenderController : public CellInspectorSenderController {
public:
    explicit MBGInspectorSenderController(MBGInspector& inspector);

protected:
    QList<std::shared_ptr<DataSender>> rowHolders() const override;
    bool hasFirstObject() const override;
    QList<std::shared_ptr<DataSender>> firstObjectHolders() const override;
    std::shared_ptr<DataSender> createHolder() override;
    void deleteHolderAtIndex(int index) override;
    void inspectHolderAtIndex(int index) override;
    bool moveHolder(int from, int to) override;
    bool acceptsOSCValueDrops() const override { return false; }

private:
    MBGInspector& inspector_;
};

class MBGInspector : public GroupReceiverInsp, public CellInspectorOwner {
public:
    static constexpr const char* kInspectorName = "MBGInspector";
    enum TabIndex { TriggersTab = 0, NavTab = 1, SendTab = 2, EchoTab = 3 };
    MBGInspector();
    ~MBGInspector() override;
    std::shared_ptr<MultiButtonGroup> group() const;
    // The group when it is the only one shown.
    std::shared_ptr<MultiButtonGroup> onlyGroup() const;

    // ---- CellInspectorOwner
    InspectorObject& ownerInspector() override { return *this; }
    QString uiItemDescription() const override { return name(); }
    void setTablesNeedRefresh(bool needsRefresh) override;

    const std::shared_ptr<MBGInspectorNavController>& navController() const { return nav_; }
    const std::shared_ptr<MBGInspectorSenderController>& senderController() const { return send_; }
    const std::shared_ptr<CellInspectorEchoController>& echoController() const { return echo_; }

protected:
    Cells _cells() const override;
    void _addTabs(QTabWidget& tabs) override;
    void _refreshTab(int index, bool changed) override;

private:
    std::shared_ptr<MBGInspectorNavController> nav_;
    std::shared_ptr<MBGInspectorSenderController> send_;
    std::shared_ptr<CellInspectorEchoController> echo_;
    int lastTab_ = -1;
};

class MSGInspector : public GroupReceiverInsp {
public:
    static constexpr const char* kInspectorName = "MSGInspector";
    MSGInspector();
    std::shared_ptr<MultiSliderGroup> group() const;

protected:
    Cells _cells() const override;
};
