/*
 * Builds the panel that edits the threshold, mode and flags of the inspected BoolNodeReceivers,
 * and keeps it in step with them. A control's signal leads to a handler that passes a getter, a
 * setter and the new value to editReceivers. refresh goes the other way: it merges the receivers'
 * values and shows a mixed state where they differ, taking care that what it displays does not
 * come back as an edit. The level bar is separate: incoming values and refresh both write level_,
 * and _showLevel draws it on the main thread.
 */
#include "control/routing/panels/BoolNodeReceiverInsp.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

BoolNodeReceiverInspector::BoolNodeReceiverInspector()
    : PLNodeReceiverInspector(QString::fromLatin1(kClassName), QStringLiteral("Boolean Data Receiver"))
{
}

BoolNodeReceiverInspector::~BoolNodeReceiverInspector() = default;

QWidget* BoolNodeReceiverInspector::makePanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSourceControls(panel, true, true));
    // The callbacks below capture a raw this, so they test this token first and do nothing once
    // the inspector is gone, even if a widget outlives it.
    const std::weak_ptr<void> life = life_;
    // Wraps a callback without arguments. Qt lets a functor take fewer arguments than the signal
    // sends, so it also fits valueChanged(int) and clicked(bool).
    const auto onLife = [life](auto fn) {
        return [life, fn] {
            if (!life.expired())
                fn();
        };
    };

    auto* threshRow = new QWidget(panel);
    auto* h = new QHBoxLayout(threshRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Threshold"), threshRow));
    threshSlider_ = new QSlider(Qt::Horizontal, threshRow);
    // A QSlider holds integers only, so a threshold of 0 to 1 is scaled by kThreshSteps: 0.5 sits
    // at the middle of the range.
    threshSlider_->setRange(0, kThreshSteps);
    threshField_ = new PLNSTextField(threshRow);
    threshField_->setMaximumWidth(60);
    h->addWidget(threshSlider_, 1);
    h->addWidget(threshField_);
    // valueChanged also fires when code calls setValue, which is why refresh blocks the slider's
    // signals.
    QObject::connect(threshSlider_.data(), &QSlider::valueChanged, threshRow, onLife([this] { threshControlUsed(threshSlider_); }));
    threshField_->setAction([this, life](PLNSTextField* sender) {
        if (!life.expired())
            threshControlUsed(sender);
    });
    layout->addWidget(threshRow);
    levelView_ = new QProgressBar(panel);
    levelView_->setRange(0, kThreshSteps);
    levelView_->setTextVisible(false);
    levelView_->setMaximumHeight(8);
    layout->addWidget(levelView_);

    auto* matrix = new QWidget(panel);
    auto* mh = new QHBoxLayout(matrix);
    mh->setContentsMargins(0, 0, 0, 0);
    toggleRow_ = new QRadioButton(QStringLiteral("Toggle on input"), matrix);
    valueRow_ = new QRadioButton(QStringLiteral("Value from input"), matrix);
    triggerMatrix_ = new QButtonGroup(matrix);
    // The ids are what triggerMatrixUsed receives as its row: 0 for toggle, 1 for value.
    triggerMatrix_->addButton(toggleRow_, 0);
    triggerMatrix_->addButton(valueRow_, 1);
    QObject::connect(triggerMatrix_.data(), &QButtonGroup::idClicked, matrix, [this, life](int id) {
        if (!life.expired())
            triggerMatrixUsed(id);
    });
    mh->addWidget(toggleRow_);
    mh->addWidget(valueRow_);
    layout->addWidget(matrix);

    modeTabView_ = new PLNSTabView(panel);
    auto* togglePage = new QWidget;
    auto* tv = new QVBoxLayout(togglePage);
    // Both pages carry a Latch box for the same receiver flag; refresh sets the two together so
    // they agree when the page changes.
    toggleLatch_ = new QCheckBox(QStringLiteral("Latch"), togglePage);
    rise_ = new QCheckBox(QStringLiteral("Trigger on rise"), togglePage);
    fall_ = new QCheckBox(QStringLiteral("Trigger on fall"), togglePage);
    tv->addWidget(toggleLatch_);
    tv->addWidget(rise_);
    tv->addWidget(fall_);
    auto* valuePage = new QWidget;
    auto* vv = new QVBoxLayout(valuePage);
    valueLatch_ = new QCheckBox(QStringLiteral("Latch"), valuePage);
    invert_ = new QCheckBox(QStringLiteral("Invert"), valuePage);
    vv->addWidget(valueLatch_);
    vv->addWidget(invert_);
    auto* mixedPage = new QLabel(QStringLiteral("The receivers are in different modes."));
    mixedPage->setWordWrap(true);
    // refresh picks the pages by index, 0 for toggle, 1 for value and 2 for mixed, so the order of
    // these calls matters.
    modeTabView_->addTabViewItem(togglePage, QStringLiteral("Toggle"));
    modeTabView_->addTabViewItem(valuePage, QStringLiteral("Value"));
    modeTabView_->addTabViewItem(mixedPage, QStringLiteral("Mixed"));
    // The page follows the receivers' mode and is not for the user to pick; the radio buttons
    // change the mode.
    modeTabView_->tabBar()->hide();
    // clicked, unlike toggled, is not emitted by setChecked, so refresh can set these boxes
    // without starting an edit.
    QObject::connect(toggleLatch_.data(), &QCheckBox::clicked, panel, onLife([this] { latchButtonUsed(toggleLatch_); }));
    QObject::connect(valueLatch_.data(), &QCheckBox::clicked, panel, onLife([this] { latchButtonUsed(valueLatch_); }));
    QObject::connect(rise_.data(), &QCheckBox::clicked, panel, onLife([this] { triggerOnRiseUsed(); }));
    QObject::connect(fall_.data(), &QCheckBox::clicked, panel, onLife([this] { triggerOnFallUsed(); }));
    QObject::connect(invert_.data(), &QCheckBox::clicked, panel, onLife([this] { invertButtonUsed(); }));
    layout->addWidget(modeTabView_);
    return panel;
}

void BoolNodeReceiverInspector::setUIItemDescription(const QString& description)
{
    PLNodeReceiverInspector::setUIItemDescription(description);
    // Read back from the base class, so the buttons' texts build on the description it reports.
    const QString d = uiItemDescription();
    if (detectButton())
        detectButton()->setUIItemDescription(d);
    if (detectKindButton())
        detectKindButton()->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(d));
    if (dataSourcesPUB())
        dataSourcesPUB()->setUIItemDescription(QStringLiteral("%1 -> Data Sources").arg(d));
}

// ---------------------------------------------------------------- level

void BoolNodeReceiverInspector::updateLevelViewImmediately(double value)
{
    // A NaN would pass through the clamp in _showLevel and has no valid integer to round to, so
    // non-finite values count as 0.
    level_.store(std::isfinite(value) ? value : 0.0);
    // When a redraw is already queued, storing the value is enough, as that redraw reads the
    // newest one. A burst of 100 values can thus cost a single main-thread task.
    if (levelPending_.exchange(true))
        return;
    const std::weak_ptr<void> life = life_;
    runOnMain([this, life] {
        if (life.expired())
            return;
        // Cleared before the level is read: a value arriving from here on queues another redraw.
        // Clearing it afterwards could leave the last value of a burst undrawn.
        levelPending_.store(false);
        _showLevel();
    }, true);
}

void BoolNodeReceiverInspector::_showLevel()
{
    // Levels outside 0 to 1 are pinned to the ends, so an input of 5 shows a full bar.
    if (levelView_)
        levelView_->setValue(int(std::lround(std::clamp(level_.load(), 0.0, 1.0) * kThreshSteps)));
}

// ---------------------------------------------------------------- actions

void BoolNodeReceiverInspector::threshControlUsed(QObject* sender)
{
    if (!sender || deleted())
        return;
    double value = 0;
    if (sender == threshSlider_) {
        value = double(threshSlider_->value()) / kThreshSteps;
    } else if (sender == threshField_) {
        const auto typed = CellInsp::numberForTypedText(threshField_->stringValue());
        // Text that does not parse as a number falls back to the slider's position.
        value = typed ? *typed : double(threshSlider_ ? threshSlider_->value() : 0) / kThreshSteps;
    } else {
        return;
    }
    // The clamp is there for the text field, where 1.5 can be typed and becomes 1; the slider
    // cannot leave the range.
    editReceivers<BoolNodeReceiver, double>(
        QStringLiteral("Receiver Threshold"), inspectedReceivers<BoolNodeReceiver>(), [](BoolNodeReceiver& r) { return r.thresh(); },
        [](BoolNodeReceiver& r, const double& v) { r.setThresh(v); }, std::clamp(value, 0.0, 1.0));
}

// The common path of the four flag handlers, which differ in the name, the box and the accessor
// pair. One state is read from the box and goes to editReceivers for the whole selection, so
// receivers that differed are given the same value.
void BoolNodeReceiverInspector::_setFlag(const QString& name, QCheckBox* box, bool (BoolNodeReceiver::*get)() const,
                                         void (BoolNodeReceiver::*set)(bool))
{
    if (!box || deleted())
        return;
    const bool on = checkedAfterClick(box);
    editReceivers<BoolNodeReceiver, bool>(
        name, inspectedReceivers<BoolNodeReceiver>(), [get](BoolNodeReceiver& r) { return (r.*get)(); },
        [set](BoolNodeReceiver& r, const bool& v) { (r.*set)(v); }, on);
}

void BoolNodeReceiverInspector::latchButtonUsed(QCheckBox* sender)
{
    // The sender is passed on because either page's Latch box may have been clicked, and the new
    // state has to come from that one.
    _setFlag(QStringLiteral("Receiver Latch"), sender, &BoolNodeReceiver::latchFlag, &BoolNodeReceiver::setLatchFlag);
}

void BoolNodeReceiverInspector::triggerOnRiseUsed()
{
    _setFlag(QStringLiteral("Receiver Trigger On Rise"), rise_, &BoolNodeReceiver::triggerOnRiseFlag, &BoolNodeReceiver::setTriggerOnRiseFlag);
}

void BoolNodeReceiverInspector::triggerOnFallUsed()
{
    _setFlag(QStringLiteral("Receiver Trigger On Fall"), fall_, &BoolNodeReceiver::triggerOnFallFlag, &BoolNodeReceiver::setTriggerOnFallFlag);
}

void BoolNodeReceiverInspector::invertButtonUsed()
{
    _setFlag(QStringLiteral("Receiver Invert"), invert_, &BoolNodeReceiver::invertFlag, &BoolNodeReceiver::setInvertFlag);
}

void BoolNodeReceiverInspector::triggerMatrixUsed(int row)
{
    // QButtonGroup uses negative ids for buttons without an assigned one, so they name no row
    // here.
    if (deleted() || row < 0)
        return;
    editReceivers<BoolNodeReceiver, bool>(
        QStringLiteral("Receiver Mode"), inspectedReceivers<BoolNodeReceiver>(), [](BoolNodeReceiver& r) { return r.toggleOnInputFlag(); },
        [](BoolNodeReceiver& r, const bool& v) { r.setToggleOnInputFlag(v); }, row == 0);
}

// ---------------------------------------------------------------- refresh

bool BoolNodeReceiverInspector::refresh()
{
    const bool changed = PLNodeReceiverInspector::refresh();
    if (deleted())
        return changed;
    const auto receivers = inspectedReceivers<BoolNodeReceiver>();
    if (receivers.empty())
        return changed;
    // The mode, threshold and flag controls are used below without null checks, so the panel has
    // to exist from this point on.
    inspectorView();
    ensureEchoMenus();
    // Each of these gathers one property over the selection; common() then decides between showing
    // the value and showing a mixed state.
    Merged<bool> enabled, latch, toggle, rise, fall, invert;
    Merged<std::int32_t> listItem;
    Merged<QString> src;
    Merged<double> thresh;
    std::vector<std::shared_ptr<PLNodeReceiver>> base;
    for (const auto& r : receivers) {
        enabled.add(r->enabled());
        listItem.add(r->listItemIndex());
        src.add(r->srcString());
        thresh.add(r->thresh());
        latch.add(r->latchFlag());
        toggle.add(r->toggleOnInputFlag());
        rise.add(r->triggerOnRiseFlag());
        fall.add(r->triggerOnFallFlag());
        invert.add(r->invertFlag());
        base.push_back(r);
    }
    showCheckState(enableToggle(), checkState(enabled));
    if (toggle.common()) {
        const bool t = toggle.value;
        modeTabView_->selectTabViewItemAtIndex(t ? 0 : 1);
        const QSignalBlocker block(triggerMatrix_);
        (t ? toggleRow_ : valueRow_)->setChecked(true);
        showCheckState(toggleLatch_, checkState(latch));
        showCheckState(valueLatch_, checkState(latch));
        if (t) {
            showCheckState(rise_, checkState(rise));
            showCheckState(fall_, checkState(fall));
        } else {
            showCheckState(invert_, checkState(invert));
        }
    } else {
        modeTabView_->selectTabViewItemAtIndex(2);
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while both are cleared. Otherwise one mode would still look chosen for a mixed
        // selection.
        triggerMatrix_->setExclusive(false);
        toggleRow_->setChecked(false);
        valueRow_->setChecked(false);
        triggerMatrix_->setExclusive(true);
    }
    refreshEchoControls(base);
    // A field with the focus is left alone, so a refresh does not overwrite what the user is
    // typing.
    if (selectedItemName() && !selectedItemName()->hasFocus())
        selectedItemName()->setStringValue(src.common() ? src.value : QStringLiteral("<Multiple>"));
    if (listItemField() && !listItemField()->hasFocus())
        listItemField()->setStringValue(listItem.common() ? QString::number(listItem.value) : QStringLiteral("???"));
    {
        // Without the blocker setValue would run threshControlUsed and write the displayed
        // position back. With differing thresholds that would put the 0 shown here into the whole
        // selection.
        const QSignalBlocker block(threshSlider_);
        threshSlider_->setValue(thresh.common() ? int(std::lround(thresh.value * kThreshSteps)) : 0);
    }
    if (!threshField_->hasFocus())
        threshField_->setStringValue(thresh.common() ? QString::number(thresh.value) : QStringLiteral("???"));
    double level = 0;
    // The bar needs a single source: with equal source strings the first receiver's node stands
    // for them all, and otherwise the level stays 0.
    if (src.common()) {
        const auto node = receivers.front()->srcNode();
        const auto msg = node ? node->lastReceivedMessage() : nullptr;
        const auto value = msg ? msg->value() : nullptr;
        if (value) {
            const double x = value->calculateDoubleValue();
            level = std::isfinite(x) ? x : 0;
        }
    }
    // Stored and drawn directly, without the queued path, since this method is already working on
    // the widgets.
    level_.store(level);
    _showLevel();
    return changed;
}
