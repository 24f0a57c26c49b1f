/*
 * Translates between attribute keys and the live state of the composition tab. fileAttributes()
 * builds a list of descriptors, each pairing a key with a key path; valueForAttributeKey() and
 * setValue() search a fresh list for the key, and the descriptor's type picks the key-path helper
 * that reads or writes. A value path ends in a property of an item, a control path names the whole
 * item and moves its snapshot map, and a group path yields the item object itself. Unknown keys
 * and unsuitable values end as an invalid QVariant or as no change.
 */
#include "render/layers/CompositeeFileAttributes.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeItems.h"
#include "render/layers/CompositeeTabModel.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

// Asks for the exact type, because toMap() on a number, say, gives an empty map that would then be
// loaded as if it were data.
bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// An index from outside: a whole number in range, else none.
std::optional<qint64> indexFromValue(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The range is tested before the cast, as converting NaN or a huge double to an integer is
    // undefined. So 2.0 gives 2, while 2.5, -2 and 1000001 give none; -1 passes, and a caller that
    // can't use it must refuse it.
    if (!ok || !std::isfinite(d) || d < -1.0 || d > 1.0e6 || d != std::floor(d))
        return std::nullopt;
    return qint64(d);
}

// A leaf: its member list is empty, which is how descriptorForKey() tells it from a group.
std::shared_ptr<FileAttributeDescriptor> attr(const char* key, const char* keyPath, const char* name, qint64 type)
{
    return FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(keyPath),
                                                     QString::fromLatin1(name), type, {});
}

// A heading of type element over its members. Its own key path names an object, so reading the
// group's key goes through objectAtKeyPath().
std::shared_ptr<FileAttributeDescriptor> group(const char* key, const char* keyPath, const char* name, qint64 viewType,
                                               const FileAttributeDescriptorList& members)
{
    return FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(keyPath),
                                                     QString::fromLatin1(name), FileAttributeDescriptor::element,
                                                     members, viewType);
}

const QString kCiUIBuilder = QStringLiteral("compositee.ciCompHolder.uiBuilder");
const QString kQcUIBuilder = QStringLiteral("compositee.qcCompHolder.uiBuilder");

// The descriptor a walk uses for key K: a group's member (or the group itself) with that key,
// or a single descriptor as it is.
std::shared_ptr<FileAttributeDescriptor> descriptorForKey(const std::shared_ptr<FileAttributeDescriptor>& d, const QString& key)
{
    if (!d)
        return nullptr;
    if (!d->contents().isEmpty())
        return d->attributeForKey(key);
    // The key isn't compared here, so callers must check attributeKey() themselves before they use
    // a single descriptor.
    return d;
}

// One row of the table the key-path helpers share. A row sets one of the two pointers at most, and
// the helpers tell sliders from pop-ups by which one is set.
struct ItemPaths {
    const char* name;
    std::shared_ptr<SliderUIObjectProtocol> slider;
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUp;
};


// The UI items a key path names by its first component.
std::array<ItemPaths, 8> itemPaths(const CompositeeItems& c)
{
    // The rows copy the shared pointers, so the items stay alive while a helper walks them. The
    // names must match the first components used in fileAttributes(), and the array size must
    // follow the number of rows.
    return {{{"alphaSlider", c.alpha, nullptr},
             {"xPosSlider", c.xPos, nullptr},
             {"yPosSlider", c.yPos, nullptr},
             {"widthSlider", c.width, nullptr},
             {"heightSlider", c.height, nullptr},
             {"compModePopUpButton", nullptr, c.compMode},
             {"sizeModePopUpButton", nullptr, c.sizeMode},
             {"posModePopUpButton", nullptr, c.posMode}}};
}

} // namespace

// Built anew on each call, because the groups for the composition mode's own settings depend on
// the compositee at that moment. The other groups are the same each time.
FileAttributeDescriptorList CompositeeFileAttributes::fileAttributes() const
{
    using FAD = FileAttributeDescriptor;
    FileAttributeDescriptorList list;
    // The pattern of the slider and pop-up groups: the value member's path adds a property to the
    // item's name, and the control member's path is the bare name. "compOpacity" thus moves one
    // number, "compOpacityControl" the slider's whole snapshot.
    list << group("Opacity", "alphaSlider", "Opacity", 1,
                  {attr("compOpacity", "alphaSlider.rangedValue", "Opacity", FAD::value),
                   attr("compOpacityControl", "alphaSlider", "Opacity Slider", FAD::control)});
    list << group("BlendGroup", "compModePopUpButton", "Blend Mode", 3,
                  {attr("compCompositionMode", "compModePopUpButton.selectedItemIndex", "Blend Mode", FAD::value),
                   attr("compCompositionModeControl", "compModePopUpButton", "Blend Mode Menu", FAD::control)});
    list << group("CropGroup", "rectElement", "Crop", 11,
                  {attr("compCrop", "rectElement.rectAsString", "Crop Values", FAD::value),
                   attr("compCropControl", "rectElement", "Crop Sync Settings", FAD::control)});
    const auto compositee = tab_.compositee();
    // Mode 0 stands in when there is no compositee. The branches below use the pointer without a
    // test of its own, so they rely on 0 being neither of the two kinds.
    const qint64 mode = compositee ? compositee->compMode() : 0;
    if (mode == CompModeKind::quartzComposer) {
        if (const auto qc = compositee->qcCompHolder(); qc && qc->hasUIBuilder())
            list << group("CompositeeQCUIBuilder", "compositee.qcCompHolder.uiBuilder", "QC Comp Mode Settings", 9,
                          {attr("qcCompUI", "compositee.qcCompHolder.uiBuilder", "QC Comp Mode Settings", FAD::control)});
    }
    // The key "ciCompUI" exists just while Core Image mode is on and its holder is there. Setting
    // it earlier finds no descriptor and does nothing, so the mode has to be in place before these
    // settings are loaded.
    if (mode == CompModeKind::coreImage && compositee->ciCompHolder()) {
        list << group("CompositeeCIUIBuilder", "compositee.ciCompHolder.uiBuilder", "CI Comp Mode Settings", 9,
                      {attr("ciCompUI", "compositee.ciCompHolder.uiBuilder", "CI Comp Mode Settings", FAD::control)});
    }
    // The one descriptor outside a group. It has no UI item behind it: the value is read from and
    // written to the tab itself.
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
    // The heading's path differs from its members' paths, so reading "QuadGroup" gives no object
    // while "compQuad" and "compQuadControl" reach the quad.
    list << group("QuadGroup", "quadContainerView", "Quad Points", 12,
                  {attr("compQuad", "compQuadQuad.vertices", "Quad Points", FAD::value),
                   attr("compQuadControl", "compQuadQuad", "Quad Points Control", FAD::control)});
    return list;
}

// Walks the descriptors in list order and returns the first valid result. The descriptor's type
// decides what comes back: an object, a plain value or a snapshot map.
QVariant CompositeeFileAttributes::valueForAttributeKey(const QString& key) const
{
    if (key.isEmpty())
        return QVariant();
    for (const auto& top : fileAttributes()) {
        const auto d = descriptorForKey(top, key);
        if (!d)
            continue;
        QVariant v;
        switch (d->attributeType()) {
        case FileAttributeDescriptor::element:
            v = objectAtKeyPath(d->attributeKeyPath());
            break;
        case FileAttributeDescriptor::value:
            // This test matters for the single descriptor, which descriptorForKey() returns for
            // any key. Without it a request for "compWidth" would stop at "sizeAndPosStyle", which
            // is listed earlier, and return the style.
            if (d->attributeKey() == key)
                v = valueAtKeyPath(d->attributeKeyPath());
            break;
        case FileAttributeDescriptor::control:
            if (d->attributeKey() == key)
                v = snapshotAtKeyPath(d->attributeKeyPath());
            break;
        default: break;   // no group headings here
        }
        // An invalid result doesn't end the search; the remaining descriptors are tried before the
        // method gives up.
        if (v.isValid())
            return v;
    }
    return QVariant();
}

// Writes through value and control descriptors; a group's own key changes nothing. The walk goes
// on after a match, but the keys in the list are distinct, so one setter runs at most. For
// example, 0.5 for "compOpacity" goes to "alphaSlider.rangedValue" and from there to the alpha
// slider.
void CompositeeFileAttributes::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (forAttributeKey.isEmpty() || !value.isValid())
        return;
    for (const auto& top : fileAttributes()) {
        const auto d = descriptorForKey(top, forAttributeKey);
        // Filters out the single descriptor when another key is asked for, so that a width can't
        // be written as the style.
        if (!d || d->attributeKey() != forAttributeKey)
            continue;
        switch (d->attributeType()) {
        case FileAttributeDescriptor::value: setValueAtKeyPath(d->attributeKeyPath(), value); break;
        case FileAttributeDescriptor::control: loadSnapshotAtKeyPath(d->attributeKeyPath(), value); break;
        default: break;
        }
    }
}

// Hands out the item itself, wrapped as a shared pointer to MirxObject, so the caller shares
// ownership and sees later changes, unlike with a snapshot.
QVariant CompositeeFileAttributes::objectAtKeyPath(const QString& keyPath) const
{
    const CompositeeItems& items = tab_.tabItems();
    const auto paths = itemPaths(tab_.tabItems());
    for (const auto& p : paths) {
        if (keyPath != QLatin1String(p.name))
            continue;
        // The protocol types need a cast checked at run time to get to MirxObject. A null item or
        // a failed cast both give null, which the next line turns into an invalid QVariant.
        std::shared_ptr<MirxObject> o = p.slider ? std::dynamic_pointer_cast<MirxObject>(p.slider)
                                                 : std::dynamic_pointer_cast<MirxObject>(p.popUp);
        return o ? QVariant::fromValue(o) : QVariant();
    }
    if (keyPath == QLatin1String("rectElement") && items.rectElement)
        return QVariant::fromValue(std::static_pointer_cast<MirxObject>(items.rectElement));
    if (keyPath == QLatin1String("compQuadQuad") && items.quad)
        return QVariant::fromValue(std::static_pointer_cast<MirxObject>(items.quad));
    // "quadContainerView" named the panel's quad container: a widget, which the model has not.
    return QVariant();
}

// Reads the whole state of the item the path names. A missing item falls through to the invalid
// QVariant at the end.
QVariant CompositeeFileAttributes::snapshotAtKeyPath(const QString& keyPath) const
{
    const CompositeeItems& items = tab_.tabItems();
    const auto compositee = tab_.compositee();
    const auto paths = itemPaths(tab_.tabItems());
    for (const auto& p : paths) {
        if (keyPath != QLatin1String(p.name))
            continue;
        if (p.slider)
            return p.slider->createSnapshot();
        if (p.popUp)
            return p.popUp->createSnapshot();
    }
    if (keyPath == QLatin1String("rectElement") && items.rectElement)
        return items.rectElement->createSnapshot();
    if (keyPath == QLatin1String("compQuadQuad") && items.quad)
        return items.quad->createSnapshot();
    // The mode is asked again here, since the compositee may have changed after the list was
    // built. The holder is kept in a local pointer so that it lives through the call.
    if (keyPath == kCiUIBuilder && compositee && compositee->compMode() == CompModeKind::coreImage)
        if (const auto ci = compositee->ciCompHolder())
            return ci->createUISnapshot();
    return QVariant();
}

// The counterpart of snapshotAtKeyPath(): takes a map for the same paths and leaves the item as it
// is for any other type of value.
void CompositeeFileAttributes::loadSnapshotAtKeyPath(const QString& keyPath, const QVariant& value)
{
    const CompositeeItems& items = tab_.tabItems();
    const auto compositee = tab_.compositee();
    if (!isMap(value))
        return;
    const QVariantMap m = value.toMap();
    const auto paths = itemPaths(tab_.tabItems());
    for (const auto& p : paths) {
        if (keyPath != QLatin1String(p.name))
            continue;
        if (p.slider)
            p.slider->loadSnapshot(m, true);
        if (p.popUp)
            p.popUp->loadSnapshot(m, true);
        // A path names one row, so the search ends here even when that row's item is null.
        return;
    }
    if (keyPath == QLatin1String("rectElement") && items.rectElement)
        items.rectElement->loadSnapshot(m);
    else if (keyPath == QLatin1String("compQuadQuad") && items.quad)
        items.quad->loadSnapshot(m);
    else if (keyPath == kCiUIBuilder && compositee)
        if (const auto ci = compositee->ciCompHolder())
            ci->loadUISnapshot(m);
}

// Compares the path with the row name plus the property that fits the item's kind.
// "alphaSlider.rangedValue" matches, while "alphaSlider.selectedItemIndex" matches no row and ends
// as invalid.
QVariant CompositeeFileAttributes::valueAtKeyPath(const QString& keyPath) const
{
    const CompositeeItems& items = tab_.tabItems();
    const auto paths = itemPaths(tab_.tabItems());
    for (const auto& p : paths) {
        if (p.slider && keyPath == QLatin1String(p.name) + QLatin1String(".rangedValue"))
            return p.slider->rangedValue();
        if (p.popUp && keyPath == QLatin1String(p.name) + QLatin1String(".selectedItemIndex"))
            return p.popUp->indexOfSelectedItem();
    }
    if (keyPath == QLatin1String("rectElement.rectAsString") && items.rectElement)
        return items.rectElement->rectAsString();
    if (keyPath == QLatin1String("compQuadQuad.vertices") && items.quad)
        return items.quad->vertices();
    if (keyPath == QLatin1String("sizeAndPosStyle"))
        return tab_.sizeAndPosStyle();
    return QVariant();
}

// Writes to the paths valueAtKeyPath() reads. The values come from outside, so each branch checks
// type or range first and drops what doesn't fit, leaving the old state.
void CompositeeFileAttributes::setValueAtKeyPath(const QString& keyPath, const QVariant& value)
{
    const CompositeeItems& items = tab_.tabItems();
    const auto paths = itemPaths(tab_.tabItems());
    for (const auto& p : paths) {
        if (p.slider && keyPath == QLatin1String(p.name) + QLatin1String(".rangedValue")) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            // A NaN or infinite double converts with ok set, so it needs its own test. The value
            // is in the slider's ranged units, not its plain ones. CompositeeItems::make() passes
            // false as the second argument for starting values; here it is true.
            if (ok && std::isfinite(v))
                p.slider->setValueWithRangedValue(v, true);
            return;
        }
        if (p.popUp && keyPath == QLatin1String(p.name) + QLatin1String(".selectedItemIndex")) {
            // -1 goes through to the pop-up, whereas 1.5 or text that is no number leaves the
            // selection alone. The index isn't compared with the number of items here.
            if (const auto i = indexFromValue(value))
                p.popUp->selectItemAtIndex(*i, true);
            return;
        }
    }
    if (keyPath == QLatin1String("rectElement.rectAsString") && items.rectElement) {
        // toString() would turn a number into text too, so the type is checked to let real strings
        // through alone.
        if (value.typeId() != QMetaType::QString)
            return;
        // The new rect goes in before the tab is told that the element was used.
        items.rectElement->setRectAsString(value.toString());
        tab_.rectangleElementUsed();   // the crop applies as if the performer had set it
    } else if (keyPath == QLatin1String("compQuadQuad.vertices") && items.quad) {
        if (isMap(value))
            items.quad->setVertices(value.toMap());
    } else if (keyPath == QLatin1String("sizeAndPosStyle")) {
        // indexFromValue() lets -1 pass for the pop-ups; a style has to be 0 or more, so -1 is
        // dropped here.
        if (const auto i = indexFromValue(value); i && *i >= 0)
            tab_.setSizeAndPosStyle(*i);
    }
}
