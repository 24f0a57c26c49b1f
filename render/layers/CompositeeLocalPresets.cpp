#include "render/layers/CompositeeLocalPresets.h"

#include "hosts/CIFilterHolder.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeItems.h"
#include "render/layers/CompositeeTabModel.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

namespace {

bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// A pop-up of this tab is at its default when nothing drives it and it shows its default entry
// (or nothing, which its action turns into that entry).
bool popUpAtDefault(const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex)
{
    if (!item || item->defaultState())
        return true;
    return !item->usingAReceiver() && item->indexOfSelectedItem() == defaultIndex;
}

// A slider of this tab is at its default when nothing drives it and it holds its default value
// inside the full envelope; the marks the tab gives it are part of the panel, not a setting.
bool sliderAtDefault(const std::shared_ptr<SliderUIObjectProtocol>& item, qsizetype panelMarks)
{
    if (!item || item->defaultState())
        return true;
    return !item->usingAReceiver() && item->doubleValue() == item->defaultValue() && item->minEnv() == 0.0
        && item->maxEnv() == 1.0 && item->markArray().size() == panelMarks;
}

} // namespace

std::pair<QVariantMap, QVariantMap> CompositeeLocalPresets::tabViewSnapshots() const
{
    std::lock_guard g(tabSnapLock_);
    return {outerTabSnap_, sizeQuadTabSnap_};
}

void CompositeeLocalPresets::setTabViewDescription(const QString& description)
{
    std::lock_guard g(tabSnapLock_);
    tabViewDescription_ = description;
}

void CompositeeLocalPresets::setTabViewSnapshots(const QVariantMap& outer, const QVariantMap& inner)
{
    std::lock_guard g(tabSnapLock_);
    outerTabSnap_ = outer;
    sizeQuadTabSnap_ = inner;
}

QString CompositeeLocalPresets::tabViewDescription() const
{
    std::lock_guard g(tabSnapLock_);
    return tabViewDescription_;
}

QVariantMap CompositeeLocalPresets::createSnapshot() const
{
    const auto compositee = tab_.compositee();
    if (!compositee)
        return {};
    const CompositeeItems& items = tab_.tabItems();
    QVariantMap snap;
    const auto addItem = [&](const char* key, const std::shared_ptr<PLUIObjectProtocol>& item) {
        if (item && !item->defaultState())
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    const auto addSlider = [&](const char* key, const std::shared_ptr<SliderUIObjectProtocol>& item, qsizetype marks) {
        if (item && !sliderAtDefault(item, marks))
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    addSlider("xPos", items.xPos, 1);
    addSlider("yPos", items.yPos, 1);
    addSlider("width", items.width, 2);
    addSlider("height", items.height, 2);
    const auto addPopUp = [&](const char* key, const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex) {
        if (item && !popUpAtDefault(item, defaultIndex))
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    addPopUp("posMode", items.posMode, 0);
    addPopUp("sizeMode", items.sizeMode, 0);
    if (items.compMode)
        addPopUp("compMode", items.compMode, items.compMode->indexOfItemWithTitle(CompositeeItems::kDefaultCompModeTitle));
    const auto addMap = [&](const char* key, const QVariantMap& m) {
        if (!m.isEmpty())
            snap.insert(QString::fromLatin1(key), m);
    };
    if (items.quad)
        addMap("compQuadQuad", items.quad->createSnapshot());
    if (items.quadRect)
        addMap("compQuadRect", items.quadRect->createSnapshot());
    {
        const auto [outer, inner] = tabViewSnapshots();
        addMap("compCropSizePosTab", outer);
        addMap("sizeQuadTab", inner);
    }
    if (compositee->compMode() == CompModeKind::coreImage) {
        if (const auto ci = compositee->ciCompHolder(); ci && ci->uiItemCount() > 0)
            snap.insert(QStringLiteral("compUI"), ci->createUISnapshot());
    }
    // A Quartz Composer mode has no settings panel here, so it never writes "compUI".
    if (items.rectElement)
        addMap("crop", items.rectElement->createSnapshot());
    addSlider("opacity", items.alpha, 0);
    addItem("hideButt", items.hide);
    return snap;
}

void CompositeeLocalPresets::loadSnapshot(const QVariantMap& snapshot)
{
    const auto compositee = tab_.compositee();
    if (!compositee)
        return;
    const CompositeeItems& items = tab_.tabItems();
    const auto entry = [&](const char* key) { return snapshot.value(QString::fromLatin1(key)); };
    // An item that already holds what the snapshot says is left alone: a preset recall over a
    // layer that exists would otherwise rebuild its marks and receivers for nothing.
    // An absent entry means the item was at its default by the test the snapshot used; an item
    // that passes it now stays (a reset would rebuild the panel's marks and bang a pop-up).
    const auto loadItem = [&](const char* key, const std::shared_ptr<PLUIObjectProtocol>& item, bool atDefault) {
        if (!item)
            return;
        const QVariant v = entry(key);
        if (isMap(v)) {
            const QVariantMap m = v.toMap();
            if (item->createSnapshot() != m)
                item->loadSnapshot(m, true);
        } else if (!atDefault) {
            item->resetToDefault(true);
        }
    };
    // A slider that differs from its default only in its value takes the value in place.
    const auto loadSlider = [&](const char* key, const std::shared_ptr<SliderUIObjectProtocol>& item, qsizetype marks) {
        if (item && !isMap(entry(key)) && !item->defaultState() && !item->usingAReceiver() && item->minEnv() == 0.0
            && item->maxEnv() == 1.0 && item->markArray().size() == marks) {
            if (item->doubleValue() != item->defaultValue())
                item->setDoubleValue(item->defaultValue(), true);
            return;
        }
        loadItem(key, item, sliderAtDefault(item, marks));
    };
    const auto loadPopUp = [&](const char* key, const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex) {
        loadItem(key, item, popUpAtDefault(item, defaultIndex));
    };
    // 1.
    if (items.quadRect && isMap(entry("compQuadRect")) && items.quadRect->createSnapshot() != entry("compQuadRect").toMap())
        items.quadRect->loadSnapshot(entry("compQuadRect").toMap());
    // 2.
    loadSlider("xPos", items.xPos, 1);
    loadSlider("yPos", items.yPos, 1);
    loadSlider("width", items.width, 2);
    loadSlider("height", items.height, 2);
    loadPopUp("posMode", items.posMode, 0);
    loadPopUp("sizeMode", items.sizeMode, 0);
    if (items.compMode)
        loadPopUp("compMode", items.compMode, items.compMode->indexOfItemWithTitle(CompositeeItems::kDefaultCompModeTitle));
    tab_.ensureSliderMarks();
    tab_.calculateLayerRect();
    // A reset mode pop-up shows nothing; its default is the Addition recipe.
    if (items.compMode && items.compMode->indexOfSelectedItem() < 0)
        items.compMode->selectItemWithTitle(CompositeeItems::kDefaultCompModeTitle, true);
    // 3.
    if (items.quad && isMap(entry("compQuadQuad")) && items.quad->createSnapshot() != entry("compQuadQuad").toMap())
        items.quad->loadSnapshot(entry("compQuadQuad").toMap());
    // 4., 5. The tab views are the panel's (on main); without one the snapshots are kept.
    const QVariant outer = entry("compCropSizePosTab");
    const QVariant inner = entry("sizeQuadTab");
    setTabViewSnapshots(isMap(outer) ? outer.toMap() : QVariantMap(), isMap(inner) ? inner.toMap() : QVariantMap());
    tab_.showTabViewSnapshots(outer, inner);
    // 6.
    loadItem("hideButt", items.hide, !items.hide || items.hide->defaultState());
    // 7.
    if (items.rectElement) {
        if (isMap(entry("crop"))) {
            if (items.rectElement->createSnapshot() != entry("crop").toMap())
                items.rectElement->loadSnapshot(entry("crop").toMap());
        } else {
            items.rectElement->resetToDefault(true);
        }
    }
    // 8.
    loadSlider("opacity", items.alpha, 0);
    // 9. The mode was applied in step 2, so its panel takes these.
    if (isMap(entry("compUI")) && compositee->compMode() == CompModeKind::coreImage) {
        if (const auto ci = compositee->ciCompHolder(); ci && ci->uiItemCount() > 0)
            ci->loadUISnapshot(entry("compUI").toMap());
    }
}
