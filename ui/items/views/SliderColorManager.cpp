/*
 * Edits the slider colour theme, a nested dictionary whose first two keys name a state (selected
 * or unselected, then sync or unsync) and whose further keys lead to a colour, a font or the
 * corner radius. The Inspected and Synced boxes pick the state that the controls show and write,
 * and toggling one loads the controls again from the dictionary. The To all buttons write one
 * setting into the four states, and Copy and Paste merge one state into another. The handlers here
 * that edit the dictionary finish with a post.
 */
#include "ui/items/views/SliderColorManager.h"

#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/items/slider/SliderUIObjectColors.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace {

// The state paths in the shape relevantPath builds, selection first and sync second. The words
// must stay the same in both, or the To all buttons would write past the states the controls edit.
const QList<QStringList>& states()
{
    static const QList<QStringList> s{{QStringLiteral("selected"), QStringLiteral("sync")},
                                      {QStringLiteral("selected"), QStringLiteral("unsync")},
                                      {QStringLiteral("unselected"), QStringLiteral("sync")},
                                      {QStringLiteral("unselected"), QStringLiteral("unsync")}};
    return s;
}

// Every entry of `from` into `into`, nested dictionaries merged entry by entry.
void recursivelyAdd(QVariantMap& into, const QVariantMap& from)
{
    // Entries present only in into survive. {a: {x: 1, y: 2}} with {a: {x: 5}} added gives {a: {x:
    // 5, y: 2}}; if either side of a key is not a dictionary, the added value replaces the old one
    // whole.
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap && into.value(it.key()).typeId() == QMetaType::QVariantMap) {
            QVariantMap inner = into.value(it.key()).toMap();
            recursivelyAdd(inner, it.value().toMap());
            // toMap gave a copy, so the merged dictionary has to be put back under its key.
            into.insert(it.key(), inner);
        } else {
            into.insert(it.key(), it.value());
        }
    }
}

constexpr int kRoundingSteps = 10;   // the rounding slider's steps per point

} // namespace

// Each row gives the base class a control name, a title and the path of its value below the
// current state. The %1 of the mark row is no real key: fillPathKey puts in the locked or unlocked
// one. Colour and font of one text share an attributes dictionary and differ in the last key.
SliderColorManager::SliderColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kSliders,
                        {
                            {"fill", "Fill", {"SliderColorFill"}, nullptr},
                            {"bg", "Background", {"SliderColorBG"}, nullptr},
                            {"stroke", "Outline", {"SliderColorStroke"}, nullptr},
                            {"mark", "Marks", {"%1"}, nullptr},
                            {"waveform", "Waveform", {"SliderColorWaveform"}, nullptr},
                            {"presetFill", "Preset fill", {"SliderColorPresetFill"}, nullptr},
                            {"slider", "Slider", {"SliderColorSlider"}, nullptr},
                            {"sliderText", "Text", {"SliderColorTextAttribs", "NSColor"}, nullptr},
                            {"env", "Envelope", {"SliderColorEnv"}, nullptr},
                            {"envHandle", "Envelope handle", {"SliderColorEnvHandle"}, nullptr},
                            {"envText", "Envelope text", {"SliderColorEnvTextAttribs", "NSColor"}, nullptr},
                            {"presetText", "Preset text", {"SliderColorPresetTextAttribs", "NSColor"}, nullptr},
                        },
                        {
                            {"sliderTextFont", "Font", {"SliderColorTextAttribs", "NSFont"}, nullptr},
                            {"envTextFont", "Envelope font", {"SliderColorEnvTextAttribs", "NSFont"}, nullptr},
                            {"presetTextFont", "Preset font", {"SliderColorPresetTextAttribs", "NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("SliderColorManager"));
    const auto toggle = [this](const char* name, const char* title) {
        auto* box = new QCheckBox(QString::fromLatin1(title), view_);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    inspected_ = toggle("inspected", "Inspected");
    synced_ = toggle("synced", "Synced");
    hlm_ = toggle("hlm", "Learning");
    markLockToggle_ = toggle("markLockToggle", "Unlocked marks");
    QObject::connect(inspected_, &QCheckBox::toggled, inspected_, [this] { stateChanged(inspected_); });
    QObject::connect(synced_, &QCheckBox::toggled, synced_, [this] { stateChanged(synced_); });
    QObject::connect(markLockToggle_, &QCheckBox::toggled, markLockToggle_, [this] { markLockChanged(markLockToggle_); });
    int row = nextRow();
    grid()->addWidget(inspected_, row, 0);
    grid()->addWidget(synced_, row, 1);
    grid()->addWidget(hlm_, row, 2);
    grid()->addWidget(markLockToggle_, nextRow(), 0);

    rounding_ = new QSlider(Qt::Horizontal, view_);
    rounding_->setObjectName(QStringLiteral("rounding"));
    // The slider counts in whole steps: 0 to 200 stands for 0 to 20 points in tenths.
    rounding_->setRange(0, 20 * kRoundingSteps);
    roundingLabel_ = new QLabel(view_);
    roundingLabel_->setObjectName(QStringLiteral("roundingLabel"));
    QObject::connect(rounding_, &QSlider::valueChanged, rounding_, [this] { colorAttributeChanged(rounding_); });
    row = nextRow();
    grid()->addWidget(new QLabel(QStringLiteral("Rounding"), view_), row, 0);
    grid()->addWidget(rounding_, row, 1);
    grid()->addWidget(roundingLabel_, row, 2);

    // applySettingToAllStatesUsed finds the setting by the button's object name, so a name here
    // needs an entry with the same spelling in its table; without one a click writes nothing.
    for (const char* name :
         {"pushFillToAllButton", "pushBGToAllButton", "pushStrokeToAllButton", "pushMarkToAllButton", "pushWaveformToAllButton",
          "pushSliderToAllButton", "pushEnvToAllButton", "pushEnvHandleToAllButton", "pushSliderTextColorButton",
          "pushSliderTextFontButton", "pushSliderTextSizeButton", "pushSliderEnvTextColorButton", "pushSliderEnvTextFontButton",
          "pushSliderEnvTextSizeButton", "pushSliderRoundingButton", "pushPresetFillToAllButton",
          "pushSliderPresetTextColorButton", "pushSliderPresetTextFontButton", "pushSliderPresetTextSizeButton"}) {
        QPushButton* b = addButton(name, "To all");
        QObject::connect(b, &QPushButton::clicked, b, [this, b] { applySettingToAllStatesUsed(b); });
    }
    QPushButton* copy = addButton("copy", "Copy");
    QObject::connect(copy, &QPushButton::clicked, copy, [this, copy] { copyPressed(copy); });
    QPushButton* paste = addButton("paste", "Paste");
    QObject::connect(paste, &QPushButton::clicked, paste, [this, paste] { pastePressed(paste); });
}

// Made on the first call, which needs the QApplication to exist since widgets are built. It edits
// the live theme map in place through the pointer and is never deleted, so its widgets are not
// torn down by static destruction.
SliderColorManager* SliderColorManager::mainInstance()
{
    static auto* manager = new SliderColorManager(&SliderUIObjectColors::shared().live());
    return manager;
}

// With Inspected ticked and Synced not, the path is selected, unsync. A box that is null counts as
// not ticked.
QStringList SliderColorManager::relevantPath() const
{
    return {inspected_ && inspected_->isChecked() ? QStringLiteral("selected") : QStringLiteral("unselected"),
            synced_ && synced_->isChecked() ? QStringLiteral("sync") : QStringLiteral("unsync")};
}

// With Unlocked marks ticked the mark row's %1 becomes SliderColorUnlockedIPs, otherwise
// SliderColorIPs. applySettingToAllStatesUsed makes the same choice for itself, so a change of
// these keys has to be made in both.
QString SliderColorManager::fillPathKey(const QString& key) const
{
    const bool unlocked = markLockToggle_ && markLockToggle_->isChecked();
    return key.arg(unlocked ? QStringLiteral("SliderColorUnlockedIPs") : QStringLiteral("SliderColorIPs"));
}

double SliderColorManager::roundingValue() const
{
    return rounding_ ? double(rounding_->value()) / kRoundingSteps : 0.0;
}

// 4.5 points become step 45, and the slider holds a value past its range to the end: 25 points
// give 250, held to 200. NaN and infinity are dropped, as lround has no defined result for them.
// Unless its signals are blocked, a slider that moves then writes the value to the map.
void SliderColorManager::setRoundingValue(double value)
{
    if (rounding_ && std::isfinite(value))
        rounding_->setValue(int(std::lround(value * kRoundingSteps)));
}

void SliderColorManager::pushColorsToUI()
{
    ThemeColorManager::pushColorsToUI();
    if (!view_ || !hasRelevantDict())
        return;
    const QVariant radius = valueAt({QStringLiteral("radius")});
    if (radius.typeId() == QMetaType::Int || radius.typeId() == QMetaType::LongLong || radius.typeId() == QMetaType::Double) {
        const double d = radius.toDouble();
        if (std::isfinite(d)) {
            // Without the block, showing a radius would fire colorAttributeChanged, which writes
            // it back as a whole number and posts: a stored 4.6 would turn into 4 just by being
            // looked at.
            const QSignalBlocker block(rounding_);
            setRoundingValue(d);
            roundingLabel_->setText(sizeText(d));
        }
    }
    const QVariant presetText = valueAt({QStringLiteral("SliderColorPresetTextAttribs")});
    if (presetText.typeId() != QMetaType::QVariantMap)
        PLLog("********* ERR: NO FONT DICT %s", "pushColorsToUI");
    else if (presetText.toMap().value(QStringLiteral("NSFont")).typeId() != QMetaType::QFont)
        PLLog("*********** ERR: NO FONT %s", "pushColorsToUI");
}

void SliderColorManager::colorAttributeChanged(QObject* sender)
{
    // The rounding slider is not in the rows given to the base class, so it is handled here and
    // every other sender is passed on.
    if (sender && sender == rounding_) {
        if (!view_ || !hasRelevantDict())
            return;
        const double v = roundingValue();
        setAt({QStringLiteral("radius")}, int(std::trunc(v)));
        roundingLabel_->setText(sizeText(v));
        post(nullptr);
        return;
    }
    ThemeColorManager::colorAttributeChanged(sender);
}

void SliderColorManager::stateChanged(QObject*)
{
    pushColorsToUI();
}

void SliderColorManager::markLockChanged(QObject*)
{
    pushColorsToUI();
}

// Takes the value from the controls, not from the map, and writes it at the same path in the four
// states.
void SliderColorManager::applySettingToAllStatesUsed(QObject* sender)
{
    const QString name = sender ? sender->objectName() : QString();
    const auto wellColor = [this](const char* well) -> QVariant {
        auto* w = control<ColorWell>(QString::fromLatin1(well));
        return w && w->color().isValid() ? QVariant(w->color()) : QVariant();
    };
    // The size slider is found by the group's name plus Size: envTextFont goes with
    // envTextFontSize. If either control is missing the result is invalid and nothing is written.
    const auto font = [this](const char* group) -> QVariant {
        auto* field = control<QLineEdit>(QString::fromLatin1(group));
        auto* size = control<QSlider>(QString::fromLatin1(group) + QStringLiteral("Size"));
        return field && size ? makeFont(field->text(), size->value()) : QVariant();
    };
    struct Push {
        const char* button;
        const char* well;    // the colour of this well, or
        const char* group;   // the font of this group, or (both null) the rounding
        QStringList path;
    };
    const bool unlocked = markLockToggle_ && markLockToggle_->isChecked();
    const QString markKey = unlocked ? QStringLiteral("SliderColorUnlockedIPs") : QStringLiteral("SliderColorIPs");
    // The Font and Size buttons of a group have the same path, because one QFont holds both family
    // and size: pressing either sends the whole font.
    const QList<Push> pushes{
        {"pushFillToAllButton", "fill", nullptr, {QStringLiteral("SliderColorFill")}},
        {"pushBGToAllButton", "bg", nullptr, {QStringLiteral("SliderColorBG")}},
        {"pushStrokeToAllButton", "stroke", nullptr, {QStringLiteral("SliderColorStroke")}},
        {"pushMarkToAllButton", "mark", nullptr, {markKey}},
        {"pushWaveformToAllButton", "waveform", nullptr, {QStringLiteral("SliderColorWaveform")}},
        {"pushSliderToAllButton", "slider", nullptr, {QStringLiteral("SliderColorSlider")}},
        {"pushEnvToAllButton", "env", nullptr, {QStringLiteral("SliderColorEnv")}},
        {"pushEnvHandleToAllButton", "envHandle", nullptr, {QStringLiteral("SliderColorEnvHandle")}},
        {"pushPresetFillToAllButton", "presetFill", nullptr, {QStringLiteral("SliderColorPresetFill")}},
        {"pushSliderRoundingButton", nullptr, nullptr, {QStringLiteral("radius")}},
        {"pushSliderTextColorButton", "sliderText", nullptr, {QStringLiteral("SliderColorTextAttribs"), QStringLiteral("NSColor")}},
        {"pushSliderEnvTextColorButton", "envText", nullptr, {QStringLiteral("SliderColorEnvTextAttribs"), QStringLiteral("NSColor")}},
        {"pushSliderPresetTextColorButton", "presetText", nullptr,
         {QStringLiteral("SliderColorPresetTextAttribs"), QStringLiteral("NSColor")}},
        {"pushSliderTextFontButton", nullptr, "sliderTextFont", {QStringLiteral("SliderColorTextAttribs"), QStringLiteral("NSFont")}},
        {"pushSliderTextSizeButton", nullptr, "sliderTextFont", {QStringLiteral("SliderColorTextAttribs"), QStringLiteral("NSFont")}},
        {"pushSliderEnvTextFontButton", nullptr, "envTextFont", {QStringLiteral("SliderColorEnvTextAttribs"), QStringLiteral("NSFont")}},
        {"pushSliderEnvTextSizeButton", nullptr, "envTextFont", {QStringLiteral("SliderColorEnvTextAttribs"), QStringLiteral("NSFont")}},
        {"pushSliderPresetTextFontButton", nullptr, "presetTextFont",
         {QStringLiteral("SliderColorPresetTextAttribs"), QStringLiteral("NSFont")}},
        {"pushSliderPresetTextSizeButton", nullptr, "presetTextFont",
         {QStringLiteral("SliderColorPresetTextAttribs"), QStringLiteral("NSFont")}},
    };
    for (const Push& p : pushes) {
        if (name != QLatin1String(p.button))
            continue;
        QVariant value;
        if (p.well)
            value = wellColor(p.well);
        else if (p.group)
            value = font(p.group);
        else
            value = int(std::trunc(roundingValue()));
        // No usable colour or font, so the states stay as they are; the post below still runs.
        if (!value.isValid())
            break;
        for (const QStringList& state : states()) {
            // A colour goes in device RGB, converted for each dictionary.
            const QVariant v = value.typeId() == QMetaType::QColor ? QVariant(createDeviceColor(value.value<QColor>())) : value;
            setAtRoot(state + p.path, v);   // a missing state or text dictionary is left out
        }
        break;
    }
    post(nullptr);
}

void SliderColorManager::copyPressed(QObject*)
{
    // Keeps the path and not the values, so edits made to that state before the paste are pasted
    // too. Copying where there is no dictionary forgets the earlier copy.
    copyPath_ = hasRelevantDict() ? relevantPath() : QStringList();
}

void SliderColorManager::pastePressed(QObject*)
{
    if (copyPath_.isEmpty() || !dict_)
        return;
    // The remembered state as it is now.
    const QVariant copied = valueAtRoot(copyPath_);
    if (copied.typeId() != QMetaType::QVariantMap || !hasRelevantDict())
        return;
    const QStringList here = relevantPath();
    // Merged on a copy and written back whole, so entries the copied state lacks stay in this one.
    // Pasting a state onto itself changes nothing.
    QVariantMap state = valueAtRoot(here).toMap();
    recursivelyAdd(state, copied.toMap());
    setAtRoot(here, state);
    pushColorsToUI();
    post(nullptr);
}
