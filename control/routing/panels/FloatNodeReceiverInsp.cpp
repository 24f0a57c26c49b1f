/*
 * Builds the panel for decimal receivers and carries settings both ways between its controls and
 * the inspected receivers. A control's action checks its input and hands a getter, a setter and
 * the new value to editReceivers, which applies them to the inspected receivers. In the other
 * direction refresh merges the receivers' values and shows a mixed state where they differ.
 * Source-specific controls sit on tab pages picked by source kind, and the rules common to all
 * kinds sit below them. Callbacks hold a weak life token, since the panel's widgets can call back
 * after the inspector has gone.
 */
#include "control/routing/panels/FloatNodeReceiverInsp.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/PLValExpression.h"
#include "control/routing/panels/RoutingPanelsSeams.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/FirstResponderTextField.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

// Shown in number fields whose receivers disagree.
const QString FloatNodeReceiverInspector::kMixed = QStringLiteral("MIXED");

namespace {
// Shown with at least one fraction digit, localised.
QString formatNumber(double v)
{
    // Twelve significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    QString text = QLocale().toString(v, 'g', 12);
    // A whole number gets a fraction, so 5 becomes 5.0 where the decimal sign is a point. Text
    // with an exponent is left alone, as digits added at its end would change the exponent.
    if (!text.contains(QLocale().decimalPoint()) && !text.contains(QLatin1Char('e')))
        text += QLocale().decimalPoint() + QStringLiteral("0");
    return text;
}
} // namespace

FloatNodeReceiverInspector::FloatNodeReceiverInspector()
    : PLNodeReceiverInspector(QString::fromLatin1(kClassName), QStringLiteral("Decimal Data Receiver"))
{
}

FloatNodeReceiverInspector::~FloatNodeReceiverInspector() = default;

QStringList FloatNodeReceiverInspector::endlessTitles()
{
    // The order is part of the stored meaning: item 0 switches endless off and item n stands for
    // mode n - 1, so "Offset 64" at index 3 is mode 2. endlessPopUpButtonUsed and _showEndless
    // both count on this; reordering the titles would relabel modes already set.
    return {QStringLiteral("Not Endless"),       QStringLiteral("63 Down / 65 Up"), QStringLiteral("0 Down / 127 Up"),
            QStringLiteral("Offset 64"),         QStringLiteral("Sign Bit"),        QStringLiteral("Two's Complement"),
            QStringLiteral("Offset 64 (Alt.)"),  QStringLiteral("1 Up / 127 Down")};
}

// Creates the controls as children of the panel and keeps QPointers to them, which turn null when
// the panel is destroyed. The local helpers build a control, store its pointer and connect its
// action in one step.
QWidget* FloatNodeReceiverInspector::makePanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSourceControls(panel, true, false));
    // The callbacks capture a raw `this`; they test this token first, so a late click after the
    // inspector's end does nothing.
    const std::weak_ptr<void> life = life_;
    const auto onLife = [life](auto fn) {
        return [life, fn] {
            if (!life.expired())
                fn();
        };
    };
    const auto box = [&](QWidget* parent, const QString& title, QPointer<QCheckBox>& out, auto fn) {
        out = new QCheckBox(title, parent);
        // Uses clicked and not toggled: setChecked does not emit clicked, so showing a state from
        // refresh cannot write it back to the receivers. With the parent as context, the
        // connection ends when the parent goes.
        QObject::connect(out.data(), &QCheckBox::clicked, parent, onLife(fn));
        return out.data();
    };
    const auto field = [&](QWidget* parent, QPointer<PLNSTextField>& out, auto fn) {
        out = new FirstResponderTextField(parent);
        out->setAction([life, fn](PLNSTextField*) {
            if (!life.expired())
                fn();
        });
        return out.data();
    };
    const auto endless = [&](QWidget* parent, QPointer<PLPopUpButton>& out) {
        out = new PLPopUpButton(parent);
        out->addItemsWithTitles(endlessTitles());
        out->setPreventClickInspect(true);
        // Captured so that the shared handler knows which of the two pop-ups was used.
        PLPopUpButton* self = out;
        out->setAction(CellInsp::mainAction(life, [this, self] { endlessPopUpButtonUsed(self); }));
        return out.data();
    };

    nodeTypeTabView_ = new PLNSTabView(panel);
    nodeTypeTabView_->setPreventClickInspect(true);
    auto* oscPage = new QWidget;
    auto* oscForm = new QFormLayout(oscPage);
    oscForm->addRow(QString(), box(oscPage, QStringLiteral("Normalized"), normalizedToggle_, [this] { normalizedToggleUsed(normalizedToggle_); }));
    oscForm->addRow(QStringLiteral("List item"), makeListItemField(oscPage));
    oscForm->addRow(QStringLiteral("Endless"), endless(oscPage, endlessOSCPopUpButton_));
    oscForm->addRow(QStringLiteral("Step"), field(oscPage, endlessOSCDeltaField_, [this] { endlessFieldUsed(endlessOSCDeltaField_); }));
    auto* midiPage = new QWidget;
    auto* midiForm = new QFormLayout(midiPage);
    midiForm->addRow(QString(), box(midiPage, QStringLiteral("Max out note"), maxOutButton_, [this] { maxOutButtonUsed(); }));
    midiForm->addRow(QStringLiteral("Endless"), endless(midiPage, endlessMIDIPopUpButton_));
    midiForm->addRow(QStringLiteral("Step"), field(midiPage, endlessMIDIDeltaField_, [this] { endlessFieldUsed(endlessMIDIDeltaField_); }));
    auto* otherPage = new QWidget;
    auto* otherForm = new QFormLayout(otherPage);
    otherForm->addRow(QString(), box(otherPage, QStringLiteral("Normalized"), normalizedToggle2_, [this] { normalizedToggleUsed(normalizedToggle2_); }));
    // refresh selects pages by number: 0 OSC, 1 MIDI, 2 other and DMX, 3 none. The order of these
    // calls has to match.
    nodeTypeTabView_->addTabViewItem(oscPage, QStringLiteral("OSC"));
    nodeTypeTabView_->addTabViewItem(midiPage, QStringLiteral("MIDI"));
    nodeTypeTabView_->addTabViewItem(otherPage, QStringLiteral("Other"));
    // An empty page, shown when no source kind is set or the receivers differ.
    nodeTypeTabView_->addTabViewItem(new QWidget, QStringLiteral("None"));
    // The page follows the receivers' source kind, so the user gets no tabs to change it.
    nodeTypeTabView_->tabBar()->hide();
    layout->addWidget(nodeTypeTabView_);

    // These rules apply to any source kind and therefore stay outside the tab view.
    auto* rules = new QWidget(panel);
    auto* form = new QFormLayout(rules);
    form->setContentsMargins(0, 0, 0, 0);
    auto* exprRow = new QWidget(rules);
    auto* eh = new QHBoxLayout(exprRow);
    eh->setContentsMargins(0, 0, 0, 0);
    // The check box and the field share one handler, which tells them apart by the sender passed
    // here.
    eh->addWidget(box(exprRow, QStringLiteral("Expression"), exprButton_, [this] { exprItemUsed(exprButton_); }));
    eh->addWidget(field(exprRow, exprField_, [this] { exprItemUsed(exprField_); }), 1);
    form->addRow(exprRow);
    form->addRow(box(rules, QStringLiteral("Invert"), invertButton_, [this] { invertButtonUsed(); }));
    form->addRow(box(rules, QStringLiteral("Scale to range"), scaleButton_, [this] { scaleButtonUsed(); }));
    auto* fxRow = new QWidget(rules);
    auto* fh = new QHBoxLayout(fxRow);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->addWidget(box(fxRow, QStringLiteral("Value effects"), numFXToggle_, [this] { numFXToggleUsed(); }));
    editNumFX_ = new PLButton(fxRow);
    editNumFX_->setTitle(QStringLiteral("Edit"));
    editNumFX_->setPreventClickInspect(true);
    editNumFX_->setAction(CellInsp::mainAction(life, [this] { editNumFXUsed(); }));
    fh->addWidget(editNumFX_);
    form->addRow(fxRow);
    form->addRow(box(rules, QStringLiteral("Skip duplicates"), skipDuplicatesButton_, [this] { skipDuplicatesButtonUsed(); }));
    auto* closeRow = new QWidget(rules);
    auto* ch = new QHBoxLayout(closeRow);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(box(closeRow, QStringLiteral("Ignore if within"), ignoreIfCloseButton_, [this] { ignoreIfCloseButtonUsed(); }));
    ch->addWidget(field(closeRow, ignoreDeltaField_, [this] { ignoreDeltaFieldUsed(); }), 1);
    form->addRow(closeRow);
    layout->addWidget(rules);
    return panel;
}

void FloatNodeReceiverInspector::setUIItemDescription(const QString& description)
{
    PLNodeReceiverInspector::setUIItemDescription(description);
    // Read back after the base class has taken the text, so the controls get what the inspector
    // reports. Each control is tested first because it is null until makePanel has run.
    const QString d = uiItemDescription();
    if (detectButton())
        detectButton()->setUIItemDescription(d);
    if (editNumFX_)
        editNumFX_->setUIItemDescription(d);
    if (detectKindButton())
        detectKindButton()->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(d));
    if (dataSourcesPUB())
        dataSourcesPUB()->setUIItemDescription(QStringLiteral("%1 -> Data Sources").arg(d));
    if (endlessOSCPopUpButton_)
        endlessOSCPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Endless OSC").arg(d));
    if (endlessMIDIPopUpButton_)
        endlessMIDIPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Endless MIDI").arg(d));
}

// ---------------------------------------------------------------- actions

void FloatNodeReceiverInspector::_setFlag(const QString& name, QCheckBox* box, bool (FloatNodeReceiver::*get)() const,
                                          void (FloatNodeReceiver::*set)(bool))
{
    if (!box || deleted())
        return;
    // Read once, so the same state goes to each inspected receiver even if theirs differed before.
    const bool on = checkedAfterClick(box);
    // The member pointers let one body serve six flags; a flag whose setter has to do more, such
    // as numFXToggleUsed, calls editReceivers itself.
    editReceivers<FloatNodeReceiver, bool>(
        name, inspectedReceivers<FloatNodeReceiver>(), [get](FloatNodeReceiver& r) { return (r.*get)(); },
        [set](FloatNodeReceiver& r, const bool& v) { (r.*set)(v); }, on);
}

// Serves the check boxes of both the OSC page and the other page, which show the same receiver
// flag.
void FloatNodeReceiverInspector::normalizedToggleUsed(QCheckBox* sender)
{
    _setFlag(QStringLiteral("Receiver Normalized"), sender, &FloatNodeReceiver::normalizedFlag, &FloatNodeReceiver::setNormalizedFlag);
}

void FloatNodeReceiverInspector::maxOutButtonUsed()
{
    _setFlag(QStringLiteral("Receiver Max Out Note"), maxOutButton_, &FloatNodeReceiver::maxOutNoteFlag, &FloatNodeReceiver::setMaxOutNoteFlag);
}

void FloatNodeReceiverInspector::invertButtonUsed()
{
    _setFlag(QStringLiteral("Receiver Invert"), invertButton_, &FloatNodeReceiver::invertFlag, &FloatNodeReceiver::setInvertFlag);
}

void FloatNodeReceiverInspector::scaleButtonUsed()
{
    _setFlag(QStringLiteral("Receiver Scale"), scaleButton_, &FloatNodeReceiver::scaleFlag, &FloatNodeReceiver::setScaleFlag);
}

void FloatNodeReceiverInspector::skipDuplicatesButtonUsed()
{
    _setFlag(QStringLiteral("Receiver Skip Duplicates"), skipDuplicatesButton_, &FloatNodeReceiver::skipDuplicates,
             &FloatNodeReceiver::setSkipDuplicates);
}

void FloatNodeReceiverInspector::ignoreIfCloseButtonUsed()
{
    _setFlag(QStringLiteral("Receiver Ignore If Close"), ignoreIfCloseButton_, &FloatNodeReceiver::ignoreIfClose,
             &FloatNodeReceiver::setIgnoreIfClose);
}

void FloatNodeReceiverInspector::numFXToggleUsed()
{
    if (!numFXToggle_ || deleted())
        return;
    const bool on = checkedAfterClick(numFXToggle_);
    editReceivers<FloatNodeReceiver, bool>(
        QStringLiteral("Receiver Value Effects"), inspectedReceivers<FloatNodeReceiver>(), [](FloatNodeReceiver& r) { return r.useNumFX(); },
        [](FloatNodeReceiver& r, const bool& v) {
            r.setUseNumFX(v);
            // Done whether effects go on or off, so the chain is evaluated afresh in either case.
            // The cast gives null when the receiver has no chain or one of another type, and then
            // only the flag changes.
            if (const auto chain = std::dynamic_pointer_cast<NumFXChain>(r.numFXChain()))
                chain->setNeedsEval(true);
        },
        on);
}

void FloatNodeReceiverInspector::endlessPopUpButtonUsed(PLPopUpButton* sender)
{
    if (!sender || deleted())
        return;
    const qint64 item = sender->indexOfSelectedItem();
    // A mixed selection is shown as index -1, so it must not be taken for a mode.
    if (item < 0 || item == PLPopUpButton::NotFound)
        return;
    using Endless = std::pair<bool, std::int32_t>;
    // Flag and mode travel as a pair so that one edit covers both. Item 0 gives {false, -1} and
    // item 3 gives {true, 2}.
    const Endless wanted = item == 0 ? Endless{false, -1} : Endless{true, std::int32_t(item - 1)};
    editReceivers<FloatNodeReceiver, Endless>(
        QStringLiteral("Receiver Endless"), inspectedReceivers<FloatNodeReceiver>(),
        [](FloatNodeReceiver& r) { return Endless{r.endlessFlag(), r.endlessMode()}; },
        [](FloatNodeReceiver& r, const Endless& e) {
            r.setEndlessFlag(e.first);
            // A mode of -1 means "leave it": a receiver in mode 2 that is switched off still has
            // mode 2 stored.
            if (e.second >= 0)
                r.setEndlessMode(e.second);
        },
        wanted);
}

// Parses what was typed and logs text that is no number. The callers stop on an empty result, so
// the receivers keep their values.
std::optional<double> FloatNodeReceiverInspector::_typedNumber(const char* method, PLNSTextField* field) const
{
    const QString text = field ? field->stringValue() : QString();
    const auto number = CellInsp::numberForTypedText(text);
    if (!number)
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", method, qPrintable(text));
    return number;
}

// The step fields of the OSC and MIDI pages both write the receiver's one endless step.
void FloatNodeReceiverInspector::endlessFieldUsed(PLNSTextField* sender)
{
    if (!sender || deleted())
        return;
    const auto number = _typedNumber(__func__, sender);
    if (!number)
        return;
    // Stored as a size without sign: typing -0.25 sets 0.25.
    editReceivers<FloatNodeReceiver, double>(
        QStringLiteral("Receiver Endless Step"), inspectedReceivers<FloatNodeReceiver>(), [](FloatNodeReceiver& r) { return r.endlessDelta(); },
        [](FloatNodeReceiver& r, const double& v) { r.setEndlessDelta(v); }, std::fabs(*number));
}

void FloatNodeReceiverInspector::ignoreDeltaFieldUsed()
{
    if (!ignoreDeltaField_ || deleted())
        return;
    const auto number = _typedNumber(__func__, ignoreDeltaField_);
    if (!number)
        return;
    // A distance, so the sign is dropped here as well.
    editReceivers<FloatNodeReceiver, double>(
        QStringLiteral("Receiver Closeness"), inspectedReceivers<FloatNodeReceiver>(), [](FloatNodeReceiver& r) { return r.ignoreDelta(); },
        [](FloatNodeReceiver& r, const double& v) { r.setIgnoreDelta(v); }, std::fabs(*number));
}

void FloatNodeReceiverInspector::exprItemUsed(QObject* sender)
{
    if (!sender || deleted())
        return;
    if (sender == exprButton_) {
        const bool on = checkedAfterClick(exprButton_);
        editReceivers<FloatNodeReceiver, bool>(
            QStringLiteral("Receiver Expression"), inspectedReceivers<FloatNodeReceiver>(), [](FloatNodeReceiver& r) { return r.exprFlag(); },
            [](FloatNodeReceiver& r, const bool& v) { r.setExprFlag(v); }, on);
    } else if (sender == exprField_) {
        const QString text = exprField_->stringValue();
        // Checked once with the values the receivers substitute; a failure puts theirs back.
        const auto expression = PLValExpression::createWithString(text);
        // Text that parses can still fail to evaluate; either failure returns before
        // editReceivers, so no receiver gets an unusable expression.
        if (!expression || !expression->evaluate(0.5, 0.0, 1.0)) {
            PLLog("\t\terr: %s", __func__);
            setNeedsRefresh(true);
            return;
        }
        editReceivers<FloatNodeReceiver, QString>(
            QStringLiteral("Receiver Expression"), inspectedReceivers<FloatNodeReceiver>(), [](FloatNodeReceiver& r) { return r.exprString(); },
            [](FloatNodeReceiver& r, const QString& v) { r.setExprString(v); }, text);
    }
}

void FloatNodeReceiverInspector::editNumFXUsed()
{
    const auto receivers = inspectedReceivers<FloatNodeReceiver>();
    // The editor takes a single chain, so this works for exactly one receiver, the same condition
    // under which refresh enables the button.
    if (receivers.size() != 1 || deleted())
        return;
    const auto& receiver = receivers.front();
    auto chain = receiver->numFXChain();
    if (!chain) {
        // The chain is made on first edit; without a manager, or if it makes none, the receiver
        // stays as it was.
        if (const auto& manager = NumFXChainManager::mainManager())
            chain = manager->createChain();
        if (!chain)
            return;
        // Attached before the editor opens, so that the editor works on the chain the receiver
        // holds.
        receiver->setNumFXChain(chain);
    }
    // Ends the current slider inspection before the chain's editor is asked for.
    SliderUIObject::uninspectAll();
    RoutingPanelsSeams::editNumFXChain(chain);
}

// ---------------------------------------------------------------- refresh

void FloatNodeReceiverInspector::_showEndless(PLPopUpButton* button, const Merged<bool>& flag, const Merged<std::int32_t>& mode)
{
    if (!button)
        return;
    // The reverse of endlessPopUpButtonUsed: flag on with mode 2 selects item 3, and flag off
    // selects item 0 whatever the mode. If the receivers differ in flag or mode, index -1 leaves
    // no item selected.
    if (!flag.common() || !mode.common())
        button->selectItemAtIndex(-1, false);
    else
        button->selectItemAtIndex(flag.value ? mode.value + 1 : 0, false);
}

void FloatNodeReceiverInspector::_showNumber(PLNSTextField* field, const Merged<double>& value)
{
    // A field in use is left alone, or a refresh arriving while the user types would replace the
    // text.
    if (!field || field->editing() || field->hasFocus())
        return;
    const QString text = value.common() ? formatNumber(value.value) : kMixed;
    // Set only when it differs, which spares the field needless updates.
    if (field->stringValue() != text)
        field->setStringValue(text);
}

// Merges the settings of the inspected receivers and shows them. The result is the base class's
// answer alone; what is updated here does not alter it.
bool FloatNodeReceiverInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = PLNodeReceiverInspector::refresh();
    const auto receivers = inspectedReceivers<FloatNodeReceiver>();
    if (receivers.empty())
        return changed;
    // Several controls below are used without a null test, so the panel has to exist from here on.
    inspectorView();
    ensureEchoMenus();
    // Each Merged takes one value per receiver; common() holds while they agree, so true and false
    // together give a mixed check box.
    Merged<bool> enabled, invert, scale, useFX, skip, exprFlag, ignoreClose;
    Merged<std::int32_t> srcType;
    Merged<QString> src, expr;
    Merged<double> ignoreDelta, endlessDelta;
    std::vector<std::shared_ptr<PLNodeReceiver>> base;
    for (const auto& r : receivers) {
        enabled.add(r->enabled());
        srcType.add(r->srcType());
        src.add(r->srcString());
        invert.add(r->invertFlag());
        scale.add(r->scaleFlag());
        useFX.add(r->useNumFX());
        skip.add(r->skipDuplicates());
        exprFlag.add(r->exprFlag());
        // A receiver without an expression, and the first one with its expression off, count as "$VAL".
        const QString text = r->exprString();
        // expr.any is still false only for the first receiver, as it is read before the add. With
        // "$VAL*2" switched off, the first receiver counts as "$VAL", while a later one in the
        // same state counts with its own text.
        expr.add(text.isEmpty() || (!expr.any && !r->exprFlag()) ? PLValExpression::kIdentity : text);
        ignoreClose.add(r->ignoreIfClose());
        ignoreDelta.add(r->ignoreDelta());
        endlessDelta.add(r->endlessDelta());
        base.push_back(r);
    }
    showCheckState(enableToggle(), checkState(enabled));
    // Receivers of different kinds count as kind 0, which leads to the empty page and skips the
    // source-specific controls at the end.
    const std::int32_t kind = srcType.common() ? srcType.value : 0;
    // Tested first: when some receivers are enabled and others not, the empty page is shown even
    // if their kinds agree. A kind that matches no branch leaves the current page up.
    if (!enabled.common())
        nodeTypeTabView_->selectTabViewItemAtIndex(3);
    else if (kind == PLNodeReceiver::SrcOSC)
        nodeTypeTabView_->selectTabViewItemAtIndex(0);
    else if (kind == PLNodeReceiver::SrcMIDI)
        nodeTypeTabView_->selectTabViewItemAtIndex(1);
    else if (kind == PLNodeReceiver::SrcOther || kind == PLNodeReceiver::SrcDMX)
        nodeTypeTabView_->selectTabViewItemAtIndex(2);
    else if (kind == 0)
        nodeTypeTabView_->selectTabViewItemAtIndex(3);
    refreshEchoControls(base);
    showCheckState(exprButton_, checkState(exprFlag));
    // The field appears only when the expression is on for each inspected receiver; a mixed state
    // hides it.
    const bool exprOn = exprFlag.common() && exprFlag.value;
    exprField_->setVisible(exprOn);
    // Different expressions show as empty text.
    if (exprOn && !exprField_->hasFocus())
        exprField_->setStringValue(expr.common() ? expr.value : QString());
    if (selectedItemName() && !selectedItemName()->hasFocus())
        selectedItemName()->setStringValue(src.common() ? src.value : QStringLiteral("<Multiple>"));
    showCheckState(invertButton_, checkState(invert));
    showCheckState(scaleButton_, checkState(scale));
    showCheckState(numFXToggle_, checkState(useFX));
    showCheckState(skipDuplicatesButton_, checkState(skip));
    showCheckState(ignoreIfCloseButton_, checkState(ignoreClose));
    editNumFX_->setItemEnabled(receivers.size() == 1);
    editNumFX_->setEnabled(receivers.size() == 1);
    _showNumber(ignoreDeltaField_, ignoreDelta);
    // Both step fields get the same value, so either page is up to date when it comes up.
    _showNumber(endlessOSCDeltaField_, endlessDelta);
    _showNumber(endlessMIDIDeltaField_, endlessDelta);

    // Collected apart from the first group because only the controls of the page for the current
    // kind show them.
    Merged<bool> normalized, maxOut, endless;
    Merged<std::int32_t> listItem, mode;
    for (const auto& r : receivers) {
        normalized.add(r->normalizedFlag());
        maxOut.add(r->maxOutNoteFlag());
        endless.add(r->endlessFlag());
        mode.add(r->endlessMode());
        listItem.add(r->listItemIndex());
    }
    if (kind == PLNodeReceiver::SrcOther || kind == PLNodeReceiver::SrcDMX) {
        showCheckState(normalizedToggle2_, checkState(normalized));
    } else if (kind == PLNodeReceiver::SrcOSC) {
        showCheckState(normalizedToggle_, checkState(normalized));
        if (listItemField() && !listItemField()->hasFocus())
            listItemField()->setStringValue(listItem.common() ? QString::number(listItem.value) : QStringLiteral("???"));
        _showEndless(endlessOSCPopUpButton_, endless, mode);
    } else if (kind == PLNodeReceiver::SrcMIDI) {
        showCheckState(maxOutButton_, checkState(maxOut));
        _showEndless(endlessMIDIPopUpButton_, endless, mode);
    }
    return changed;
}
