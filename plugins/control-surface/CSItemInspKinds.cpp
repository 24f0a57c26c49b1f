/*
 * Connects the controls of each item pane to its model object, and picks the panes to open for an
 * item. In a pane, _refreshKind copies model values into widgets with their signals blocked, while
 * the "Used" methods take a user's edit, write it to the model and in many cases ask for a
 * refresh, so that the pane shows what the model accepted. Each of these looks up the first
 * inspected item afresh and returns if there is none. registerCSItemInspectors has to run before
 * csInspectItem can find a pane by name.
 */
#include "plugins/control-surface/CSItemInspKinds.h"

#include "app/services/ApplicationSeams.h"
#include "plugins/control-surface/CSExprInsp.h"
#include "plugins/control-surface/MBGInsp.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/models/CSButton.h"
#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSInspRules.h"
#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/CSPopUpButton.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/CSPositionElement.h"
#include "plugins/control-surface/models/CSSlider.h"
#include "plugins/control-surface/models/CSStringElement.h"
#include "ui/items/PLUIObject.h"
#include "platform/foundation/PLLog.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Formats with up to 12 significant digits and adds ".0" where the result would read as a whole
// number: 5 gives "5.0", 0.25 stays "0.25" and 1e20 stays "1e+20". Infinities and NaN are left as
// they are.
QString numberText(double v)
{
    // At least one fraction digit, as the panes have always shown them.
    QString s = QString::number(v, 'g', 12);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf")) && !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

// For controls that carry their own label: the title and the label are the same string here,
// unlike an element, which has a separate title. The setters hold the control by shared pointer.
template <class C>
CSItemInsp::LabelItem controlLabel(const std::shared_ptr<C>& c)
{
    CSItemInsp::LabelItem item;
    item.key = c->key();
    item.title = c->label();
    item.label = c->label();
    item.useLabel = c->useLabel();
    item.setUseLabel = [c](bool use) { c->setUseLabel(use); };
    item.setLabel = [c](const QString& label) { c->setLabel(label); };
    return item;
}

// Accepts a null box, since the panes' widget pointers are null until the view is built and after
// it is deleted.
void setChecked(QCheckBox* box, bool on)
{
    if (!box)
        return;
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

// A field with the keyboard focus is left alone, so a refresh arriving while the user types does
// not overwrite the unfinished text. Its value is caught up by a later refresh, once the focus has
// moved on.
void setText(QLineEdit* field, const QString& text)
{
    if (!field || field->hasFocus())
        return;
    const QSignalBlocker quiet(field);
    field->setText(text);
}

// Makes a titled box of radio buttons whose ids are their positions in the list, starting at 0.
// The panes pass these ids to the model as publish types, so the order of the titles is part of
// the meaning and must not be changed for looks. The box and the group share one object name; a
// search by name has to give the type as well.
QButtonGroup* addMatrix(QWidget* panel, QVBoxLayout* layout, const char* name, const QString& title,
                        const QStringList& titles = {QStringLiteral("Index"), QStringLiteral("Bool per Item"), QStringLiteral("Item Title")})
{
    auto* box = new QGroupBox(title, panel);
    box->setObjectName(QString::fromLatin1(name));
    auto* rows = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new QRadioButton(titles.at(i), box);
        b->setObjectName(QStringLiteral("%1Row%2").arg(QString::fromLatin1(name)).arg(i));
        rows->addWidget(b);
        group->addButton(b, i);
    }
    layout->addWidget(box);
    return group;
}

// A row without a button, such as -1 or 3 in a group of three, leaves the present choice standing.
// Checking one button unchecks the previous one, as button groups are exclusive by default.
void selectRow(QButtonGroup* group, int row)
{
    if (!group)
        return;
    if (QAbstractButton* b = group->button(row)) {
        const QSignalBlocker quiet(b);
        b->setChecked(true);
    }
}
} // namespace

// ---------------------------------------------------------------- slider

CSSliderInspector::CSSliderInspector() : CSItemInsp(CSSlider::kInspectorName, QStringLiteral("Ctl. Surf. Slider")) {}

std::optional<CSItemInsp::LabelItem> CSSliderInspector::_labelItem() const
{
    const auto s = _first<CSSlider>();
    return s ? std::optional(controlLabel(s)) : std::nullopt;
}

void CSSliderInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    minRangeField_ = _addField(panel, layout, "minRangeField", QStringLiteral("Min"));
    maxRangeField_ = _addField(panel, layout, "maxRangeField", QStringLiteral("Max"));
    normalizeToggle_ = _addCheckBox(panel, layout, "normalizeToggle", QStringLiteral("Publish Normalized Values"));
    normalizeOSCQToggle_ = _addCheckBox(panel, layout, "normalizeOSCQToggle", QStringLiteral("Publish Normalized on OSCQuery"));
    // The raw pointers captured here stay valid for the connection's life: the fields are children
    // of the panel, and the panel is the connection's context.
    for (QLineEdit* f : {minRangeField_.data(), maxRangeField_.data()})
        QObject::connect(f, &QLineEdit::editingFinished, panel, [this, f] { rangeFieldUsed(f); });
    for (QCheckBox* b : {normalizeToggle_.data(), normalizeOSCQToggle_.data()})
        QObject::connect(b, &QCheckBox::clicked, panel, [this, b] { normalizeToggleUsed(b); });
}

void CSSliderInspector::_refreshKind()
{
    const auto s = _first<CSSlider>();
    if (!s)
        return;
    setText(minRangeField_, numberText(s->slider()->minRange()));
    setText(maxRangeField_, numberText(s->slider()->maxRange()));
    setChecked(normalizeToggle_, s->publishNormalizedDS());
    setChecked(normalizeOSCQToggle_, s->publishNormalizedOSCQ());
}

// Runs when either range field is finished. The text is parsed, checked against the other end of
// the range by CSInspRules::rangeEdit, and then the edited end alone is written to the slider.
void CSSliderInspector::rangeFieldUsed(QObject* sender)
{
    const auto s = _first<CSSlider>();
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!s || !field || deleted())
        return;
    const QString text = field->text();
    const auto value = CSInspRules::parseNumber(text);
    // Text that is no number returns before the field is rewritten, so it stays visible until a
    // refresh finds the field without focus.
    if (!value) {
        PLLog("\t\terr: %s, couldnt evaluate string %s, bailing", "-[CSSliderInspector rangeFieldUsed:]", qUtf8Printable(text));
        return;
    }
    const bool editingMin = field == minRangeField_.data();
    const auto slider = s->slider();
    // An empty result means the edit is refused and the slider keeps its range. Of the returned
    // pair, the first value is used for a minimum edit and the second for a maximum edit.
    if (const auto range = CSInspRules::rangeEdit(slider->minRange(), slider->maxRange(), editingMin, *value)) {
        if (editingMin)
            slider->setMinRange(range->first);
        else
            slider->setMaxRange(range->second);
    }
    // A refused number gives way to the current range.
    const QSignalBlocker quiet(field);
    // Written straight to the field and not through the setText helper, which skips a focused
    // field: after Return the focus is still here, and a refused number would stay on show.
    field->setText(numberText(editingMin ? slider->minRange() : slider->maxRange()));
    setNeedsRefresh(true);
}

void CSSliderInspector::normalizeToggleUsed(QObject* sender)
{
    const auto s = _first<CSSlider>();
    if (!s || !sender || deleted())
        return;
    // One action serves both boxes, so the sender decides which of the two independent flags is
    // written; a sender that is neither changes no flag.
    if (sender == normalizeToggle_.data())
        s->setPublishNormalizedDS(normalizeToggle_->isChecked());
    else if (sender == normalizeOSCQToggle_.data())
        s->setPublishNormalizedOSCQ(normalizeOSCQToggle_->isChecked());
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- button

CSButtonInspector::CSButtonInspector() : CSItemInsp(CSButton::kInspectorName, QStringLiteral("Ctl. Surf. Button")) {}

std::optional<CSItemInsp::LabelItem> CSButtonInspector::_labelItem() const
{
    const auto b = _first<CSButton>();
    return b ? std::optional(controlLabel(b)) : std::nullopt;
}

void CSButtonInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    toggleButton_ = _addCheckBox(panel, layout, "toggleButton", QStringLiteral("Toggle"));
    mutexToggle_ = _addCheckBox(panel, layout, "mutexToggle", QStringLiteral("Mutually Exclusive"));
    groupField_ = _addField(panel, layout, "groupField", QStringLiteral("Group"));
    QObject::connect(toggleButton_, &QCheckBox::clicked, panel, [this] { toggleButtonUsed(toggleButton_); });
    QObject::connect(mutexToggle_, &QCheckBox::clicked, panel, [this] { toggleButtonUsed(mutexToggle_); });
    QObject::connect(groupField_, &QLineEdit::editingFinished, panel, [this] { textFieldUsed(groupField_); });
}

void CSButtonInspector::_refreshKind()
{
    const auto b = _first<CSButton>();
    if (!b)
        return;
    const bool toggle = b->isToggle();
    setChecked(toggleButton_, toggle);
    setChecked(mutexToggle_, b->mutexFlag());
    setText(groupField_, b->mutexGroup());
    // The mutex box and the group name can be edited only while the button is a toggle. Their
    // values are still shown when disabled.
    if (mutexToggle_)
        mutexToggle_->setEnabled(toggle);
    if (groupField_)
        groupField_->setEnabled(toggle);
}

void CSButtonInspector::toggleButtonUsed(QObject* sender)
{
    const auto b = _first<CSButton>();
    if (!b || !sender || deleted())
        return;
    if (sender == toggleButton_.data()) {
        // A ticked box selects button type 1 and a cleared one type 0. The refresh that follows is
        // what enables or disables the mutex box and the group field.
        b->setButtonType(toggleButton_->isChecked() ? 1 : 0);
        setNeedsRefresh(true);
    } else if (sender == mutexToggle_.data()) {
        // No refresh is requested here, since no other control in this pane depends on the mutex
        // flag.
        b->setMutexFlag(mutexToggle_->isChecked());
    }
}

void CSButtonInspector::textFieldUsed(QObject* sender)
{
    const auto b = _first<CSButton>();
    if (b && sender && sender == groupField_.data() && !deleted()) {
        const QString text = groupField_->text();
        // An emptied field is passed on as an empty string and not as a null one, as with the
        // label field.
        b->setMutexGroup(text.isNull() ? QStringLiteral("") : text);
    }
}

// ---------------------------------------------------------------- colour

CSColorElementHSVInspector::CSColorElementHSVInspector()
    : ColorPublishInsp(kInspectorName, QStringLiteral("Ctl. Surf. Color Wheel"), QStringLiteral("Publish RGBA Components"),
                       QStringLiteral("Publish HSV Components"))
{
}

// This hook and _setPublishType are the pair through which the shared colour pane reads and writes
// the element. Both must address the same property, or the pane would show one setting and change
// another.
int CSColorElementHSVInspector::_publishType(const CSColorElementHSV& element) const
{
    return element.publishTypeDS();
}

void CSColorElementHSVInspector::_setPublishType(CSColorElementHSV& element, int type) const
{
    element.setPublishTypeDS(type);
}

// ---------------------------------------------------------------- pop-up button

CSPopUpButtonInspector::CSPopUpButtonInspector() : CSItemInsp(CSPopUpButton::kInspectorName, QStringLiteral("Ctl. Surf. PopUp Button")) {}

// The label belongs to the element that holds the button, so the label controls read and change
// that element and not the button itself.
std::optional<CSItemInsp::LabelItem> CSPopUpButtonInspector::_labelItem() const
{
    const auto b = _first<CSPopUpButton>();
    if (!b)
        return std::nullopt;
    if (const auto e = b->parentElement())
        return _elementLabelItem(e);
    // Without an element there is no label: the controls stay off.
    LabelItem none;
    // labelItemUsed calls both setters without testing them, and calling an empty std::function
    // throws; the do-nothing lambdas keep such a call harmless. useLabel stays false, which also
    // leaves the label field disabled.
    none.key = b->key();
    none.setUseLabel = [](bool) {};
    none.setLabel = [](const QString&) {};
    return none;
}

// Overridden because the label item carries the element's key when there is an element, while the
// title is to show the button's own key.
QString CSPopUpButtonInspector::_itemKey() const
{
    const auto b = _first<CSPopUpButton>();
    return b ? b->key() : QString();
}

void CSPopUpButtonInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    publishTypeMatrix_ = addMatrix(panel, layout, "publishTypeMatrix", QStringLiteral("Publish"));
    publishTypeOSCQMatrix_ = addMatrix(panel, layout, "publishTypeOSCQMatrix", QStringLiteral("Publish on OSCQuery"));
    // idClicked reports clicks by the user but not the setChecked in selectRow, so showing the
    // model's value never publishes it back. The handler ignores the id and reads it from the
    // group.
    QObject::connect(publishTypeMatrix_, &QButtonGroup::idClicked, panel, [this](int) { publishTypeMatrixUsed(false); });
    QObject::connect(publishTypeOSCQMatrix_, &QButtonGroup::idClicked, panel, [this](int) { publishTypeMatrixUsed(true); });
}

void CSPopUpButtonInspector::_refreshKind()
{
    const auto b = _first<CSPopUpButton>();
    if (!b)
        return;
    selectRow(publishTypeMatrix_, b->publishTypeDS());
    selectRow(publishTypeOSCQMatrix_, b->publishTypeOSCQ());
    // Runs after the base refresh has filled the label controls. The box has to be set both ways
    // each time, because the pane is shared and the next button inspected may have an element
    // again.
    const bool hasElement = b->parentElement() != nullptr;
    if (labelToggle())
        labelToggle()->setEnabled(hasElement);
}

void CSPopUpButtonInspector::publishTypeMatrixUsed(bool oscq)
{
    const auto b = _first<CSPopUpButton>();
    QButtonGroup* group = oscq ? publishTypeOSCQMatrix_.data() : publishTypeMatrix_.data();
    // checkedId is -1 while no row is chosen, which must not reach the model as a publish type.
    if (!b || !group || deleted() || group->checkedId() < 0)
        return;
    if (oscq)
        b->setPublishTypeOSCQ(group->checkedId());
    else
        b->setPublishTypeDS(group->checkedId());
}

// ---------------------------------------------------------------- position

CSPositionElementInspector::CSPositionElementInspector() : CSItemInsp(kInspectorName, QStringLiteral("Ctl. Surf. Position")) {}

std::optional<CSItemInsp::LabelItem> CSPositionElementInspector::_labelItem() const
{
    const auto e = _first<CSPositionElement>();
    return e ? std::optional(_elementLabelItem(e)) : std::nullopt;
}

void CSPositionElementInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    widthField_ = _addField(panel, layout, "widthField", QStringLiteral("Width"));
    heightField_ = _addField(panel, layout, "heightField", QStringLiteral("Height"));
    normalizeToggle_ = _addCheckBox(panel, layout, "normalizeToggle", QStringLiteral("Publish Normalized Values"));
    normalizeOSCQToggle_ = _addCheckBox(panel, layout, "normalizeOSCQToggle", QStringLiteral("Publish Normalized on OSCQuery"));
    for (QLineEdit* f : {widthField_.data(), heightField_.data()})
        QObject::connect(f, &QLineEdit::editingFinished, panel, [this] { dimensionFieldUsed(); });
    for (QCheckBox* b : {normalizeToggle_.data(), normalizeOSCQToggle_.data()})
        QObject::connect(b, &QCheckBox::clicked, panel, [this, b] { normalizeToggleUsed(b); });
}

void CSPositionElementInspector::_refreshKind()
{
    const auto e = _first<CSPositionElement>();
    if (!e)
        return;
    setText(widthField_, numberText(e->size().width()));
    setText(heightField_, numberText(e->size().height()));
    setChecked(normalizeToggle_, e->publishNormalizedDS());
    setChecked(normalizeOSCQToggle_, e->publishNormalizedOSCQ());
}

// Either field triggers this, and both are read each time, because the model takes the size as a
// whole. If one of them does not parse, nothing is set: with "640" and "abc" the element keeps its
// old size, even if the width was the field just edited.
void CSPositionElementInspector::dimensionFieldUsed()
{
    const auto e = _first<CSPositionElement>();
    if (!e || !widthField_ || !heightField_ || deleted())
        return;
    const auto w = CSInspRules::parseNumber(widthField_->text());
    if (!w) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", "-[CSPositionElementInspector dimensionFieldUsed:]",
              qUtf8Printable(widthField_->text()));
        return;
    }
    const auto h = CSInspRules::parseNumber(heightField_->text());
    if (!h) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", "-[CSPositionElementInspector dimensionFieldUsed:]",
              qUtf8Printable(heightField_->text()));
        return;
    }
    // Reached only when both texts gave numbers, so width and height change together in a single
    // call.
    e->setSize(QSizeF(*w, *h));
}

void CSPositionElementInspector::normalizeToggleUsed(QObject* sender)
{
    const auto e = _first<CSPositionElement>();
    if (!e || !sender || deleted())
        return;
    if (sender == normalizeToggle_.data())
        e->setPublishNormalizedDS(normalizeToggle_->isChecked());
    else if (sender == normalizeOSCQToggle_.data())
        e->setPublishNormalizedOSCQ(normalizeOSCQToggle_->isChecked());
    // The refresh reads both flags back, so the boxes end up showing the model's state and not
    // merely the click.
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- inspection, registration

// ---------------------------------------------------------------- multi-button

namespace {
// A whole count from a grid field; none for text that is no number.
std::optional<int> countIn(QLineEdit* field)
{
    // A null field and unparsable text both end as "no count", which the callers take as "leave
    // the grid as it is".
    const auto v = field ? CSInspRules::parseNumber(field->text()) : std::nullopt;
    // Infinity and NaN are refused before the conversion, because casting NaN to int is undefined
    // and clamping does not remove it.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    // Clamping comes before the cast, so the value always fits an int; the cast then drops the
    // fraction. 3.7 gives 3, -2 gives 0 and 5000000 gives 1000000.
    return int(std::clamp(*v, 0.0, 1e6));
}

// In these sizes the width is the number of columns and the height the number of rows. Swapping
// them would transpose the grid on the next edit.
void showCounts(QLineEdit* cols, QLineEdit* rows, const QSize& counts)
{
    setText(cols, QString::number(counts.width()));
    setText(rows, QString::number(counts.height()));
}
} // namespace

CSMultiButtonElementInspector::CSMultiButtonElementInspector() : CSItemInsp(kInspectorName, QStringLiteral("Ctl. Surf. Multi-Button")) {}

std::optional<CSItemInsp::LabelItem> CSMultiButtonElementInspector::_labelItem() const
{
    const auto e = _first<CSMultiButtonElement>();
    return e ? std::optional(_elementLabelItem(e)) : std::nullopt;
}

void CSMultiButtonElementInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    toggleButton_ = _addCheckBox(panel, layout, "toggleButton", QStringLiteral("Toggle"));
    mutexButton_ = _addCheckBox(panel, layout, "mutexButton", QStringLiteral("Mutex"));
    colsField_ = _addField(panel, layout, "colsField", QStringLiteral("Columns"));
    rowsField_ = _addField(panel, layout, "rowsField", QStringLiteral("Rows"));
    // The titles differ from addMatrix's defaults, and so do the ids: here 0 is "Normalized", 1
    // "Index" and 2 "Bool per Button", whereas in the pop-up pane 0 is "Index" and 1 "Bool per
    // Item". A publish type therefore cannot be carried over from one kind to the other.
    publishTypeMatrix_ = addMatrix(panel, layout, "publishTypeMatrix", QStringLiteral("Publish"),
                                   {QStringLiteral("Normalized"), QStringLiteral("Index"), QStringLiteral("Bool per Button")});
    publishTypeOSCQMatrix_ = addMatrix(panel, layout, "publishTypeMatrixOSCQ", QStringLiteral("Publish on OSCQuery"),
                                       {QStringLiteral("Normalized"), QStringLiteral("Index"), QStringLiteral("Int per Button")});
    for (QCheckBox* b : {toggleButton_.data(), mutexButton_.data()})
        QObject::connect(b, &QCheckBox::clicked, panel, [this, b] { otherUIItemUsed(b); });
    for (QLineEdit* f : {colsField_.data(), rowsField_.data()})
        QObject::connect(f, &QLineEdit::editingFinished, panel, [this, f] { otherUIItemUsed(f); });
    QObject::connect(publishTypeMatrix_, &QButtonGroup::idClicked, panel, [this](int) { publishTypeMatrixUsed(false); });
    QObject::connect(publishTypeOSCQMatrix_, &QButtonGroup::idClicked, panel, [this](int) { publishTypeMatrixUsed(true); });
}

void CSMultiButtonElementInspector::_refreshKind()
{
    const auto e = _first<CSMultiButtonElement>();
    if (!e)
        return;
    selectRow(publishTypeMatrix_, int(e->publishTypeDS()));
    selectRow(publishTypeOSCQMatrix_, int(e->publishTypeOSCQ()));
    // The publish types come from the element, the flags and counts from its button group. Without
    // a group the matrices are still updated, and the other controls keep what they showed.
    if (const auto g = e->mbg()) {
        setChecked(toggleButton_, g->toggleFlag());
        setChecked(mutexButton_, g->mutexFlag());
        showCounts(colsField_, rowsField_, g->buttonCounts());
    }
}

// Handles the two check boxes and the two count fields. All of them change the button group, so
// without one the method returns at once.
void CSMultiButtonElementInspector::otherUIItemUsed(QObject* sender)
{
    const auto e = _first<CSMultiButtonElement>();
    const auto g = e ? e->mbg() : nullptr;
    if (!g || deleted())
        return;
    if (sender == toggleButton_) {
        g->setToggleFlag(toggleButton_->isChecked(), true);
    } else if (sender == mutexButton_) {
        g->setMutexFlag(mutexButton_->isChecked(), true);
    } else if (sender == colsField_ || sender == rowsField_) {
        const bool cols = sender == colsField_;
        const auto n = countIn(cols ? colsField_.data() : rowsField_.data());
        // The present counts supply the dimension that was not edited: in a grid of 4 columns and
        // 3 rows, typing 6 under "Columns" asks for 6 by 3.
        const QSize c = g->buttonCounts();
        if (n)
            g->setButtonCounts(cols ? QSize(*n, c.height()) : QSize(c.width(), *n), true);
    }
    // Also reached when the text was no number, so that a refresh can put the current count back
    // into the field.
    setNeedsRefresh(true);
}

void CSMultiButtonElementInspector::publishTypeMatrixUsed(bool oscq)
{
    const auto e = _first<CSMultiButtonElement>();
    QButtonGroup* group = oscq ? publishTypeOSCQMatrix_.data() : publishTypeMatrix_.data();
    if (!e || !group || deleted() || group->checkedId() < 0)
        return;
    if (oscq)
        e->setPublishTypeOSCQ(group->checkedId());
    else
        e->setPublishTypeDS(group->checkedId());
}

// ---------------------------------------------------------------- multi-slider

CSMultiSliderElementInspector::CSMultiSliderElementInspector() : CSItemInsp(kInspectorName, QStringLiteral("Ctl. Surf. Multi-Slider")) {}

std::optional<CSItemInsp::LabelItem> CSMultiSliderElementInspector::_labelItem() const
{
    const auto e = _first<CSMultiSliderElement>();
    return e ? std::optional(_elementLabelItem(e)) : std::nullopt;
}

void CSMultiSliderElementInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    colsField_ = _addField(panel, layout, "colsField", QStringLiteral("Columns"));
    rowsField_ = _addField(panel, layout, "rowsField", QStringLiteral("Rows"));
    minRangeField_ = _addField(panel, layout, "minRangeField", QStringLiteral("Min"));
    maxRangeField_ = _addField(panel, layout, "maxRangeField", QStringLiteral("Max"));
    fillValueField_ = _addField(panel, layout, "fillValueField", QStringLiteral("Fill"));
    normalizeToggle_ = _addCheckBox(panel, layout, "normalizeToggle", QStringLiteral("Publish Normalized Values"));
    normalizeOSCQToggle_ = _addCheckBox(panel, layout, "normalizeOSCQToggle", QStringLiteral("Publish Normalized on OSCQuery"));
    for (QLineEdit* f : {colsField_.data(), rowsField_.data(), minRangeField_.data(), maxRangeField_.data(), fillValueField_.data()})
        QObject::connect(f, &QLineEdit::editingFinished, panel, [this, f] { uiItemUsed(f); });
    for (QCheckBox* b : {normalizeToggle_.data(), normalizeOSCQToggle_.data()})
        QObject::connect(b, &QCheckBox::clicked, panel, [this, b] { uiItemUsed(b); });
}

void CSMultiSliderElementInspector::_refreshKind()
{
    const auto e = _first<CSMultiSliderElement>();
    // Unlike the multi-button pane, nothing at all is refreshed here without a group, not even the
    // element's two publish flags.
    const auto g = e ? e->msg() : nullptr;
    if (!g)
        return;
    showCounts(colsField_, rowsField_, g->sliderCounts());
    const double lo = g->minRange(), hi = g->maxRange();
    setText(minRangeField_, numberText(lo));
    setText(maxRangeField_, numberText(hi));
    // The group stores the fill as a fraction of the range, while the field shows it in range
    // units. With a range of -1 to 3 and a stored 0.25, the field reads -1 + 0.25 * 4 = "0.0".
    // uiItemUsed does the reverse.
    setText(fillValueField_, numberText(lo + g->fillValue() * (hi - lo)));
    setChecked(normalizeToggle_, e->publishNormalizedDS());
    setChecked(normalizeOSCQToggle_, e->publishNormalizedOSCQ());
}

// Handles every control of the pane, chosen by the sender. Counts and fill go to the slider group,
// while the range and the publish flags go through the element; the limits used for checking are
// read from the group. Refused input changes nothing and falls through to the refresh at the end.
void CSMultiSliderElementInspector::uiItemUsed(QObject* sender)
{
    const auto e = _first<CSMultiSliderElement>();
    const auto g = e ? e->msg() : nullptr;
    if (!g || deleted())
        return;
    const auto number = [](QLineEdit* f) { return f ? CSInspRules::parseNumber(f->text()) : std::nullopt; };
    if (sender == colsField_ || sender == rowsField_) {
        const bool cols = sender == colsField_;
        const auto n = countIn(cols ? colsField_.data() : rowsField_.data());
        const QSize c = g->sliderCounts();
        if (n)
            g->setSliderCounts(cols ? QSize(*n, c.height()) : QSize(c.width(), *n), true);
    } else if (sender == minRangeField_) {
        // A minimum only below the maximum; anything else shows the current one again.
        if (const auto v = number(minRangeField_); v && *v < g->maxRange())
            e->setMinRange(*v);
    } else if (sender == maxRangeField_) {
        // The comparison is strict, so an edit cannot make the range empty: with a minimum of 0,
        // typing 0 as the maximum is refused and 0.1 is accepted.
        if (const auto v = number(maxRangeField_); v && *v > g->minRange())
            e->setMaxRange(*v);
    } else if (sender == fillValueField_) {
        // Turns the typed value back into a fraction: in a range of -1 to 3, typing 0 stores (0 +
        // 1) / 4 = 0.25. A zero span is skipped, as it would divide by zero. The result is not
        // clamped here, so 5 in the same range passes 1.5 to the group.
        const double span = g->maxRange() - g->minRange();
        if (const auto v = number(fillValueField_); v && span != 0)
            g->setFillValue((*v - g->minRange()) / span);
    } else if (sender == normalizeToggle_) {
        e->setPublishNormalizedDS(normalizeToggle_->isChecked());
    } else if (sender == normalizeOSCQToggle_) {
        e->setPublishNormalizedOSCQ(normalizeOSCQToggle_->isChecked());
    }
    setNeedsRefresh(true);
}

// Opens the panes for one item, replacing whatever control-surface items were inspected before.
// The item's type selects the branch; a null item returns early and leaves the current inspection
// untouched.
void csInspectItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (!item)
        return;
    // Has to come before the new inspection; run afterwards, it would take the new item out of its
    // pane again.
    ControlSurface::classLeaveInspOfCSItems();
    // No answer from the lookup and an answer holding null both become null, so the branches below
    // need a single test.
    const auto paneNamed = [](const char* name) {
        return InspectionSeams::inspectorNamed(QString::fromLatin1(name)).value_or(nullptr);
    };
    std::shared_ptr<CSControlItem> control = std::dynamic_pointer_cast<CSControlItem>(item);
    // A pop-up element is inspected through the button inside it, so from here on it is treated
    // like a slider or a button.
    if (const auto element = std::dynamic_pointer_cast<CSPopUpElement>(item))
        control = element->popUpButton();
    if (control) {
        // The model's inspection brings the item along (CSControlItem::inspectDidChange).
        if (!control->object()->inspected())
            control->object()->inspectThisItem();
        // Tested again because the model's inspection above may already have brought the control
        // into its pane. This step covers the case where the model was inspected before but the
        // control was not.
        if (!control->inspected())
            if (const auto pane = control->inspectorInstance())
                pane->inspectThisObject(control);
    } else if (const auto colour = std::dynamic_pointer_cast<CSColorElementHSV>(item)) {
        // A colour element takes two steps: its underlying item is inspected first, then the
        // element itself goes into the colour pane.
        colour->inspectUnderlyingItem();
        if (const auto pane = paneNamed(CSColorElementHSVInspector::kInspectorName))
            pane->inspectThisObject(colour);
    } else if (const auto position = std::dynamic_pointer_cast<CSPositionElement>(item)) {
        if (const auto pane = paneNamed(CSPositionElementInspector::kInspectorName))
            pane->inspectThisObject(position);
    } else if (const auto grid = std::dynamic_pointer_cast<CSMultiButtonElement>(item)) {
        if (const auto pane = paneNamed(CSMultiButtonElementInspector::kInspectorName))
            pane->inspectThisObject(grid);
    } else if (const auto bank = std::dynamic_pointer_cast<CSMultiSliderElement>(item)) {
        if (const auto pane = paneNamed(CSMultiSliderElementInspector::kInspectorName))
            pane->inspectThisObject(bank);
    } else if (const auto text = std::dynamic_pointer_cast<CSStringElement>(item)) {
        // For a string element no pane is looked up here; its underlying item alone is inspected.
        text->inspectUnderlyingItem();
    }
    // Done once, after all changes, so the chain's views are worked out from the final set of
    // inspected objects. It runs even if no branch matched, since leaving the old items may have
    // changed the chain.
    InspectionSeams::recalculateChainViews();
}


// Creates, builds and registers one pane of each kind and sets the hooks by which an uninspect
// pass reaches some of them. It should first be called on the main thread with the widget
// application running: elsewhere newPanel gives no panel, and the panes would be registered
// without a view.
void registerCSItemInspectors()
{
    // The initialiser of a function-local static runs once, even with concurrent callers, so later
    // calls neither add a second set of panes nor build a missing view.
    static const bool registered = [] {
        CSItemInsp::makeAndRegister<CSSliderInspector>();
        CSItemInsp::makeAndRegister<CSButtonInspector>();
        CSItemInsp::makeAndRegister<CSPopUpButtonInspector>();
        CSItemInsp::makeAndRegister<CSColorElementHSVInspector>();
        // Kept as a weak pointer for the hook set below: the hook must not prolong the pane's
        // life, and does nothing once the pane is gone.
        const std::weak_ptr<CSPositionElementInspector> positions = CSItemInsp::makeAndRegister<CSPositionElementInspector>();
        CSItemInsp::makeAndRegister<CSMultiButtonElementInspector>();
        CSItemInsp::makeAndRegister<CSMultiSliderElementInspector>();
        CSItemInsp::makeAndRegister<MBGInspector>();
        CSItemInsp::makeAndRegister<MSGInspector>();
        // The low-level uninspect pass reaches the groups' shared panes by the groups' names.
        ApplicationSeams::uninspectAll.set(QStringLiteral("MultiButtonGroup"), [] { MultiButtonGroup::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("MultiSliderGroup"), [] { MultiSliderGroup::uninspectAll(); });
        // The expression pane is not a CSItemInsp, but makeAndRegister needs no more than a
        // default constructor, a buildView and a type the chain manager accepts.
        const std::weak_ptr<CSExpressionInspector> expressions = CSItemInsp::makeAndRegister<CSExpressionInspector>();
        ApplicationSeams::uninspectAll.set(QStringLiteral("CSPositionElement"), [positions] {
            if (const auto i = positions.lock())
                i->uninspectAll();
        });
        ApplicationSeams::uninspectAll.set(QStringLiteral("CSExpression"), [expressions] {
            if (const auto i = expressions.lock())
                i->uninspectAll();
        });
        return true;
    }();
    (void)registered;
}
