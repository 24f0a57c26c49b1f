#pragma once
// What the slider inspector's marks and nudges tabs share: the slider they show (exactly one
// inspected), the learning engine run that gives their rows sources, its Detect, kind and style
// controls, and the run's teardown with the tab.
// Threads: main; the run hands learned presses to applyDetectionOnMain (on a later turn of the
// main queue where the tab asks for it), the tab held weakly.
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspRowsTab.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/views/ItemInspControls.h"

#include <functional>
#include <memory>

class SliderUIObject;

class SliderInspLearnTab : public CellInspRowsTab {
public:
    ~SliderInspLearnTab() override;

    Kind tabKind() const override { return Kind::Other; }
    virtual int numberOfRows() const = 0;
    virtual void applyDetectionOnMain(const ReceiverDetection& detection) = 0;

    PLButton* detectButton() const { return learn_.detectButton; }
    PLPopUpButton* detectKindButton() const { return learn_.kindButton; }
    PLPopUpButton* detectStyleButton() const { return learn_.styleButton; }
    const std::shared_ptr<ReceiverDetectionRun>& detection() const { return run_; }

protected:
    // `runDescription` names the run's receiver; `laterTurn`: learned presses reach the tab on a
    // later turn of the main queue, not inside the run's call.
    SliderInspLearnTab(CellInspectorOwner& owner, const QString& runDescription, bool laterTurn);

    // The run is torn down and no learned press reaches the tab any more: first in the
    // subclass's destructor, while its members still stand (again here, harmless).
    void _endRun();
    std::shared_ptr<SliderUIObject> _slider() const;
    void _stopDetect();
    // Detect used while off, or with nothing to learn for: learning stops and the table reloads.
    // True when it did so (the caller is done).
    bool _detectTurnedOff();
    // What ends learning once the last row learned its source.
    std::function<void()> _learningDone();
    // The rows' table on `page`, named `objectName`, and its source with the row count.
    CellInspTableModel::Source _newTable(QWidget* page, const char* objectName);
    // The tab's description (its buttons and learn controls) under `title`.
    void _describeLearnTab(const QString& description, const char* title, std::initializer_list<PLButton*> buttons);

    std::shared_ptr<ReceiverDetectionRun> run_;
    ItemInsp::LearnControls learn_;
};
