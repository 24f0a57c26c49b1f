#pragma once
// What the slider, button and preset inspectors share: the echo switch over a list of receivers
// (on, off or mixed), the learn controls and learning glue of their table tabs, and a check box
// that shows a mixed state but is only ever switched on or off by a click. Main thread only.
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspTabs.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/workspace/InspObject.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractItemView;
class QGridLayout;

namespace ItemInsp {

// The one object the owner inspects, as an Item (null for none, several or another kind).
template <class Item>
std::shared_ptr<Item> soleInspected(CellInspectorOwner& owner)
{
    const auto objects = owner.ownerInspector().inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<Item>(objects.constFirst()) : nullptr;
}

// A tab's push button (type 1: on/off).
PLButton* makeButton(QWidget* parent, const QString& title, qint64 type = 0);
// Selects the whole row of a single-selection table; a row outside 0..rows-1 selects none.
void selectTableRow(QAbstractItemView* view, int row, int rows);

// 1 when every receiver echoes, 0 when none does, -1 when they differ or there are none.
template <class Receivers>
int commonEchoState(const Receivers& receivers)
{
    int state = -2;
    for (const auto& r : receivers) {
        if (!r)
            continue;
        const int mine = r->echoEnabled() ? 1 : 0;
        if (state == -2)
            state = mine;
        else if (state != mine)
            return -1;
    }
    return state == -2 ? -1 : state;
}

// Every receiver echoes (or not); those switched on from off send their last echo again.
template <class Receivers>
void setEchoOfAll(const Receivers& receivers, bool on)
{
    for (const auto& r : receivers) {
        if (!r)
            continue;
        const bool wasOn = r->echoEnabled();
        r->setEchoEnabled(on);
        if (on && !wasOn)
            r->resendLastEchoMsg();
    }
}

// A receiver's source and enabled state, as one undoable value; off writes "/<No Src Chosen>"
// for an empty source.
using SourceState = std::pair<QString, bool>;
inline SourceState readSource(PLNodeReceiver& r) { return {r.srcString(), r.enabled()}; }
inline void writeSource(PLNodeReceiver& r, const SourceState& s)
{
    if (s.second) {
        r.setSrcString(s.first);
        r.setEnabled(true);
    } else {
        r.setEnabled(false);
        r.setSrcString(s.first.isEmpty() ? PLNodeReceiver::kNoSrcChosen : s.first);
    }
}
// What a chosen menu node means ("Clear Receiver" is a null address).
inline SourceState chosenSource(const QString& address)
{
    return {address.isEmpty() ? PLNodeReceiver::kNoSrcChosen : address, !address.isEmpty()};
}

// The learn button, kind and style pop-ups of a table tab (kind 0 and style 1 at first).
struct LearnControls {
    QPointer<PLButton> detectButton;
    QPointer<PLPopUpButton> kindButton;
    QPointer<PLPopUpButton> styleButton;
    int style() const { return styleButton ? int(styleButton->indexOfSelectedItem()) : DetectStyleContinuous; }
    int kind() const { return kindButton ? int(kindButton->indexOfSelectedItem()) : DetectKindAll; }
    bool on() const { return detectButton && detectButton->intValue() != 0; }
    void switchOff() const
    {
        if (detectButton)
            detectButton->setIntValue(0, false);
    }
};
LearnControls makeLearnControls(QWidget* page, std::weak_ptr<void> life, std::function<void()> detectUsed, std::function<void(int kind)> kindUsed);
// "%@ -> Detect Kind" and "%@ -> Detect Style" of the tab's description; the button takes it as is.
void describeLearnControls(const LearnControls& controls, const QString& tabDescription);
// The table across the top, then add, delete, style, kind and learn in the row below it.
void placeTableAndLearnRow(QGridLayout* grid, QWidget* table, QWidget* addButton, QWidget* deleteButton, const LearnControls& learn);

// A continuous record applied to targets[current]: bound unless it repeats a control of the run.
// `next` is the target to learn into now (-1: the run is over).
struct LearnStep {
    bool bound = false;
    qint64 next = -1;
};
template <class Target>
LearnStep applyContinuousRecord(const ReceiverDetection& record, const QList<std::shared_ptr<Target>>& targets, qint64 current)
{
    const auto target = current >= 0 ? targets.value(current) : nullptr;
    if (!target || record.repeatsAnAddress())
        return {false, target ? current : -1};
    if (const auto rxr = target->nodeReceiver())
        applyDetectedAddress(record, *rxr);
    return {true, current + 1 < targets.size() ? current + 1 : -1};
}
// A completed range written into the targets' receivers from the first.
template <class Target>
qsizetype applyRangeRecord(const ReceiverDetection& record, const QList<std::shared_ptr<Target>>& targets)
{
    std::vector<std::shared_ptr<PLNodeReceiver>> receivers;
    for (const auto& t : targets)
        receivers.push_back(t ? t->nodeReceiver() : nullptr);
    return applyDetectedRange(record, receivers);
}
// A learned record applied to the targets: continuously into targets[current], `select` then
// showing the next one (-1: none); or a completed range. `endRun` stops the run and switches the
// learn button off. The caller reloads its table after.
template <class Target>
void applyLearnRecord(const ReceiverDetection& record, const QList<std::shared_ptr<Target>>& targets, qint64 current,
                      const std::function<void(qint64 next)>& select, const std::function<void()>& endRun, CellInspectorOwner& owner)
{
    if (record.detectingCont) {
        const auto step = applyContinuousRecord(record, targets, current);
        if (step.bound) {
            select(step.next);
            if (step.next < 0)
                endRun();
        }
        owner.setTablesNeedRefresh(true);
        return;
    }
    if (record.completesRange()) {
        applyRangeRecord(record, targets);
        endRun();
        owner.setTablesNeedRefresh(true);
    }
}

} // namespace ItemInsp

// A click on the mixed state (or off) switches it on; a click on on switches it off.
class MixedStateButton : public PLNSButton {
public:
    explicit MixedStateButton(const QString& title, QWidget* parent = nullptr) : PLNSButton(title, parent) { setTristate(true); }
    // 1 on, 0 off, -1 mixed.
    int intValue() const { return checkState() == Qt::Checked ? 1 : checkState() == Qt::Unchecked ? 0 : -1; }
    void setIntValue(int value) { setCheckState(value == 1 ? Qt::Checked : value == 0 ? Qt::Unchecked : Qt::PartiallyChecked); }

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};
