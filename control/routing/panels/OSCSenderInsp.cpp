/*
 * Builds the OSC sender pane and carries values both ways between its controls and the first
 * inspected sender. _buildPane wires each control to one of the "Used" methods, which check the
 * input and write a setting through the undoable edit helpers. _refreshPane goes the other way: it
 * reads the sender, fills the address and the page of its current type, then shows that page.
 * Filling must not count as user input, so the code connects to signals that only clicks raise, or
 * blocks the signal while it sets a value.
 */
#include "control/routing/panels/OSCSenderInsp.h"

#include "control/routing/OSCSender.h"
#include "control/routing/PLValExpression.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/SenderInspEdit.h"
#include "control/routing/panels/SenderInspWidgets.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCStringAdditions.h"

#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
using namespace SenderInspEdit;
using namespace SenderInspWidgets;
} // namespace

// The types stand in the same order in which _buildPane adds its tab pages: bool, int, float,
// string, color, momentary. A new type needs an entry here and a page there.
OSCSenderInspector::OSCSenderInspector()
    : SenderInspectorBase(QStringLiteral("OSC Sender Inspector"),
                          {OSCSender::TypeBool, OSCSender::TypeInt, OSCSender::TypeFloat, OSCSender::TypeString, OSCSender::TypeColor,
                           OSCSender::TypeMomentary})
{
}

// Null when nothing is inspected or the first inspected object is not an OSC sender.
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
    // The cast is unchecked, so the view handed in must already carry a QVBoxLayout.
    static_cast<QVBoxLayout*>(view->layout())->addLayout(top);
    msgAddressField->setAction(guarded<Self>([](Self& i) { i.msgAddressFieldUsed(i.msgAddressField->stringValue()); }));

    // Listens to clicked, not toggled, because clicked is not raised when _refreshPane sets the
    // box from code. A partly checked box is passed on as -1, which flagButtonUsed ignores.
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
    // The slider holds whole thousandths of the 0 to 1 threshold: position 250 is handed on as
    // 0.25.
    threshSlider->setRange(0, 1000);
    bf->addRow(QStringLiteral("Threshold"), threshSlider);
    boolInvertButton = check(boolPage, QStringLiteral("Invert"), Flag::BoolInvert);
    bf->addRow(boolInvertButton);
    // valueChanged also fires when code moves the slider, unlike the click signals used for the
    // other controls. That is why _refreshPane blocks the slider's signals.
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
    // The string and color types have no settings of their own here, so their pages are empty, but
    // each still takes its place in the tab order.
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

// Stores the address only after sanitizing it for an OSC path. If sanitizing leaves nothing, the
// sender keeps its old address and the refresh puts that back in the field.
void OSCSenderInspector::msgAddressFieldUsed(const QString& text)
{
    const auto s = sender();
    if (deleted() || !s || text.isEmpty())
        return;
    const QString clean = stringBySanitizingForOSCPath(text);
    if (!clean.isEmpty())
        CellInsp::editWithUndo<OSCSender, QString>(QStringLiteral("OSC Address"), {s}, [](OSCSender& x) { return x.msgAddress(); },
                                                   [](OSCSender& x, const QString& a) { x.setMsgAddress(a); }, clean);
    // The field shows what was stored.
    setNeedsRefresh(true);
}

void OSCSenderInspector::threshSliderUsed(double value)
{
    // An infinite or NaN value is dropped before it can reach the sender or the undo stack.
    if (std::isfinite(value))
        edit<OSCSender, double>("OSC Threshold", sender(), &OSCSender::boolThreshVal, &OSCSender::setBoolThreshVal, value);
}

void OSCSenderInspector::flagButtonUsed(Flag flag, int state)
{
    const auto s = sender();
    // Only a definite 0 or 1 gets through, so a mixed box, sent as -1, never ends up as on or off.
    if (!s || (state != 0 && state != 1))
        return;
    const bool on = state == 1;
    switch (flag) {
    // The three invert flags are separate settings, one for each value type, though they share one
    // undo name. Inverting the bool output leaves the int and float flags alone.
    case Flag::BoolInvert: edit<OSCSender, bool>("OSC Invert", s, &OSCSender::boolInvertFlag, &OSCSender::setBoolInvertFlag, on); break;
    case Flag::IntInvert: edit<OSCSender, bool>("OSC Invert", s, &OSCSender::intInvertFlag, &OSCSender::setIntInvertFlag, on); break;
    case Flag::FloatInvert: edit<OSCSender, bool>("OSC Invert", s, &OSCSender::floatInvertFlag, &OSCSender::setFloatInvertFlag, on); break;
    case Flag::Normalize:
        edit<OSCSender, bool>("OSC Normalize", s, &OSCSender::normalizeFlag, &OSCSender::setNormalizeFlag, on);
        setNeedsRefresh(true);
        break;
    case Flag::Double: edit<OSCSender, bool>("OSC Double", s, &OSCSender::sendAsDouble, &OSCSender::setSendAsDouble, on); break;
    case Flag::LongLong: edit<OSCSender, bool>("OSC 64-bit", s, &OSCSender::sendAsLongLong, &OSCSender::setSendAsLongLong, on); break;
    }
}

void OSCSenderInspector::intFieldUsed(bool high, const QString& text)
{
    // The flag says which end of the range the typed number belongs to: false for the low field,
    // true for the high one.
    if (const auto s = sender())
        editIntRange("OSC Range", s, high, _typedInt(text));
}

void OSCSenderInspector::exprButtonUsed(bool on)
{
    if (!deleted())
        edit<OSCSender, bool>("OSC Expression", sender(), &OSCSender::exprFlag, &OSCSender::setExprFlag, on);
}

// The parsed expression serves only for the trial run and is then dropped; the sender gets the
// text as typed. The trial covers one input, so a stored expression may still give no finite
// number for other values.
void OSCSenderInspector::exprFieldUsed(const QString& text)
{
    const auto s = sender();
    if (deleted() || !s)
        return;
    // Test it once with $VAL = 0.5: only what parses and gives a number is stored.
    const auto e = PLValExpression::createWithString(text);
    const auto v = e ? e->evaluate(0.5) : std::nullopt;
    // A parse failure leaves v empty, and so does an evaluation without a result. An infinite or
    // NaN result is refused in the same way, and the refresh brings back the stored text.
    if (!v || !std::isfinite(*v)) {
        PLLog("\t\terr: %s", __func__);
        setNeedsRefresh(true);
        return;
    }
    CellInsp::editWithUndo<OSCSender, QString>(QStringLiteral("OSC Expression"), {s}, [](OSCSender& x) { return x.exprString(); },
                                               [](OSCSender& x, const QString& t) { x.setExprString(t); }, text);
}

void OSCSenderInspector::eventTypeMatrixUsed(int row)
{
    // Anything but row 1 is stored as 0, including the -1 that checkedId gives when no button is
    // checked.
    edit<OSCSender, qint64>("OSC Event Type", sender(), &OSCSender::momentarySenderType, &OSCSender::setMomentarySenderType, row == 1 ? 1 : 0);
}

// Fills only the controls of the sender's current type; the other pages keep what they last showed
// until the type changes and a refresh reaches them.
void OSCSenderInspector::_refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& base)
{
    const auto s = std::dynamic_pointer_cast<OSCSender>(base);
    if (!s)
        return;
    setField(msgAddressField, s->msgAddress());
    switch (s->senderType()) {
    case OSCSender::TypeBool:
        if (threshSlider) {
            // Without the block, setValue would run threshSliderUsed and write the rounded value
            // back as an edit. A stored 0.3337 shows as position 334, and merely displaying it
            // would change the threshold to 0.334.
            const QSignalBlocker block(threshSlider);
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
        if (exprField) {
            // The field is visible only while the expression is in use, and it is emptied when
            // hidden so that no old text from another sender stays in it.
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
        // A stored type other than 0 or 1 has no row, so the matrix is left as it is.
        if (s->momentarySenderType() == 0 || s->momentarySenderType() == 1)
            selectMatrixRow(eventTypeMatrix, int(s->momentarySenderType()));
        break;
    default: break;
    }
    // Comes after the fields are filled, so the page already holds this sender's values when it is
    // chosen.
    _showPageAndMask(s->senderType(), s->supportedTypesMask());
}
