/*
 * Shows and edits the two echo velocities of the first inspected item. refresh() pulls the values
 * from the item into a field and a stepper for each velocity, and echoItemUsed() takes a change in
 * either control back to the item as an undoable edit. Both go through withEchoingItem(), which
 * finds the concrete kind of the item, so reading and writing agree on which items have
 * velocities. The widgets are built on first need and then kept.
 */
#include "control/routing/panels/ItemEchoTabController.h"

#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/PLEchoVelocityOwner.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/InspObject.h"

#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Calls fn with the item as the first kind of Kinds that it is; false when it is none.
template <class... Kinds, class Fn>
bool withEchoingKind(MirxObject* item, Fn&& fn)
{
    // The fold over || stops at the first cast that succeeds, so fn runs at most once even for an
    // item that matches several kinds. The comma expression discards the result of fn and yields
    // true for the match.
    return ((dynamic_cast<Kinds*>(item) ? (fn(*dynamic_cast<Kinds*>(item)), true) : false) || ...);
}

template <class Fn>
bool withEchoingItem(MirxObject* item, Fn&& fn)
{
    return item && withEchoingKind<ButtonUIObject, PopUpButtonUIObject, LocalPresetUIObject, PLEchoVelocityOwner>(item, std::forward<Fn>(fn));
}

// A field being typed in keeps its text, so a refresh can't wipe a half-entered number. The
// stepper is set with signals blocked, because valueChanged would otherwise run echoItemUsed() and
// turn a mere display update into an edit.
void showValue(PLNSTextField* field, QSpinBox* stepper, int value)
{
    if (field && !field->hasFocus())
        field->setStringValue(QString::number(value));
    if (stepper) {
        const QSignalBlocker block(stepper);
        stepper->setValue(value);
    }
}
} // namespace

// Only a reference to the owner is kept, so the owner must outlive the controller. No widget
// exists until tabPage() or refresh() asks for one.
CellInspectorEchoController::CellInspectorEchoController(CellInspectorOwner& owner) : owner_(owner) {}

CellInspectorEchoController::~CellInspectorEchoController() = default;

std::optional<CellInspectorEchoController::Velocities> CellInspectorEchoController::velocitiesOf(const MirxObject* item)
{
    std::optional<Velocities> out;
    // The const_cast is there because the helper is shared with the setter path and takes a
    // mutable item; this lambda calls getters only. With no matching kind it never runs and the
    // result stays empty.
    withEchoingItem(const_cast<MirxObject*>(item), [&](auto& kind) { out = Velocities{kind.echoNoteOnVel(), kind.echoNoteOffVel()}; });
    return out;
}

QWidget* CellInspectorEchoController::tabPage()
{
    // page_ is a QPointer, so if the page was destroyed elsewhere it reads null here and the page
    // is built anew.
    if (page_)
        return page_;
    auto* page = new QWidget;
    page_ = page;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    echoTabView_ = new PLNSTabView(page);
    auto* velocities = new QWidget;
    auto* form = new QFormLayout(velocities);
    // The widgets can outlive this controller, so their callbacks hold a weak handle to life_ and
    // test it before touching this.
    const std::weak_ptr<void> life = life_;
    const auto makePair = [&](const QString& label, const char* fieldName, QPointer<PLNSTextField>& field, QPointer<QSpinBox>& stepper) {
        auto* row = new QWidget(velocities);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        field = new PLNSTextField(row);
        field->setObjectName(QString::fromLatin1(fieldName));
        stepper = new QSpinBox(row);
        stepper->setRange(0, 127);
        stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        stepper->setMaximumWidth(48);
        h->addWidget(field);
        h->addWidget(stepper);
        form->addRow(label, row);
        field->setAction([this, life](PLNSTextField* sender) {
            if (!life.expired())
                echoItemUsed(sender);
        });
        QSpinBox* s = stepper;
        // valueChanged reports programmatic changes as well as clicks, which is why showValue()
        // has to block it.
        QObject::connect(s, &QSpinBox::valueChanged, s, [this, life, s] {
            if (!life.expired())
                echoItemUsed(s);
        });
    };
    makePair(QStringLiteral("Note-on velocity"), "echoNoteOnVelField", noteOnField_, noteOnStepper_);
    makePair(QStringLiteral("Note-off velocity"), "echoNoteOffVelField", noteOffField_, noteOffStepper_);
    // Page order matters: refresh() selects by index, 0 for the velocities and 1 for the momentary
    // notice added next.
    echoTabView_->addTabViewItem(velocities, QStringLiteral("Velocities"));
    auto* none = new QLabel(QStringLiteral("A momentary button echoes its state without velocities."));
    none->setWordWrap(true);
    echoTabView_->addTabViewItem(none, QStringLiteral("Momentary"));
    // Tabless: a hidden tab bar alone leaves the tab buttons over the fields, taking their clicks.
    echoTabView_->setTabViewType(5);
    layout->addWidget(echoTabView_);
    return page_;
}

void CellInspectorEchoController::refresh()
{
    const auto item = owner_.ownerInspector().firstInspectedObject();
    if (!item)
        return;
    // Makes sure the tab view and the fields exist, since a refresh may come before the page was
    // ever requested.
    tabPage();
    // Button type 0 is the momentary one; it gets the notice page and the velocity controls are
    // left as they were.
    if (const auto* button = dynamic_cast<const ButtonUIObject*>(item.get()); button && button->buttonType() == 0) {
        echoTabView_->selectTabViewItemAtIndex(1);
        return;
    }
    echoTabView_->selectTabViewItemAtIndex(0);
    if (const auto v = velocitiesOf(item.get())) {
        showValue(noteOnField_, noteOnStepper_, v->on);
        showValue(noteOffField_, noteOffStepper_, v->off);
    }
}

void CellInspectorEchoController::echoItemUsed(QObject* sender)
{
    const auto item = owner_.ownerInspector().firstInspectedObject();
    if (!sender || !item)
        return;
    // A velocity is identified by which widget sent the change, so the field and the stepper of a
    // pair are interchangeable from here on.
    const bool on = sender == noteOnField_ || sender == noteOnStepper_;
    const bool off = sender == noteOffField_ || sender == noteOffStepper_;
    if (!on && !off)
        return;
    double typed = 0;
    if (auto* field = qobject_cast<PLNSTextField*>(sender)) {
        // Text that yields no number changes nothing on the item.
        const auto number = CellInsp::numberForTypedText(field->stringValue());
        if (!number) {
            refresh();
            return;
        }
        typed = *number;
    } else if (auto* stepper = qobject_cast<QSpinBox*>(sender)) {
        typed = stepper->value();
    }
    // Clamping comes before the cast, so a huge typed number can't overflow the integer; the cast
    // then drops the fraction. Typing 200 gives 127, -5 gives 0 and 64.9 gives 64.
    const qint32 velocity = qint32(std::clamp(typed, 0.0, 127.0));
    std::vector<std::shared_ptr<MirxObject>> items{item};
    // The getter and setter find the item's kind again on each call instead of holding a typed
    // pointer, so one pair of lambdas serves every echoing kind.
    CellInsp::editWithUndo<MirxObject, qint32>(
        on ? QStringLiteral("Echo Note-On Velocity") : QStringLiteral("Echo Note-Off Velocity"), items,
        [on](MirxObject& o) {
            qint32 v = 0;
            withEchoingItem(&o, [&](auto& kind) { v = on ? kind.echoNoteOnVel() : kind.echoNoteOffVel(); });
            return v;
        },
        [on](MirxObject& o, const qint32& v) {
            withEchoingItem(&o, [&](auto& kind) { on ? kind.setEchoNoteOnVel(v) : kind.setEchoNoteOffVel(v); });
        },
        velocity);
    owner_.setTablesNeedRefresh(true);
}
