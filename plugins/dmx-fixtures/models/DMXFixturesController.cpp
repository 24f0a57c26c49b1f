/*
 * Keeps a DMX fixture (channel count, modes, universe layouts) and turns the active mode into UI
 * items and the items' values into output channels. A channel description's key names its item,
 * and the same key carries the item's value to the layout writer. Changing the count or the mode
 * rebuilds the items, so stored values have to be loaded after the rebuild. The push runs on the
 * send thread while edits happen on main, which is why the lists are reached through locking calls
 * and the deleted flag is checked first.
 */
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"

#include "control/input/M5DMXManager.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QColor>
#include <QVariantList>

#include <algorithm>
#include <mutex>

namespace {

// These keys are the stored format: data saved under a renamed key would no longer be found.
// "selected" lies inside the "modesButton" map, not at the top level.
const QString kStateKey = QStringLiteral("state");
const QString kUIBuilderKey = QStringLiteral("uiBuilder");
const QString kModesButtonKey = QStringLiteral("modesButton");
const QString kSelectedKey = QStringLiteral("selected");
const QString kChannelsKey = QStringLiteral("numberOfChannels");
const QString kModesKey = QStringLiteral("fixtureModes");
const QString kLayoutsKey = QStringLiteral("universeLayouts");
// Bounded loads: a stored fixture with more than this is cut short.
constexpr qsizetype kMaxLoadedModes = 256;
constexpr qsizetype kMaxLoadedLayouts = 256;

std::mutex& inspectorLock()
{
    static std::mutex m;
    return m;
}

// One slot serves all controllers. It is weak, so it does not keep the inspector alive, and it may
// be touched only under inspectorLock, because assigning and locking the same weak_ptr from two
// threads is a data race.
std::weak_ptr<InspectorPaneProtocol>& inspectorSlot()
{
    static std::weak_ptr<InspectorPaneProtocol> slot;
    return slot;
}

// The value of an item for the push; nothing for the kinds that write no bytes.
std::optional<DMXFixtureValue> valueOfItem(const std::shared_ptr<UIBuilderItem>& item)
{
    // An item whose slider is gone counts as level 0 and is still pushed; buttons are treated
    // alike.
    if (const auto s = std::dynamic_pointer_cast<UIBuilderSliderItem>(item))
        return DMXFixtureValue::fromLevel(s->slider() ? s->slider()->doubleValue() : 0.0);
    if (const auto b = std::dynamic_pointer_cast<UIBuilderButtonItem>(item))
        return DMXFixtureValue::fromLevel(b->button() ? b->button()->doubleValue() : 0.0);
    // With no index number the pop-up passes -1 on to fromIndex.
    if (const auto p = std::dynamic_pointer_cast<PopUpElement>(item))
        return DMXFixtureValue::fromIndex(p->indexNumber().value_or(-1));
    if (const auto c = std::dynamic_pointer_cast<ColorElementRGB>(item)) {
        double rgba[4] = {0, 0, 0, 0};
        c->getColorComponents(rgba);
        // The fourth component is read but not passed on; three colour values go out.
        return DMXFixtureValue::fromColor(rgba[0], rgba[1], rgba[2]);
    }
    if (const auto c = std::dynamic_pointer_cast<ColorElementHSV>(item)) {
        // An invalid colour stays invalid through toRgb, so the key is left out instead of being
        // sent as black.
        const QColor color = c->color().toRgb();
        if (!color.isValid())
            return std::nullopt;
        return DMXFixtureValue::fromColor(color.redF(), color.greenF(), color.blueF());
    }
    // Other kinds and a null item end here, and the push then skips their key.
    return std::nullopt;
}

} // namespace

DMXFixturesController::Ptr DMXFixturesController::create()
{
    return std::make_shared<DMXFixturesController>();
}

DMXFixturesController::DMXFixturesController() : uiBuilder_(UIBuilder::create())
{
    // Relies on uiBuilder_ being set in the initializer list, since the reset goes through
    // setNumberOfChannels, which rebuilds the interface.
    resetToDefault();
}

DMXFixturesController::~DMXFixturesController()
{
    if (!deleted())
        prepareToBeDeleted();
}

void DMXFixturesController::prepareToBeDeleted()
{
    // Only the flag changes. The builder and lists stay until destruction, so a push already under
    // way on the send thread can finish with them.
    deleted_.store(true);
}

void DMXFixturesController::resetToDefault()
{
    modes_.lockRemoveAllObjects();
    layouts_.lockRemoveAllObjects();
    // Runs while the mode list is empty, so the rebuild inside it yields no items. The mode added
    // below gets its items at the next populateUIBuilder.
    setNumberOfChannels(4);
    auto mode = DMXFixtureMode::createWithLabel(QStringLiteral("Default Mode"));
    mode->resetToDefault(numberOfChannels());
    modes_.lockAddObject(mode);
    layouts_.lockAddObject(DMXUniverseLayout::createLayoutWithID(0, 0, 2));
}

void DMXFixturesController::setNumberOfChannels(qint32 n)
{
    n = std::clamp<qint32>(n, 0, kMaxChannels);
    numberOfChannels_.store(n);
    // Edited channel descriptions in every mode are replaced by defaults here, even when n equals
    // the current count.
    for (const auto& m : modes_.lockCreateArrayCopy())
        m->resetToDefault(n);
    if (!uiBuilder_ || deleted())
        return;
    // Taken before the rebuild, which clears the interface and the item values with it, and loaded
    // back into the new items afterwards.
    const QVariantMap kept = uiBuilder_->createLocalPresetSnapshot();
    populateUIBuilder();
    uiBuilder_->loadLocalPresetSnapshot(kept);
}

QStringList DMXFixturesController::modeLabels() const
{
    QStringList out;
    for (const auto& m : modes_.lockCreateArrayCopy())
        out.append(m->label());
    return out;
}

void DMXFixturesController::selectMode(qint32 index)
{
    if (deleted())
        return;
    selectedMode_.store(index);
    populateUIBuilder();
}

DMXFixtureMode::Ptr DMXFixturesController::activeMode() const
{
    // An index of -1 (nothing chosen) falls back to the first mode, so 0 and -1 give the same
    // result.
    return modes_.lockObjectAtIndex(std::max<qint32>(selectedModeIndex(), 0));
}

void DMXFixturesController::populateModesMenu()
{
    if (deleted())
        return;
    // An index left over from a longer list counts as no choice: with 2 modes, index 3 becomes -1
    // and the next step selects mode 0. With no modes it stays -1, and the delegate is still told.
    if (selectedModeIndex() >= modes_.lockCount())
        selectedMode_.store(-1);
    // Nothing chosen yet: the first mode, as a user's choice would.
    if (selectedModeIndex() < 0 && modes_.lockCount() > 0)
        selectMode(0);
    // After the choice, so the pop-up shows the mode that is active.
    if (const auto d = delegate_.lock())
        d->fixtureModesChanged();
}

void DMXFixturesController::populateUIBuilder()
{
    if (deleted() || !uiBuilder_)
        return;
    uiBuilder_->clearInterface();
    const auto mode = activeMode();
    const qint32 n = numberOfChannels();
    if (mode && n > 0) {
        qint64 sum = 0;
        for (const auto& d : mode->channelDescriptions().lockCreateArrayCopy()) {
            const QString key = d->key();
            switch (d->dataType()) {
            case DMXChannelDescription::Button: uiBuilder_->createButtonForKey(key); break;
            case DMXChannelDescription::PopUp: uiBuilder_->createPopUpElementForKey(key); break;
            case DMXChannelDescription::Color: uiBuilder_->createColorElementRGBForKey(key); break;
            case DMXChannelDescription::Position: uiBuilder_->createPositionElementForKey(key); break;
            case DMXChannelDescription::VideoTap: uiBuilder_->createTapElementForKey(key); break;
            case DMXChannelDescription::AudioSpectrum: uiBuilder_->createAudioSpectrumReceiverForKey(key); break;
            default: break;
            }
            // Every description counts, even one whose type makes no item. With n = 4 and sizes 1,
            // 2, 3, 1 the sums are 1, 3, 6: the third still gets its item because it starts within
            // the first 4 channels, and the fourth gets none.
            sum += d->numberOfChannels();
            if (sum >= n)
                break;
        }
    }
    uiBuilder_->autoPositionInterface();
}

void DMXFixturesController::pushValuesToPorts(M5DMXManager& manager)
{
    if (deleted() || !uiBuilder_)
        return;
    // Holds values only for items triggered since they were last taken; with none, the layout
    // writer still runs, on an empty map.
    QHash<QString, DMXFixtureValue> values;
    if (uiBuilder_->hasTriggeredItems()) {
        const auto used = uiBuilder_->takeTriggeredItems();
        for (auto it = used.constBegin(); it != used.constEnd(); ++it)
            if (const auto v = valueOfItem(it.value()))
                values.insert(it.key(), *v);
    }
    const auto mode = activeMode();
    auto& outputs = manager.dedicatedOutputs();
    dmxFixtureWriteLayouts(mode.get(), numberOfChannels(), layouts_, values, [&outputs](qint64 id) {
        // Checked before the id is narrowed to an index. Such an id, or one with no port behind
        // it, gives an empty target.
        if (id < 0 || id > INT32_MAX)
            return DMXFixturePortTarget{};
        const auto port = outputs.lockObjectAtIndex(static_cast<qsizetype>(id));
        if (!port)
            return DMXFixturePortTarget{};
        // The port is marked as changed when the writer calls the callback, not by being looked
        // up.
        return DMXFixturePortTarget{port->channels(), [port] { port->setChanged(true); }};
    });
}

// ---------------------------------------------------------------- snapshots

QVariantMap DMXFixturesController::createLocalPresetSnapshot() const
{
    // Holds item values only, so recalling a preset leaves modes, layouts and channel count as
    // they are.
    QVariantMap out;
    if (uiBuilder_)
        out.insert(kUIBuilderKey, uiBuilder_->createLocalPresetSnapshot());
    return out;
}

void DMXFixturesController::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    const QVariant b = snapshot.value(kUIBuilderKey);
    if (uiBuilder_ && b.typeId() == QMetaType::QVariantMap)
        uiBuilder_->loadLocalPresetSnapshot(b.toMap());
}

QVariantMap DMXFixturesController::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap out;
    out.insert(kStateKey, createLocalPresetSnapshot());
    out.insert(kModesButtonKey, QVariantMap{{kSelectedKey, selectedModeIndex()}});
    out.insert(kChannelsKey, numberOfChannels());
    QVariantList modes;
    for (const auto& m : modes_.lockCreateArrayCopy())
        modes.append(m->createSnapshot());
    out.insert(kModesKey, modes);
    QVariantList layouts;
    for (const auto& l : layouts_.lockCreateArrayCopy())
        layouts.append(l->createSnapshot());
    out.insert(kLayoutsKey, layouts);
    return out;
}

void DMXFixturesController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // The fixture first, so the items are built for the stored mode before their values load.
    bool ok = false;
    const qint64 n = snapshot.value(kChannelsKey).toLongLong(&ok);
    // Stored directly, because setNumberOfChannels would reset the modes and rebuild the items.
    // Clamping happens before narrowing: 4294967300 becomes kMaxChannels, where a plain cast would
    // give 4.
    if (ok)
        numberOfChannels_.store(static_cast<qint32>(std::clamp<qint64>(n, 0, kMaxChannels)));
    // A missing list keeps the current modes, while an empty one removes them all.
    if (snapshot.value(kModesKey).typeId() == QMetaType::QVariantList) {
        QList<DMXFixtureMode::Ptr> modes;
        const QVariantList list = snapshot.value(kModesKey).toList();
        // Entries that are not maps are skipped, but they still count toward the limit.
        for (qsizetype i = 0; i < std::min(list.size(), kMaxLoadedModes); ++i)
            if (list.at(i).typeId() == QMetaType::QVariantMap)
                modes.append(DMXFixtureMode::createFromSnapshot(list.at(i).toMap()));
        // The new list is built aside and swapped in with one call, so the send thread does not
        // meet a half-filled one.
        modes_.lockReplaceWithObjectsFromArray(modes);
    }
    if (snapshot.value(kLayoutsKey).typeId() == QMetaType::QVariantList) {
        QList<DMXUniverseLayout::Ptr> layouts;
        const QVariantList list = snapshot.value(kLayoutsKey).toList();
        for (qsizetype i = 0; i < std::min(list.size(), kMaxLoadedLayouts); ++i)
            if (list.at(i).typeId() == QMetaType::QVariantMap)
                layouts.append(DMXUniverseLayout::createFromSnapshot(list.at(i).toMap()));
        layouts_.lockReplaceWithObjectsFromArray(layouts);
    }
    const QVariantMap button = snapshot.value(kModesButtonKey).toMap();
    const qint64 selected = button.value(kSelectedKey, -1).toLongLong(&ok);
    // Validated against the modes just loaded: a stored 3 with 2 modes becomes -1, and
    // populateModesMenu then picks the first.
    selectedMode_.store(ok && selected >= 0 && selected < modes_.lockCount() ? static_cast<qint32>(selected) : -1);
    populateModesMenu();
    // Needed when the stored index was valid, because populateModesMenu builds items only when it
    // has to choose a mode itself.
    populateUIBuilder();
    const QVariant state = snapshot.value(kStateKey);
    if (state.typeId() == QMetaType::QVariantMap)
        loadLocalPresetSnapshot(state.toMap());
}

// ---------------------------------------------------------------- inspection

void DMXFixturesController::setSharedInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector)
{
    std::lock_guard g(inspectorLock());
    inspectorSlot() = inspector;
}

std::shared_ptr<InspectorPaneProtocol> DMXFixturesController::inspectorInstance() const
{
    std::lock_guard g(inspectorLock());
    // The strong pointer keeps the inspector alive while the caller uses it; it is null if none
    // was set or it is already gone.
    return inspectorSlot().lock();
}
