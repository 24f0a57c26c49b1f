/*
 * Builds and runs the inspector pane for a MIDI sender: a channel row shared by all types, then
 * one page each for single notes, note ranges and controllers. User changes flow from a widget
 * through a small "Used" method into edit(), which gets the sender's getter and setter along with
 * the new value. In the other direction _refreshPane() copies the sender's state into the controls
 * of its current type and shows or hides those that depend on a flag. The widgets must have been
 * built by _buildPane() before either path is used.
 */
#include "control/routing/panels/MIDISenderInsp.h"

#include "control/routing/MIDISender.h"
#include "control/routing/panels/SenderInspEdit.h"
#include "platform/foundation/PLLog.h"

#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

namespace {
using namespace SenderInspEdit;
using namespace SenderInspWidgets;
} // namespace

// The types are listed in the same order in which _buildPane() adds their pages; keep the two in
// step.
MIDISenderInspector::MIDISenderInspector()
    : SenderInspectorBase(QStringLiteral("MIDI Sender"), {MIDISender::TypeSingleNote, MIDISender::TypeNoteRange, MIDISender::TypeController})
{
}

// Null when there is no first sender or when it is of another class. It is looked up anew for each
// edit, so no action holds on to an old selection.
std::shared_ptr<MIDISender> MIDISenderInspector::sender() const
{
    return std::dynamic_pointer_cast<MIDISender>(firstSender());
}

void MIDISenderInspector::_buildPane(QWidget* view)
{
    using Self = MIDISenderInspector;
    auto* top = new QFormLayout;
    // Channels are shown as 1 to 16 but stored as 0 to 15; channelItemUsed() and _refreshPane() do
    // the shift.
    channel = makeNumber(view, QStringLiteral("channel"), 1, 16);
    top->addRow(QStringLiteral("Channel"), row(view, {channel.field, channel.stepper}));
    // The cast is unchecked, so the view must arrive with a QVBoxLayout already installed.
    static_cast<QVBoxLayout*>(view->layout())->addLayout(top);

    // Gives the field and the stepper of one control the same action. The field pointer and the
    // action are copied into the lambdas, because the parameters are gone by the time a signal
    // arrives.
    const auto wireNumber = [this](SenderNumberControl& c, std::function<void(Self&, int)> used) {
        c.field->setAction(guarded<Self>([used, f = c.field](Self& i) {
            if (const auto v = i._typedInt(f))
                used(i, *v);
        }));
        // The life test must stay first: deleted() is a call on this, and the short circuit skips
        // it once the inspector is gone.
        QObject::connect(c.stepper.data(), &QSpinBox::valueChanged, c.stepper.data(), [this, life = std::weak_ptr<void>(life_), used](int v) {
            if (!life.expired() && !deleted())
                used(*this, v);
        });
    };
    wireNumber(channel, [](Self& i, int v) { i.channelItemUsed(v); });
    // A page's velocity: fixed (the field) or from the value (the label shows instead).
    const auto velocityRows = [](QWidget* page, QFormLayout* form, const QString& prefix, QPointer<QButtonGroup>& matrix,
                                 SenderNumberControl& vel, QPointer<QLabel>& label) {
        QWidget* box = nullptr;
        // The fixed choice has to be the first row, since staticVelMatrixUsed() and _refreshPane()
        // both take row 0 as fixed and row 1 as following the value.
        matrix = makeMatrix(page, prefix + QStringLiteral("VelMatrix"), QStringLiteral("Fixed velocity"), QStringLiteral("Velocity from value"), &box);
        form->addRow(box);
        vel = makeNumber(page, prefix + QStringLiteral("Vel"), 0, 127);
        label = new QLabel(QStringLiteral("Velocity follows the value"), page);
        // The number and the label share one form row; showVel in _refreshPane() keeps just one of
        // them visible.
        form->addRow(QStringLiteral("Velocity"), row(page, {vel.field, vel.stepper, label}));
    };

    // Single note.
    auto* single = new QWidget(view);
    auto* sf = new QFormLayout(single);
    singleNote = makeNumber(single, QStringLiteral("singleNote"), 0, 127);
    sf->addRow(QStringLiteral("Note"), row(single, {singleNote.field, singleNote.stepper}));
    singleNoteThreshSlider = new QSlider(Qt::Horizontal, single);
    singleNoteThreshSlider->setRange(0, 127);
    singleNoteThreshTextField = makeField(single, QStringLiteral("singleNoteThreshTextField"));
    sf->addRow(QStringLiteral("Threshold"), row(single, {singleNoteThreshSlider, singleNoteThreshTextField}));
    velocityRows(single, sf, QStringLiteral("singleNote"), singleNoteVelMatrix, singleNoteVel, singleNoteVelLabel);
    singleNoteOffVel = makeNumber(single, QStringLiteral("singleNoteOffVel"), 0, 127);
    sf->addRow(QStringLiteral("Note-off velocity"), row(single, {singleNoteOffVel.field, singleNoteOffVel.stepper}));
    tabView_->addTabViewItem(single, QStringLiteral("Note"));
    wireNumber(singleNote, [](Self& i, int v) { i.singleNoteItemUsed(v); });
    // The velocity controls of this page and of the range page write the same staticVel, and their
    // note-off controls the same noteOffVel, so a value set for one type carries over to the
    // other.
    wireNumber(singleNoteVel, [](Self& i, int v) { i.staticVelFieldUsed(v); });
    wireNumber(singleNoteOffVel, [](Self& i, int v) { i.singleNoteOffItemUsed(v); });
    // valueChanged fires for every step of a drag and for setValue() too, so code that sets the
    // slider must block its signals.
    QObject::connect(singleNoteThreshSlider.data(), &QSlider::valueChanged, single, guarded<Self>([](Self& i) {
        i.singleNoteThreshSliderUsed(i.singleNoteThreshSlider->value());
    }));
    singleNoteThreshTextField->setAction(guarded<Self>([](Self& i) {
        if (const auto v = i._typedInt(i.singleNoteThreshTextField))
            i.singleNoteThreshSliderUsed(*v);
    }));

    // Note range.
    auto* range = new QWidget(view);
    auto* rf = new QFormLayout(range);
    noteRangeLow = makeNumber(range, QStringLiteral("noteRangeLow"), 0, 127);
    noteRangeHigh = makeNumber(range, QStringLiteral("noteRangeHigh"), 0, 127);
    rf->addRow(QStringLiteral("Low"), row(range, {noteRangeLow.field, noteRangeLow.stepper}));
    rf->addRow(QStringLiteral("High"), row(range, {noteRangeHigh.field, noteRangeHigh.stepper}));
    noteRangeSendNoteoffsButton = new QCheckBox(QStringLiteral("Send note-offs"), range);
    rf->addRow(noteRangeSendNoteoffsButton);
    QWidget* mutexBox = nullptr;
    noteRangeMutexNoteoffsMatrix = makeMatrix(range, QStringLiteral("noteRangeMutexNoteoffsMatrix"), QStringLiteral("Note-offs for each note"),
                                              QStringLiteral("Only one note on at a time"), &mutexBox);
    // The box is kept so that _refreshPane() can hide the whole choice while note-offs are turned
    // off.
    noteRangeMutexNoteoffsBox = mutexBox;
    rf->addRow(mutexBox);
    velocityRows(range, rf, QStringLiteral("noteRange"), noteRangeVelMatrix, noteRangeVel, noteRangeVelLabel);
    noteRangeNoteOffVel = makeNumber(range, QStringLiteral("noteRangeNoteOffVel"), 0, 127);
    noteRangeNoteOffVelLabel = new QLabel(QStringLiteral("Note-off velocity"), range);
    rf->addRow(row(range, {noteRangeNoteOffVelLabel, noteRangeNoteOffVel.field, noteRangeNoteOffVel.stepper}));
    tabView_->addTabViewItem(range, QStringLiteral("Range"));
    wireNumber(noteRangeLow, [](Self& i, int v) { i.noteRangeItemUsed(RangeControl::Low, v); });
    wireNumber(noteRangeHigh, [](Self& i, int v) { i.noteRangeItemUsed(RangeControl::High, v); });
    wireNumber(noteRangeVel, [](Self& i, int v) { i.staticVelFieldUsed(v); });
    wireNumber(noteRangeNoteOffVel, [](Self& i, int v) { i.singleNoteOffItemUsed(v); });
    // clicked comes from the user only, not from setChecked(), so refreshing the box can't start
    // an edit. The state travels as 1 or 0 because noteRangeItemUsed() takes an int for all its
    // controls.
    QObject::connect(noteRangeSendNoteoffsButton.data(), &QCheckBox::clicked, range, guarded<Self>([](Self& i) {
        i.noteRangeItemUsed(RangeControl::SendNoteoffs, i.noteRangeSendNoteoffsButton->isChecked() ? 1 : 0);
    }));
    QObject::connect(noteRangeMutexNoteoffsMatrix.data(), &QButtonGroup::idClicked, range, guarded<Self>([](Self& i) {
        i.noteRangeItemUsed(RangeControl::Mutex, i.noteRangeMutexNoteoffsMatrix->checkedId());
    }));
    // Both pages' groups drive the one staticVelFlag. Capturing the raw group pointer is enough,
    // as the group is itself the sender of the signal and so exists when the lambda runs.
    for (QButtonGroup* g : {singleNoteVelMatrix.data(), noteRangeVelMatrix.data()})
        QObject::connect(g, &QButtonGroup::idClicked, view, guarded<Self>([g](Self& i) { i.staticVelMatrixUsed(g->checkedId()); }));

    // Controller.
    auto* controller = new QWidget(view);
    auto* cf = new QFormLayout(controller);
    ctrl = makeNumber(controller, QStringLiteral("ctrl"), 0, 127);
    cf->addRow(QStringLiteral("Controller"), row(controller, {ctrl.field, ctrl.stepper}));
    tabView_->addTabViewItem(controller, QStringLiteral("Control"));
    wireNumber(ctrl, [](Self& i, int v) { i.ctrlItemUsed(v); });
}

void MIDISenderInspector::channelItemUsed(int shown)
{
    // Back to the stored numbering: a shown 1 becomes 0 and a shown 16 becomes 15.
    edit<MIDISender, std::int32_t>("MIDI Channel", sender(), &MIDISender::channel, &MIDISender::setChannel, shown - 1);
}

void MIDISenderInspector::singleNoteItemUsed(int note)
{
    edit<MIDISender, std::int32_t>("MIDI Note", sender(), &MIDISender::singleNote, &MIDISender::setSingleNote, note);
}

// Shared end point of the threshold slider and its text field.
void MIDISenderInspector::singleNoteThreshSliderUsed(int thresh)
{
    edit<MIDISender, std::int32_t>("MIDI Threshold", sender(), &MIDISender::singleNoteThresh, &MIDISender::setSingleNoteThresh, thresh);
}

void MIDISenderInspector::singleNoteOffItemUsed(int vel)
{
    edit<MIDISender, std::int32_t>("MIDI Note-Off Velocity", sender(), &MIDISender::noteOffVel, &MIDISender::setNoteOffVel, vel);
}

void MIDISenderInspector::staticVelMatrixUsed(int row)
{
    edit<MIDISender, bool>("MIDI Velocity", sender(), &MIDISender::staticVelFlag, &MIDISender::setStaticVelFlag, row == 0);
}

void MIDISenderInspector::staticVelFieldUsed(int vel)
{
    edit<MIDISender, std::int32_t>("MIDI Velocity", sender(), &MIDISender::staticVel, &MIDISender::setStaticVel, vel);
}

void MIDISenderInspector::noteRangeItemUsed(RangeControl control, int value)
{
    const auto s = sender();
    // The meaning of value depends on the control: a note number for Low and High, 0 or 1 for the
    // two flags.
    switch (control) {
    case RangeControl::Low: edit<MIDISender, std::int32_t>("MIDI Range", s, &MIDISender::noteRangeLow, &MIDISender::setNoteRangeLow, value); break;
    case RangeControl::High: edit<MIDISender, std::int32_t>("MIDI Range", s, &MIDISender::noteRangeHigh, &MIDISender::setNoteRangeHigh, value); break;
    case RangeControl::SendNoteoffs:
        edit<MIDISender, bool>("MIDI Note-Offs", s, &MIDISender::noteRangeSendNoteoffs, &MIDISender::setNoteRangeSendNoteoffs, value == 1);
        break;
    case RangeControl::Mutex:
        // Row 0 of the matrix asks for a note-off for each note, row 1 for a single sounding note,
        // so any nonzero row sets the flag.
        edit<MIDISender, bool>("MIDI Note-Offs", s, &MIDISender::noteRangeMutexNoteoffs, &MIDISender::setNoteRangeMutexNoteoffs, value != 0);
        break;
    }
}

void MIDISenderInspector::ctrlItemUsed(int c)
{
    edit<MIDISender, std::int32_t>("MIDI Controller", sender(), &MIDISender::ctrl, &MIDISender::setCtrl, c);
}

void MIDISenderInspector::_refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& base)
{
    // A sender of another class leaves the pane untouched, including the page and type mask set at
    // the end.
    const auto s = std::dynamic_pointer_cast<MIDISender>(base);
    if (!s)
        return;
    channel.set(s->channel() + 1);
    // Shows the velocity part of whichever page is current. While velocity follows the value the
    // hidden number isn't updated; it is filled again once the flag returns to fixed.
    const auto showVel = [&](QButtonGroup* matrix, SenderNumberControl& vel, QLabel* label) {
        const bool fixed = s->staticVelFlag();
        selectMatrixRow(matrix, fixed ? 0 : 1);
        vel.setVisible(fixed);
        if (fixed)
            vel.set(s->staticVel());
        if (label)
            label->setVisible(!fixed);
    };
    // Just the page of the current type is filled. The others may hold old values, which is
    // harmless because a change of type has to pass through here before their controls are
    // current.
    switch (s->senderType()) {
    case MIDISender::TypeSingleNote:
        singleNote.set(s->singleNote());
        setField(singleNoteThreshTextField, QString::number(s->singleNoteThresh()));
        if (singleNoteThreshSlider) {
            // Without the blocker, setValue() would call singleNoteThreshSliderUsed() and a
            // refresh would be handled as a user edit.
            const QSignalBlocker block(singleNoteThreshSlider);
            singleNoteThreshSlider->setValue(s->singleNoteThresh());
        }
        showVel(singleNoteVelMatrix, singleNoteVel, singleNoteVelLabel);
        singleNoteOffVel.set(s->noteOffVel());
        break;
    case MIDISender::TypeNoteRange: {
        noteRangeLow.set(s->noteRangeLow());
        noteRangeHigh.set(s->noteRangeHigh());
        noteRangeNoteOffVel.set(s->noteOffVel());
        selectMatrixRow(noteRangeMutexNoteoffsMatrix, s->noteRangeMutexNoteoffs() ? 1 : 0);
        // With note-offs disabled, the mutex choice and the note-off velocity have no use, so the
        // box, the number and its label are hidden together. Their values are still loaded above,
        // ready for when the flag is switched on.
        const bool offs = s->noteRangeSendNoteoffs();
        setChecked(noteRangeSendNoteoffsButton, offs);
        if (noteRangeMutexNoteoffsBox)
            noteRangeMutexNoteoffsBox->setVisible(offs);
        noteRangeNoteOffVel.setVisible(offs);
        if (noteRangeNoteOffVelLabel)
            noteRangeNoteOffVelLabel->setVisible(offs);
        showVel(noteRangeVelMatrix, noteRangeVel, noteRangeVelLabel);
        break;
    }
    case MIDISender::TypeController: ctrl.set(s->ctrl()); break;
    case 8: PLLog("\terr: not done, at all!"); break;
    default: break;
    }
    // Runs for every sender type, after the controls are filled, so the page comes up with current
    // values.
    _showPageAndMask(s->senderType(), s->supportedTypesMask());
}
