/*
 * Common base of the receiver panes: it shows the echo and source controls of the inspected
 * receivers and writes user changes back to them as undoable edits. Receivers reach the pane
 * through PaneLink, which holds it weakly, while the pane finds its receivers in the inspected
 * list. Echo menus are cached under a lock when the MIDI or OSC outputs change, and
 * refreshEchoControls copies the matching one into the popup later. Callbacks capture a weak life
 * token next to the raw pointer and do nothing once the token is gone. Derived panes supply their
 * own panel through makePanel and choose which source controls to build.
 */
#include "control/routing/panels/PLNodeReceiverInsp.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/StringNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLPopUpButton.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObjectView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

const QString PLNodeReceiverInspector::kNotSelected = QStringLiteral("<Not Selected>");

// The receivers' side of the pane; it holds the pane weakly, so a pane gone answers nothing.
class PLNodeReceiverInspector::PaneLink : public NodeReceiverPaneProtocol {
public:
    PaneLink() = default;
    void setPane(const std::weak_ptr<InspectorObject>& pane) { weak_ = pane; }

    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& receiver) override
    {
        if (const auto p = pane())
            p->InspectorObject::inspectThisObject(std::static_pointer_cast<MirxObject>(receiver));
    }
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& receiver) override
    {
        if (const auto p = pane())
            p->InspectorObject::inspectThisObjectToo(std::static_pointer_cast<MirxObject>(receiver));
    }
    // Receivers pass a plain pointer here, but the pane needs the owning shared_ptr, so the
    // inspected list is searched for the same object. A receiver that is not inspected is ignored.
    void uninspectThisObject(PLNodeReceiver* receiver) override
    {
        const auto p = pane();
        if (!p || !receiver)
            return;
        // Both sides are compared as MirxObject pointers, since the address of a base part can
        // differ from that of the whole object.
        for (const auto& o : p->inspectedObjects())
            if (o.get() == static_cast<MirxObject*>(receiver)) {
                // Leave the loop right after this call, because it changes the set of objects
                // being walked.
                p->InspectorObject::uninspectThisObject(o);
                return;
            }
    }
    void uninspectAll() override
    {
        if (const auto p = pane())
            p->InspectorObject::uninspectAll();
    }
    // Gives null both when the pane is gone and when the first inspected object is not a node
    // receiver.
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const override
    {
        const auto p = pane();
        return p ? std::dynamic_pointer_cast<PLNodeReceiver>(p->InspectorObject::firstInspectedObject()) : nullptr;
    }
    void setNeedsRefresh(bool needsRefresh) override
    {
        if (const auto p = pane())
            p->setNeedsRefresh(needsRefresh);
    }
    void updateLevelViewImmediately(double value) override
    {
        if (const auto p = pane())
            p->updateLevelViewImmediately(value);
    }

private:
    // The returned shared_ptr keeps the pane alive for the length of the call. A pane already
    // marked deleted counts as gone, even if something still owns it.
    std::shared_ptr<PLNodeReceiverInspector> pane() const
    {
        // This static cast is unchecked, so setPane may only be given a PLNodeReceiverInspector;
        // paneLink passes the pane itself.
        auto p = std::static_pointer_cast<PLNodeReceiverInspector>(weak_.lock());
        return p && !p->deleted() ? p : nullptr;
    }
    std::weak_ptr<InspectorObject> weak_;
};

PLNodeReceiverInspector::PLNodeReceiverInspector(const QString& className, const QString& title)
    : InspectorObject(title), className_(className), link_(std::make_shared<PaneLink>())
{
    auto& center = NotificationCenter::defaultCenter();
    // The observers hold this weak copy rather than an owning one, so they do not keep the token
    // alive after the destructor resets it.
    const std::weak_ptr<void> life = life_;
    observers_.emplace_back(center.addObserver(MirxMIDISetupChangedNotification, nullptr, [this, life](const PLNotification&) {
        if (!life.expired())
            midiSetupChangedNotification();
    }));
    observers_.emplace_back(center.addObserver(QStringLiteral("OSCOutPortsChangedNotification"), nullptr, [this, life](const PLNotification&) {
        if (!life.expired())
            oscOutputsChangedNotification();
    }));
}

// Runs the cleanup if nobody did so before. Called from a destructor, prepareToBeDeleted resolves
// to the version in this class, not to one in a derived pane that is already destroyed.
PLNodeReceiverInspector::~PLNodeReceiverInspector()
{
    if (!deleted())
        prepareToBeDeleted();
    observers_.clear();
    // From here on the guarded callbacks of buttons, fields and menus find the token expired and
    // return without touching this object.
    life_.reset();
}

// Hands out the same link each time and sets its target here, not in the constructor, where no
// shared_ptr owns the pane yet.
std::shared_ptr<NodeReceiverPaneProtocol> PLNodeReceiverInspector::paneLink()
{
    link_->setPane(sharedInspector());
    return link_;
}

void PLNodeReceiverInspector::prepareToBeDeleted()
{
    // Observers go first, so no menu notification is delivered to a pane that the base class is
    // taking down.
    observers_.clear();
    InspectorObject::prepareToBeDeleted();
}

// Tells a receiver whether it is inspected. Objects of other kinds are passed over.
void PLNodeReceiverInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (auto* receiver = dynamic_cast<PLNodeReceiver*>(object.get()))
        receiver->setInspected(inspected);
}

void PLNodeReceiverInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (echoDestPUB_)
        echoDestPUB_->setUIItemDescription(QStringLiteral("%1 -> Echo Dest.").arg(uiItemDescription()));
}

// Builds the view on first use and returns the same one afterwards. The method is const for its
// callers, so the building goes through a const_cast.
QWidget* PLNodeReceiverInspector::inspectorView() const
{
    if (view_)
        return view_;
    auto* self = const_cast<PLNodeReceiverInspector*>(this);
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(4, 4, 4, 4);
    if (QWidget* panel = self->makePanel())
        layout->addWidget(panel);
    layout->addWidget(self->makeEchoControls(view));
    view_ = view;
    // Run after the controls exist, because setUIItemDescription passes a description on to the
    // echo popup only once there is one.
    self->setUIItemDescription(QString());
    return view_;
}

// Both controls report to echoItemUsed, which tells them apart by the pointer they pass.
QWidget* PLNodeReceiverInspector::makeEchoControls(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    echoToggle_ = new QCheckBox(QStringLiteral("Echo"), row);
    echoDestPUB_ = new PLPopUpButton(row);
    echoDestPUB_->setPreventClickInspect(true);
    h->addWidget(echoToggle_);
    h->addWidget(echoDestPUB_, 1);
    const std::weak_ptr<void> life = life_;
    QObject::connect(echoToggle_.data(), &QCheckBox::clicked, row, [this, life] {
        if (!life.expired())
            echoItemUsed(echoToggle_);
    });
    echoDestPUB_->setAction(CellInsp::mainAction(life, [this] { echoItemUsed(echoDestPUB_); }));
    return row;
}

// ---------------------------------------------------------------- check boxes

void PLNodeReceiverInspector::showCheckState(QCheckBox* box, int state)
{
    if (!box)
        return;
    const QSignalBlocker block(box);
    box->setTristate(state < 0);
    box->setCheckState(state < 0 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
}

// Returns what the user meant by the click and must be called from the click handler, when Qt has
// already advanced the box. For example, a mixed box is now checked, so this gives true, and the
// next click simply turns it off.
bool PLNodeReceiverInspector::checkedAfterClick(QCheckBox* box)
{
    if (!box)
        return false;
    // A tristate box steps from mixed to on; it is a plain box again from then on.
    if (box->isTristate()) {
        const bool on = box->checkState() != Qt::Unchecked;
        const QSignalBlocker block(box);
        box->setTristate(false);
        box->setChecked(on);
    }
    return box->isChecked();
}

// ---------------------------------------------------------------- echo menus

void PLNodeReceiverInspector::midiSetupChangedNotification()
{
    // The placeholder is always row 0, also when there is no manager, and refreshEchoControls
    // falls back to that row. The list is put together before the lock is taken, so the manager is
    // not called while menuLock_ is held.
    QStringList menu{kNotSelected};
    if (const auto& midi = M5MIDIManager::mainManager())
        menu += midi->destNodeFullNameArray();
    {
        std::lock_guard lock(menuLock_);
        echoMIDIDestMenu_ = menu;
        // Zero marks the popup's rows as out of date. The popup itself is not touched here; the
        // next refresh sees the difference and fills it again.
        echoDestPUBContents_.store(0);
    }
    setNeedsRefresh(true);
}

void PLNodeReceiverInspector::oscOutputsChangedNotification()
{
    QStringList menu{kNotSelected};
    if (const auto& osc = M5OSCManager::mainManager())
        menu += osc->outPortLabelArray();
    {
        std::lock_guard lock(menuLock_);
        echoOSCDestMenu_ = menu;
        echoDestPUBContents_.store(0);
    }
    setNeedsRefresh(true);
}

// Returns a copy made under the lock, or an empty list if no menu has been built yet.
QStringList PLNodeReceiverInspector::echoMIDIDestMenu() const
{
    std::lock_guard lock(menuLock_);
    return echoMIDIDestMenu_.value_or(QStringList());
}

QStringList PLNodeReceiverInspector::echoOSCDestMenu() const
{
    std::lock_guard lock(menuLock_);
    return echoOSCDestMenu_.value_or(QStringList());
}

// Builds both menus if neither exists yet. The lock is given up before the two calls, since each
// of them takes it again.
void PLNodeReceiverInspector::ensureEchoMenus()
{
    bool none = false;
    {
        std::lock_guard lock(menuLock_);
        none = !echoMIDIDestMenu_ && !echoOSCDestMenu_;
    }
    if (none) {
        midiSetupChangedNotification();
        oscOutputsChangedNotification();
    }
}

// Merges the echo settings of the receivers and shows only what they have in common. The echo
// controls appear only if all are able and allowed to echo.
void PLNodeReceiverInspector::refreshEchoControls(const std::vector<std::shared_ptr<PLNodeReceiver>>& receivers)
{
    // A refresh can come before anyone asked for the view, and the lines below use both controls
    // unchecked.
    if (!echoToggle_ || !echoDestPUB_)
        inspectorView();
    Merged<bool> capable, allowed, enabled;
    Merged<QString> outName;
    Merged<std::int32_t> srcType;
    for (const auto& r : receivers) {
        capable.add(r->echoCapable());
        allowed.add(r->echoAllowed());
        enabled.add(r->echoEnabled());
        outName.add(r->echoOutPortName());
        srcType.add(r->srcType());
    }
    const bool shown = capable.common() && capable.value && allowed.common() && allowed.value;
    echoToggle_->setVisible(shown);
    echoDestPUB_->setVisible(shown);
    if (!shown)
        return;
    // Receivers with different source kinds give 0. One MIDI and one OSC receiver have no
    // destination list in common, so the popup is disabled and keeps its old rows.
    const std::int32_t kind = srcType.common() ? srcType.value : 0;
    const bool oneKind = kind == PLNodeReceiver::SrcMIDI || kind == PLNodeReceiver::SrcOSC;
    echoDestPUB_->setItemEnabled(oneKind);
    // Refilled only when the kind changed or a notification reset the mark to 0, so ordinary
    // refreshes leave the rows alone.
    if (oneKind && kind != echoDestPUBContents_.load()) {
        echoDestPUB_->removeAllItems();
        echoDestPUB_->addItemsWithTitles(kind == PLNodeReceiver::SrcOSC ? echoOSCDestMenu() : echoMIDIDestMenu());
        echoDestPUBContents_.store(kind);
    }
    showCheckState(echoToggle_, checkState(enabled));
    // Mixed or empty port names select row 0, and so does a name that is no longer in the menu.
    const qint64 index = outName.common() && !outName.value.isEmpty() ? echoDestPUB_->indexOfItemWithTitle(outName.value) : 0;
    echoDestPUB_->selectItemAtIndex(index >= 0 && index != PLPopUpButton::NotFound ? index : 0, false);
}

void PLNodeReceiverInspector::echoItemUsed(QObject* sender)
{
    if (!sender || deleted())
        return;
    const auto receivers = inspectedReceivers<PLNodeReceiver>();
    using Echo = std::pair<bool, QString>;
    const std::function<Echo(PLNodeReceiver&)> read = [](PLNodeReceiver& r) { return Echo{r.echoEnabled(), r.echoOutPortName()}; };
    if (sender == echoToggle_) {
        const bool on = checkedAfterClick(echoToggle_);
        // The state is kept as a pair, but this edit writes only the enabled half, so the empty
        // name beside it never reaches a receiver.
        CellInsp::editWithUndo<PLNodeReceiver, Echo>(
            QStringLiteral("Receiver Echo"), receivers, read, [](PLNodeReceiver& r, const Echo& e) { r.setEchoEnabled(e.first); },
            Echo{on, QString()});
    } else if (sender == echoDestPUB_) {
        const QString title = echoDestPUB_->titleOfSelectedItem();
        CellInsp::editWithUndo<PLNodeReceiver, Echo>(
            QStringLiteral("Receiver Echo Destination"), receivers, read,
            [](PLNodeReceiver& r, const Echo& e) {
                r.setEchoOutPortName(e.second);
                // Choosing a destination also turns echo on, because the new state carries true.
                // The port name is set before that, and undo puts back both halves in the same
                // order.
                r.setEchoEnabled(e.first);
            },
            Echo{true, title});
    }
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- source controls

QWidget* PLNodeReceiverInspector::makeSourceControls(QWidget* parent, bool withKind, bool withListItem)
{
    auto* box = new QWidget(parent);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    const std::weak_ptr<void> life = life_;
    selectedItemName_ = new PLNSTextField(box);
    selectedItemName_->setAction([this, life](PLNSTextField*) {
        if (!life.expired())
            selectedItemNameUsed();
    });
    form->addRow(QStringLiteral("Source"), selectedItemName_);
    auto* learnRow = new QWidget(box);
    auto* h = new QHBoxLayout(learnRow);
    h->setContentsMargins(0, 0, 0, 0);
    detectButton_ = new PLButton(learnRow);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectButton_->setPreventClickInspect(true);
    detectButton_->setAction(CellInsp::mainAction(life, [this] { detectButtonUsed(); }));
    h->addWidget(detectButton_);
    if (withKind) {
        detectKindButton_ = new PLPopUpButton(learnRow);
        detectKindButton_->addItemsWithTitles(CellInsp::detectKindTitles());
        detectKindButton_->setPreventClickInspect(true);
        detectKindButton_->selectItemAtIndex(0, false);
        h->addWidget(detectKindButton_);
    }
    dataSourcesPUB_ = new PLButton(learnRow);
    dataSourcesPUB_->setTitle(QStringLiteral("Pick a Src"));
    dataSourcesPUB_->setPreventClickInspect(true);
    dataSourcesPUB_->setAction(CellInsp::mainAction(life, [this, life] {
        if (!dataSourcesPUB_)
            return;
        CellInsp::popUpReceiverMenu(dataSourcesPUB_, dataSourcesPUB_->mapToGlobal(QPoint(0, dataSourcesPUB_->height())),
                                    [this, life](const QString& address) {
                                        // The menu's answer may come after the pane has gone, so
                                        // the token is checked again here and not just when the
                                        // button is pressed.
                                        if (!life.expired())
                                            oscNodeChosen(address);
                                    });
    }));
    h->addWidget(dataSourcesPUB_);
    form->addRow(QString(), learnRow);
    enableToggle_ = new QCheckBox(QStringLiteral("Enabled"), box);
    QObject::connect(enableToggle_.data(), &QCheckBox::clicked, box, [this, life] {
        if (!life.expired())
            enableToggleUsed();
    });
    form->addRow(QString(), enableToggle_);
    if (withListItem)
        form->addRow(QStringLiteral("List item"), makeListItemField(box));
    return box;
}

// Kept apart from makeSourceControls so that a pane can also place the field elsewhere.
PLNSTextField* PLNodeReceiverInspector::makeListItemField(QWidget* parent)
{
    const std::weak_ptr<void> life = life_;
    listItemField_ = new PLNSTextField(parent);
    listItemField_->setAction([this, life](PLNSTextField*) {
        if (!life.expired())
            listItemIndexUsed();
    });
    return listItemField_;
}

// The receivers that source edits apply to. With firstReceiverOnly_ set, three inspected receivers
// are cut down to the first; an empty selection stays empty.
std::vector<std::shared_ptr<PLNodeReceiver>> PLNodeReceiverInspector::editedReceivers() const
{
    auto receivers = inspectedReceivers<PLNodeReceiver>();
    if (firstReceiverOnly_ && receivers.size() > 1)
        receivers.resize(1);
    return receivers;
}

namespace {
using SourceState = std::pair<QString, bool>;
std::function<SourceState(PLNodeReceiver&)> readSource()
{
    return [](PLNodeReceiver& r) { return SourceState{r.srcString(), r.enabled()}; };
}
// The order of the pane's actions: a chosen node is taken before the receiver is enabled, and
// the receiver is disabled before its source is cleared.
std::function<void(PLNodeReceiver&, const SourceState&)> writeSource()
{
    // Undo goes through this same function. Restoring an enabled receiver sets the source first,
    // and restoring a disabled one turns it off first.
    return [](PLNodeReceiver& r, const SourceState& s) {
        if (s.second) {
            r.setSrcString(s.first);
            r.setEnabled(true);
        } else {
            r.setEnabled(false);
            r.setSrcString(s.first);
        }
    };
}
} // namespace

// Gives the typed source to each edited receiver and leaves the enabled flag as it is.
void PLNodeReceiverInspector::selectedItemNameUsed()
{
    if (deleted() || !selectedItemName_)
        return;
    const QString text = selectedItemName_->stringValue();
    const auto receivers = editedReceivers();
    if (receivers.empty())
        return;
    CellInsp::KeptValues<PLNodeReceiver, SourceState> values{{}, readSource(), writeSource()};
    for (const auto& r : receivers) {
        // The old state must be read before setSrcString overwrites it, or undo would restore the
        // new text.
        values.values.emplace_back(r, readSource()(*r));
        r->setSrcString(text);
    }
    CellInsp::registerRestore(QStringLiteral("Receiver Source"), std::move(values));
    // Moves the focus out of the text field once the edit is done; without an object view, the
    // field just gives its focus up.
    if (auto* view = objectView())
        view->setFocus(Qt::OtherFocusReason);
    else if (selectedItemName_)
        selectedItemName_->clearFocus();
    setNeedsRefresh(true);
}

void PLNodeReceiverInspector::detectButtonUsed()
{
    if (deleted())
        return;
    const int kind = detectKindButton_ ? int(detectKindButton_->indexOfSelectedItem()) : int(DetectKindOSC);
    for (const auto& r : editedReceivers())
        startDetectOfKind(*r, kind);
}

void PLNodeReceiverInspector::oscNodeChosen(const QString& address)
{
    if (deleted())
        return;
    // An empty address means that no source was picked, so the receiver is disabled and gets the
    // "none chosen" text. A real address is stored and the receiver is enabled in the same undo
    // step.
    const SourceState state = address.isEmpty() ? SourceState{PLNodeReceiver::kNoSrcChosen, false} : SourceState{address, true};
    editReceivers<PLNodeReceiver, SourceState>(QStringLiteral("Receiver Source"), editedReceivers(), readSource(), writeSource(), state);
}

void PLNodeReceiverInspector::enableToggleUsed()
{
    if (deleted() || !enableToggle_)
        return;
    const bool on = checkedAfterClick(enableToggle_);
    editReceivers<PLNodeReceiver, bool>(
        QStringLiteral("Receiver Enable"), editedReceivers(), [](PLNodeReceiver& r) { return r.enabled(); },
        [](PLNodeReceiver& r, const bool& v) { r.setEnabled(v); }, on);
}

namespace {
template <class... Kinds>
std::int32_t listItemOf(PLNodeReceiver& r)
{
    std::int32_t v = 0;
    ((dynamic_cast<Kinds*>(&r) ? (v = dynamic_cast<Kinds*>(&r)->listItemIndex(), true) : false) || ...);
    return v;
}
template <class... Kinds>
void setListItemOf(PLNodeReceiver& r, std::int32_t v)
{
    ((dynamic_cast<Kinds*>(&r) ? (dynamic_cast<Kinds*>(&r)->setListItemIndex(v), true) : false) || ...);
}
} // namespace

std::int32_t PLNodeReceiverInspector::listItemIndexOf(PLNodeReceiver& receiver)
{
    return listItemOf<BoolNodeReceiver, FloatNodeReceiver, StringNodeReceiver, ColorNodeReceiver>(receiver);
}

// Accepts 0 to 1000000 and drops the fraction, so 2.7 is stored as 2. Text that is not a number,
// or lies outside that range, changes nothing, and the refresh brings back the stored index.
void PLNodeReceiverInspector::listItemIndexUsed()
{
    if (deleted() || !listItemField_)
        return;
    const auto number = CellInsp::numberForTypedText(listItemField_->stringValue());
    if (!number || *number < 0 || *number > 1e6) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(listItemField_->stringValue()));
        setNeedsRefresh(true);
        return;
    }
    editReceivers<PLNodeReceiver, std::int32_t>(
        QStringLiteral("Receiver List Item"), editedReceivers(), [](PLNodeReceiver& r) { return listItemIndexOf(r); },
        [](PLNodeReceiver& r, const std::int32_t& v) {
            setListItemOf<BoolNodeReceiver, FloatNodeReceiver, StringNodeReceiver, ColorNodeReceiver>(r, v);
        },
        std::int32_t(*number));
}
