/*
 * Shows one preset as rows of a check box and a read-only summary, driven by a table that gives
 * each row its flag bit, label and summary function. refresh() carries the preset's flag and texts
 * into the widgets, and matrixUsed() carries the boxes back into the flag as an undoable edit. The
 * base class knows just the general preset type; the two subclasses supply the table and the casts
 * that reach their own flag. The widgets are built on first use, by whichever method needs them
 * first.
 */
#include "ui/items/views/ItemPresetInsps.h"

#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObjectPreset.h"
#include "ui/workspace/InspObjectView.h"

#include <QGridLayout>

ItemPresetInspector::ItemPresetInspector(const QString& kindName, const QString& name, QList<Row> rows)
    : InspectorObject(name), kindName_(kindName), rows_(std::move(rows))
{
}

// Null when nothing is inspected or the first inspected object is no preset; callers then do
// nothing to the widgets.
std::shared_ptr<PLUIObjectPreset> ItemPresetInspector::_preset() const
{
    return std::dynamic_pointer_cast<PLUIObjectPreset>(firstInspectedObject());
}

QWidget* ItemPresetInspector::inspectorView() const
{
    _buildView();
    return view_;
}

// Does nothing while the view exists. The view is held by a QPointer, which turns null if the
// widget is destroyed elsewhere, and the next call then builds a new one.
void ItemPresetInspector::_buildView() const
{
    if (view_)
        return;
    auto* view = new QWidget;
    view_ = view;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(4, 4, 4, 4);
    auto* self = const_cast<ItemPresetInspector*>(this);
    // The view may outlive the inspector. This token expires with the inspector, so the click
    // handler tests it before it touches the raw self pointer.
    const std::weak_ptr<void> life = life_;
    // After a rebuild the old entries point at nothing; row i of the table must again match entry
    // i of both lists.
    matrix_.clear();
    fields_.clear();
    for (int i = 0; i < rows_.size(); ++i) {
        auto* box = new PLNSButton(rows_.at(i).label, view);
        QObject::connect(box, &QCheckBox::clicked, view, [self, life] {
            if (!life.expired())
                self->matrixUsed();
        });
        auto* field = new PLNSTextField(view);
        field->setReadOnly(true);
        grid->addWidget(box, i, 0);
        grid->addWidget(field, i, 1);
        matrix_ << box;
        fields_ << field;
    }
    grid->setColumnStretch(1, 1);
    // The empty row below the last one takes the spare height, which keeps the boxes together at
    // the top: with three rows, that is grid row 3.
    grid->setRowStretch(int(rows_.size()), 1);
}

QList<PLNSButton*> ItemPresetInspector::presetRestoreMatrix() const
{
    _buildView();
    QList<PLNSButton*> out;
    for (const auto& b : matrix_)
        out << b.data();
    return out;
}

QList<PLNSTextField*> ItemPresetInspector::summaryFields() const
{
    _buildView();
    QList<PLNSTextField*> out;
    for (const auto& f : fields_)
        out << f.data();
    return out;
}

// Combines the bits of the checked rows. For a slider with only "Envelope" and "Marks" checked,
// 0x10 | 0x04 gives 0x14.
qint32 ItemPresetInspector::flagFromMatrix() const
{
    _buildView();
    qint32 flag = 0;
    for (int i = 0; i < rows_.size() && i < matrix_.size(); ++i)
        if (matrix_.at(i) && matrix_.at(i)->isChecked())
            flag |= rows_.at(i).bit;
    return flag;
}

bool ItemPresetInspector::refresh()
{
    if (deleted())
        return false;
    const bool result = InspectorObject::refresh();
    const auto preset = _preset();
    if (!preset)
        return result;
    _buildView();
    // A preset of another kind has no flag and counts as 0, which unchecks all the boxes.
    const qint32 flag = presetUpdateFlagOf(*preset).value_or(0);
    for (int i = 0; i < rows_.size(); ++i) {
        // value() yields a null pointer for an index past the end, so one test covers both a
        // missing entry and a destroyed box. A button flag of 0x05 checks "Value" and "Receivers"
        // and leaves "Senders" clear. setChecked() emits no clicked signal, so matrixUsed() does
        // not run from here.
        if (matrix_.value(i))
            matrix_.at(i)->setChecked((flag & rows_.at(i).bit) != 0);
        if (fields_.value(i))
            fields_.at(i)->setStringValue(rows_.at(i).summary(*preset).value_or(QString()));
    }
    if (InspObjectView* v = objectView()) {
        const QString name = preset->presetName();
        // An unnamed preset sets an empty title, which removes the name of the preset shown
        // before.
        v->setRightJustifiedTitle(name.isEmpty() ? QString() : QStringLiteral("(%1)").arg(name));
    }
    return result;
}

void ItemPresetInspector::matrixUsed()
{
    const auto preset = _preset();
    if (!preset)
        return;
    // The flag is taken from the boxes before the edit starts, since a refresh would set them from
    // the preset again.
    const qint32 flag = flagFromMatrix();
    CellInsp::editWithUndo<PLUIObjectPreset, qint32>(
        QStringLiteral("Preset Parts"), {preset}, [this](PLUIObjectPreset& p) { return presetUpdateFlagOf(p).value_or(0); },
        [this](PLUIObjectPreset& p, const qint32& f) { setPresetUpdateFlagOf(p, f); }, flag);
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- the kinds

ButtonPresetInspector::ButtonPresetInspector()
    : ItemPresetInspector(QString::fromLatin1(ButtonUIObjectPreset::kInspectorName), QStringLiteral("Button Preset Inspector"),
                          {{0x01, QStringLiteral("Value"), [](const PLUIObjectPreset& p) { return p.valStringForInspector(); }},
                           {0x02, QStringLiteral("Senders"), [](const PLUIObjectPreset& p) { return p.sendingStringForInspector(); }},
                           {0x04, QStringLiteral("Receivers"), [](const PLUIObjectPreset& p) { return p.receivingStringForInspector(); }}})
{
}

// Gives no value for a preset that is not a button's, which the callers turn into 0; the setter
// below ignores such a preset.
std::optional<qint32> ButtonPresetInspector::presetUpdateFlagOf(const PLUIObjectPreset& preset) const
{
    if (const auto* p = dynamic_cast<const ButtonUIObjectPreset*>(&preset))
        return p->presetUpdateFlag();
    return std::nullopt;
}

void ButtonPresetInspector::setPresetUpdateFlagOf(PLUIObjectPreset& preset, qint32 flag) const
{
    if (auto* p = dynamic_cast<ButtonUIObjectPreset*>(&preset))
        p->setPresetUpdateFlag(flag);
}

namespace {
// Makes a row's summary function from a member function that only slider presets have. The cast
// gives null for other presets, and the row then shows empty text.
template <std::optional<QString> (SliderUIObjectPreset::*Summary)() const>
std::optional<QString> sliderSummary(const PLUIObjectPreset& preset)
{
    const auto* p = dynamic_cast<const SliderUIObjectPreset*>(&preset);
    return p ? (p->*Summary)() : std::nullopt;
}
} // namespace

// The order here is the order on screen. The bits are the slider's own: "Receivers" is 0x08, while
// the button table uses 0x04 for it, which means "Marks" here, so a flag must not be carried from
// one kind to the other.
SliderPresetInspector::SliderPresetInspector()
    : ItemPresetInspector(QString::fromLatin1(SliderUIObjectPreset::kInspectorName), QStringLiteral("Slider Preset Inspector"),
                          {{0x10, QStringLiteral("Envelope"), sliderSummary<&SliderUIObjectPreset::envStringForInspector>},
                           {0x01, QStringLiteral("Mode and value"), [](const PLUIObjectPreset& p) { return p.valStringForInspector(); }},
                           {0x02, QStringLiteral("Senders"), [](const PLUIObjectPreset& p) { return p.sendingStringForInspector(); }},
                           {0x04, QStringLiteral("Marks"), sliderSummary<&SliderUIObjectPreset::marksStringForInspector>},
                           {0x20, QStringLiteral("Nudges"), sliderSummary<&SliderUIObjectPreset::nudgesStringForInspector>},
                           {0x08, QStringLiteral("Receivers"), [](const PLUIObjectPreset& p) { return p.receivingStringForInspector(); }}})
{
}

std::optional<qint32> SliderPresetInspector::presetUpdateFlagOf(const PLUIObjectPreset& preset) const
{
    if (const auto* p = dynamic_cast<const SliderUIObjectPreset*>(&preset))
        return p->presetUpdateFlag();
    return std::nullopt;
}

void SliderPresetInspector::setPresetUpdateFlagOf(PLUIObjectPreset& preset, qint32 flag) const
{
    if (auto* p = dynamic_cast<SliderUIObjectPreset*>(&preset))
        p->setPresetUpdateFlag(flag);
}
