/*
 * Keeps a registry of source keys and their published names, and moves the matching nodes between
 * a plain address built from the key and a dedicated one built from the name. An edit of a source
 * normalises and checks its input, changes the maps under lock_, publishes the new key-to-name
 * map, and only then, with the lock released, moves nodes and writes the defaults. Loading takes
 * another path: applyDedicatedDict filters the stored maps and replaces the registry as a whole.
 */
#include "control/input/M5DedicatedSources.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCStringAdditions.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

// Surrounding blanks and outer slashes go, then one leading slash is put back: " //ch. 1/note
// [60]/ " becomes "/ch. 1/note [60]". Slashes inside the key stay as they are. A null string means
// nothing was left, which callers test with isNull().
QString stringByNormalizingAsDedicatedSourceKey(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype b = 0, e = t.size();
    while (b < e && t.at(b) == QLatin1Char('/'))
        ++b;
    // The bound at b matters for text made only of slashes: with "///" the first loop takes b to
    // 3, and this one must not step back past it.
    while (e > b && t.at(e - 1) == QLatin1Char('/'))
        --e;
    if (b == e)
        return QString();
    return QLatin1Char('/') + t.mid(b, e - b);
}

// The null legacy key means there is no older store to convert, and the final flag turns on the
// check for reserved first components.
M5DedicatedSourceKind M5DedicatedSourceKind::osc()
{
    return {QStringLiteral("OSC"), QStringLiteral("Dedicated OSC"), QStringLiteral("OSCDedicatedDict"),
            QStringLiteral("OSCDedicatedNotesDict"), QString(), QStringLiteral("Ded. OSC %1"), true};
}

// Has a legacy key, so a load that finds no map under the current key converts the older store
// instead.
M5DedicatedSourceKind M5DedicatedSourceKind::midi()
{
    return {QStringLiteral("MIDI"), QStringLiteral("Dedicated MIDI"), QStringLiteral("_MIDIDedicatedDict"),
            QStringLiteral("_MIDIDedicatedNotesDict"), QStringLiteral("MIDIDedicatedDict"),
            QStringLiteral("Ded. MIDI %1"), false};
}

namespace {

QStringList components(const QString& path)
{
    return OSCAddressSpace::addressArrayForString(path);
}

} // namespace

// A null space or null defaults falls back to the shared instance. Nothing is loaded here: the
// registry stays empty until a load or an edit fills it.
M5DedicatedSources::M5DedicatedSources(M5DedicatedSourceKind kind, std::shared_ptr<OSCAddressSpace> space,
                                       UserDefaults* defaults)
    : kind_(std::move(kind))
    , space_(space ? std::move(space) : OSCAddressSpace::mainAddressSpace())
    , defaults_(defaults ? defaults : &UserDefaults::standardUserDefaults())
{
}

// --- lookups

QString M5DedicatedSources::_publishedNameForSourceKey(const QString& key) const
{
    // Reads the published map without taking lock_, so a lookup sees either the whole old map or
    // the whole new one. The pointer is null until something has been published. The key is not
    // normalised here, so it has to arrive in normalised form to match.
    const auto sources = publishedSources_.load();
    if (!sources)
        return QString();
    const auto it = sources->constFind(key);
    return it == sources->constEnd() ? QString() : it.value();
}

// Shares the map's data: the next edit copies sources_, never the published one.
void M5DedicatedSources::publishSources()
{
    // Callers hold lock_ and call this after every change to sources_; without it lookups would go
    // on answering from the previous map.
    publishedSources_.publish(std::make_shared<const QMap<QString, QString>>(sources_));
}

// Names are unique only by exact spelling, so "Kick" and "kick" may both be registered. The scan
// then returns whichever comes first in key order.
QString M5DedicatedSources::sourceKeyForPublishedNameIgnoringCase(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    std::lock_guard g(lock_);
    for (auto it = sources_.constBegin(); it != sources_.constEnd(); ++it) {
        if (it.value().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return QString();
}

QVariantMap M5DedicatedSources::dedicatedSourcesSnapshot() const
{
    std::lock_guard g(lock_);
    QVariantMap out;
    for (auto it = sources_.constBegin(); it != sources_.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantMap M5DedicatedSources::dedicatedNotesSnapshot() const
{
    std::lock_guard g(lock_);
    QVariantMap out;
    for (auto it = notes_.constBegin(); it != notes_.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QString M5DedicatedSources::plainAddressForSourceKey(const QString& key) const
{
    // The key brings its own leading slash, hence none between the two places: "/ch. 1/note [60]"
    // gives "/MIDI/ch. 1/note [60]". Passing both values in one arg() call keeps a "%1" inside a
    // key as plain text.
    return QStringLiteral("/%1%2").arg(kind_.plainKind, key);
}

QString M5DedicatedSources::dedicatedAddressForPublishedName(const QString& name) const
{
    return QStringLiteral("/%1/%2").arg(kind_.dedicatedKind, name);
}

// Node moves work on component lists, so that a key or name with stray slashes still lands on
// the one node its address means.
QStringList M5DedicatedSources::plainPath(const QString& key) const
{
    return QStringList{kind_.plainKind} + components(key);
}

QStringList M5DedicatedSources::dedicatedPath(const QString& name) const
{
    return QStringList{kind_.dedicatedKind} + components(name);
}

// --- edits

bool M5DedicatedSources::keyRefused(const QString& normalizedKey) const
{
    // The null test comes first and covers both kinds; reserved first components matter only to a
    // kind that sets the flag.
    return normalizedKey.isNull() || (kind_.reservesFirstComponents && _sourceKeyIsReserved(normalizedKey));
}

// A name made only of slashes would address the top node of the dedicated kind itself.
bool M5DedicatedSources::nameRefused(const QString& name)
{
    return name.isEmpty() || components(name).isEmpty();
}

void M5DedicatedSources::placeDedicated(const QString& key, const QString& name)
{
    const QStringList plain = plainPath(key);
    const QStringList dedicated = dedicatedPath(name);
    // An existing plain node is renamed, so it carries on under the dedicated address. If the
    // source has no node yet, the dedicated one is created straight away.
    if (space_->findNodeForAddressArray(plain))
        space_->renameAddressArray(plain, dedicated);
    else
        space_->findNodeForAddressArray(dedicated, true);
}

void M5DedicatedSources::moveDedicatedBackToPlain(const QString& key, const QString& name)
{
    // No node at the dedicated address: the rename changes nothing.
    space_->renameAddressArray(dedicatedPath(name), plainPath(key));
}

// Returns false and changes nothing if the key or name is refused, the key is already dedicated,
// or another key has the name. The checks and the insert share one lock, so two threads cannot
// both claim the same name.
bool M5DedicatedSources::dedicateSourceKey(const QString& key, const QString& asPublishedName)
{
    const QString nk = normalizedSourceKey(key);
    if (keyRefused(nk) || nameRefused(asPublishedName))
        return false;
    {
        std::lock_guard g(lock_);
        if (sources_.contains(nk))
            return false;
        for (const QString& used : std::as_const(sources_)) {
            if (used == asPublishedName)
                return false;
        }
        sources_.insert(nk, asPublishedName);
        publishSources();
    }
    placeDedicated(nk, asPublishedName);
    // The snapshots taken for saving lock the registry themselves, so this comes after the block
    // above has let go of it.
    saveDedicatedToDefaults();
    return true;
}

// Only an existing entry can be renamed, so reserved components need no second check here. Asking
// for the name the entry already has returns false, with no node moved and nothing saved.
bool M5DedicatedSources::renameDedicatedSourceKey(const QString& key, const QString& toPublishedName)
{
    const QString nk = normalizedSourceKey(key);
    if (nk.isNull() || nameRefused(toPublishedName))
        return false;
    QString oldName;
    {
        std::lock_guard g(lock_);
        const auto it = sources_.find(nk);
        if (it == sources_.end() || it.value() == toPublishedName)
            return false;
        for (const QString& used : std::as_const(sources_)) {
            if (used == toPublishedName)
                return false;
        }
        // Copied before the entry is overwritten, because the node still sits at the old name's
        // address and has to be found there.
        oldName = it.value();
        it.value() = toPublishedName;
        publishSources();
    }
    space_->renameAddressArray(dedicatedPath(oldName), dedicatedPath(toPublishedName));
    saveDedicatedToDefaults();
    return true;
}

// Keeps the published name but ties it to another key, and takes the note along. False if no key
// has the name, if the key is unchanged, or if the new key is already dedicated.
bool M5DedicatedSources::repointDedicatedPublishedName(const QString& name, const QString& toSourceKey)
{
    const QString nk = normalizedSourceKey(toSourceKey);
    if (keyRefused(nk) || nameRefused(name))
        return false;
    QString oldKey;
    {
        std::lock_guard g(lock_);
        for (auto it = sources_.constBegin(); it != sources_.constEnd(); ++it) {
            if (it.value() == name) {
                oldKey = it.key();
                break;
            }
        }
        // Stored keys are never null, so a null oldKey can only mean that the search found
        // nothing.
        if (oldKey.isNull() || oldKey == nk || sources_.contains(nk))
            return false;
        sources_.remove(oldKey);
        sources_.insert(nk, name);
        publishSources();
        const auto note = notes_.find(oldKey);
        if (note != notes_.end()) {
            // The text is copied out first, since erasing the entry ends the iterator's life.
            const QString text = note.value();
            notes_.erase(note);
            notes_.insert(nk, text);
        }
    }
    // The order matters: the new key's plain node must exist before the dedicated node leaves.
    space_->findNodeForAddressArray(plainPath(nk), true);
    // Moving "Kick" from note 60 to note 61 first sends the node at "/Dedicated MIDI/Kick" back to
    // "/MIDI/ch. 1/note [60]". That frees the address for the node of note 61, which the next line
    // moves in.
    space_->renameAddressArray(dedicatedPath(name), plainPath(oldKey));
    space_->renameAddressArray(plainPath(nk), dedicatedPath(name));
    saveDedicatedToDefaults();
    return true;
}

void M5DedicatedSources::removeDedicatedSourceKey(const QString& key)
{
    removeDedicatedSourceKeys(QStringList{key});
}

// Nodes move key by key, but the defaults are written once at the end, and not at all if no key
// matched. A key listed twice is harmless: the second time it has no entry and is skipped.
void M5DedicatedSources::removeDedicatedSourceKeys(const QStringList& keys)
{
    bool removedAny = false;
    for (const QString& key : keys) {
        const QString nk = normalizedSourceKey(key);
        if (nk.isNull())
            continue;
        QString name;
        {
            std::lock_guard g(lock_);
            const auto it = sources_.find(nk);
            if (it == sources_.end())
                continue;
            // The name is needed after the erase, to find the node that goes back to its plain
            // address.
            name = it.value();
            sources_.erase(it);
            publishSources();
            notes_.remove(nk);
        }
        moveDedicatedBackToPlain(nk, name);
        removedAny = true;
    }
    if (removedAny)
        saveDedicatedToDefaults();
}

// Notes exist only for dedicated keys; for others the call does nothing. Text that is blank after
// trimming deletes the note, and the defaults are written only if something really changed.
void M5DedicatedSources::setNote(const QString& note, const QString& forSourceKey)
{
    const QString nk = normalizedSourceKey(forSourceKey);
    if (nk.isNull())
        return;
    const QString text = note.trimmed();
    bool changed = false;
    {
        std::lock_guard g(lock_);
        if (!sources_.contains(nk))
            return;
        const auto it = notes_.find(nk);
        if (text.isEmpty()) {
            if (it != notes_.end()) {
                notes_.erase(it);
                changed = true;
            }
        } else if (it == notes_.end() || it.value() != text) {
            notes_.insert(nk, text);
            changed = true;
        }
    }
    if (changed)
        saveDedicatedToDefaults();
}

// Replaces the registry rather than merging into it: filter the input, send the old nodes back to
// plain, swap the maps, then place the new nodes. It does not save. Without a notes argument the
// present notes stay, as far as their keys are still dedicated.
void M5DedicatedSources::applyDedicatedDict(const QVariantMap& sources, const std::optional<QVariantMap>& notes)
{
    // The registry comes from files and the defaults: keep only entries every edit could have
    // made (normalised keys, one key per name), so that each stays reachable by the editors.
    QMap<QString, QString> newSources;
    QSet<QString> names;
    int dropped = 0;
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        const QString nk = normalizedSourceKey(it.key());
        // A value that is not a string turns into a null name, which the next test drops.
        const QString name = it.value().typeId() == QMetaType::QString ? it.value().toString() : QString();
        // On a clash the first entry in map order wins: "/a" and "a/" both normalise to "/a", so
        // the second is counted as dropped.
        if (keyRefused(nk) || nameRefused(name) || newSources.contains(nk) || names.contains(name)) {
            ++dropped;
            continue;
        }
        newSources.insert(nk, name);
        names.insert(name);
    }
    if (dropped > 0)
        PLLog("\t\terr: %d unusable %s dedicated sources dropped", dropped, qPrintable(kind_.plainKind));

    QMap<QString, QString> newNotes;
    if (notes) {
        for (auto it = notes->constBegin(); it != notes->constEnd(); ++it) {
            const QString text = it.value().typeId() == QMetaType::QString ? it.value().toString().trimmed() : QString();
            const QString nk = normalizedSourceKey(it.key());
            if (!nk.isNull() && !text.isEmpty())
                newNotes.insert(nk, text);
        }
    }

    QMap<QString, QString> old;
    {
        std::lock_guard g(lock_);
        old = sources_;
    }
    // All old nodes go back before new ones are placed, so a name that passes from one key to
    // another finds its dedicated address free.
    for (auto it = old.constBegin(); it != old.constEnd(); ++it)
        moveDedicatedBackToPlain(it.key(), it.value());

    {
        std::lock_guard g(lock_);
        sources_ = newSources;
        publishSources();
        if (notes)
            notes_ = newNotes;
        // A note must not outlive its source, whether it was just loaded or was there before.
        for (auto it = notes_.begin(); it != notes_.end();) {
            if (sources_.contains(it.key()))
                ++it;
            else
                it = notes_.erase(it);
        }
    }

    if (newSources.isEmpty())
        return;
    space_->findNodeForAddressArray(QStringList{kind_.dedicatedKind}, true);
    for (auto it = newSources.constBegin(); it != newSources.constEnd(); ++it)
        placeDedicated(it.key(), it.value());
}

// --- defaults

void M5DedicatedSources::saveDedicatedToDefaults()
{
    defaults_->setObject(dedicatedSourcesSnapshot(), kind_.sourcesDefaultsKey);
    defaults_->setObject(dedicatedNotesSnapshot(), kind_.notesDefaultsKey);
    defaults_->synchronize();
}

void M5DedicatedSources::clearDedicatedFromDefaults()
{
    // An empty registry leaves no key for a note to belong to, so this empties the notes too, and
    // the save then stores two empty maps.
    applyDedicatedDict(QVariantMap());
    saveDedicatedToDefaults();
}

void M5DedicatedSources::loadDedicatedFromDefaults()
{
    QVariantMap sources;
    const QVariant stored = defaults_->objectForKey(kind_.sourcesDefaultsKey);
    // The type decides, not the content: a stored empty map is taken as it is, and the older store
    // is not converted again.
    if (stored.typeId() == QMetaType::QVariantMap)
        sources = stored.toMap();
    else if (!kind_.legacySourcesDefaultsKey.isNull())
        sources = convertedLegacySources(defaults_->dictionaryForKey(kind_.legacySourcesDefaultsKey));
    applyDedicatedDict(sources, defaults_->dictionaryForKey(kind_.notesDefaultsKey));
}

// The older MIDI store counted channels from 0: "/ch. 0/note [60]" is today's "/ch. 1/note [60]".
// Timecode keys ("/<device>/MTC") name a device, whose digits are no channel: they stay.
QVariantMap M5DedicatedSources::convertedLegacySources(const QVariantMap& legacy)
{
    // Each match covers one run of digits with the text around it, so the number of matches is the
    // number of runs: one in "ch. 0", two in "a1b2". Only a component with exactly one run is
    // renumbered.
    static const QRegularExpression digits(QStringLiteral("[^0-9]*([0-9]+)[^0-9]*"));
    QVariantMap out;
    for (auto it = legacy.constBegin(); it != legacy.constEnd(); ++it) {
        QString key = it.key();
        QStringList comps = components(key);
        if (!comps.isEmpty() && comps.last() != QLatin1String("MTC")) {
            QString& channel = comps.first();
            QList<QRegularExpressionMatch> matches;
            for (auto m = digits.globalMatch(channel); m.hasNext();)
                matches.append(m.next());
            bool ok = false;
            const qint64 n = matches.size() == 1 ? matches.first().captured(1).toLongLong(&ok) : 0;
            // A run too long for toLongLong leaves ok false, and the limit keeps n + 1 within an
            // int. In both cases the key is kept unchanged.
            if (ok && n < std::numeric_limits<int>::max()) {
                const QRegularExpressionMatch& m = matches.first();
                // Only the captured digits are replaced, so "ch. 9" becomes "ch. 10". As channel
                // refers into comps, the join below picks up the change.
                channel.replace(m.capturedStart(1), m.capturedLength(1), QString::number(n + 1));
                key = stringBySanitizingForOSCPath(QLatin1Char('/') + comps.join(QLatin1Char('/')));
            }
        }
        // If two old keys end up the same, the first one in map order is kept.
        if (!out.contains(key))
            out.insert(key, it.value());
    }
    return out;
}

// Counts up from 1 until a name is free both as a node and in the registry, for example "Ded. MIDI
// 2" when the first is taken. The name is not reserved, so dedicateSourceKey can still refuse it
// if another thread gets there first.
QString M5DedicatedSources::getUniqueDedicatedName() const
{
    for (int n = 1;; ++n) {
        const QString name = kind_.defaultNameFormat.arg(n);
        if (space_->findNodeForAddressArray(dedicatedPath(name)))
            continue;
        std::lock_guard g(lock_);
        bool used = false;
        for (const QString& v : std::as_const(sources_)) {
            if (v == name) {
                used = true;
                break;
            }
        }
        if (!used)
            return name;
    }
}

// --- keys

QString M5DedicatedSources::normalizedSourceKey(const QString& key)
{
    return stringByNormalizingAsDedicatedSourceKey(key);
}

QStringList M5DedicatedSources::reservedFirstComponents()
{
    return {QStringLiteral("Mirx"), QStringLiteral("OSCQUERY")};
}

// Only the first component counts, and case matters: "/OSCQUERY/x" is reserved, "/x/OSCQUERY" is
// not. A key without components counts as reserved as well.
bool M5DedicatedSources::_sourceKeyIsReserved(const QString& key)
{
    const QStringList comps = components(key);
    return comps.isEmpty() || reservedFirstComponents().contains(comps.first());
}
