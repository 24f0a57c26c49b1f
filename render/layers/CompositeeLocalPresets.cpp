#include "render/layers/CompositeeLocalPresets.h"

#include "control/routing/BoolNodeReceiver.h"
#include "hosts/CIFilterHolder.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeItems.h"
#include "render/layers/CompositeeTabModel.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>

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

// Everything a reset clears but the value is already at its default, with the marks being the
// panel's own (where it puts them, no receivers); then setting the value equals a reset.
bool sliderDefaultButValue(const std::shared_ptr<SliderUIObjectProtocol>& item, const QList<double>& panelMarks)
{
    const auto s = std::dynamic_pointer_cast<SliderUIObject>(item);
    if (!s)
        return item && item->defaultState();
    if (s->receiverCount() != 0 || s->senderCount() != 0 || s->presetArrayCount() != 0 || s->smoothUseGlobalDuration()
        || s->smoothDuration() != 0.0 || !s->nudgeArray().isEmpty() || !s->nudgeLoopFlag() || !s->marks().receiversInDefaultState()
        || s->minEnv() != 0.0 || s->maxEnv() != 1.0)
        return false;
    const auto marks = s->markArray();
    if (marks.size() != panelMarks.size())
        return false;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const auto& m = marks.at(i);
        const double want = panelMarks.at(i);
        if (!m || std::abs(m->markValue() - want) > 1e-9 * std::max(1.0, std::abs(want)))
            return false;
        if (const auto r = m->nodeReceiver(); r && !r->defaultState())
            return false;
    }
    return true;
}

// As a reset would leave it but perhaps for the selection.
bool popUpDefaultButSelection(const std::shared_ptr<PopUpButtonUIObjectProtocol>& item)
{
    const auto p = std::dynamic_pointer_cast<PopUpButtonUIObject>(item);
    if (!p)
        return item && item->defaultState();
    if (!p->PLUIObject::defaultState())
        return false;
    QVariantMap navKeys;
    if (const auto nav = p->navigation())
        nav->writeSnapshot(navKeys);
    return navKeys.isEmpty();
}

// Where the panel puts its marks: the middle of a position slider, half and full size.
QList<double> positionMarks(const std::shared_ptr<SliderUIObjectProtocol>& s)
{
    return s ? QList<double>{s->convertValToRanged(0.5)} : QList<double>();
}
const QList<double> kSizeMarks{0.5, 1.0};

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
    // Left out only when a recall's reset gives it back whole: a slider that smooths or sends at
    // its default value is kept, or recalling the preset would drop those settings.
    const auto addSlider = [&](const char* key, const std::shared_ptr<SliderUIObjectProtocol>& item, const QList<double>& panelMarks) {
        if (item && !item->defaultState() && !(sliderAtDefault(item, panelMarks.size()) && sliderDefaultButValue(item, panelMarks)))
            snap.insert(QString::fromLatin1(key), item->createSnapshot());
    };
    addSlider("xPos", items.xPos, positionMarks(items.xPos));
    addSlider("yPos", items.yPos, positionMarks(items.yPos));
    addSlider("width", items.width, kSizeMarks);
    addSlider("height", items.height, kSizeMarks);
    const auto addPopUp = [&](const char* key, const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex) {
        if (item && !(popUpAtDefault(item, defaultIndex) && (item->defaultState() || popUpDefaultButSelection(item))))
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
    addSlider("opacity", items.alpha, {});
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
    // Without an entry, an item `atDefault` says is already there stays as it is.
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
    // An absent slider takes its default value in place when nothing else of it differs from a
    // reset's result; otherwise it is reset and the panel's marks come back below.
    const auto loadSlider = [&](const char* key, const std::shared_ptr<SliderUIObjectProtocol>& item, const QList<double>& panelMarks) {
        if (!item)
            return;
        if (isMap(entry(key))) {
            loadItem(key, item, false);
        } else if (sliderDefaultButValue(item, panelMarks)) {
            if (item->doubleValue() != item->defaultValue())
                item->setDoubleValue(item->defaultValue(), true);
        } else {
            item->resetToDefault(true);
        }
    };
    // An absent pop-up that differs from a reset's result only in its selection selects its default
    // (a reset would clear it and the action pick that same entry).
    const auto loadPopUp = [&](const char* key, const std::shared_ptr<PopUpButtonUIObjectProtocol>& item, qint64 defaultIndex) {
        if (!item)
            return;
        if (isMap(entry(key))) {
            loadItem(key, item, false);
        } else if (popUpDefaultButSelection(item) && defaultIndex >= 0) {
            const qint64 selected = item->indexOfSelectedItem();
            if (selected >= 0 && selected != defaultIndex)
                item->selectItemAtIndex(defaultIndex, true);
        } else {
            item->resetToDefault(true);
        }
    };
    // 1.
    if (items.quadRect && isMap(entry("compQuadRect")) && items.quadRect->createSnapshot() != entry("compQuadRect").toMap())
        items.quadRect->loadSnapshot(entry("compQuadRect").toMap());
    // 2.
    loadSlider("xPos", items.xPos, positionMarks(items.xPos));
    loadSlider("yPos", items.yPos, positionMarks(items.yPos));
    loadSlider("width", items.width, kSizeMarks);
    loadSlider("height", items.height, kSizeMarks);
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
    loadSlider("opacity", items.alpha, {});
    // 9. The mode was applied in step 2, so its panel takes these.
    if (isMap(entry("compUI")) && compositee->compMode() == CompModeKind::coreImage) {
        if (const auto ci = compositee->ciCompHolder(); ci && ci->uiItemCount() > 0)
            ci->loadUISnapshot(entry("compUI").toMap());
    }
}
