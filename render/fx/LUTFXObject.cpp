/*
 * Keeps one or two LUT tables in step with their pop-ups and runs each frame through them. A
 * choice in a pop-up travels through lutFXAction and uiItemUsed to _chooseTable, and _setTable
 * then stores the entry with its texture under lutLock_. processPassedPtr takes the textures under
 * the same lock and leaves the encoding to the kind's _applyTables. A table marked missing counts
 * as having no texture, so the frame stays as it came. The pop-ups exist only after awakeFromNib,
 * which is why most loops test them for null.
 */
#include "render/fx/LUTFXObject.h"

#include "app/canvas/PLFrame.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "render/fx/lut/M5CubeLUT.h"
#include "render/fx/lut/M5CubeLUTLibrary.h"
#include "render/layers/LayerFXChain.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Both arrays are indexed by table number. The keys are stored in snapshots, so changing one would
// leave saved choices unread.
const std::array<QString, LUTFXObject::kMaxTables> kPopUpKeys = {QStringLiteral("lutAPUB"), QStringLiteral("lutBPUB")};
const std::array<const char*, LUTFXObject::kMaxTables> kPopUpSuffixes = {"LUT A", "LUT B"};
const QString kSelectedItemName = QStringLiteral("selectedItemName");

QString entryPath(const M5CubeLUT& entry)
{
    return entry.url().isLocalFile() ? entry.url().toLocalFile() : QString();
}

// Two files of the same name in different folders get the same title, for instance "a/Warm.cube"
// and "b/Warm.cube", so a title alone does not identify an entry; the path does.
QString itemTitle(const M5CubeLUT& entry)
{
    const QString path = entryPath(entry);
    return path.isEmpty() ? entry.title() : QFileInfo(path).completeBaseName();
}

} // namespace

// The count is clamped, so 0 becomes 1 and 5 becomes 2, and indexes below tableCount_ always fit
// the fixed arrays.
LUTFXObject::LUTFXObject(int tableCount, const QString& name, std::shared_ptr<M5CubeLUTLibrary> library)
    : tableCount_(std::clamp(tableCount, 1, kMaxTables)),
      library_(library ? std::move(library) : M5CubeLUTLibrary::shared())
{
    setName(name);
    // The real size comes with the first frame.
    VidFXObject::setSize(QSizeF(4.0, 3.0));
    const auto luts = library_->luts();
    // Only the tables are set here. The pop-ups need shared_from_this as their target, which does
    // not work until a shared_ptr owns the object, so they wait for awakeFromNib.
    for (int t = 0; t < tableCount_; ++t)
        _setTable(t, luts.isEmpty() ? nullptr : luts.first());
}

LUTFXObject::~LUTFXObject()
{
    // Covers an effect dropped without an explicit teardown. The call is qualified because the
    // derived parts are already destroyed at this point.
    if (!deleted())
        LUTFXObject::prepareToBeDeleted();
}

PLUIAction LUTFXObject::lutFXAction() const
{
    // Captures nothing and works on the target it is handed, so the action itself does not keep
    // the effect alive. A target of another type is ignored.
    return [](const std::shared_ptr<MirxObject>& target, const PLUISender& sender) {
        if (auto* effect = dynamic_cast<LUTFXObject*>(target.get()))
            effect->uiItemUsed(sender.item);
    };
}

void LUTFXObject::awakeFromNib()
{
    VidFXObject::awakeFromNib();
    const auto self = std::static_pointer_cast<MirxObject>(shared_from_this());
    for (int t = 0; t < tableCount_; ++t) {
        popUps_[t] = PopUpButtonUIObject::create();
        popUps_[t]->setTarget(self);
        popUps_[t]->setAction(lutFXAction());
    }
    // Filling comes before selecting, as item 0 does not exist until then.
    populateLUTPUB();
    // No output is needed, since the constructor already gave each table the library's first
    // entry.
    for (int t = 0; t < tableCount_; ++t)
        popUps_[t]->selectItemAtIndex(0, false);

    // Held weakly, because the effect owns the observer's token; a strong pointer in the handler
    // would keep the effect alive for as long as it observes.
    std::weak_ptr<LUTFXObject> weak = std::static_pointer_cast<LUTFXObject>(shared_from_this());
    reloadToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        kCubeLUTReloadNotification, nullptr, [weak](const PLNotification&) {
            if (auto effect = weak.lock())
                effect->cubeLUTReloadNotification();
        }));
}

QString LUTFXObject::description() const
{
    return QStringLiteral("<%1 %2>").arg(className(), name());
}

std::shared_ptr<PLMTLDevice> LUTFXObject::renderDevice()
{
    return RenderProperties::global().device();
}

VidFXObject::Ptr LUTFXObject::_copyInto(const std::shared_ptr<LUTFXObject>& fresh) const
{
    if (!fresh)
        return nullptr;
    // The size and settings go in first and the name last, so the copy ends with this effect's
    // name whatever the snapshot load did.
    fresh->setSize(size());
    fresh->loadSnapshot(createSnapshot());
    fresh->setName(name());
    return fresh;
}

// ---------------------------------------------------------------- tables

std::shared_ptr<PopUpButtonUIObject> LUTFXObject::lutPopUp(int table) const
{
    return table >= 0 && table < tableCount_ ? popUps_[table] : nullptr;
}

std::shared_ptr<M5CubeLUT> LUTFXObject::lut(int table) const
{
    if (table < 0 || table >= tableCount_)
        return nullptr;
    // The pointer is copied under the lock, so the caller's entry stays alive even if the table is
    // changed right afterwards.
    std::lock_guard g(lutLock_);
    return tables_[table].lut;
}

std::shared_ptr<PLMTLTextureLUT> LUTFXObject::lutTexture(int table) const
{
    if (table < 0 || table >= tableCount_)
        return nullptr;
    std::lock_guard g(lutLock_);
    return tables_[table].texture;
}

QString LUTFXObject::missingLUTName(int table) const
{
    if (table < 0 || table >= tableCount_)
        return QString();
    std::lock_guard g(lutLock_);
    return tables_[table].missing;
}

// Replaces entry, texture and missing mark in one step, so the render thread never sees a new
// texture beside an old mark. A null entry is allowed and leaves the table without a texture,
// which makes frames pass through.
void LUTFXObject::_setTable(int table, std::shared_ptr<M5CubeLUT> entry)
{
    // Fetched before the lock is taken, so the render thread does not wait for it, and before
    // entry is moved from below.
    auto texture = entry ? entry->texture() : nullptr;
    std::lock_guard g(lutLock_);
    tables_[table].lut = std::move(entry);
    tables_[table].texture = std::move(texture);
    // Null, not merely empty, is the mark for "not missing": the frame path and createSnapshot
    // both test isNull.
    tables_[table].missing = QString();
}

void LUTFXObject::populateLUTPUB()
{
    if (deleted())
        return;
    const auto luts = library_->luts();
    for (int t = 0; t < tableCount_; ++t) {
        const auto& popUp = popUps_[t];
        if (!popUp)
            continue;
        // This drops the selection as well, so the caller has to restore it: awakeFromNib selects
        // item 0 and the reload handler loads a snapshot.
        popUp->removeAllItems();
        for (const auto& entry : luts) {
            // Entries that are null or have no title get no item, so a pop-up index need not equal
            // the library index. _chooseTable therefore looks entries up by path.
            if (!entry)
                continue;
            const QString title = itemTitle(*entry);
            if (title.isEmpty())
                continue;
            const QString path = entryPath(*entry);
            popUp->addItemWithTitle(title, path.isEmpty() ? QVariant() : QVariant(path));
        }
    }
}

void LUTFXObject::_chooseTable(int table)
{
    const auto item = popUps_[table]->selectedItem();
    const QVariant represented = item ? item->representedObject() : QVariant();
    const QString path = represented.typeId() == QMetaType::QString ? represented.toString() : QString();
    const auto luts = library_->luts();
    // An item without a path and a pop-up with no selection both lead here. With an empty library
    // the table loses its texture.
    if (path.isEmpty()) {
        _setTable(table, luts.isEmpty() ? nullptr : luts.first());
        return;
    }
    for (const auto& entry : luts)
        if (entry && entryPath(*entry) == path) {
            _setTable(table, entry);
            return;
        }
    // The library changed under the pop-up: the previous choice stays.
}

void LUTFXObject::uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender)
{
    if (deleted() || !sender)
        return;
    // Compared as protocol pointers, since the cast may shift the address. A pop-up not yet made
    // casts to null and cannot match, as sender is not null.
    for (int t = 0; t < tableCount_; ++t)
        if (sender.get() == static_cast<PLUIObjectProtocol*>(popUps_[t].get()))
            _chooseTable(t);
}

void LUTFXObject::cubeLUTReloadNotification()
{
    if (deleted())
        return;
    // Must be taken before the pop-ups are refilled, which would lose the choices. Both snapshot
    // calls are virtual, so a kind's own keys make the round trip too.
    const QVariantMap snap = createSnapshot();
    populateLUTPUB();
    loadSnapshot(snap);
}

// ---------------------------------------------------------------- snapshot

QVariantMap LUTFXObject::createSnapshot() const
{
    // The empty map also tells overriding kinds to add nothing of their own.
    if (deleted())
        return QVariantMap();
    QVariantMap snap = VidFXObject::createSnapshot();
    for (int t = 0; t < tableCount_; ++t) {
        if (!popUps_[t])
            continue;
        QVariantMap s = popUps_[t]->createSnapshot();
        // A missing table keeps the name it was saved with, so saving again loses nothing.
        const QString missing = missingLUTName(t);
        // The pop-up shows no choice for a missing table, so its own snapshot cannot supply the
        // name. If "Warm" was asked for and is absent, "Warm" is written back here.
        if (!missing.isNull())
            s.insert(kSelectedItemName, missing);
        if (!s.isEmpty())
            snap.insert(kPopUpKeys[t], s);
    }
    return snap;
}

void LUTFXObject::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    VidFXObject::loadSnapshot(snapshot);
    for (int t = 0; t < tableCount_; ++t) {
        // A table without a map under its key keeps its present choice.
        const QVariant v = snapshot.value(kPopUpKeys[t]);
        if (!popUps_[t] || v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap s = v.toMap();
        const auto wanted = PLSnapshotValue::string(s.value(kSelectedItemName));
        // Three cases: a name the pop-up lacks marks the table missing, no name at all resets it
        // to the first entry, and a listed or empty name goes straight to the pop-up's own loading
        // below.
        if (wanted && !wanted->isEmpty() && popUps_[t]->indexOfItemWithTitle(*wanted) < 0) {
            bool already = false;
            {
                std::lock_guard g(lutLock_);
                // Remembers whether this same name was already missing, so repeated reloads
                // without "Warm" log it once, while a different absent name logs again. The old
                // entry and texture stay in the table, and the mark alone keeps them out of the
                // frame.
                already = tables_[t].missing == *wanted;
                tables_[t].missing = *wanted;
            }
            if (!already)
                PLLog("ERR: no cube LUT named '%s' for %s, frames pass through", qPrintable(*wanted),
                      qPrintable(name()));
            // The pop-up shows no choice rather than one the effect does not use.
            popUps_[t]->selectItemAtIndex(-1, false);
        } else if (!wanted) {
            // Nothing was chosen when it was saved: the Identity entry.
            _setTable(t, library_->luts().value(0));
        }
        // Loaded with output, because for a listed title nothing above sets the table; that is
        // left to the pop-up's action, which ends in _chooseTable.
        popUps_[t]->loadSnapshot(s, true);
    }
}

void LUTFXObject::putControlSnapshot(QVariantMap& snapshot, const QString& key, const PLUIObjectProtocol* item)
{
    if (!item)
        return;
    const QVariantMap s = item->createSnapshot();
    if (!s.isEmpty())
        snapshot.insert(key, s);
}

void LUTFXObject::loadControlSnapshot(const QVariantMap& snapshot, const QString& key, PLUIObjectProtocol* item)
{
    // Anything but a map, including an absent key, leaves the control at its present value.
    const QVariant v = snapshot.value(key);
    if (item && v.typeId() == QMetaType::QVariantMap)
        item->loadSnapshot(v.toMap(), true);
}

void LUTFXObject::setUIItemDescription(const QString& description)
{
    VidFXObject::setUIItemDescription(description);
    if (deleted())
        return;
    // Read back from the base, then extended for each pop-up: "Layer 1" becomes "Layer 1 -> LUT A"
    // and "Layer 1 -> LUT B".
    const QString mine = uiItemDescription();
    for (int t = 0; t < tableCount_; ++t)
        if (popUps_[t])
            popUps_[t]->setUIItemDescription(QStringLiteral("%1 -> %2").arg(mine, QLatin1String(kPopUpSuffixes[t])));
}

// ---------------------------------------------------------------- the frame

void LUTFXObject::processPassedPtr(ObjectChainMessage* message)
{
    if (!message || deleted())
        return;
    // A local copy holds the textures for the whole pass, so a choice made on the main thread
    // meanwhile takes effect with the next frame.
    Tables tables;
    {
        std::lock_guard g(lutLock_);
        for (int t = 0; t < tableCount_; ++t)
            if (tables_[t].missing.isNull())
                tables[t] = tables_[t].texture;
    }
    // Checks only the slots in use; a one-table effect always has an empty second slot. With two
    // tables and B missing, slot 1 is null and the frame goes on untouched.
    for (int t = 0; t < tableCount_; ++t)
        if (!tables[t])
            return;
    if (!hasScene())
        return;
    // tables is captured by reference, so this function has to run before processPassedPtr
    // returns.
    _processFrame(message, [this, &tables](VidFXChainMsgPtr& msg, const std::shared_ptr<PLMTLTextureImage>& input) {
        const auto frame = msg.frame();
        const auto pool = PLMTLPool::global();
        const auto queue = RenderProperties::global().renderQueue();
        if (!frame || !input || !pool || !queue)
            return;
        // The output takes the size of the input's source rectangle, not the effect's own size.
        const QSizeF size = input->srcRect().size();
        const auto output = nextEnabledEffectUsesQC(msg) ? pool->bgra8IOSurfaceBackedTexSized(size) : pool->bgra8TexSized(size);
        // The chain's buffer when it has one: one commit per pass instead of one per effect.
        const auto passed = msg.commandBuffer();
        const auto cb = passed ? passed : queue->commandBuffer();
        if (!output || !cb)
            return;
        const bool applied = _applyTables(tables, input, output, cb.get());
        // A passed buffer belongs to the chain and must not be committed here. One made above is
        // committed even when nothing was applied.
        if (!passed)
            cb->commit();
        // The frame changes its texture only on success; until then it keeps the input, so a
        // failed pass shows the unprocessed picture.
        if (applied)
            frame->setTexture(output);
    });
}

void LUTFXObject::prepareToBeDeleted()
{
    // Makes a second call harmless, such as the one from the destructor.
    if (deleted())
        return;
    for (const auto& popUp : popUps_)
        if (popUp)
            popUp->prepareToBeDeleted();
    // Ends the observation before the base is torn down, so no further reload is delivered to this
    // effect.
    reloadToken_.reset();
    VidFXObject::prepareToBeDeleted();
}

QList<std::shared_ptr<PLUIObjectProtocol>> LUTFXObject::_contentItems() const
{
    QList<std::shared_ptr<PLUIObjectProtocol>> items;
    // Table order gives A before B, and a pop-up not yet made is skipped.
    for (int i = 0; i < tableCount_; ++i)
        if (popUps_[size_t(i)])
            items.append(popUps_[size_t(i)]);
    return items;
}
