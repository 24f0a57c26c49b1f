/*
 * Runs the MIDI, OSC and DMX sender inspectors on one shared base. A control's signal first passes
 * a check that the inspector still lives, then reaches a method that turns the typed or chosen
 * value into an undoable edit of the first inspected sender. The way back is refresh(), which
 * builds the pane when first needed and has _refreshPane copy the sender's values into the
 * controls. That copying must not look like user input, so signals are blocked and a flag covers
 * the tab view. Tab pages must stand in the order of the type list given to the base constructor.
 */
#include "control/routing/panels/SenderInsps.h"

#include "control/routing/DMXSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLValExpression.h"
#include "control/routing/SenderPaneProtocol.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// The senders' view of a pane: forwards to the inspector while it lives.
class SenderPane : public SenderPaneProtocol {
public:
    // The reference does not keep the inspector alive; the weak token tells whether it may still
    // be used. The token therefore has to be one the inspector drops at the start of its
    // destruction, as it does with life_.
    explicit SenderPane(InspectorObject& i, std::weak_ptr<void> life) : i_(i), life_(std::move(life)) {}
    void inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        // The life test has to come before any use of i_, which dangles once the inspector is
        // gone. An empty pointer is dropped here and does not reach the inspected list.
        if (s && alive())
            i_.inspectThisObject(s);
    }
    void inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        if (s && alive())
            i_.inspectThisObjectToo(s);
    }
    void uninspectThisObject(const MIDIOSCDMXSender* s) override
    {
        if (!s || !alive())
            return;
        // The caller has a bare pointer while the inspector's call takes the shared one, so the
        // matching entry is looked up by address. A sender that is not inspected matches nothing
        // and the call has no effect.
        for (const auto& o : i_.inspectedObjects())
            if (o.get() == s) {
                i_.uninspectThisObject(o);
                // Leaves the loop at once, because the removal may have changed the list being
                // walked and o may refer into it.
                return;
            }
    }
    void uninspectAll() override
    {
        if (alive())
            i_.uninspectAll();
    }
    std::shared_ptr<MIDIOSCDMXSender> firstInspectedObject() const override
    {
        // Null has three causes here: the inspector is gone, nothing is inspected, or the first
        // inspected object is not a sender.
        return alive() ? std::dynamic_pointer_cast<MIDIOSCDMXSender>(i_.firstInspectedObject()) : nullptr;
    }
    void setNeedsRefresh(bool flag) override
    {
        if (alive())
            i_.setNeedsRefresh(flag);
    }

private:
    bool alive() const { return !life_.expired(); }
    InspectorObject& i_;
    std::weak_ptr<void> life_;
};

PLNSTextField* makeField(QWidget* parent, const QString& name)
{
    // The parent owns the field, so callers hold it through a pointer that does not own it.
    auto* f = new PLNSTextField(parent);
    f->setObjectName(name);
    return f;
}

// For the name "channel" the controls are called "channelField" and "channelStepper".
SenderNumberControl makeNumber(QWidget* parent, const QString& name, int lo, int hi)
{
    SenderNumberControl c;
    c.field = makeField(parent, name + QStringLiteral("Field"));
    c.stepper = new QSpinBox(parent);
    c.stepper->setObjectName(name + QStringLiteral("Stepper"));
    // A new spin box stands at 0, so a range of 1 to 16 moves it to 1 and emits valueChanged.
    // Callers connect to the stepper after this function returns; connected earlier, building the
    // pane would count as an edit.
    c.stepper->setRange(lo, hi);
    // Kept narrow because the field beside it shows the number.
    c.stepper->setMaximumWidth(18);
    return c;
}

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        if (x) {
            // Moves the ownership to the row, so deleting the row deletes the control too. The
            // parent a control was created with is only temporary.
            x->setParent(w);
            h->addWidget(x);
        }
    // Takes up the spare width, so the controls stay together at the left.
    h->addStretch();
    return w;
}

QButtonGroup* makeMatrix(QWidget* parent, const QString& name, const QString& row0, const QString& row1, QWidget** box)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    // The group is a child of the container, so it goes away together with its buttons.
    auto* group = new QButtonGroup(w);
    auto* a = new QRadioButton(row0, w);
    auto* b = new QRadioButton(row1, w);
    // Explicit ids make checkedId() the row number. Without them Qt would hand out negative ids,
    // and the row tests in the methods that receive the id would fail. Until a row is selected,
    // checkedId() is -1.
    group->addButton(a, 0);
    group->addButton(b, 1);
    v->addWidget(a);
    v->addWidget(b);
    *box = w;
    return group;
}

void selectMatrixRow(QButtonGroup* group, int r)
{
    if (!group)
        return;
    // A row with no button, such as -1, leaves the selection unchanged.
    if (QAbstractButton* b = group->button(r)) {
        // Silences the group's signals only; the exclusive group still unchecks the other button.
        const QSignalBlocker block(group);
        b->setChecked(true);
    }
}

void setChecked(QCheckBox* box, bool on)
{
    if (!box)
        return;
    // Stops the state change from being reported. The panes listen to clicked, which a change made
    // by code does not emit, so this also covers listeners of the other signals.
    const QSignalBlocker block(box);
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void setField(PLNSTextField* field, const QString& text)
{
    // A refresh can arrive while the user is typing; writing then would wipe out the half-finished
    // entry. The stored value is shown by a later refresh, once editing has ended.
    if (field && !field->editing())
        field->setStringValue(text);
}

// Shared last step of most controls: the member pointers become the callables that read and write
// the setting. Callers name both template arguments, so that an accessor inherited from a base
// class and a value of another arithmetic type convert to fit instead of failing deduction.
template <class Sender, class Value>
void edit(const char* name, const std::shared_ptr<Sender>& s, Value (Sender::*get)() const, void (Sender::*set)(Value), Value v)
{
    // Lets the methods below pass the result of sender() straight in, null or not.
    if (!s)
        return;
    CellInsp::editWithUndo<Sender, Value>(QString::fromLatin1(name), {s}, [get](Sender& x) { return (x.*get)(); },
                                          [set](Sender& x, const Value& value) { (x.*set)(value); }, v);
}

// One end of the sender's integer range, once the typed text has been read as a number.
template <class Sender>
void editIntRange(const char* name, const std::shared_ptr<Sender>& s, bool high, std::optional<std::int32_t> v)
{
    // No value means the text could not be read; _typedInt has by then logged it and asked for a
    // refresh, so there is nothing left to do.
    if (!v)
        return;
    if (high)
        edit<Sender, std::int32_t>(name, s, &Sender::highIntVal, &Sender::setHighIntVal, *v);
    else
        edit<Sender, std::int32_t>(name, s, &Sender::lowIntVal, &Sender::setLowIntVal, *v);
}

} // namespace

// ---------------------------------------------------------------- number control

void SenderNumberControl::set(int v)
{
    // The field shows the value as it is, while the stepper clamps it to its range: with 0 to 127,
    // a stored 200 reads 200 in the field and 127 in the stepper.
    setField(field, QString::number(v));
    if (stepper) {
        // Without the block, valueChanged would run the stepper's edit and a mere refresh would
        // change the sender, in the clamped case to a different number.
        const QSignalBlocker block(stepper);
        stepper->setValue(v);
    }
}

void SenderNumberControl::setVisible(bool visible)
{
    // The pointers are null before the pane is built and become null again when Qt deletes the
    // widgets with their view.
    if (field)
        field->setVisible(visible);
    if (stepper)
        stepper->setVisible(visible);
}

// ---------------------------------------------------------------- base

SenderInspectorBase::SenderInspectorBase(const QString& name, QList<std::int32_t> pageTypes)
    : InspectorObject(name), pageTypes_(std::move(pageTypes))
{
    setName(name);
}

SenderInspectorBase::~SenderInspectorBase()
{
    // Dropped before anything else, so that callbacks holding the token weakly see it expired. The
    // derived part of the object is already destroyed here, and a control signalling while the
    // view is torn down would otherwise reach its members.
    life_.reset();
    // Widgets cannot be destroyed properly once the application object is gone. The view is let go
    // instead, and the delete at the end then gets a null pointer.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    // Skipped when the owner has already run it, so the preparation is not done twice.
    if (!deleted())
        prepareToBeDeleted();
    delete objectView();
}

std::shared_ptr<SenderPaneProtocol> SenderInspectorBase::pane()
{
    // Made on the first call and then reused, so senders asking again get the same object. It
    // holds life_ weakly: a sender may keep the pane longer than the inspector exists.
    if (!pane_)
        pane_ = std::make_shared<SenderPane>(*this, life_);
    return pane_;
}

std::weak_ptr<InspectorObject> SenderInspectorBase::weakSelf()
{
    return sharedInspector();
}

void SenderInspectorBase::awakeFromNib()
{
    // Makes repeated calls harmless, which refresh() relies on. The cast tells a QApplication from
    // a plain QCoreApplication, under which no widget may be created; the inspector then works
    // without a view.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(name());
    // The layout has to exist before _buildPane, which fetches it from the view, casts it to
    // QVBoxLayout and adds the shared rows to it. Another layout class here would break that cast.
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(4, 4, 4, 4);
    // Also needed before _buildPane, which adds its pages to this tab view.
    tabView_ = new PLNSTabView(view);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setPreventClickInspect(true);
    _buildPane(view);
    // Inserted at index 0 after _buildPane has run, so the tabs stand above the rows that the pane
    // shares between its pages.
    column->insertWidget(0, tabView_);
    const std::weak_ptr<void> life = life_;
    // Set after the pages are in, so a selection made while adding them is not taken for a choice
    // of sender type. The lambda tests the token before it touches this.
    tabView_->setAction([this, life](PLNSTabView* t) {
        if (!life.expired() && t)
            tabViewUsed(t->indexOfSelectedTabViewItem());
    });
    setObjectView(view);
}

std::shared_ptr<MIDIOSCDMXSender> SenderInspectorBase::firstSender() const
{
    // Null when nothing is inspected or the first object is not a sender; callers test for it or
    // leave that to edit().
    return std::dynamic_pointer_cast<MIDIOSCDMXSender>(firstInspectedObject());
}

void SenderInspectorBase::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    InspectorObject::_objectInspectedChanged(object, inspected);
    // The sender keeps its own inspected flag in step with the inspector's list. Objects of other
    // kinds have no such flag and get the base handling alone.
    if (const auto s = std::dynamic_pointer_cast<MIDIOSCDMXSender>(object))
        s->setInspected(inspected);
}

bool SenderInspectorBase::refresh()
{
    if (deleted())
        return false;
    const bool result = InspectorObject::refresh();
    const auto objects = inspectedObjects();
    // The base class has refreshed by now, so its result is returned even when the pane stays as
    // it is. With several objects inspected the first is shown, unless the inspector insists on
    // exactly one.
    if (objects.isEmpty() || (_refreshNeedsOneSender() && objects.size() != 1))
        return result;
    if (const auto s = firstSender()) {
        // The pane is built here, on the first refresh that has a sender to show, and later calls
        // return at once.
        awakeFromNib();
        // Covers the page selection made in _showPageAndMask. If the tab view reports it through
        // its action, tabViewUsed sees the flag and does not write the type back as a new edit.
        refreshing_ = true;
        _refreshPane(s);
        refreshing_ = false;
    }
    return result;
}

void SenderInspectorBase::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // The name is built from the description read back after the base call, so the base has to run
    // first.
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
}

void SenderInspectorBase::tabViewUsed(int page)
{
    const auto s = firstSender();
    // Moves made by a refresh are not choices. The bounds test keeps an index for no page, such as
    // -1, from reaching at(), which requires a valid position.
    if (deleted() || refreshing_ || !s || page < 0 || page >= pageTypes_.size())
        return;
    // The page index is a position in pageTypes_. In the MIDI inspector page 2 gives
    // TypeController, the third entry of its list.
    edit<MIDIOSCDMXSender, std::int32_t>("Sender Type", s, &MIDIOSCDMXSender::senderType, &MIDIOSCDMXSender::setSenderType,
                                         pageTypes_.at(page));
}

void SenderInspectorBase::_showPageAndMask(std::int32_t type, std::int32_t mask)
{
    if (!tabView_)
        return;
    // The mask first: it moves the selection off a page it disables, and the page is the type's.
    tabView_->setButtonEnableMask(quint32(mask));
    // A type without a page gives -1 and leaves the selection alone. The page already showing is
    // not selected again. For OSC, TypeMomentary is the sixth entry and selects page 5.
    if (const int page = int(pageTypes_.indexOf(type)); page >= 0 && page != tabView_->indexOfSelectedTabViewItem())
        tabView_->selectTabViewItemAtIndex(page);
}

std::optional<std::int32_t> SenderInspectorBase::intForText(const QString& text)
{
    const auto v = CellInsp::numberForTypedText(text);
    // Tested before rounding, as a number outside the range of long has no defined result from
    // lround, and long may have just 32 bits. So 3000000000 gives none, and 2147483647.4 is
    // refused too, although it would round to the largest value.
    if (!v || *v < double(std::numeric_limits<std::int32_t>::min()) || *v > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return std::int32_t(std::lround(*v));
}

std::optional<std::int32_t> SenderInspectorBase::_typedInt(PLNSTextField* field)
{
    // A missing field reads as empty text and goes through the same path as a typed entry.
    return _typedInt(field ? field->stringValue() : QString());
}

std::optional<std::int32_t> SenderInspectorBase::_typedInt(const QString& text)
{
    const auto v = intForText(text);
    if (!v) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(text));
        // Nothing was stored, so the refresh puts the sender's value back over the unreadable
        // text.
        setNeedsRefresh(true);
    }
    return v;
}

// Like _typedInt, but without rounding and without the 32-bit limits.
std::optional<double> SenderInspectorBase::_typedDouble(PLNSTextField* field)
{
    const QString text = field ? field->stringValue() : QString();
    const auto v = CellInsp::numberForTypedText(text);
    if (!v) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(text));
        setNeedsRefresh(true);
    }
    return v;
}

// ---------------------------------------------------------------- MIDI

MIDISenderInspector::MIDISenderInspector()
    : SenderInspectorBase(QStringLiteral("MIDI Sender"), {MIDISender::TypeSingleNote, MIDISender::TypeNoteRange, MIDISender::TypeController})
{
}

std::shared_ptr<MIDISender> MIDISenderInspector::sender() const
{
    // The inspected list can hold senders of other kinds, and those give null here. The edits
    // below then do nothing.
    return std::dynamic_pointer_cast<MIDISender>(firstSender());
}

void MIDISenderInspector::_buildPane(QWidget* view)
{
    using Self = MIDISenderInspector;
    auto* top = new QFormLayout;
    channel = makeNumber(view, QStringLiteral("channel"), 1, 16);
    // The row takes over both controls; the pointers in the member stay valid because the widgets
    // are moved, not copied.
    top->addRow(QStringLiteral("Channel"), row(view, {channel.field, channel.stepper}));
    // The channel applies to all three types, so it goes into the view's own column and not onto a
    // page.
    static_cast<QVBoxLayout*>(view->layout())->addLayout(top);

    // Connects both halves of a number control to one method. The field's text has to be read as a
    // number first, whereas the stepper delivers an integer.
    const auto wireNumber = [this](SenderNumberControl& c, std::function<void(Self&, int)> used) {
        c.field->setAction(guarded<Self>([used, f = c.field](Self& i) {
            if (const auto v = i._typedInt(f))
                used(i, *v);
        }));
        // Written out instead of using guarded(), which drops the signal's arguments, while this
        // handler needs the new value. The tests are the same: the token first, as deleted() may
        // not be called on a destroyed inspector.
        QObject::connect(c.stepper.data(), &QSpinBox::valueChanged, c.stepper.data(), [this, life = std::weak_ptr<void>(life_), used](int v) {
            if (!life.expired() && !deleted())
                used(*this, v);
        });
    };
    wireNumber(channel, [](Self& i, int v) { i.channelItemUsed(v); });

    // Single note.
    auto* single = new QWidget(view);
    auto* sf = new QFormLayout(single);
    singleNote = makeNumber(single, QStringLiteral("singleNote"), 0, 127);
    sf->addRow(QStringLiteral("Note"), row(single, {singleNote.field, singleNote.stepper}));
    singleNoteThreshSlider = new QSlider(Qt::Horizontal, single);
    singleNoteThreshSlider->setRange(0, 127);
    singleNoteThreshTextField = makeField(single, QStringLiteral("singleNoteThreshTextField"));
    sf->addRow(QStringLiteral("Threshold"), row(single, {singleNoteThreshSlider, singleNoteThreshTextField}));
    QWidget* box = nullptr;
    // Row 0 means a fixed velocity and row 1 one taken from the value; staticVelMatrixUsed and the
    // refresh both depend on this order.
    singleNoteVelMatrix = makeMatrix(single, QStringLiteral("singleNoteVelMatrix"), QStringLiteral("Fixed velocity"),
                                     QStringLiteral("Velocity from value"), &box);
    sf->addRow(box);
    singleNoteVel = makeNumber(single, QStringLiteral("singleNoteVel"), 0, 127);
    singleNoteVelLabel = new QLabel(QStringLiteral("Velocity follows the value"), single);
    sf->addRow(QStringLiteral("Velocity"), row(single, {singleNoteVel.field, singleNoteVel.stepper, singleNoteVelLabel}));
    singleNoteOffVel = makeNumber(single, QStringLiteral("singleNoteOffVel"), 0, 127);
    sf->addRow(QStringLiteral("Note-off velocity"), row(single, {singleNoteOffVel.field, singleNoteOffVel.stepper}));
    // Pages are added in the order of the constructor's type list: note, range, controller. A new
    // page has to be put at the same position in both places.
    tabView_->addTabViewItem(single, QStringLiteral("Note"));
    wireNumber(singleNote, [](Self& i, int v) { i.singleNoteItemUsed(v); });
    // The fixed velocity and the note-off velocity are each one setting of the sender, shown on
    // both the note and the range page. The controls on either page lead to the same methods.
    wireNumber(singleNoteVel, [](Self& i, int v) { i.staticVelFieldUsed(v); });
    wireNumber(singleNoteOffVel, [](Self& i, int v) { i.singleNoteOffItemUsed(v); });
    // Connected after setRange, and the refresh blocks the slider, so what arrives here comes from
    // the user. Every value passed while dragging makes its own call.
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
    // The container is kept because the refresh hides the whole matrix when note-offs are not
    // sent.
    noteRangeMutexNoteoffsBox = mutexBox;
    rf->addRow(mutexBox);
    QWidget* velBox = nullptr;
    noteRangeVelMatrix = makeMatrix(range, QStringLiteral("noteRangeVelMatrix"), QStringLiteral("Fixed velocity"),
                                    QStringLiteral("Velocity from value"), &velBox);
    rf->addRow(velBox);
    noteRangeVel = makeNumber(range, QStringLiteral("noteRangeVel"), 0, 127);
    noteRangeVelLabel = new QLabel(QStringLiteral("Velocity follows the value"), range);
    rf->addRow(QStringLiteral("Velocity"), row(range, {noteRangeVel.field, noteRangeVel.stepper, noteRangeVelLabel}));
    noteRangeNoteOffVel = makeNumber(range, QStringLiteral("noteRangeNoteOffVel"), 0, 127);
    noteRangeNoteOffVelLabel = new QLabel(QStringLiteral("Note-off velocity"), range);
    rf->addRow(row(range, {noteRangeNoteOffVelLabel, noteRangeNoteOffVel.field, noteRangeNoteOffVel.stepper}));
    tabView_->addTabViewItem(range, QStringLiteral("Range"));
    wireNumber(noteRangeLow, [](Self& i, int v) { i.noteRangeItemUsed(RangeControl::Low, v); });
    wireNumber(noteRangeHigh, [](Self& i, int v) { i.noteRangeItemUsed(RangeControl::High, v); });
    wireNumber(noteRangeVel, [](Self& i, int v) { i.staticVelFieldUsed(v); });
    wireNumber(noteRangeNoteOffVel, [](Self& i, int v) { i.singleNoteOffItemUsed(v); });
    // clicked is emitted for the user's clicks and not for setCheckState, so a refresh does not
    // come through here.
    QObject::connect(noteRangeSendNoteoffsButton.data(), &QCheckBox::clicked, range, guarded<Self>([](Self& i) {
        i.noteRangeItemUsed(RangeControl::SendNoteoffs, i.noteRangeSendNoteoffsButton->isChecked() ? 1 : 0);
    }));
    QObject::connect(noteRangeMutexNoteoffsMatrix.data(), &QButtonGroup::idClicked, range, guarded<Self>([](Self& i) {
        i.noteRangeItemUsed(RangeControl::Mutex, i.noteRangeMutexNoteoffsMatrix->checkedId());
    }));
    // Both matrices show the same flag. The group is captured so that the row is read from the one
    // that was clicked.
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
    // Channels are shown as 1 to 16 and stored from 0: an entry of 10 stores 9, and the refresh
    // adds the 1 again. The two places have to change together.
    edit<MIDISender, std::int32_t>("MIDI Channel", sender(), &MIDISender::channel, &MIDISender::setChannel, shown - 1);
}

void MIDISenderInspector::singleNoteItemUsed(int note)
{
    edit<MIDISender, std::int32_t>("MIDI Note", sender(), &MIDISender::singleNote, &MIDISender::setSingleNote, note);
}

// Serves the slider and the text field beside it, so both make the same undo step.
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
    // Row 0 is the fixed velocity, so picking it sets the flag and picking row 1 clears it.
    edit<MIDISender, bool>("MIDI Velocity", sender(), &MIDISender::staticVelFlag, &MIDISender::setStaticVelFlag, row == 0);
}

void MIDISenderInspector::staticVelFieldUsed(int vel)
{
    edit<MIDISender, std::int32_t>("MIDI Velocity", sender(), &MIDISender::staticVel, &MIDISender::setStaticVel, vel);
}

void MIDISenderInspector::noteRangeItemUsed(RangeControl control, int value)
{
    const auto s = sender();
    // The meaning of value depends on the control: a note for Low and High, 1 or 0 for the check
    // box, and a row number for the matrix, where row 1 stands for one note at a time.
    switch (control) {
    case RangeControl::Low: edit<MIDISender, std::int32_t>("MIDI Range", s, &MIDISender::noteRangeLow, &MIDISender::setNoteRangeLow, value); break;
    case RangeControl::High: edit<MIDISender, std::int32_t>("MIDI Range", s, &MIDISender::noteRangeHigh, &MIDISender::setNoteRangeHigh, value); break;
    case RangeControl::SendNoteoffs:
        edit<MIDISender, bool>("MIDI Note-Offs", s, &MIDISender::noteRangeSendNoteoffs, &MIDISender::setNoteRangeSendNoteoffs, value == 1);
        break;
    case RangeControl::Mutex:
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
    // A sender of another kind leaves the pane and the selected page as they are.
    const auto s = std::dynamic_pointer_cast<MIDISender>(base);
    if (!s)
        return;
    // The channel row is outside the pages and is filled whatever the type. After it, just the
    // controls of the sender's current type are filled; the others follow when the type changes
    // and the pane is refreshed.
    channel.set(s->channel() + 1);
    // Shows either the number or the label. With a velocity that follows the value, the number is
    // hidden and left unfilled, since the fixed one has no effect then.
    const auto showVel = [&](QButtonGroup* matrix, SenderNumberControl& vel, QLabel* label) {
        const bool fixed = s->staticVelFlag();
        selectMatrixRow(matrix, fixed ? 0 : 1);
        vel.setVisible(fixed);
        if (fixed)
            vel.set(s->staticVel());
        if (label)
            label->setVisible(!fixed);
    };
    switch (s->senderType()) {
    case MIDISender::TypeSingleNote:
        singleNote.set(s->singleNote());
        setField(singleNoteThreshTextField, QString::number(s->singleNoteThresh()));
        if (singleNoteThreshSlider) {
            // An unblocked setValue would call singleNoteThreshSliderUsed and turn the refresh
            // into an undo step.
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
        // Without note-offs their matrix, velocity and label have no meaning and are hidden. Their
        // values are still written above, so they are right as soon as they show again.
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
    // Comes last and for every type, so a type without a case above still gets its page and the
    // enabled tabs.
    _showPageAndMask(s->senderType(), s->supportedTypesMask());
}

// ---------------------------------------------------------------- OSC

OSCSenderInspector::OSCSenderInspector()
    : SenderInspectorBase(QStringLiteral("OSC Sender Inspector"),
                          {OSCSender::TypeBool, OSCSender::TypeInt, OSCSender::TypeFloat, OSCSender::TypeString, OSCSender::TypeColor,
                           OSCSender::TypeMomentary})
{
}

std::shared_ptr<OSCSender> OSCSenderInspector::sender() const
{
    return std::dynamic_pointer_cast<OSCSender>(firstSender());
}

void OSCSenderInspector::_buildPane(QWidget* view)
{
    using Self = OSCSenderInspector;
    auto* top = new QFormLayout;
    msgAddressField = makeField(view, QStringLiteral("msgAddressField"));
    top->addRow(QStringLiteral("Address"), msgAddressField);
    // The address belongs to every OSC type, so it sits beside the pages and not on one of them.
    static_cast<QVBoxLayout*>(view->layout())->addLayout(top);
    msgAddressField->setAction(guarded<Self>([](Self& i) { i.msgAddressFieldUsed(i.msgAddressField->stringValue()); }));

    // Makes a check box that reports its state as 1, 0 or -1, the last for a partly checked box.
    // The raw pointer to the box is good in the handler, because the box itself emits the signal.
    const auto check = [this](QWidget* parent, const QString& title, Flag flag) {
        auto* b = new QCheckBox(title, parent);
        QObject::connect(b, &QCheckBox::clicked, parent, guarded<Self>([b, flag](Self& i) {
            i.flagButtonUsed(flag, b->checkState() == Qt::Checked ? 1 : b->checkState() == Qt::Unchecked ? 0 : -1);
        }));
        return b;
    };
    // Boolean.
    auto* boolPage = new QWidget(view);
    auto* bf = new QFormLayout(boolPage);
    threshSlider = new QSlider(Qt::Horizontal, boolPage);
    // A slider has whole steps, so the threshold from 0.0 to 1.0 is spread over 1000 of them:
    // position 250 stands for 0.25.
    threshSlider->setRange(0, 1000);
    bf->addRow(QStringLiteral("Threshold"), threshSlider);
    boolInvertButton = check(boolPage, QStringLiteral("Invert"), Flag::BoolInvert);
    bf->addRow(boolInvertButton);
    QObject::connect(threshSlider.data(), &QSlider::valueChanged, boolPage,
                     guarded<Self>([](Self& i) { i.threshSliderUsed(i.threshSlider->value() / 1000.0); }));
    tabView_->addTabViewItem(boolPage, QStringLiteral("Bool"));
    // Integer.
    auto* intPage = new QWidget(view);
    auto* intf = new QFormLayout(intPage);
    lowField = makeField(intPage, QStringLiteral("lowField"));
    highField = makeField(intPage, QStringLiteral("highField"));
    intf->addRow(QStringLiteral("Low"), lowField);
    intf->addRow(QStringLiteral("High"), highField);
    intInvertButton = check(intPage, QStringLiteral("Invert"), Flag::IntInvert);
    longLongToggle = check(intPage, QStringLiteral("Send as 64-bit"), Flag::LongLong);
    intf->addRow(intInvertButton);
    intf->addRow(longLongToggle);
    lowField->setAction(guarded<Self>([](Self& i) { i.intFieldUsed(false, i.lowField->stringValue()); }));
    highField->setAction(guarded<Self>([](Self& i) { i.intFieldUsed(true, i.highField->stringValue()); }));
    tabView_->addTabViewItem(intPage, QStringLiteral("Int"));
    // Float.
    auto* floatPage = new QWidget(view);
    auto* ff = new QFormLayout(floatPage);
    normalizeToggle = check(floatPage, QStringLiteral("Normalize"), Flag::Normalize);
    floatInvertButton = check(floatPage, QStringLiteral("Invert"), Flag::FloatInvert);
    // Not made with check(), as the expression switch has a method of its own and is not one of
    // the flags handled by flagButtonUsed.
    exprButton = new QCheckBox(QStringLiteral("Expression"), floatPage);
    exprField = makeField(floatPage, QStringLiteral("exprField"));
    doubleToggle = check(floatPage, QStringLiteral("Send as double"), Flag::Double);
    ff->addRow(normalizeToggle);
    ff->addRow(floatInvertButton);
    ff->addRow(exprButton);
    ff->addRow(exprField);
    ff->addRow(doubleToggle);
    QObject::connect(exprButton.data(), &QCheckBox::clicked, floatPage, guarded<Self>([](Self& i) { i.exprButtonUsed(i.exprButton->isChecked()); }));
    exprField->setAction(guarded<Self>([](Self& i) { i.exprFieldUsed(i.exprField->stringValue()); }));
    tabView_->addTabViewItem(floatPage, QStringLiteral("Float"));
    // String and colour have no settings, but their empty pages hold positions 3 and 4. Without
    // them the event page would move to 3 and choosing it would set TypeString.
    tabView_->addTabViewItem(new QWidget(view), QStringLiteral("String"));
    tabView_->addTabViewItem(new QWidget(view), QStringLiteral("Color"));
    // Momentary.
    auto* momentary = new QWidget(view);
    auto* mv = new QVBoxLayout(momentary);
    QWidget* box = nullptr;
    eventTypeMatrix = makeMatrix(momentary, QStringLiteral("eventTypeMatrix"), QStringLiteral("Nil"), QStringLiteral("Infinitum"), &box);
    mv->addWidget(box);
    QObject::connect(eventTypeMatrix.data(), &QButtonGroup::idClicked, momentary,
                     guarded<Self>([](Self& i) { i.eventTypeMatrixUsed(i.eventTypeMatrix->checkedId()); }));
    tabView_->addTabViewItem(momentary, QStringLiteral("Event"));
}

void OSCSenderInspector::msgAddressFieldUsed(const QString& text)
{
    const auto s = sender();
    // Empty text is not taken as an address and leaves the sender unchanged.
    if (deleted() || !s || text.isEmpty())
        return;
    const QString clean = stringBySanitizingForOSCPath(text);
    // Text can become empty by the cleaning, and then nothing is stored. The refresh below runs in
    // either case, as the stored address may differ from what was typed.
    if (!clean.isEmpty())
        CellInsp::editWithUndo<OSCSender, QString>(QStringLiteral("OSC Address"), {s}, [](OSCSender& x) { return x.msgAddress(); },
                                                   [](OSCSender& x, const QString& a) { x.setMsgAddress(a); }, clean);
    // The field shows what was stored.
    setNeedsRefresh(true);
}

void OSCSenderInspector::threshSliderUsed(double value)
{
    // Keeps NaN and infinities out of the stored threshold.
    if (std::isfinite(value))
        edit<OSCSender, double>("OSC Threshold", sender(), &OSCSender::boolThreshVal, &OSCSender::setBoolThreshVal, value);
}

void OSCSenderInspector::flagButtonUsed(Flag flag, int state)
{
    const auto s = sender();
    // State -1, a partly checked box, is no choice and is ignored along with anything else that is
    // not 0 or 1.
    if (!s || (state != 0 && state != 1))
        return;
    const bool on = state == 1;
    switch (flag) {
    case Flag::BoolInvert: edit<OSCSender, bool>("OSC Invert", s, &OSCSender::boolInvertFlag, &OSCSender::setBoolInvertFlag, on); break;
    case Flag::IntInvert: edit<OSCSender, bool>("OSC Invert", s, &OSCSender::intInvertFlag, &OSCSender::setIntInvertFlag, on); break;
    case Flag::FloatInvert: edit<OSCSender, bool>("OSC Invert", s, &OSCSender::floatInvertFlag, &OSCSender::setFloatInvertFlag, on); break;
    case Flag::Normalize:
        edit<OSCSender, bool>("OSC Normalize", s, &OSCSender::normalizeFlag, &OSCSender::setNormalizeFlag, on);
        // Normalize is the one flag for which this method itself asks for a refresh.
        setNeedsRefresh(true);
        break;
    case Flag::Double: edit<OSCSender, bool>("OSC Double", s, &OSCSender::sendAsDouble, &OSCSender::setSendAsDouble, on); break;
    case Flag::LongLong: edit<OSCSender, bool>("OSC 64-bit", s, &OSCSender::sendAsLongLong, &OSCSender::setSendAsLongLong, on); break;
    }
}

void OSCSenderInspector::intFieldUsed(bool high, const QString& text)
{
    // The sender is tested first, so without one the text is neither read nor logged as
    // unreadable.
    if (const auto s = sender())
        editIntRange("OSC Range", s, high, _typedInt(text));
}

void OSCSenderInspector::exprButtonUsed(bool on)
{
    // Sets just the switch. The stored expression text stays, so turning the switch on again
    // brings it back.
    if (!deleted())
        edit<OSCSender, bool>("OSC Expression", sender(), &OSCSender::exprFlag, &OSCSender::setExprFlag, on);
}

void OSCSenderInspector::exprFieldUsed(const QString& text)
{
    const auto s = sender();
    if (deleted() || !s)
        return;
    // Test it once with $VAL = 0.5: only what parses and gives a number is stored.
    const auto e = PLValExpression::createWithString(text);
    // A text that does not parse gives no expression object and counts as no result, just like a
    // failed evaluation.
    const auto v = e ? e->evaluate(0.5) : std::nullopt;
    if (!v || !std::isfinite(*v)) {
        PLLog("\t\terr: %s", __func__);
        // The rejected text is not stored; the refresh brings the sender's expression back into
        // the field.
        setNeedsRefresh(true);
        return;
    }
    // The result of the test is dropped. What is stored is the text as it was typed.
    CellInsp::editWithUndo<OSCSender, QString>(QStringLiteral("OSC Expression"), {s}, [](OSCSender& x) { return x.exprString(); },
                                               [](OSCSender& x, const QString& t) { x.setExprString(t); }, text);
}

void OSCSenderInspector::eventTypeMatrixUsed(int row)
{
    // Row 1 stores 1, and any other row, including -1 for none, stores 0.
    edit<OSCSender, qint64>("OSC Event Type", sender(), &OSCSender::momentarySenderType, &OSCSender::setMomentarySenderType, row == 1 ? 1 : 0);
}

void OSCSenderInspector::_refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& base)
{
    const auto s = std::dynamic_pointer_cast<OSCSender>(base);
    if (!s)
        return;
    setField(msgAddressField, s->msgAddress());
    // Fills the page of the current type only; the address above is common to all of them.
    switch (s->senderType()) {
    case OSCSender::TypeBool:
        if (threshSlider) {
            const QSignalBlocker block(threshSlider);
            // Values outside 0 to 1 are shown at the nearer end. The rest is rounded and not cut
            // off: 0.3337 gives 333.7 and shows as 334. The stored value keeps its precision,
            // because the signal is blocked.
            threshSlider->setValue(int(std::lround(std::clamp(s->boolThreshVal(), 0.0, 1.0) * 1000.0)));
        }
        setChecked(boolInvertButton, s->boolInvertFlag());
        break;
    case OSCSender::TypeInt:
        setField(lowField, QString::number(s->lowIntVal()));
        setField(highField, QString::number(s->highIntVal()));
        setChecked(intInvertButton, s->intInvertFlag());
        setChecked(longLongToggle, s->sendAsLongLong());
        break;
    case OSCSender::TypeFloat: {
        setChecked(normalizeToggle, s->normalizeFlag());
        setChecked(floatInvertButton, s->floatInvertFlag());
        const bool expr = s->exprFlag();
        setChecked(exprButton, expr);
        // With the switch off, the field is hidden and emptied. With it on, a null string, meaning
        // that none was set, shows the identity expression, whereas an empty string shows as
        // empty.
        if (exprField) {
            exprField->setVisible(expr);
            if (expr)
                setField(exprField, s->exprString().isNull() ? PLValExpression::kIdentity : s->exprString());
            else
                setField(exprField, QString());
        }
        setChecked(doubleToggle, s->sendAsDouble());
        break;
    }
    case OSCSender::TypeMomentary:
        // A stored type other than 0 or 1 has no row, and the matrix then keeps the row it had.
        if (s->momentarySenderType() == 0 || s->momentarySenderType() == 1)
            selectMatrixRow(eventTypeMatrix, int(s->momentarySenderType()));
        break;
    default: break;
    }
    _showPageAndMask(s->senderType(), s->supportedTypesMask());
}

// ---------------------------------------------------------------- DMX

DMXSenderInspector::DMXSenderInspector() : SenderInspectorBase(QStringLiteral("DMX Sender"), {DMXSender::TypeNumber, DMXSender::TypeColor}) {}

std::shared_ptr<DMXSender> DMXSenderInspector::sender() const
{
    return std::dynamic_pointer_cast<DMXSender>(firstSender());
}

void DMXSenderInspector::_buildPane(QWidget* view)
{
    using Self = DMXSenderInspector;
    auto* top = new QFormLayout;
    // The stepper can go down to 0, which chanStepperUsed does not accept as a channel. Channels
    // appear here with the number that is stored, unlike the MIDI ones.
    channel = makeNumber(view, QStringLiteral("chan"), 0, DMXSender::kChannelCount);
    top->addRow(QStringLiteral("Channel"), row(view, {channel.field, channel.stepper}));
    static_cast<QVBoxLayout*>(view->layout())->addLayout(top);
    channel.field->setAction(guarded<Self>([](Self& i) { i.channelTextFieldUsed(i.channel.field->stringValue()); }));
    QObject::connect(channel.stepper.data(), &QSpinBox::valueChanged, view, guarded<Self>([](Self& i) { i.chanStepperUsed(i.channel.stepper->value()); }));

    const auto popUp = [](QWidget* parent, const QString& name, QStringList titles) {
        auto* p = new PLPopUpButton(parent);
        p->setObjectName(name);
        p->addItemsWithTitles(titles);
        p->setPreventClickInspect(true);
        return p;
    };
    auto* number = new QWidget(view);
    auto* nf = new QFormLayout(number);
    // The position in each menu is the value that is stored: 0 for 8 bit, 1 for 16 bit, 2 for 24
    // bit. Reordering titles would change what existing senders mean.
    bitDepthMenu = popUp(number, QStringLiteral("bitDepthMenu"), {QStringLiteral("8 bit"), QStringLiteral("16 bit"), QStringLiteral("24 bit")});
    lowIntTextField = makeField(number, QStringLiteral("lowIntTextField"));
    highIntTextField = makeField(number, QStringLiteral("highIntTextField"));
    invertIntButton = new QCheckBox(QStringLiteral("Invert"), number);
    normalizeAndScaleIntButton = new QCheckBox(QStringLiteral("Normalize and scale"), number);
    nf->addRow(QStringLiteral("Bit depth"), bitDepthMenu);
    nf->addRow(QStringLiteral("Low"), lowIntTextField);
    nf->addRow(QStringLiteral("High"), highIntTextField);
    nf->addRow(invertIntButton);
    nf->addRow(normalizeAndScaleIntButton);
    // The menu lambdas capture a bare this, so the life token is handed over along with them.
    bitDepthMenu->setAction(CellInsp::mainAction(life_, [this] { bitDepthMenuUsed(bitDepthMenu->indexOfSelectedItem()); }));
    lowIntTextField->setAction(guarded<Self>([](Self& i) { i.intTextFieldUsed(false, i.lowIntTextField->stringValue()); }));
    highIntTextField->setAction(guarded<Self>([](Self& i) { i.intTextFieldUsed(true, i.highIntTextField->stringValue()); }));
    QObject::connect(invertIntButton.data(), &QCheckBox::clicked, number, guarded<Self>([](Self& i) { i.invertIntButtonUsed(i.invertIntButton->isChecked()); }));
    QObject::connect(normalizeAndScaleIntButton.data(), &QCheckBox::clicked, number,
                     guarded<Self>([](Self& i) { i.normalizeAndScaleIntButtonUsed(i.normalizeAndScaleIntButton->isChecked()); }));
    tabView_->addTabViewItem(number, QStringLiteral("Number"));

    auto* color = new QWidget(view);
    auto* cf = new QFormLayout(color);
    // RGBW has to stay at index 4, the mode for which the refresh shows the white menu.
    colorModePopUpButton = popUp(color, QStringLiteral("colorModePopUpButton"),
                                 {QStringLiteral("Grey"), QStringLiteral("RGB"), QStringLiteral("HSB"), QStringLiteral("CMYK"), QStringLiteral("RGBW")});
    colorAlphaModePopUpButton = popUp(color, QStringLiteral("colorAlphaModePopUpButton"),
                                      {QStringLiteral("Ignore alpha"), QStringLiteral("Premultiply"), QStringLiteral("Send alpha")});
    colorModeRGBWPopUpButton = popUp(color, QStringLiteral("colorModeRGBWPopUpButton"),
                                     {QStringLiteral("Default"), QStringLiteral("White 1"), QStringLiteral("White 2"), QStringLiteral("White 3"),
                                      QStringLiteral("White 4")});
    colorModeRGBWLabel = new QLabel(QStringLiteral("White"), color);
    cf->addRow(QStringLiteral("Mode"), colorModePopUpButton);
    cf->addRow(QStringLiteral("Alpha"), colorAlphaModePopUpButton);
    cf->addRow(colorModeRGBWLabel, colorModeRGBWPopUpButton);
    colorModePopUpButton->setAction(CellInsp::mainAction(life_, [this] { modePopUpButtonUsed(Mode::Color, colorModePopUpButton->indexOfSelectedItem()); }));
    colorAlphaModePopUpButton->setAction(
        CellInsp::mainAction(life_, [this] { modePopUpButtonUsed(Mode::Alpha, colorAlphaModePopUpButton->indexOfSelectedItem()); }));
    colorModeRGBWPopUpButton->setAction(
        CellInsp::mainAction(life_, [this] { modePopUpButtonUsed(Mode::RGBW, colorModeRGBWPopUpButton->indexOfSelectedItem()); }));
    tabView_->addTabViewItem(color, QStringLiteral("Color"));
}

void DMXSenderInspector::setUIItemDescription(const QString& description)
{
    // The base call comes first, because the menu names are built from the description that is
    // read back after it.
    SenderInspectorBase::setUIItemDescription(description);
    const QString d = uiItemDescription();
    if (colorModePopUpButton)
        colorModePopUpButton->setUIItemDescription(QStringLiteral("%1 -> Color Mode").arg(d));
    if (colorAlphaModePopUpButton)
        colorAlphaModePopUpButton->setUIItemDescription(QStringLiteral("%1 -> Alpha Mode").arg(d));
    if (colorModeRGBWPopUpButton)
        colorModeRGBWPopUpButton->setUIItemDescription(QStringLiteral("%1 -> RGBW Mode").arg(d));
}

void DMXSenderInspector::channelTextFieldUsed(const QString& text)
{
    const auto s = sender();
    if (!s)
        return;
    // _typedInt logs an unreadable entry and asks for the refresh itself, so the method can simply
    // return.
    const auto v = _typedInt(text);
    if (!v)
        return;
    edit<DMXSender, std::int32_t>("DMX Channel", s, &DMXSender::channel, &DMXSender::setChannel, *v);
    // The field then shows the sender's own channel, whatever the setter made of the typed number.
    setNeedsRefresh(true);
}

void DMXSenderInspector::chanStepperUsed(int value)
{
    // 0 is the bottom of the stepper's range and not a channel, so stepping down to it stores
    // nothing.
    if (value != 0)
        edit<DMXSender, std::int32_t>("DMX Channel", sender(), &DMXSender::channel, &DMXSender::setChannel, value);
}

void DMXSenderInspector::bitDepthMenuUsed(qint64 index)
{
    const auto s = sender();
    // NotFound is tested by name, so the check does not depend on it being negative.
    if (!s || index < 0 || index == PLPopUpButton::NotFound)
        return;
    // The depth also sets the high value: both come back on undo.
    using Depth = std::pair<qint64, std::int32_t>;
    // Both settings travel as one value and make one undo step. Going from 8 bit with a high value
    // of 100 to 16 bit stores index 1 and that depth's maximum; undo restores index 0 and 100.
    CellInsp::editWithUndo<DMXSender, Depth>(
        QStringLiteral("DMX Bit Depth"), {s}, [](DMXSender& x) { return Depth{x.bitDepth(), x.highIntVal()}; },
        [](DMXSender& x, const Depth& d) {
            x.setBitDepth(d.first);
            // Set after the depth, so that the given high value stands even if setting the depth
            // touches it.
            x.setHighIntVal(d.second);
        },
        Depth{index, std::int32_t(DMXSender::maxForBitDepth(index))});
}

void DMXSenderInspector::intTextFieldUsed(bool high, const QString& text)
{
    if (const auto s = sender())
        editIntRange("DMX Range", s, high, _typedInt(text));
}

void DMXSenderInspector::invertIntButtonUsed(bool on)
{
    edit<DMXSender, bool>("DMX Invert", sender(), &DMXSender::intInvertFlag, &DMXSender::setIntInvertFlag, on);
}

void DMXSenderInspector::normalizeAndScaleIntButtonUsed(bool on)
{
    edit<DMXSender, bool>("DMX Normalize", sender(), &DMXSender::intNormalizeAndScaleFlag, &DMXSender::setIntNormalizeAndScaleFlag, on);
}

void DMXSenderInspector::modePopUpButtonUsed(Mode mode, qint64 index)
{
    // A menu without a selection is no choice and leaves the mode unchanged.
    if (index < 0 || index == PLPopUpButton::NotFound)
        return;
    const auto s = sender();
    // The sender may be null here; edit() deals with that. Each mode has its own undo name, so the
    // steps can be told apart.
    switch (mode) {
    case Mode::Color: edit<DMXSender, qint64>("DMX Color Mode", s, &DMXSender::colorMode, &DMXSender::setColorMode, index); break;
    case Mode::Alpha: edit<DMXSender, qint64>("DMX Alpha Mode", s, &DMXSender::colorAlphaMode, &DMXSender::setColorAlphaMode, index); break;
    case Mode::RGBW: edit<DMXSender, qint64>("DMX RGBW Mode", s, &DMXSender::colorRGBWMode, &DMXSender::setColorRGBWMode, index); break;
    }
}

void DMXSenderInspector::_refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& base)
{
    const auto s = std::dynamic_pointer_cast<DMXSender>(base);
    if (!s)
        return;
    // Fills the controls of both pages whatever the type, unlike the MIDI and OSC panes, so the
    // hidden page is up to date as well.
    channel.set(s->channel());
    setField(lowIntTextField, QString::number(s->lowIntVal()));
    setField(highIntTextField, QString::number(s->highIntVal()));
    const auto select = [](PLPopUpButton* p, qint64 index) {
        if (p)
            p->selectItemAtIndex(index, false);
    };
    // The stored numbers are menu positions and need no translation: a depth of 2 selects 24 bit.
    select(bitDepthMenu, s->bitDepth());
    setChecked(invertIntButton, s->intInvertFlag());
    setChecked(normalizeAndScaleIntButton, s->intNormalizeAndScaleFlag());
    select(colorModePopUpButton, s->colorMode());
    select(colorAlphaModePopUpButton, s->colorAlphaMode());
    select(colorModeRGBWPopUpButton, s->colorRGBWMode());
    // Index 4 is RGBW in the mode menu. In the other modes the choice of white does not apply, so
    // its menu and label are hidden together.
    const bool rgbw = s->colorMode() == 4;
    if (colorModeRGBWPopUpButton)
        colorModeRGBWPopUpButton->setVisible(rgbw);
    if (colorModeRGBWLabel)
        colorModeRGBWLabel->setVisible(rgbw);
    _showPageAndMask(s->senderType(), s->supportedTypesMask());
}
