// The composition tab's presets, snapshots and per-file attributes.
#include "render/layers/CompositeeController.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/foundation/MainThread.h"
#include "render/layers/Compositee.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <array>
#include <cmath>

namespace {

// Tests for exactly QVariantMap. A missing key gives an invalid QVariant, which fails too, so
// callers treat an absent entry and one of the wrong type alike.
bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// Adds `other` into `dict`, merging dictionaries found under the same key.
void recursivelyAddThisDict(QVariantMap& dict, const QVariantMap& other)
{
    // Where both sides hold a plain value, the one in `other` wins. Adding {a: {y: 2}, b: 3} to
    // {a: {x: 1}, b: 0} gives {a: {x: 1, y: 2}, b: 3}.
    for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
        if (isMap(it.value()) && isMap(dict.value(it.key()))) {
            // `inner` is a copy, so the merged result has to be inserted again below; changing it
            // alone would leave `dict` as it was.
            QVariantMap inner = dict.value(it.key()).toMap();
            recursivelyAddThisDict(inner, it.value().toMap());
            dict.insert(it.key(), inner);
        } else {
            dict.insert(it.key(), it.value());
        }
    }
}

// An index from outside: a whole number in range, else none.
std::optional<qint64> indexFromValue(const QVariant& v)
{
    // Numbers and numeric strings both pass: 2.0 and "2" give 2, while 2.5, NaN and "abc" give
    // none. -1 is let through and stands for no selection in a pop-up; a caller that can't use it
    // must refuse it itself.
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The range is tested before the cast below, because converting a double that doesn't fit into
    // qint64 is undefined.
    if (!ok || !std::isfinite(d) || d < -1.0 || d > 1.0e6 || d != std::floor(d))
        return std::nullopt;
    return qint64(d);
}

// Makes a single descriptor. Its member list is empty, and by that descriptorForKey tells it from
// a group.
std::shared_ptr<FileAttributeDescriptor> attr(const char* key, const char* keyPath, const char* name, qint64 type)
{
    return FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(keyPath),
                                                     QString::fromLatin1(name), type, {});
}

// Makes a heading of type element whose members share one UI item. The group's own key path names
// the item itself, while its members' paths name either a value of the item or its whole state.
std::shared_ptr<FileAttributeDescriptor> group(const char* key, const char* keyPath, const char* name, qint64 viewType,
                                               const FileAttributeDescriptorList& members)
{
    return FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(keyPath),
                                                     QString::fromLatin1(name), FileAttributeDescriptor::element,
                                                     members, viewType);
}

// A pop-up of this tab is at its default when nothing drives it and it shows its default entry
// (or nothing, which its action turns into that entry).
bool popUpAtDefault(const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex)
{
    // A missing item counts as default, so nothing is written for it.
    if (!item || item->defaultState())
        return true;
    // A pop-up that follows a receiver is not at default even when it shows the default entry, so
    // its snapshot is still written.
    return !item->usingAReceiver() && item->indexOfSelectedItem() == defaultIndex;
}

// Shared by saving, which leaves this mode out, and loading, which selects it when the pop-up
// shows nothing. Both must use the same title, or a preset without a "compMode" entry would come
// back with another mode.
const QString kDefaultCompModeTitle = QStringLiteral("Addition.metal");

// A slider of this tab is at its default when nothing drives it and it holds its default value
// inside the full envelope; the marks the tab gives it are part of the panel, not a setting.
bool sliderAtDefault(const std::shared_ptr<SliderUIObjectProtocol>& item, qsizetype panelMarks)
{
    // Tests value, envelope and receiver, so a slider at its default value but with an envelope of
    // 0.2 to 1.0 is still saved.
    if (!item || item->defaultState())
        return true;
    // Marks are compared by count. `panelMarks` must therefore equal the number the tab puts on
    // that slider; if the two drift apart, an untouched slider is written into every preset.
    return !item->usingAReceiver() && item->doubleValue() == item->defaultValue() && item->minEnv() == 0.0
        && item->maxEnv() == 1.0 && item->markArray().size() == panelMarks;
}

// Has to match the path spelled out in fileAttributes for the "ciCompUI" member, since the
// key-path methods below compare against this constant.
const QString kCiUIBuilder = QStringLiteral("compositee.ciCompHolder.uiBuilder");
const QString kQcUIBuilder = QStringLiteral("compositee.qcCompHolder.uiBuilder");

} // namespace

// ---------------------------------------------------------------- local presets

std::pair<QVariantMap, QVariantMap> CompositeeController::tabViewSnapshots() const
{
    // Both maps are copied under one lock, so the pair comes from the same setTabViewSnapshots
    // call and never mixes an old outer tab with a new inner one.
    std::lock_guard g(tabSnapLock_);
    return {outerTabSnap_, sizeQuadTabSnap_};
}

void CompositeeController::setTabViewSnapshots(const QVariantMap& outer, const QVariantMap& inner)
{
    std::lock_guard g(tabSnapLock_);
    outerTabSnap_ = outer;
    sizeQuadTabSnap_ = inner;
}

QString CompositeeController::tabViewDescription() const
{
    std::lock_guard g(tabSnapLock_);
    return tabViewDescription_;
}

// Writes just what differs from the default. A missing key is meaningful: loadLocalPresetSnapshot
// answers it by resetting that item, so each item left out here must be one whose reset gives the
// same state.
QVariantMap CompositeeController::createLocalPresetSnapshot() const
{
    if (_deletedOrGone())
        return {};
    QVariantMap snap;
    // For items whose own default state is test enough; the show toggle uses it. Sliders and
    // pop-ups need the wider tests below.
    const auto addItem = [&](const char* key, const std::shared_ptr<PLUIObjectProtocol>& item) {
        if (item && !item->defaultState())
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    const auto addSlider = [&](const char* key, const std::shared_ptr<SliderUIObjectProtocol>& item, qsizetype marks) {
        if (item && !sliderAtDefault(item, marks))
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    // The last argument is the count of marks that belong to the tab: one each for x and y, two
    // each for width and height, and none for opacity further down.
    addSlider("xPos", xPosItem_, 1);
    addSlider("yPos", yPosItem_, 1);
    addSlider("width", widthItem_, 2);
    addSlider("height", heightItem_, 2);
    const auto addPopUp = [&](const char* key, const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex) {
        if (item && !popUpAtDefault(item, defaultIndex))
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    addPopUp("posMode", posModeItem_, 0);
    addPopUp("sizeMode", sizeModeItem_, 0);
    // The default entry is found by its title, so the test doesn't depend on where that entry sits
    // in the menu. The sizing and position pop-ups use the fixed index 0.
    if (compModeItem_)
        addPopUp("compMode", compModeItem_, compModeItem_->indexOfItemWithTitle(kDefaultCompModeTitle));
    // Quads, tab views and the crop have no default test here; they are left out when their
    // snapshot is empty.
    const auto addMap = [&](const char* key, const QVariantMap& m) {
        if (!m.isEmpty())
            snap.insert(QString::fromLatin1(key), m);
    };
    if (compQuadQuad_)
        addMap("compQuadQuad", compQuadQuad_->createSnapshot());
    if (compQuadRect_)
        addMap("compQuadRect", compQuadRect_->createSnapshot());
    {
        const auto [outer, inner] = tabViewSnapshots();
        addMap("compCropSizePosTab", outer);
        addMap("sizeQuadTab", inner);
    }
    // The settings belong to the Core Image mode in force, so they are written under that mode
    // alone. The holder is kept in a local shared pointer for the length of the call, and a null
    // holder or one without items adds nothing.
    if (compositee_->compMode() == CompModeKind::coreImage) {
        if (const auto ci = compositee_->ciCompHolder(); ci && ci->uiItemCount() > 0)
            snap.insert(QStringLiteral("compUI"), ci->createUISnapshot());
    }
    // A Quartz Composer mode has no settings panel here, so it never writes "compUI".
    if (rectElement_)
        addMap("crop", rectElement_->createSnapshot());
    addSlider("opacity", alphaItem_, 0);
    addItem("hideButt", hideItem_);
    return snap;
}

// The order of the steps matters. Sizes, positions and modes go in before the layer rectangle is
// computed, and the blend mode before its settings, which need that mode's holder. Items without
// an entry go back to their default, whereas a quad without an entry keeps its present state.
void CompositeeController::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (_deletedOrGone() || !restoreContent())
        return;
    const auto entry = [&](const char* key) { return snapshot.value(QString::fromLatin1(key)); };
    // An entry that isn't a map is handled like a missing one: {"xPos": 5} resets the x slider
    // instead of failing the load.
    const auto loadItem = [&](const char* key, const std::shared_ptr<PLUIObjectProtocol>& item) {
        if (!item)
            return;
        const QVariant v = entry(key);
        if (isMap(v))
            item->loadSnapshot(v.toMap(), true);
        else
            item->resetToDefault(true);
    };
    // 1.
    if (compQuadRect_ && isMap(entry("compQuadRect")))
        compQuadRect_->loadSnapshot(entry("compQuadRect").toMap());
    // 2.
    loadItem("xPos", xPosItem_);
    loadItem("yPos", yPosItem_);
    loadItem("width", widthItem_);
    loadItem("height", heightItem_);
    loadItem("posMode", posModeItem_);
    loadItem("sizeMode", sizeModeItem_);
    loadItem("compMode", compModeItem_);
    // The marks must be in place once the sliders are loaded or reset, because sliderAtDefault
    // counts them: an x slider with no mark would differ from the expected one and be saved as
    // changed.
    _ensureSliderMarks();
    // Runs after all four sliders and both mode pop-ups have their new values, so the rectangle is
    // computed from the complete set.
    calculateLayerRect();
    // A reset mode pop-up shows nothing; its default is the Addition recipe.
    if (compModeItem_ && compModeItem_->indexOfSelectedItem() < 0)
        compModeItem_->selectItemWithTitle(kDefaultCompModeTitle, true);
    // 3.
    if (compQuadQuad_ && isMap(entry("compQuadQuad")))
        compQuadQuad_->loadSnapshot(entry("compQuadQuad").toMap());
    // 4., 5. The tab views are the panel's (on main); without one the snapshots are kept.
    const QVariant outer = entry("compCropSizePosTab");
    const QVariant inner = entry("sizeQuadTab");
    // Anything but a map is stored as an empty map, which addMap later skips. A preset without tab
    // entries is thus saved again without them, unless a panel has set new snapshots in between.
    setTabViewSnapshots(isMap(outer) ? outer.toMap() : QVariantMap(), isMap(inner) ? inner.toMap() : QVariantMap());
    // The task holds the controller weakly, so it doesn't keep it alive. shared_from_this requires
    // that the controller is already owned by a shared pointer, as it is when made through
    // createWithLayer.
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(
        const_cast<CompositeeController*>(this)->shared_from_this());
    runOnMain([weak, outer, inner] {
        auto c = weak.lock();
        // The controller may have been torn down between the request and its turn on main, so both
        // its existence and its deleted state are tested here again.
        if (!c || c->deleted())
            return;
        // The panel gets the raw variants, not the cleaned maps, and can therefore tell a missing
        // entry from an empty one. Without a panel, a missing inner entry selects tab 0, size and
        // position; a present one leaves the selection alone and is just kept.
        if (const auto p = std::dynamic_pointer_cast<CompositeePanelDelegate>(c->panel()))
            p->loadTabViewSnapshots(outer, inner);
        else if (!isMap(inner))
            c->setSizeAndPosStyle(0);
    }, true);
    // 6.
    loadItem("hideButt", hideItem_);
    // 7.
    if (rectElement_) {
        // As with the items, a preset without a crop entry clears an earlier crop by resetting it.
        if (isMap(entry("crop")))
            rectElement_->loadSnapshot(entry("crop").toMap());
        else
            rectElement_->resetToDefault(true);
    }
    // 8.
    loadItem("opacity", alphaItem_);
    // 9. The mode was applied in step 2, so its panel takes these.
    if (isMap(entry("compUI")) && compositee_->compMode() == CompModeKind::coreImage) {
        // The mode now in force decides. If the preset's mode could not be selected and another
        // one is active, its stored settings are ignored.
        if (const auto ci = compositee_->ciCompHolder(); ci && ci->uiItemCount() > 0)
            ci->loadUISnapshot(entry("compUI").toMap());
    }
}

// ---------------------------------------------------------------- full snapshot

QVariantMap CompositeeController::createSnapshot()
{
    if (deleted())
        return {};
    // A full snapshot is a local preset plus the base class's entries and the state of the preset
    // item, all in one flat map. loadSnapshot can therefore hand the same map to
    // loadLocalPresetSnapshot, which picks out its own keys.
    QVariantMap snap = createLocalPresetSnapshot();
    // On a clash of plain values the base class's entry replaces the one from the local preset, so
    // keys added to the preset must not collide with the base class's.
    recursivelyAddThisDict(snap, LayerTabController::createSnapshot());
    // Added here and not in createLocalPresetSnapshot, so a local preset doesn't carry the state
    // of the item that manages the presets.
    if (localPresetItem_)
        snap.insert(QStringLiteral("localPresetItem"), localPresetItem_->createSnapshot());
    return snap;
}

void CompositeeController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // The inspector lets go of this tab before its items take new values.
    if (inspected())
        uninspectThisObject(std::static_pointer_cast<CompositeeController>(shared_from_this()));
    LayerTabController::loadSnapshot(snapshot);
    // Tested after the base class has loaded, so a tab that doesn't restore its content still
    // receives the base class's part.
    if (!restoreContent())
        return;
    loadLocalPresetSnapshot(snapshot);
    const QVariant presets = snapshot.value(QStringLiteral("localPresetItem"));
    if (localPresetItem_ && isMap(presets))
        localPresetItem_->loadSnapshot(presets.toMap(), true);
}

// ---------------------------------------------------------------- file attributes

FileAttributeDescriptorList CompositeeController::fileAttributes() const
{
    using FAD = FileAttributeDescriptor;
    // Built anew on each call, because the settings group depends on the blend mode at that
    // moment. The first argument of each entry is the key under which values are stored, so
    // renaming one cuts off existing data. Each path must be one that the key-path methods below
    // understand.
    FileAttributeDescriptorList list;
    list << group("Opacity", "alphaSlider", "Opacity", 1,
                  {attr("compOpacity", "alphaSlider.rangedValue", "Opacity", FAD::value),
                   attr("compOpacityControl", "alphaSlider", "Opacity Slider", FAD::control)});
    list << group("BlendGroup", "compModePopUpButton", "Blend Mode", 3,
                  {attr("compCompositionMode", "compModePopUpButton.selectedItemIndex", "Blend Mode", FAD::value),
                   attr("compCompositionModeControl", "compModePopUpButton", "Blend Mode Menu", FAD::control)});
    list << group("CropGroup", "rectElement", "Crop", 11,
                  {attr("compCrop", "rectElement.rectAsString", "Crop Values", FAD::value),
                   attr("compCropControl", "rectElement", "Crop Sync Settings", FAD::control)});
    // Read once, so that both tests below judge the same mode even if another thread changes it
    // meanwhile.
    const qint64 mode = compositee_ ? compositee_->compMode() : 0;
    if (mode == CompModeKind::quartzComposer) {
        if (const auto qc = compositee_->qcCompHolder(); qc && qc->hasUIBuilder())
            list << group("CompositeeQCUIBuilder", "compositee.qcCompHolder.uiBuilder", "QC Comp Mode Settings", 9,
                          {attr("qcCompUI", "compositee.qcCompHolder.uiBuilder", "QC Comp Mode Settings", FAD::control)});
    }
    if (mode == CompModeKind::coreImage && compositee_->ciCompHolder()) {
        list << group("CompositeeCIUIBuilder", "compositee.ciCompHolder.uiBuilder", "CI Comp Mode Settings", 9,
                      {attr("ciCompUI", "compositee.ciCompHolder.uiBuilder", "CI Comp Mode Settings", FAD::control)});
    }
    // The one descriptor without a group. descriptorForKey returns it for whatever key is asked,
    // which is why its callers compare the key themselves.
    list << attr("sizeAndPosStyle", "sizeAndPosStyle", "Size and Position Style", FAD::value);
    list << group("SizeModeGroup", "sizeModePopUpButton", "Size Mode", 3,
                  {attr("compSizeMode", "sizeModePopUpButton.selectedItemIndex", "Size Mode", FAD::value),
                   attr("compSizeModeControl", "sizeModePopUpButton", "Size Mode Menu", FAD::control)});
    list << group("posModeGroup", "posModePopUpButton", "Position Mode", 3,
                  {attr("compPosMode", "posModePopUpButton.selectedItemIndex", "Position Mode", FAD::value),
                   attr("compPosModeControl", "posModePopUpButton", "Position Mode Menu", FAD::control)});
    list << group("XPositionGroup", "xPosSlider", "X Position", 1,
                  {attr("compXPos", "xPosSlider.rangedValue", "X Position", FAD::value),
                   attr("compXPosControl", "xPosSlider", "X Position Slider", FAD::control)});
    list << group("YPositionGroup", "yPosSlider", "Y Position", 1,
                  {attr("compYPos", "yPosSlider.rangedValue", "Y Position", FAD::value),
                   attr("compYPosControl", "yPosSlider", "Y Position Slider", FAD::control)});
    list << group("WidthSizeGroup", "widthSlider", "Width", 1,
                  {attr("compWidth", "widthSlider.rangedValue", "Display Width", FAD::value),
                   attr("compWidthControl", "widthSlider", "Width Slider", FAD::control)});
    // The height control's key carries no "Height": stored files use it so.
    list << group("HeightSizeGroup", "heightSlider", "Height", 1,
                  {attr("compHeight", "heightSlider.rangedValue", "Display Height", FAD::value),
                   attr("compControl", "heightSlider", "Height Slider", FAD::control)});
    list << group("QuadGroup", "quadContainerView", "Quad Points", 12,
                  {attr("compQuad", "compQuadQuad.vertices", "Quad Points", FAD::value),
                   attr("compQuadControl", "compQuadQuad", "Quad Points Control", FAD::control)});
    return list;
}

namespace {

// The descriptor a walk uses for key K: a group's member (or the group itself) with that key,
// or a single descriptor as it is.
std::shared_ptr<FileAttributeDescriptor> descriptorForKey(const std::shared_ptr<FileAttributeDescriptor>& d, const QString& key)
{
    if (!d)
        return nullptr;
    // For "compXPos" the X position group answers with its value member and the other groups with
    // nothing. "XPositionGroup" is answered with the group itself.
    if (!d->contents().isEmpty())
        return d->attributeForKey(key);
    return d;
}

} // namespace

// The descriptor's type decides what is read. "compXPos" leads to
// _valueAtKeyPath("xPosSlider.rangedValue"), "compXPosControl" to
// _snapshotAtKeyPath("xPosSlider"), and "XPositionGroup" to the slider object through
// _objectAtKeyPath("xPosSlider").
QVariant CompositeeController::valueForAttributeKey(const QString& key) const
{
    if (deleted() || key.isEmpty())
        return QVariant();
    for (const auto& top : fileAttributes()) {
        const auto d = descriptorForKey(top, key);
        if (!d)
            continue;
        QVariant v;
        switch (d->attributeType()) {
        case FileAttributeDescriptor::element:
            // No key test is needed, since in this list element descriptors are groups, and
            // attributeForKey has already matched the key.
            v = _objectAtKeyPath(d->attributeKeyPath());
            break;
        case FileAttributeDescriptor::value:
            // Without this test, asking for "compWidth" would return the size and position style,
            // because that single descriptor comes earlier in the list and is handed back for any
            // key.
            if (d->attributeKey() == key)
                v = _valueAtKeyPath(d->attributeKeyPath());
            break;
        case FileAttributeDescriptor::control:
            if (d->attributeKey() == key)
                v = _snapshotAtKeyPath(d->attributeKeyPath());
            break;
        default: break;   // no group headings here
        }
        // A descriptor whose path leads to nothing doesn't end the walk; the search goes on, and
        // an invalid QVariant is returned when no descriptor yields a value.
        if (v.isValid())
            return v;
    }
    return QVariant();
}

// The counterpart of valueForAttributeKey, but a group key has no effect here: an object can be
// read through it, not replaced. Unknown keys are ignored too. As the list follows the current
// blend mode, "ciCompUI" is accepted just while a Core Image mode is active.
void CompositeeController::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (deleted() || forAttributeKey.isEmpty() || !value.isValid())
        return;
    for (const auto& top : fileAttributes()) {
        const auto d = descriptorForKey(top, forAttributeKey);
        if (!d || d->attributeKey() != forAttributeKey)
            continue;
        switch (d->attributeType()) {
        case FileAttributeDescriptor::value: _setValueAtKeyPath(d->attributeKeyPath(), value); break;
        case FileAttributeDescriptor::control: _loadSnapshotAtKeyPath(d->attributeKeyPath(), value); break;
        default: break;
        }
    }
}

void CompositeeController::loadAttributesFromDictionary(const QVariantMap& dict)
{
    // A QVariantMap iterates in ascending key order, so "compWidth" is applied before
    // "compWidthControl" and the control's snapshot has the last word on that slider.
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it)
        if (it.value().isValid())
            setValue(it.value(), it.key());
}

// ---------------------------------------------------------------- key paths

namespace {

// A row has either a slider or a pop-up, never both; the members' types decide which suffix its
// path may carry. Both are null when the controller has no such item.
struct ItemPaths {
    const char* name;
    std::shared_ptr<SliderUIObjectProtocol> slider;
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUp;
};

} // namespace

namespace {

// The UI items a key path names by its first component.
std::array<ItemPaths, 8> itemPaths(const CompositeeController& c)
{
    // The names are the first components of the paths in fileAttributes and must stay the same in
    // both places. The rows hold shared pointers, so an item stays alive while a caller works on
    // it.
    return {{{"alphaSlider", c.alphaItem(), nullptr},
             {"xPosSlider", c.xPosItem(), nullptr},
             {"yPosSlider", c.yPosItem(), nullptr},
             {"widthSlider", c.widthItem(), nullptr},
             {"heightSlider", c.heightItem(), nullptr},
             {"compModePopUpButton", nullptr, c.compModeItem()},
             {"sizeModePopUpButton", nullptr, c.sizeModeItem()},
             {"posModePopUpButton", nullptr, c.posModeItem()}}};
}

} // namespace

// Matches whole paths: "xPosSlider" gives the item, "xPosSlider.rangedValue" gives nothing here.
QVariant CompositeeController::_objectAtKeyPath(const QString& keyPath) const
{
    const auto paths = itemPaths(*this);
    for (const auto& p : paths) {
        if (keyPath != QLatin1String(p.name))
            continue;
        // The protocol pointers are cast to the common base, so that the QVariant carries
        // std::shared_ptr<MirxObject> for every object. A reader must ask for exactly that type,
        // as QVariant doesn't convert from it to a derived pointer by itself.
        std::shared_ptr<MirxObject> o = p.slider ? std::dynamic_pointer_cast<MirxObject>(p.slider)
                                                 : std::dynamic_pointer_cast<MirxObject>(p.popUp);
        return o ? QVariant::fromValue(o) : QVariant();
    }
    if (keyPath == QLatin1String("rectElement") && rectElement_)
        return QVariant::fromValue(std::static_pointer_cast<MirxObject>(rectElement_));
    if (keyPath == QLatin1String("compQuadQuad") && compQuadQuad_)
        return QVariant::fromValue(std::static_pointer_cast<MirxObject>(compQuadQuad_));
    // "quadContainerView" named the panel's quad container: a widget, which the model has not.
    return QVariant();
}

QVariant CompositeeController::_snapshotAtKeyPath(const QString& keyPath) const
{
    const auto paths = itemPaths(*this);
    for (const auto& p : paths) {
        if (keyPath != QLatin1String(p.name))
            continue;
        // If the row's item is missing, neither branch returns and the method ends with an invalid
        // QVariant, which the walk in valueForAttributeKey takes as not found.
        if (p.slider)
            return p.slider->createSnapshot();
        if (p.popUp)
            return p.popUp->createSnapshot();
    }
    if (keyPath == QLatin1String("rectElement") && rectElement_)
        return rectElement_->createSnapshot();
    if (keyPath == QLatin1String("compQuadQuad") && compQuadQuad_)
        return compQuadQuad_->createSnapshot();
    if (keyPath == kCiUIBuilder && compositee_ && compositee_->compMode() == CompModeKind::coreImage)
        if (const auto ci = compositee_->ciCompHolder())
            return ci->createUISnapshot();
    return QVariant();
}

void CompositeeController::_loadSnapshotAtKeyPath(const QString& keyPath, const QVariant& value)
{
    // A control's value is a snapshot, so anything but a map is dropped before an item is touched.
    if (!isMap(value))
        return;
    const QVariantMap m = value.toMap();
    const auto paths = itemPaths(*this);
    for (const auto& p : paths) {
        if (keyPath != QLatin1String(p.name))
            continue;
        if (p.slider)
            p.slider->loadSnapshot(m, true);
        if (p.popUp)
            p.popUp->loadSnapshot(m, true);
        // The name has matched, so the search is over even when the item is missing; the paths
        // below belong to other objects.
        return;
    }
    if (keyPath == QLatin1String("rectElement") && rectElement_)
        rectElement_->loadSnapshot(m);
    else if (keyPath == QLatin1String("compQuadQuad") && compQuadQuad_)
        compQuadQuad_->loadSnapshot(m);
    else if (keyPath == kCiUIBuilder && compositee_)
        if (const auto ci = compositee_->ciCompHolder())
            ci->loadUISnapshot(m);
}

QVariant CompositeeController::_valueAtKeyPath(const QString& keyPath) const
{
    const auto paths = itemPaths(*this);
    for (const auto& p : paths) {
        // The expected path is put together from the row's name and a suffix, for example
        // "xPosSlider" and ".rangedValue". The suffix is tied to the kind of item, so
        // "xPosSlider.selectedItemIndex" matches nothing.
        if (p.slider && keyPath == QLatin1String(p.name) + QLatin1String(".rangedValue"))
            return p.slider->rangedValue();
        if (p.popUp && keyPath == QLatin1String(p.name) + QLatin1String(".selectedItemIndex"))
            return p.popUp->indexOfSelectedItem();
    }
    if (keyPath == QLatin1String("rectElement.rectAsString") && rectElement_)
        return rectElement_->rectAsString();
    if (keyPath == QLatin1String("compQuadQuad.vertices") && compQuadQuad_)
        return compQuadQuad_->vertices();
    if (keyPath == QLatin1String("sizeAndPosStyle"))
        return sizeAndPosStyle();
    return QVariant();
}

void CompositeeController::_setValueAtKeyPath(const QString& keyPath, const QVariant& value)
{
    const auto paths = itemPaths(*this);
    for (const auto& p : paths) {
        if (p.slider && keyPath == QLatin1String(p.name) + QLatin1String(".rangedValue")) {
            // Text that isn't a number, infinity and NaN leave the slider as it is. The return
            // follows in either case, since the path has been recognised.
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (ok && std::isfinite(v))
                p.slider->setValueWithRangedValue(v, true);
            return;
        }
        if (p.popUp && keyPath == QLatin1String(p.name) + QLatin1String(".selectedItemIndex")) {
            // Here -1 is passed on, so a stored index of a pop-up without a selection can be given
            // back to it.
            if (const auto i = indexFromValue(value))
                p.popUp->selectItemAtIndex(*i, true);
            return;
        }
    }
    if (keyPath == QLatin1String("rectElement.rectAsString") && rectElement_) {
        // The test is strict because QVariant would turn a number into text as well; the crop
        // takes strings alone.
        if (value.typeId() != QMetaType::QString)
            return;
        rectElement_->setRectAsString(value.toString());
        rectangleElementUsed();   // the crop applies as if the performer had set it
    } else if (keyPath == QLatin1String("compQuadQuad.vertices") && compQuadQuad_) {
        if (isMap(value))
            compQuadQuad_->setVertices(value.toMap());
    } else if (keyPath == QLatin1String("sizeAndPosStyle")) {
        // -1 gets through indexFromValue, but a tab is always selected, so negative values are
        // refused here. 0 selects size and position, a higher number the quad.
        if (const auto i = indexFromValue(value); i && *i >= 0)
            setSizeAndPosStyle(*i);
    }
}
