/*
 * Builds the button theme panel and carries values between its controls and a nested dictionary.
 * The check boxes choose the variant and the state row supplies a key prefix, so changing either
 * goes through stateChanged() to pushColorsToUI(), which reads the values again. Edits travel the
 * other way through colorAttributeChanged(). The "To all" buttons write from the dictionary's root
 * instead, past the variant on show. A change is followed by post() so that the buttons redraw.
 */
#include "ui/workspace/inspectors/ButtonColorManager.h"

#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace {

// Indexed by the state selector's row, so the order must match the items added to states_. The
// words are also the prefixes of the stored keys.
const char* const kStates[3] = {"on", "transition", "off"};

// Two dictionary levels joined by a slash and split again before writing. The words must be the
// ones relevantPath() answers, or the "To all" buttons would write beside the values the panel
// shows.
const QStringList& variants()
{
    static const QStringList v{QStringLiteral("selected/sync"), QStringLiteral("selected/unsync"),
                               QStringLiteral("unselected/sync"), QStringLiteral("unselected/unsync")};
    return v;
}

// "FillColor" gives onFillColor, transitionFillColor and offFillColor.
QStringList stateKeys(const char* suffix)
{
    QStringList out;
    for (const char* s : kStates)
        out.append(QString::fromLatin1(s) + QString::fromLatin1(suffix));
    return out;
}

} // namespace

// The rows give a control's name, its title and its key path within a variant. "%1" stands for the
// state, filled in by fillPathKey(); the preset rows have none, so the three states share them.
// The control names are looked up again in applySettingToAllStatesUsed().
ButtonColorManager::ButtonColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kButtons,
                        {
                            {"fill", "Fill", {"%1FillColor"}, nullptr},
                            {"stroke", "Outline", {"%1StrokeColor"}, nullptr},
                            {"textColor", "Text", {"%1FontAttribs", "NSColor"}, nullptr},
                            {"presetFill", "Preset fill", {"presetFill"}, nullptr},
                            {"presetTextColor", "Preset text", {"presetTextAttribs", "NSColor"}, nullptr},
                        },
                        {
                            {"textFont", "Font", {"%1FontAttribs", "NSFont"}, nullptr},
                            {"presetTextFont", "Preset font", {"presetTextAttribs", "NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("ButtonColorManager"));
    auto slider = [this](const char* name, QSlider*& s, QLabel*& label, int max) {
        s = new QSlider(Qt::Horizontal, view_);
        // The object name doubles as the dictionary key that pushColorsToUI() reads and
        // colorAttributeChanged() writes, so renaming a slider would cut it off from stored
        // themes.
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, max);
        label = new QLabel(view_);
        label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        QSlider* self = s;
        // The slider is also the connection's context object, so the connection ends with it.
        QObject::connect(s, &QSlider::valueChanged, s, [this, self] { colorAttributeChanged(self); });
        // Taken once, because title, slider and value label share the row.
        const int row = nextRow();
        grid()->addWidget(new QLabel(QString::fromLatin1(name), view_), row, 0);
        grid()->addWidget(s, row, 1);
        grid()->addWidget(label, row, 2);
    };
    slider("strokeWidth", strokeWidth_, strokeWidthLabel_, 20);
    slider("radius", radius_, radiusLabel_, 40);

    inspected_ = new QCheckBox(QStringLiteral("Inspected"), view_);
    inspected_->setObjectName(QStringLiteral("inspected"));
    synced_ = new QCheckBox(QStringLiteral("Synced"), view_);
    synced_->setObjectName(QStringLiteral("synced"));
    states_ = new QListWidget(view_);
    states_->setObjectName(QStringLiteral("stateSelector"));
    states_->addItems({QStringLiteral("On"), QStringLiteral("Transition"), QStringLiteral("Off")});
    // Chosen before the signals are connected, so building the panel does not set off
    // stateChanged().
    states_->setCurrentRow(2);
    QObject::connect(inspected_, &QCheckBox::toggled, inspected_, [this] { stateChanged(inspected_); });
    QObject::connect(synced_, &QCheckBox::toggled, synced_, [this] { stateChanged(synced_); });
    QObject::connect(states_, &QListWidget::currentRowChanged, states_, [this] { stateChanged(states_); });
    int row = nextRow();
    grid()->addWidget(inspected_, row, 0);
    grid()->addWidget(synced_, row, 1);
    grid()->addWidget(states_, nextRow(), 0, 1, 3);

    // applySettingToAllStatesUsed() picks value and target by these names. A name added here
    // without a branch there gives a button that writes nothing.
    for (const char* name :
         {"pushBGToAllButton", "pushStrokeToAllButton", "pushTextColorToAllButton", "pushTextFontToAllButton",
          "pushTextFontSizeToAllButton", "pushRoundingToAllButton", "pushStrokeWidthToAllButton",
          "pushPresetFillToAllButton", "pushPresetTextColorToAllButton", "pushPresetTextFontToAllButton",
          "pushPresetTextFontSizeToAllButton"}) {
        QPushButton* b = addButton(name, "To all");
        QObject::connect(b, &QPushButton::clicked, b, [this, b] { applySettingToAllStatesUsed(b); });
    }
    QPushButton* copy = addButton("copy", "Copy");
    QObject::connect(copy, &QPushButton::clicked, copy, [this, copy] { copyPressed(copy); });
    QPushButton* paste = addButton("paste", "Paste");
    QObject::connect(paste, &QPushButton::clicked, paste, [this, paste] { pastePressed(paste); });
}

ButtonColorManager* ButtonColorManager::mainInstance()
{
    // Created on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static auto* manager = new ButtonColorManager(&ThemeColorStore::buttonColorDict());
    return manager;
}

int ButtonColorManager::selectedStateRow() const
{
    const int row = states_ ? states_->currentRow() : -1;
    // Limited to 0 to 2, so a result that is not negative can index kStates directly. The selector
    // not being built yet counts as no selection.
    return row >= 0 && row < 3 ? row : -1;
}

// With row 1, "%1StrokeColor" becomes "transitionStrokeColor". Without a row there is no state to
// name and the result is empty.
QString ButtonColorManager::fillPathKey(const QString& key) const
{
    const int row = selectedStateRow();
    return row < 0 ? QString() : key.arg(QString::fromLatin1(kStates[row]));
}

// The order matters: the selected level lies above the sync level. Both boxes clear gives
// unselected, then unsync.
QStringList ButtonColorManager::relevantPath() const
{
    return {inspected_ && inspected_->isChecked() ? QStringLiteral("selected") : QStringLiteral("unselected"),
            synced_ && synced_->isChecked() ? QStringLiteral("sync") : QStringLiteral("unsync")};
}

void ButtonColorManager::pushColorsToUI()
{
    ThemeColorManager::pushColorsToUI();
    // Without a dictionary for the chosen variant, the sliders keep what they last showed.
    if (!view_ || !hasRelevantDict())
        return;
    const std::pair<QSlider*, QLabel*> sliders[] = {{strokeWidth_, strokeWidthLabel_}, {radius_, radiusLabel_}};
    for (const auto& [slider, label] : sliders) {
        const QVariant v = valueAt({slider->objectName()});
        // A missing value or one of another type leaves slider and label untouched.
        if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Int)
            continue;
        const double d = v.toDouble();
        // Converting NaN or infinity to int is undefined, so such values are not shown.
        if (!std::isfinite(d))
            continue;
        // Showing a value must not store it. Unblocked, setValue() would reach
        // colorAttributeChanged() and write the slider's whole number back, turning a stored 2.7
        // into 2.0.
        const QSignalBlocker block(slider);
        slider->setValue(int(d));
        // Set by hand, since the blocked signal cannot bring the label up to date.
        label->setText(QString::asprintf("%d", int(d)));
    }
}

// Handles the two sliders here and leaves other senders, null among them, to the base class.
void ButtonColorManager::colorAttributeChanged(QObject* sender)
{
    if (sender && (sender == strokeWidth_ || sender == radius_)) {
        // With no dictionary to write to, there is neither a label change nor a post.
        if (!hasRelevantDict())
            return;
        auto* slider = static_cast<QSlider*>(sender);
        // Stored as a double, one of the two types pushColorsToUI() accepts when reading it back.
        setAt({slider->objectName()}, double(slider->value()));
        (slider == strokeWidth_ ? strokeWidthLabel_ : radiusLabel_)->setText(QString::asprintf("%d", slider->value()));
        post(nullptr);
        return;
    }
    ThemeColorManager::colorAttributeChanged(sender);
}

// The controls that call this choose which values are shown and change none, so it reads again
// without writing or posting.
void ButtonColorManager::stateChanged(QObject*)
{
    pushColorsToUI();
}

// Works out one value and the paths it belongs to, then writes it under the four variants. A
// per-state setting makes 3 x 4 = 12 writes, a shared one such as the radius 4.
void ButtonColorManager::applySettingToAllStatesUsed(QObject* sender)
{
    const QString name = sender ? sender->objectName() : QString();
    // A missing well or a colour that fails the conversion gives an invalid QVariant, which stops
    // the write further down.
    auto wellColor = [this](const char* well) -> QVariant {
        auto* w = control<ColorWell>(QString::fromLatin1(well));
        const QColor c = w ? createDeviceColor(w->color()) : QColor();
        return c.isValid() ? QVariant(c) : QVariant();
    };
    // Builds the font from two controls, the name field and the slider called after it with "Size"
    // added.
    auto font = [this](const char* group) -> QVariant {
        auto* field = control<QLineEdit>(QString::fromLatin1(group));
        auto* size = control<QSlider>(QString::fromLatin1(group) + QStringLiteral("Size"));
        return field && size ? makeFont(field->text(), size->value()) : QVariant();
    };
    QVariant value;
    QList<QStringList> paths;   // below each variant
    // The tail reaches inside the attributes: {"NSFont"} gives onFontAttribs / NSFont and so on,
    // which leaves the colour beside it alone.
    auto perState = [&](const char* suffix, const QStringList& tail = {}) {
        for (const QString& k : stateKeys(suffix))
            paths.append(QStringList{k} + tail);
    };
    if (name == QLatin1String("pushBGToAllButton")) {
        value = wellColor("fill");
        perState("FillColor");
    } else if (name == QLatin1String("pushStrokeToAllButton")) {
        value = wellColor("stroke");
        perState("StrokeColor");
    } else if (name == QLatin1String("pushTextColorToAllButton")) {
        value = wellColor("textColor");
        perState("FontAttribs", {QStringLiteral("NSColor")});
    } else if (name == QLatin1String("pushTextFontToAllButton") || name == QLatin1String("pushTextFontSizeToAllButton")) {
        // Font and size are stored as one value, so both buttons push the complete font. The same
        // holds for the preset pair below.
        value = font("textFont");
        perState("FontAttribs", {QStringLiteral("NSFont")});
    } else if (name == QLatin1String("pushRoundingToAllButton")) {
        // Taken from the slider as shown, so the value is a whole number.
        value = double(radius_->value());
        paths.append({QStringLiteral("radius")});
    } else if (name == QLatin1String("pushStrokeWidthToAllButton")) {
        value = double(strokeWidth_->value());
        paths.append({QStringLiteral("strokeWidth")});
    } else if (name == QLatin1String("pushPresetFillToAllButton")) {
        value = wellColor("presetFill");
        paths.append({QStringLiteral("presetFill")});
    } else if (name == QLatin1String("pushPresetTextColorToAllButton")) {
        value = wellColor("presetTextColor");
        paths.append({QStringLiteral("presetTextAttribs"), QStringLiteral("NSColor")});
    } else if (name == QLatin1String("pushPresetTextFontToAllButton")
               || name == QLatin1String("pushPresetTextFontSizeToAllButton")) {
        value = font("presetTextFont");
        paths.append({QStringLiteral("presetTextAttribs"), QStringLiteral("NSFont")});
    }
    // Also false for a null sender or an unknown name, as no branch has then set a value.
    if (value.isValid())
        for (const QString& variant : variants())
            for (const QStringList& path : paths)
                setAtRoot(variant.split(QLatin1Char('/')) + path, value);   // missing levels are skipped
    // Posted even when nothing was written.
    post(nullptr);
}

void ButtonColorManager::copyPressed(QObject*)
{
    // The old copy goes first, so a value missing from this state cannot survive from an earlier
    // one.
    copy_.clear();
    // Set before the row is checked: copying with no row chosen leaves an empty copy, which
    // pastePressed() still treats as one.
    hasCopy_ = true;
    const int row = selectedStateRow();
    if (row < 0)
        return;
    // The state is part of the source key but not of the copy's keys, so what was read from
    // onFillColor can be pasted to offFillColor.
    const QString state = QString::fromLatin1(kStates[row]);
    const QVariant fill = valueAt({state + QStringLiteral("FillColor")});
    const QVariant attrs = valueAt({state + QStringLiteral("FontAttribs")});
    const QVariant stroke = valueAt({state + QStringLiteral("StrokeColor")});
    if (fill.isValid())
        copy_.insert(QStringLiteral("fill"), fill);
    if (attrs.isValid())
        copy_.insert(QStringLiteral("fontAttribs"), attrs);
    if (stroke.isValid())
        copy_.insert(QStringLiteral("stroke"), stroke);
}

void ButtonColorManager::pastePressed(QObject*)
{
    // Before the first copy, paste does nothing at all, not even a post.
    if (!hasCopy_)
        return;
    const int row = selectedStateRow();
    if (row >= 0 && hasRelevantDict()) {
        const QString state = QString::fromLatin1(kStates[row]);
        setAt({state + QStringLiteral("FillColor")}, copy_.value(QStringLiteral("fill")));
        setAt({state + QStringLiteral("StrokeColor")}, copy_.value(QStringLiteral("stroke")));
        const QStringList attrsPath{state + QStringLiteral("FontAttribs")};
        const QVariant existing = valueAt(attrsPath);
        const QVariantMap copied = copy_.value(QStringLiteral("fontAttribs")).toMap();
        // Attributes are merged, not replaced: pasting {NSColor} over {NSColor, NSFont} changes
        // the colour and keeps the font. Nothing is written if the target has no attribute map or
        // the copy has none.
        if (existing.typeId() == QMetaType::QVariantMap && !copied.isEmpty()) {
            QVariantMap merged = existing.toMap();
            for (auto it = copied.begin(); it != copied.end(); ++it)
                merged.insert(it.key(), it.value());
            setAt(attrsPath, merged);
        }
    }
    // Shows the pasted values. This and the post also run when no row is chosen.
    pushColorsToUI();
    post(nullptr);
}
