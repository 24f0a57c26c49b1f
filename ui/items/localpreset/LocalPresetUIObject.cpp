#include "ui/items/localpreset/LocalPresetUIObject.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/InspChainManager.h"

#include <QSet>

std::shared_ptr<LocalPresetUIObject> LocalPresetUIObject::create()
{
    std::shared_ptr<LocalPresetUIObject> p(new LocalPresetUIObject());
    p->generalInit();
    return p;
}

LocalPresetUIObject::LocalPresetUIObject() = default;

LocalPresetUIObject::~LocalPresetUIObject()
{
    if (!deleted())
        LocalPresetUIObject::prepareToBeDeleted();
}

QString LocalPresetUIObject::description() const
{
    return QStringLiteral("<LocalPresetUIObject %1>").arg(presetTypeString());
}

// ---- targets

void LocalPresetUIObject::addPresetTarget(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key)
{
    if (!target || key.isEmpty() || deleted()) {
        PLLog("\t\tERR: failure at %s", "-[LocalPresetUIObject addPresetTarget:forKey:]");
        return;
    }
    std::lock_guard<std::mutex> lock(targetLock_);
    for (auto& t : targets_) {
        if (t.first == key) {
            t.second = target;
            return;
        }
    }
    targets_.append({key, target});
}

void LocalPresetUIObject::removePresetTargetForKey(const QString& key)
{
    std::lock_guard<std::mutex> lock(targetLock_);
    for (qsizetype i = targets_.size() - 1; i >= 0; --i)
        if (targets_.at(i).first == key)
            targets_.removeAt(i);
}

void LocalPresetUIObject::setDelegate(const std::shared_ptr<LocalPresetDelegateProtocol>& delegate)
{
    std::lock_guard<std::mutex> lock(targetLock_);
    delegate_ = delegate;
}

QString LocalPresetUIObject::presetTypeString() const
{
    std::lock_guard<std::mutex> lock(presetLock_);
    return presetTypeString_;
}

void LocalPresetUIObject::setPresetTypeString(const QString& type)
{
    std::lock_guard<std::mutex> lock(presetLock_);
    presetTypeString_ = type;
}

// ---- presets

qint64 LocalPresetUIObject::presetCount() const
{
    if (deleted())
        return -1;
    std::lock_guard<std::mutex> lock(presetLock_);
    return presets_.size();
}

QStringList LocalPresetUIObject::presetNames() const
{
    QStringList out;
    std::lock_guard<std::mutex> lock(presetLock_);
    for (const auto& p : presets_)
        out.append(p.name);
    return out;
}

qint64 LocalPresetUIObject::createNewPreset()
{
    if (deleted())
        return -1;
    qint64 index = -1;
    {
        std::lock_guard<std::mutex> lock(presetLock_);
        QSet<QString> taken;
        for (const auto& p : presets_)
            taken.insert(p.name);
        int n = 1;
        while (taken.contains(QString::number(n)))
            ++n;
        presets_.append(Preset{QString::number(n), {}, {}});
        index = presets_.size() - 1;
    }
    setViewsNeedUpdate();
    return index;
}

bool LocalPresetUIObject::writePresetAtIndex(qint64 index)
{
    if (deleted())
        return false;
    const QVariantMap snap = createLocalSnapshot();   // the targets are called with no lock held
    std::lock_guard<std::mutex> lock(presetLock_);
    if (index < 0 || index >= presets_.size())
        return false;
    presets_[index].snap = snap;
    return true;
}

bool LocalPresetUIObject::triggerPresetAtIndex(qint64 index)
{
    if (deleted())
        return false;
    QVariantMap snap;
    {
        std::lock_guard<std::mutex> lock(presetLock_);
        if (index < 0 || index >= presets_.size())
            return false;
        snap = presets_.at(index).snap;
        lastTriggeredPresetName_ = presets_.at(index).name;
    }
    if (triggerOnMain() && !isMainThread()) {
        std::weak_ptr<PLUIObject> weak = weak_from_this();
        runOnMain([weak, snap] {
            if (auto self = std::static_pointer_cast<LocalPresetUIObject>(weak.lock()))
                self->_loadPresetSnap(snap);
        });
    } else {
        _loadPresetSnap(snap);
    }
    return true;
}

bool LocalPresetUIObject::triggerPresetNamed(const QString& name)
{
    const qint64 index = presetNames().indexOf(name);
    return index >= 0 && triggerPresetAtIndex(index);
}

void LocalPresetUIObject::_loadPresetSnap(const QVariantMap& snap)
{
    if (deleted())
        return;
    loadLocalSnapshot(snap, true);
    std::shared_ptr<LocalPresetDelegateProtocol> d;
    {
        std::lock_guard<std::mutex> lock(targetLock_);
        d = delegate_.lock();
    }
    if (d)
        d->localPresetTriggered(this);
}

void LocalPresetUIObject::deletePresetAtIndex(qint64 index)
{
    {
        std::lock_guard<std::mutex> lock(presetLock_);
        if (index < 0 || index >= presets_.size())
            return;
        if (presets_.at(index).name == lastTriggeredPresetName_)
            lastTriggeredPresetName_ = QString();
        presets_.removeAt(index);
    }
    setViewsNeedUpdate();
}

void LocalPresetUIObject::deleteAllPresets()
{
    {
        std::lock_guard<std::mutex> lock(presetLock_);
        presets_.clear();
        lastTriggeredPresetName_ = QString();
    }
    setViewsNeedUpdate();
}

QString LocalPresetUIObject::lastTriggeredPresetName() const
{
    std::lock_guard<std::mutex> lock(presetLock_);
    return lastTriggeredPresetName_;
}

// ---- snapshots

QVariantMap LocalPresetUIObject::createLocalSnapshot() const
{
    QVariantMap snap;
    if (deleted())
        return snap;
    QList<QPair<QString, std::shared_ptr<LocalPresetTargetProtocol>>> live;
    {
        std::lock_guard<std::mutex> lock(targetLock_);
        for (const auto& t : targets_)
            if (auto target = t.second.lock())
                live.append({t.first, target});
    }
    for (const auto& t : live) {
        const QVariant v = t.second->createLocalPresetSnapshot();
        if (v.isValid() && !v.isNull())
            snap.insert(t.first, v);
    }
    return snap;
}

void LocalPresetUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    (void)andOutput;   // targets apply their entries as the user would
    if (deleted())
        return;
    QList<QPair<QVariant, std::shared_ptr<LocalPresetTargetProtocol>>> todo;
    {
        std::lock_guard<std::mutex> lock(targetLock_);
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
            if (!it.value().isValid())
                continue;
            for (const auto& t : targets_)
                if (t.first == it.key())
                    if (auto target = t.second.lock())
                        todo.append({it.value(), target});
        }
    }
    for (const auto& t : todo)
        t.second->loadLocalPresetSnapshot(t.first);
}

QVariantMap LocalPresetUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    std::lock_guard<std::mutex> lock(presetLock_);
    QVariantMap snap = keptKeys_;
    if (ignoreReceiversIfNotVisible())
        snap.insert(QStringLiteral("NoRcrNoVis"), true);
    QVariantList prsts;
    for (const auto& p : presets_) {
        QVariantMap entry = p.kept;
        entry.insert(QStringLiteral("nam"), p.name);
        entry.insert(QStringLiteral("snap"), p.snap);
        prsts.append(entry);
    }
    if (!prsts.isEmpty())
        snap.insert(QStringLiteral("prsts"), prsts);
    if (!presetTypeString_.isEmpty())
        snap.insert(QStringLiteral("pts"), presetTypeString_);
    return snap;
}

void LocalPresetUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    (void)andOutput;
    if (deleted())
        return;
    setIgnoreReceiversIfNotVisible(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("NoRcrNoVis"))).value_or(false));
    static const QStringList kKept = {QStringLiteral("echNOn"),           QStringLiteral("echNOff"),          QStringLiteral("skpDupNvTr"),
                                      QStringLiteral("dsblWr"),           QStringLiteral("moveUpReceiver"),   QStringLiteral("moveDownReceiver"),
                                      QStringLiteral("randomReceiver"),   QStringLiteral("floatPosReceiver"), QStringLiteral("indexReceiver"),
                                      QStringLiteral("itemNameReceiver"), QStringLiteral("plus"),             QStringLiteral("edit"),
                                      QStringLiteral("prv"),              QStringLiteral("nxt"),              QStringLiteral("sndrs")};
    QVariantMap kept;
    for (const auto& k : kKept)
        if (snapshot.contains(k))
            kept.insert(k, snapshot.value(k));
    QList<Preset> presets;
    for (const auto& v : snapshot.value(QStringLiteral("prsts")).toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap entry = v.toMap();
        Preset p;
        p.snap = entry.take(QStringLiteral("snap")).toMap();
        p.name = PLSnapshotValue::string(entry.take(QStringLiteral("nam"))).value_or(QString());
        p.kept = entry;
        presets.append(p);
    }
    // Presets without a usable name get the smallest free numbers, so names stay unique.
    QSet<QString> taken;
    for (auto& p : presets) {
        if (p.name.isEmpty() || taken.contains(p.name))
            p.name.clear();
        else
            taken.insert(p.name);
    }
    for (auto& p : presets) {
        if (!p.name.isEmpty())
            continue;
        int n = 1;
        while (taken.contains(QString::number(n)))
            ++n;
        p.name = QString::number(n);
        taken.insert(p.name);
    }
    {
        std::lock_guard<std::mutex> lock(presetLock_);
        keptKeys_ = kept;
        presets_ = presets;
        lastTriggeredPresetName_ = QString();
    }
    setViewsNeedUpdate();
}

bool LocalPresetUIObject::defaultState() const
{
    if (deleted())
        return false;
    std::lock_guard<std::mutex> lock(presetLock_);
    return presets_.isEmpty() && keptKeys_.isEmpty() && !ignoreReceiversIfNotVisible();
}

void LocalPresetUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    std::lock_guard<std::mutex> lock(presetLock_);
    presets_.clear();
    keptKeys_.clear();
    lastTriggeredPresetName_ = QString();
}

void LocalPresetUIObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    PLUIObject::setUIItemDescription(QStringLiteral("%1 -> Local Preset UI item").arg(description));
}

void LocalPresetUIObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(targetLock_);
        targets_.clear();
        delegate_.reset();
    }
    PLUIObject::prepareToBeDeleted();
}
