/*
 * Routes one detection run's presses into a tab's table. The constructor hands each detection to
 * the subclass's applyDetectionOnMain, and _endRun cuts that route by resetting life_, the token
 * the callbacks hold weakly and test first. Run and controls stop separately: _learningDone does
 * both, while _detectTurnedOff acts once the button is already off.
 */
#include "ui/items/views/SliderInspLearnTab.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/slider/SliderUIObject.h"

SliderInspLearnTab::SliderInspLearnTab(CellInspectorOwner& owner, const QString& runDescription, bool laterTurn)
    : CellInspRowsTab(owner)
{
    std::weak_ptr<char> life = life_;
    run_ = ReceiverDetectionRun::create(runDescription, [this, life, laterTurn](const ReceiverDetection& d) {
        if (!laterTurn) {
            if (!life.expired())
                applyDetectionOnMain(d);
            return;
        }
        // The detection is copied because the reference need not outlive the run's call; life is
        // tested when the closure runs, not when it is queued.
        runOnMain([this, life, d] {
            if (!life.expired())
                applyDetectionOnMain(d);
        });
    });
}

SliderInspLearnTab::~SliderInspLearnTab()
{
    _endRun();
}

void SliderInspLearnTab::_endRun()
{
    // An empty life_ means the teardown is done, so the base destructor's second call returns
    // before touching run_.
    if (!life_)
        return;
    run_->prepareToBeDeleted();
    life_.reset();
}

std::shared_ptr<SliderUIObject> SliderInspLearnTab::_slider() const
{
    return ItemInsp::soleInspected<SliderUIObject>(owner_);
}

void SliderInspLearnTab::_stopDetect()
{
    run_->stop();
}

bool SliderInspLearnTab::_detectTurnedOff()
{
    if (!learn_.detectButton)
        return true;
    if (learn_.on())
        return false;
    _stopDetect();
    reloadTable();
    return true;
}

std::function<void()> SliderInspLearnTab::_learningDone()
{
    return [this] {
        _stopDetect();
        learn_.switchOff();
    };
}

CellInspTableModel::Source SliderInspLearnTab::_newTable(QWidget* page, const char* objectName)
{
    tableView_ = new PLNSTableView(page);
    tableView_->setObjectName(QString::fromLatin1(objectName));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    return source;
}

void SliderInspLearnTab::_describeLearnTab(const QString& description, const char* title, std::initializer_list<PLButton*> buttons)
{
    ItemInsp::describeLearnControls(learn_, describeTab(description, title, buttons));
}
