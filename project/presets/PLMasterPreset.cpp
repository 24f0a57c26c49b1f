/*
 * Implements a preset that keeps archived snapshots of layers and plugins, sits in a tree of
 * presets, and asks the shared list to trigger it when its receiver gets a value. Both factory
 * methods build the object, run _finishInit and join a process-wide registry, against which names
 * are checked for uniqueness. The archived bytes are the stored state; the two node trees and the
 * fade names are derived from them and have to be rebuilt after a change. fieldLock_ is held for
 * short copies and swaps, while archiving and calls to the receiver happen outside it.
 * prepareToBeDeleted ends a preset's working life, after which the entry points that check
 * deleted() return early.
 */
#include "project/presets/PLMasterPreset.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>

const QString PLMasterPreset::kCanvasLayerName = QStringLiteral("Canvas/Main Output");

namespace {

// The list, read by input threads and main; held only to copy the pointer.
std::mutex& listLock()
{
    // Created at first use, and C++ lets one thread do so while others wait. It therefore also
    // works if it is called while another file's globals are being set up.
    static std::mutex m;
    return m;
}
std::shared_ptr<PLMasterPresetList>& listSlot()
{
    static std::shared_ptr<PLMasterPresetList> l;
    return l;
}

// list() hands out its own shared pointer, so the list can't vanish during the reload, and its
// lock is free again before reloadOutlineView runs. Without a list nothing happens.
void reloadListOutline()
{
    if (const auto presets = PLMasterPreset::list())
        presets->reloadOutlineView();
}

} // namespace

void PLMasterPreset::setList(std::shared_ptr<PLMasterPresetList> list)
{
    std::lock_guard g(listLock());
    // After the swap the parameter holds the old list. It is destroyed after the guard, so if this
    // was the last owner the old list's destructor runs with the lock released and may call list()
    // itself.
    listSlot().swap(list);
}

std::shared_ptr<PLMasterPresetList> PLMasterPreset::list()
{
    std::lock_guard g(listLock());
    return listSlot();
}

namespace {

// These strings are the keys of saved snapshots. Changing one means that existing files no longer
// deliver that value.
const QString kLockedKey = QStringLiteral("lckd");
const QString kNameKey = QStringLiteral("name");
const QString kDescKey = QStringLiteral("desc");
const QString kPresetsKey = QStringLiteral("prsts");
const QString kReceiverKey = QStringLiteral("rcvr");
const QString kLayersDataKey = QStringLiteral("_layersSnapData");
const QString kPluginsDataKey = QStringLiteral("_pluginsSnapData");
const QString kIconKey = QStringLiteral("icn");
const QString kFadeInKey = QStringLiteral("fdIn");
const QString kFadeOutKey = QStringLiteral("fdOut");

// Keys of the layer-list and plugin-list snapshots the preset reads.
const QString kRestLayersKey = QStringLiteral("RestLayers");
const QString kRestPluginsKey = QStringLiteral("RestPlugins");
const QString kFadeSnapKey = QStringLiteral("fdSnp");
const QString kGroupKey = QStringLiteral("grp");
const QString kLayersKey = QStringLiteral("lyrs");
const QString kSrcCtrlrKey = QStringLiteral("SRCCtrlr");
const QString kFXCtrlrKey = QStringLiteral("FXCtrlr");
const QString kCmpCtrlrKey = QStringLiteral("CmpCtrlr");
const QString kGrpCtrlrKey = QStringLiteral("GrpCtrlr");
const QString kRestWinKey = QStringLiteral("RestWin");
const QString kRestContentKey = QStringLiteral("RestContent");
const QString kSnapArrayKey = QStringLiteral("snapArray");

// Thumbnails are 80 x 60; anything far larger in a file is not one of ours.
constexpr int kMaxThumbSide = 1024;

// Presets enter through _joinRegistry and leave in prepareToBeDeleted, sub-presets included, so
// names are unique across the whole tree and not just among siblings.
MutNRLockArray<PLMasterPreset>& registry()
{
    static MutNRLockArray<PLMasterPreset> r;
    return r;
}

// The names of the live presets, taken under the registry's read lock and read outside it.
QSet<QString> liveNames()
{
    // presetName() takes a lock of its own, so reading the names from a copy keeps the two locks
    // from being held together.
    QSet<QString> names;
    for (const PLMasterPreset::Ptr& p : registry().lockCreateArrayCopyFromObjects())
        names.insert(p->presetName());
    return names;
}

bool isOne(const QVariant& v)
{
    return PLSnapshotValue::integer(v) == 1;
}

// 1 for "RestWin", 2 for "RestContent"; the initial 1 when there is no controller snapshot.
std::int32_t restoreFlags(const QVariant& controllerSnap)
{
    if (controllerSnap.typeId() != QMetaType::QVariantMap)
        return 1;
    // With RestWin 1 and RestContent 1 the result is 1 | 2 = 3, and with neither set it is 0. A
    // controller snapshot without flags thus differs from a missing one, which gives 1.
    const QVariantMap c = controllerSnap.toMap();
    return (isOne(c.value(kRestWinKey)) ? PLPresetNode::RestoreWindow : 0)
           | (isOne(c.value(kRestContentKey)) ? PLPresetNode::RestoreContent : 0);
}

PLPresetNode::Ptr controllerNode(std::int64_t type, const char* name, const QVariantMap& layerSnap, const QString& key)
{
    auto n = PLPresetNode::createWithType(type);
    n->setPropertyName(QString::fromLatin1(name));
    n->setState(restoreFlags(layerSnap.value(key)));
    return n;
}

// Missing data, a failed read and a root of another type all end as an empty dictionary, which
// callers treat as nothing to parse. A log line is written only when the archiver reported an
// error domain.
QVariantMap unarchivedDict(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    PLError error;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data, &error);
    if (root.typeId() != QMetaType::QVariantMap) {
        if (!error.domain.isEmpty())
            PLLog("\t\terr: preset snapshot not read (%s %lld), %s", qPrintable(error.domain), error.code,
                  "-[PLMasterPreset snapDict]");
        return {};
    }
    return root.toMap();
}

QImage imageFromPNG(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before the pixels are decoded, so a huge image is turned down without
    // allocating it. 1024 x 1024 still passes and a width of 1025 doesn't; data that is no image
    // gives an invalid size.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxThumbSide || size.height() > kMaxThumbSide)
        return {};
    return reader.read();
}

// Empty bytes stand for both no image and a failed encoding; createSnapshot then leaves the icon
// key out.
QByteArray pngFromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return out;
}

} // namespace

// ---------------------------------------------------------------- class operations

PLMasterPreset::Ptr PLMasterPreset::create()
{
    auto p = std::make_shared<PLMasterPreset>(Key{});
    p->setPresetName(createUniquePresetName());
    // shared_from_this works only once make_shared has returned, so this part can't be done in the
    // constructor.
    p->_finishInit();
    // Joined last, so a thread that walks the registry finds the preset already named and
    // connected.
    p->_joinRegistry();
    return p;
}

// The registry isn't joined here because _loadFromSnapshot does it halfway through, between
// reading the name and making the sub-presets.
PLMasterPreset::Ptr PLMasterPreset::createWithSnapshot(const QVariantMap& snapshot)
{
    auto p = std::make_shared<PLMasterPreset>(Key{});
    p->_finishInit();
    p->_loadFromSnapshot(snapshot, true);
    return p;
}

QString PLMasterPreset::createUniquePresetName()
{
    return createUniquePresetName(QString());
}

// Counts up from 1 until a name is free: with base "Intro" and "Intro 1" taken, the result is
// "Intro 2". The bare base is not tried, so a caller that would accept it must check isNameUnique
// first, as _loadFromSnapshot does.
QString PLMasterPreset::createUniquePresetName(const QString& base)
{
    const QSet<QString> taken = liveNames();
    for (qint64 n = 1;; ++n) {
        const QString candidate = base.isEmpty() ? QStringLiteral("Preset %1").arg(n) : QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

// Compares exactly, including letter case. A preset already in the registry finds its own name, so
// its current name doesn't count as unique.
bool PLMasterPreset::isNameUnique(const QString& name)
{
    return !liveNames().contains(name);
}

std::shared_ptr<InspectorPaneProtocol> PLMasterPreset::sharedInspector()
{
    // An unknown inspector class and a null inspector both come out as nullptr, so callers have a
    // single case to test.
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void PLMasterPreset::inspectThisObject(const Ptr& preset)
{
    // A null preset skips the lookup altogether, and a missing inspector makes the call do
    // nothing.
    if (auto i = preset ? sharedInspector() : nullptr)
        i->inspectThisObject(preset);
}

void PLMasterPreset::inspectThisObjectToo(const Ptr& preset)
{
    if (auto i = preset ? sharedInspector() : nullptr)
        i->inspectThisObjectToo(preset);
}

void PLMasterPreset::uninspectThisObject(const Ptr& preset)
{
    if (auto i = preset ? sharedInspector() : nullptr)
        i->uninspectThisObject(preset);
}

void PLMasterPreset::uninspectAll()
{
    if (auto i = sharedInspector())
        i->uninspectAll();
    // Receivers have an inspection of their own, which is cleared even when there is no preset
    // inspector.
    BoolNodeReceiver::uninspectAll();
}

PLMasterPreset::Ptr PLMasterPreset::firstInspectedObject()
{
    const auto i = sharedInspector();
    // The result is null without an inspector, with nothing inspected, and also when the first
    // inspected object isn't a preset.
    return i ? std::dynamic_pointer_cast<PLMasterPreset>(i->firstInspectedObject()) : nullptr;
}

// Follows the last child down to a leaf. If A holds B and C, and C holds D, the result for A is D;
// a preset without children gives itself, and null gives null.
PLMasterPreset::Ptr PLMasterPreset::_findLastPresetInPreset(const Ptr& preset)
{
    Ptr p = preset;
    while (p) {
        Ptr last = p->subPresets().lockLastObject();
        if (!last)
            break;
        p = std::move(last);
    }
    return p;
}

// ---------------------------------------------------------------- life

PLMasterPreset::PLMasterPreset(Key)
    : nodeReceiver_(BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false)),
      layersNode_(PLPresetNode::createWithType(PLPresetNode::TypeRoot)),
      pluginsNode_(PLPresetNode::createWithType(PLPresetNode::TypeRoot))
{
    // The constructor does just what needs no shared pointer to the object. Parents and delegate
    // follow in _finishInit.
    layersNode_->setPropertyName(QStringLiteral("Restore Layers"));
    pluginsNode_->setPropertyName(QStringLiteral("Restore Plugins"));
    // The null name, unlike an empty one, makes createSnapshot leave the key out. The call also
    // hands the description on to nodeReceiver_, which the initialiser list has already created.
    setPresetName(QString());
}

PLMasterPreset::~PLMasterPreset()
{
    // Catches a preset that is dropped without being retired. In a destructor shared_from_this
    // throws, so prepareToBeDeleted must keep working with the plain this pointer.
    if (!deleted())
        prepareToBeDeleted();
}

void PLMasterPreset::_finishInit()
{
    const Ptr self = shared_from_this();
    layersNode_->setParentNode(self);
    pluginsNode_->setParentNode(self);
    // The receiver belongs to this preset, so it gets a weak pointer back; a strong one would form
    // a cycle that keeps both alive.
    if (const auto r = nodeReceiver())
        r->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(self));
}

void PLMasterPreset::_joinRegistry()
{
    registry().lockAddObject(shared_from_this());
}

void PLMasterPreset::prepareToBeDeleted()
{
    // The exchange lets one caller through even if two arrive together. Because the flag is set
    // before the teardown starts, delegate calls that come in meanwhile already return early.
    if (deleted_.exchange(true))
        return;
    for (const Ptr& sub : subPresets_.lockCreateArrayCopy())
        sub->prepareToBeDeleted();
    // uninspectAll empties the whole inspector, including other presets that are shown alongside
    // this one.
    if (inspected())
        uninspectAll();
    // The receiver is moved out under the lock but retired outside it, so a call back into
    // nodeReceiver() can take fieldLock_ and simply finds null.
    std::shared_ptr<BoolNodeReceiver> receiver;
    {
        std::lock_guard g(fieldLock_);
        receiver.swap(nodeReceiver_);
    }
    if (receiver)
        receiver->prepareToBeDeleted();
    auto& r = registry();
    // One write guard covers both the removal and the purge, so no reader sees the registry
    // between the two.
    auto g = r.writeGuard();
    r.removeIdenticalPtr(this);
    r.purgeEmptyHolders();
}

// ---------------------------------------------------------------- snapshots

QVariantMap PLMasterPreset::createSnapshot() const
{
    // Values at their default are left out to keep snapshots small: an unlocked preset without
    // fades or icon has no keys for them, and a preset created from it starts with the same
    // defaults.
    QVariantMap snap;
    if (lockFlag())
        snap.insert(kLockedKey, true);
    const QString name = presetName();
    // The test is for null, not for empty: a name deliberately set to "" is saved.
    if (!name.isNull())
        snap.insert(kNameKey, name);
    const QString desc = presetDescription();
    if (!desc.isNull())
        snap.insert(kDescKey, desc);
    QVariantList subs;
    for (const Ptr& sub : subPresets_.lockCreateArrayCopy())
        subs.append(sub->createSnapshot());
    if (!subs.isEmpty())
        snap.insert(kPresetsKey, subs);
    // The receiver is null once the preset has been retired.
    if (const auto receiver = nodeReceiver()) {
        const QVariantMap rs = receiver->createSnapshot();
        if (!rs.isEmpty())
            snap.insert(kReceiverKey, rs);
    }
    // The archived bytes are passed on as they are, so saving costs no unarchiving, and bytes that
    // couldn't be read aren't lost.
    const QByteArray layers = layersSnapData();
    if (!layers.isEmpty())
        snap.insert(kLayersDataKey, layers);
    const QByteArray plugins = pluginsSnapData();
    if (!plugins.isEmpty())
        snap.insert(kPluginsDataKey, plugins);
    const QByteArray icon = pngFromImage(presetThumb());
    if (!icon.isEmpty())
        snap.insert(kIconKey, icon);
    const double fadeIn = presetFadeInDuration();
    // Zero and negative durations are left out, and the loader reads a missing key as 0.
    if (fadeIn > 0.0)
        snap.insert(kFadeInKey, fadeIn);
    const double fadeOut = presetFadeOutDuration();
    if (fadeOut > 0.0)
        snap.insert(kFadeOutKey, fadeOut);
    return snap;
}

// Holds names and nesting only, without the archives, thumbnails and receiver state that make the
// full snapshot large.
QVariantMap PLMasterPreset::createStructureSnapshot() const
{
    QVariantMap snap;
    const QString name = presetName();
    if (!name.isNull())
        snap.insert(kNameKey, name);
    QVariantList subs;
    for (const Ptr& sub : subPresets_.lockCreateArrayCopy())
        subs.append(sub->createStructureSnapshot());
    if (!subs.isEmpty())
        snap.insert(kPresetsKey, subs);
    return snap;
}

void PLMasterPreset::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    _loadFromSnapshot(snapshot, false);
}

// Serves both a new preset and the reload of an existing one. On a reload, a missing lock, name,
// description, archive or icon keeps the present value, while missing fade times become 0 and the
// old sub-presets are replaced in any case.
void PLMasterPreset::_loadFromSnapshot(const QVariantMap& snap, bool creating)
{
    if (const auto locked = PLSnapshotValue::boolean(snap.value(kLockedKey)))
        setLockFlag(*locked);
    if (const auto name = PLSnapshotValue::string(snap.value(kNameKey))) {
        // On a reload this preset is in the registry and would collide with itself: "Intro" would
        // turn into "Intro 1" although nothing else uses it.
        const bool ownName = !creating && *name == presetName();
        if (!ownName)
            setPresetName(isNameUnique(*name) ? *name : createUniquePresetName(*name));
    }
    if (const auto desc = PLSnapshotValue::string(snap.value(kDescKey)))
        setPresetDescription(*desc);
    // Joined before the sub-presets are made, so that none of them takes this preset's name.
    if (creating)
        _joinRegistry();

    // The old sub-presets leave the registry before the new ones are made. Otherwise a reloaded
    // sub-preset "A" would find its predecessor's name taken and become "A 1".
    if (!creating)
        _retireSubPresets();
    _appendSubPresetsFromSnapshot(snap.value(kPresetsKey));

    const QVariant rcvr = snap.value(kReceiverKey);
    if (rcvr.typeId() == QMetaType::QVariantMap) {
        // Without output: loading a project must not trigger the preset from a stale input.
        if (const auto receiver = nodeReceiver())
            receiver->loadSnapshot(rcvr.toMap(), false);
    }

    // This just stores the bytes; the node trees are built from them further down.
    const QVariant layers = snap.value(kLayersDataKey);
    if (layers.typeId() == QMetaType::QByteArray)
        setLayersSnapData(layers.toByteArray());
    const QVariant plugins = snap.value(kPluginsDataKey);
    if (plugins.typeId() == QMetaType::QByteArray)
        setPluginsSnapData(plugins.toByteArray());
    const QVariant icon = snap.value(kIconKey);
    // Icon data that can't be read as an image sets a null thumbnail, which replaces the earlier
    // one.
    if (icon.typeId() == QMetaType::QByteArray)
        setPresetThumb(imageFromPNG(icon.toByteArray()));
    {
        // Writes the fields directly because each setter would trigger an inspector refresh of its
        // own; a reload ends with a single one.
        std::lock_guard g(presetFadeLock_);
        presetFadeInDuration_ = PLSnapshotValue::number(snap.value(kFadeInKey)).value_or(0.0);
        presetFadeOutDuration_ = PLSnapshotValue::number(snap.value(kFadeOutKey)).value_or(0.0);
    }

    // Must come after both archives are stored, since it parses what the fields hold now.
    _resetTreesAndParse();
    if (!creating)
        _refreshInspectorTables();
}

void PLMasterPreset::_retireSubPresets()
{
    // Deepest first: each sub-preset empties its own list before it retires.
    for (const Ptr& sub : subPresets_.lockCreateArrayCopy()) {
        // Emptying the lists from the bottom up also lets go of the grandchildren.
        // prepareToBeDeleted would retire them but leave them in their lists.
        sub->_retireSubPresets();
        sub->prepareToBeDeleted();
    }
    subPresets_.lockRemoveAllObjects();
}

void PLMasterPreset::_appendSubPresetsFromSnapshot(const QVariant& prsts)
{
    // A missing or mistyped value leaves the preset without sub-presets.
    if (prsts.typeId() != QMetaType::QVariantList)
        return;
    const Ptr self = shared_from_this();
    for (const QVariant& v : prsts.toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        // Recurses through _loadFromSnapshot, so the whole subtree below the new preset is
        // finished before it is attached.
        const Ptr sub = createWithSnapshot(v.toMap());
        // The parent is set before the preset goes into the list, so whoever finds it there can
        // already climb upwards.
        sub->setParentPreset(self);
        subPresets_.lockAddObject(sub);
    }
}

void PLMasterPreset::_resetTreesAndParse()
{
    // The parse functions only append, so the trees and the fade names have to be emptied first or
    // a second run would double them.
    layersNode_->removeAllSubNodes();
    pluginsNode_->removeAllSubNodes();
    {
        std::lock_guard g(presetFadeLock_);
        presetFadeLayerNames_.clear();
    }
    // An empty dictionary, from missing or unreadable data, leaves the tree without nodes.
    const QVariantMap layers = layersSnapDict();
    if (!layers.isEmpty())
        parseLayerSnap(layers);
    const QVariantMap plugins = pluginsSnapDict();
    if (!plugins.isEmpty())
        parsePluginsSnap(plugins);
}

// ---------------------------------------------------------------- fields

QString PLMasterPreset::presetName() const
{
    std::lock_guard g(presetNameLock_);
    return presetName_;
}

void PLMasterPreset::setPresetName(const QString& name)
{
    {
        // The lock ends with this block because setUIItemDescription takes the same one; holding
        // it across that call would lock it twice on one thread.
        std::lock_guard g(presetNameLock_);
        presetName_ = name;
    }
    setUIItemDescription(QStringLiteral("Trigger Workspace Preset \"%1\"").arg(name));
}

QString PLMasterPreset::uiItemDescription() const
{
    std::lock_guard g(presetNameLock_);
    return uiItemDescription_;
}

void PLMasterPreset::setUIItemDescription(const QString& description)
{
    {
        std::lock_guard g(presetNameLock_);
        uiItemDescription_ = description;
    }
    // The receiver is told outside the lock, and not at all once it has been given up.
    if (const auto receiver = nodeReceiver())
        receiver->setReceiverDescription(description);
}

QString PLMasterPreset::presetDescription() const
{
    std::lock_guard g(fieldLock_);
    return presetDescription_;
}

void PLMasterPreset::setPresetDescription(const QString& description)
{
    std::lock_guard g(fieldLock_);
    presetDescription_ = description;
}

QImage PLMasterPreset::presetThumb() const
{
    std::lock_guard g(fieldLock_);
    // QImage shares its pixels between copies until one is changed, so returning it by value under
    // the lock is cheap.
    return presetThumb_;
}

void PLMasterPreset::setPresetThumb(const QImage& thumb)
{
    std::lock_guard g(fieldLock_);
    presetThumb_ = thumb;
}

double PLMasterPreset::presetFadeInDuration() const
{
    std::lock_guard g(presetFadeLock_);
    return presetFadeInDuration_;
}

void PLMasterPreset::setPresetFadeInDuration(double seconds)
{
    bool changed;
    {
        std::lock_guard g(presetFadeLock_);
        // Comparison and assignment happen under one lock, so the change is judged against the
        // value really replaced. The refresh waits until the lock is released.
        changed = presetFadeInDuration_ != seconds;
        presetFadeInDuration_ = seconds;
    }
    if (changed)
        _refreshInspectorTables();
}

double PLMasterPreset::presetFadeOutDuration() const
{
    std::lock_guard g(presetFadeLock_);
    return presetFadeOutDuration_;
}

void PLMasterPreset::setPresetFadeOutDuration(double seconds)
{
    bool changed;
    {
        std::lock_guard g(presetFadeLock_);
        changed = presetFadeOutDuration_ != seconds;
        presetFadeOutDuration_ = seconds;
    }
    if (changed)
        _refreshInspectorTables();
}

QStringList PLMasterPreset::presetFadeLayerNames() const
{
    std::lock_guard g(presetFadeLock_);
    return QStringList(presetFadeLayerNames_);
}

// ---------------------------------------------------------------- stored snapshots

QVariantMap PLMasterPreset::layersSnapDict() const
{
    // The archive and its cache must be passed as a matching pair, since layers and plugins each
    // remember their own last read.
    return _snapDict(layersSnapData_, layersRead_);
}

QVariantMap PLMasterPreset::pluginsSnapDict() const
{
    return _snapDict(pluginsSnapData_, pluginsRead_);
}

// Both arguments refer to members, so they may be touched only under fieldLock_. The first call
// unarchives, and later ones return the kept dictionary until new bytes are stored.
QVariantMap PLMasterPreset::_snapDict(const QByteArray& data, ReadArchive& read) const
{
    QByteArray bytes;
    {
        std::lock_guard g(fieldLock_);
        // The same buffer, not equal bytes: a new archive is a new buffer, and the one read is
        // kept alive here, so its address cannot come back for another.
        if (read.from.isSharedWith(data))
            return read.dict;
        bytes = data;
    }
    const QVariantMap dict = unarchivedDict(bytes);   // outside the leaf lock
    std::lock_guard g(fieldLock_);
    // If new bytes were stored during the unarchiving, this keeps the older buffer next to its own
    // dictionary. The next call then sees a different buffer and reads again, so the pair stays
    // consistent.
    read = {bytes, dict};
    return dict;
}

void PLMasterPreset::setLayersSnapDict(const QVariantMap& dict)
{
    // An empty dictionary doesn't clear the stored snapshot; the call is ignored.
    if (dict.isEmpty() || deleted())
        return;
    PLError error;
    // Archiving comes first, so a failure leaves the former bytes and tree as they were.
    const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(dict, &error);
    if (!data.isEmpty()) {
        setLayersSnapData(data);
        layersNode_->removeAllSubNodes();
        {
            std::lock_guard g(presetFadeLock_);
            presetFadeLayerNames_.clear();
        }
        // Parses the dictionary at hand, which saves unarchiving what was just archived.
        parseLayerSnap(dict);
    } else {
        PLLog("\t\terr: layer snapshot not archived (%lld), %s", error.code, "-[PLMasterPreset setLayersSnapDict:]");
    }
    _refreshInspectorTables();
}

void PLMasterPreset::setPluginsSnapDict(const QVariantMap& dict)
{
    if (dict.isEmpty() || deleted())
        return;
    PLError error;
    const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(dict, &error);
    if (!data.isEmpty()) {
        setPluginsSnapData(data);
        // No fade names are cleared here, as they come from layers alone.
        pluginsNode_->removeAllSubNodes();
        parsePluginsSnap(dict);
    } else {
        PLLog("\t\terr: plugin snapshot not archived (%lld), %s", error.code, "-[PLMasterPreset setPluginsSnapDict:]");
    }
    _refreshInspectorTables();
}

QByteArray PLMasterPreset::layersSnapData() const
{
    std::lock_guard g(fieldLock_);
    return layersSnapData_;
}

// Stores the bytes and nothing else. A caller has to rebuild layersNode_ and the fade names
// afterwards, as setLayersSnapDict and _loadFromSnapshot do; the cached read notices the new
// buffer by itself.
void PLMasterPreset::setLayersSnapData(const QByteArray& data)
{
    std::lock_guard g(fieldLock_);
    layersSnapData_ = data;
}

QByteArray PLMasterPreset::pluginsSnapData() const
{
    std::lock_guard g(fieldLock_);
    return pluginsSnapData_;
}

void PLMasterPreset::setPluginsSnapData(const QByteArray& data)
{
    std::lock_guard g(fieldLock_);
    pluginsSnapData_ = data;
}

// ---------------------------------------------------------------- structure trees

std::shared_ptr<BoolNodeReceiver> PLMasterPreset::nodeReceiver() const
{
    std::lock_guard g(fieldLock_);
    return nodeReceiver_;
}

// Adds one node for this layer directly under layersNode_, then does the same for the members of a
// group. The tree stays flat: a canvas group with layers L1 and L2 gives three neighbours in the
// order canvas, L1, L2.
void PLMasterPreset::parseLayerSnap(const QVariantMap& layerSnap)
{
    if (layerSnap.isEmpty())
        return;
    // The test for the key matters because of the recursion: a member layer without it would
    // otherwise overwrite what the outermost snapshot has set.
    if (layerSnap.contains(kRestLayersKey))
        setRestoreLayers(isOne(layerSnap.value(kRestLayersKey)));

    auto node = PLPresetNode::createWithType(PLPresetNode::TypeLayer);
    const QString name = PLSnapshotValue::string(layerSnap.value(kNameKey)).value_or(QString());
    node->setPropertyName(name);
    const bool fades = PLSnapshotValue::boolean(layerSnap.value(kFadeSnapKey)).value_or(false);
    // On a layer node the state says whether the layer fades. The controller nodes below it use
    // theirs for the restore bits.
    node->setState(fades ? 1 : 0);
    layersNode_->addNode(node);
    // A layer without a name can't be listed for fading, as the list holds nothing but names.
    if (fades && !name.isNull()) {
        std::lock_guard g(presetFadeLock_);
        presetFadeLayerNames_.append(name);
    }

    const bool group = isOne(layerSnap.value(kGroupKey));
    if (group) {
        // A group has no source of its own, so it gets the group controller node in that place.
        node->setPresetType(PLPresetNode::TypeGroup);
        node->addNode(controllerNode(PLPresetNode::TypeGroupController, "Grp", layerSnap, kGrpCtrlrKey));
    } else {
        node->addNode(controllerNode(PLPresetNode::TypeSource, "Src", layerSnap, kSrcCtrlrKey));
    }
    node->addNode(controllerNode(PLPresetNode::TypeEffects, "FX", layerSnap, kFXCtrlrKey));
    // The canvas is the output itself, so it gets no node for orientation and composition.
    if (name != kCanvasLayerName)
        node->addNode(controllerNode(PLPresetNode::TypeComposition, "Orientation/Composition", layerSnap, kCmpCtrlrKey));

    if (!group)
        return;
    const QVariant members = layerSnap.value(kLayersKey);
    if (members.typeId() != QMetaType::QVariantList)
        return;
    // Members that aren't dictionaries are skipped, and the others keep their order.
    for (const QVariant& m : members.toList())
        if (m.typeId() == QMetaType::QVariantMap)
            parseLayerSnap(m.toMap());
}

void PLMasterPreset::parsePluginsSnap(const QVariantMap& pluginsSnap)
{
    if (pluginsSnap.isEmpty())
        return;
    // Set without testing for the key, unlike the layer flag: this function isn't recursive, so
    // there is no outer value to protect.
    setRestorePlugins(isOne(pluginsSnap.value(kRestPluginsKey)));
    const QVariant plugins = pluginsSnap.value(kSnapArrayKey);
    if (plugins.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& v : plugins.toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap p = v.toMap();
        auto node = PLPresetNode::createWithType(PLPresetNode::TypePlugin);
        node->setPropertyName(PLSnapshotValue::string(p.value(kNameKey)).value_or(QString()));
        // A plugin carries the flags in its own entry and not in a controller snapshot, so
        // restoreFlags and its fallback of 1 don't apply. Content alone gives 2.
        node->setState((isOne(p.value(kRestWinKey)) ? PLPresetNode::RestoreWindow : 0)
                       | (isOne(p.value(kRestContentKey)) ? PLPresetNode::RestoreContent : 0));
        pluginsNode_->addNode(node);
    }
}

// Checks the dictionary itself and then its members, depth first, so the outermost of several
// equal names wins. It looks into "lyrs" whether or not the layer is marked as a group, and a
// layer without a name doesn't match even an empty one.
std::optional<QVariantMap> PLMasterPreset::findLayerSnapNamed(const QString& name, const QVariantMap& inSnapDict)
{
    if (PLSnapshotValue::string(inSnapDict.value(kNameKey)) == name)
        return inSnapDict;
    const QVariant members = inSnapDict.value(kLayersKey);
    if (members.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& m : members.toList()) {
        if (m.typeId() != QMetaType::QVariantMap)
            continue;
        if (auto hit = findLayerSnapNamed(name, m.toMap()))
            return hit;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- tree of presets

PLMasterPreset::Ptr PLMasterPreset::parentPreset() const
{
    std::lock_guard g(fieldLock_);
    // The link is weak, so a sub-preset doesn't keep its parent alive. Null means top level, or a
    // parent that is already gone.
    return parentPreset_.lock();
}

void PLMasterPreset::setParentPreset(const Ptr& parent)
{
    std::lock_guard g(fieldLock_);
    parentPreset_ = parent;
}

// A preset counts as containing itself, and null is contained nowhere.
bool PLMasterPreset::containsPreset(const Ptr& preset) const
{
    if (!preset)
        return false;
    if (preset.get() == this)
        return true;
    for (const Ptr& sub : subPresets_.lockCreateArrayCopy())
        if (sub->containsPreset(preset))
            return true;
    return false;
}

QList<PLMasterPreset::Ptr> PLMasterPreset::_siblings() const
{
    // A preset without a parent has the list's top-level presets as siblings; without a list the
    // result is empty.
    if (const Ptr parent = parentPreset())
        return parent->subPresets().lockCreateArrayCopy();
    const auto presets = list();
    return presets ? presets->topLevelPresets() : QList<Ptr>();
}

namespace {

// Compares addresses rather than names. -1 tells that the preset isn't in the list, for instance
// because it was removed in the meantime.
qsizetype indexOfPreset(const QList<PLMasterPreset::Ptr>& list, const PLMasterPreset* preset)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == preset)
            return i;
    return -1;
}

} // namespace

// Walks the tree in display order, children first. With A holding B and C, C holding D, and E
// after A, the next of D is E: neither D nor C has a later sibling, so the climb reaches A.
PLMasterPreset::Ptr PLMasterPreset::findNextPreset() const
{
    if (Ptr first = subPresets_.lockObjectAtIndex(0))
        return first;
    // The next sibling of this preset or of its nearest ancestor that has one.
    const PLMasterPreset* current = this;
    Ptr holder;   // keeps `current` alive while climbing
    while (current) {
        const QList<Ptr> siblings = current->_siblings();
        const qsizetype i = indexOfPreset(siblings, current);
        if (i >= 0 && i + 1 < siblings.size())
            return siblings.at(i + 1);
        // parentPreset() runs while the old holder still keeps current alive; the new parent
        // replaces it afterwards. Keeping just the raw pointer would let the parent disappear
        // during the climb.
        holder = current->parentPreset();
        current = holder.get();
    }
    return nullptr;
}

// The reverse of findNextPreset: in the same tree the step back from E gives D, and from D, a
// first child, it gives the parent C. The first top-level preset has no predecessor and gives
// null.
PLMasterPreset::Ptr PLMasterPreset::findPrevPreset() const
{
    const QList<Ptr> siblings = _siblings();
    const qsizetype i = indexOfPreset(siblings, this);
    if (i > 0)
        return _findLastPresetInPreset(siblings.at(i - 1));
    return parentPreset();
}

// Called on a root, it sends true to the triggered preset's receiver and false to the others in
// that branch. A null argument sends false throughout, and a retired preset ends the walk for its
// whole branch.
void PLMasterPreset::performEchoAgainstTriggeredPreset(const Ptr& triggered)
{
    if (deleted())
        return;
    if (const auto receiver = nodeReceiver())
        receiver->echoBoolVal(triggered.get() == this);
    for (const Ptr& sub : subPresets_.lockCreateArrayCopy())
        sub->performEchoAgainstTriggeredPreset(triggered);
}

// ---------------------------------------------------------------- inspection

bool PLMasterPreset::inspected() const
{
    std::lock_guard g(inspectLock_);
    return inspected_;
}

void PLMasterPreset::setInspected(bool inspected)
{
    std::lock_guard g(inspectLock_);
    // Only the change from off to on refreshes the inspector; repeating true or switching off just
    // stores the flag.
    if (inspected && !inspected_) {
        if (const auto inspector = sharedInspector()) {
            inspector->setNeedsRefresh(true);
            InspectionSeams::resizeChainViews();
        }
    }
    inspected_ = inspected;
}

void PLMasterPreset::_refreshInspectorTables() const
{
    // Presets that aren't inspected cost no inspector lookup, so setters may call this freely.
    if (!inspected())
        return;
    if (const auto inspector = sharedInspector())
        inspector->setNeedsRefresh(true);
}

QString PLMasterPreset::description() const
{
    return QStringLiteral("<PLMasterPreset: %1>").arg(presetName());
}

// ---------------------------------------------------------------- receiver delegate

void PLMasterPreset::_triggerThroughList()
{
    if (deleted())
        return;
    // weak_from_this gives null during destruction where shared_from_this would throw. The trigger
    // goes through the list, so without a list the input has no effect.
    if (const Ptr self = weak_from_this().lock())
        if (const auto presets = list())
            presets->triggerPreset(self);
}

void PLMasterPreset::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    (void)receiver;
    // A false value, such as the release of a button, doesn't trigger.
    if (value)
        _triggerThroughList();
}

void PLMasterPreset::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    (void)receiver;
    // A toggle carries no value, so each one triggers.
    _triggerThroughList();
}

void PLMasterPreset::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    (void)receiver;
    if (deleted())
        return;
    // The input changed nothing here, so the last echo is sent again to bring the sender's display
    // back in line with the preset.
    if (const auto r = nodeReceiver())
        r->resendLastEchoMsg();
}

void PLMasterPreset::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver)
{
    (void)receiver;
    // The flag itself lives in the receiver; the outline merely has to be redrawn.
    if (!deleted())
        reloadListOutline();
}

bool PLMasterPreset::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    (void)path;
    // No path is turned down by a preset, whatever the receiver asks about.
    return true;
}

void PLMasterPreset::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    if (!deleted())
        reloadListOutline();
}

void PLMasterPreset::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    // Nothing stored in the preset changes when the node goes away; the outline is reloaded so
    // that its row is drawn afresh.
    if (!deleted())
        reloadListOutline();
}
