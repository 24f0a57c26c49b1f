/*
 * Lists, edits, detects, imports and exports the dedicated sources of one kind, MIDI or OSC. The
 * owner holds the data: source keys mapped to published names, and notes by the same keys. Reads
 * work on snapshots and edits are passed to the owner, whose refusal comes back as false or an
 * empty key. Detection takes two steps: a key is worked out on the posting thread, then
 * takeDetectedKey adds it. An import is first read and described, then given to replaceAll or
 * merge. Without an owner, lists are empty and edits do nothing.
 */
#include "prefs/models/PrefsDedicatedSources.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/PLDedicatedSourceCSV.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QSet>

#include <algorithm>

namespace {

// Zero takes the "s" too: "0 sources", "1 source", "2 sources".
QString plural(qsizetype n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

} // namespace

PrefsDedicatedSources::PrefsDedicatedSources(Kind kind, std::shared_ptr<M5DedicatedSourcesOwner> owner)
    : kind_(kind), owner_(std::move(owner))
{
}

// More than a display word: detection compares it with the first part of an address, so changing
// the text would stop sources from being detected.
QString PrefsDedicatedSources::plainKind() const
{
    return kind_ == Kind::MIDI ? QStringLiteral("MIDI") : QStringLiteral("OSC");
}

// The search matches key, name or note, ignoring case; an empty search keeps every row.
QList<PrefsDedicatedSources::Row> PrefsDedicatedSources::rows(const QString& search) const
{
    QList<Row> out;
    if (!owner_)
        return out;
    const QVariantMap sources = owner_->dedicatedSourcesSnapshot();
    const QVariantMap notes = owner_->dedicatedNotesSnapshot();
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        // A key without a note gets an empty one.
        Row r{it.key(), it.value().toString(), notes.value(it.key()).toString()};
        if (!search.isEmpty() && !r.key.contains(search, Qt::CaseInsensitive)
            && !r.name.contains(search, Qt::CaseInsensitive) && !r.note.contains(search, Qt::CaseInsensitive))
            continue;
        out.append(r);
    }
    // Names that differ only in case compare equal here. The stable sort leaves them in the key
    // order of the map, so the list does not reshuffle between calls.
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// Counts all sources, whatever search the rows are shown with.
int PrefsDedicatedSources::count() const
{
    return owner_ ? int(owner_->dedicatedSourcesSnapshot().size()) : 0;
}

QVariantMap PrefsDedicatedSources::mappings() const
{
    return owner_ ? owner_->dedicatedSourcesSnapshot() : QVariantMap();
}

// --- detection

void PrefsDedicatedSources::startDetecting()
{
    // A second start must not set the count of the running detection back to 0.
    if (detecting_)
        return;
    detecting_ = true;
    detectAdded_ = 0;
}

void PrefsDedicatedSources::stopDetecting()
{
    // detectAdded_ is kept, so the status still tells how many were added until the next start.
    detecting_ = false;
}

QString PrefsDedicatedSources::detectButtonTitle() const
{
    return detecting_ ? QStringLiteral("Stop Detecting") : QStringLiteral("Detect New");
}

QString PrefsDedicatedSources::detectStatusText() const
{
    // Once something was added the count replaces the waiting text, also while detection goes on.
    if (detectAdded_ > 0)
        return QStringLiteral("Added %1 source%2").arg(detectAdded_).arg(plural(detectAdded_));
    if (detecting_)
        return kind_ == Kind::MIDI ? QStringLiteral("Waiting for MIDI…") : QStringLiteral("Waiting for OSC…");
    return QString();
}

// Turns "/MIDI/ch. 5/ctrl [7]" into "/ch. 5/ctrl [7]" when the kind is MIDI. Empty for an address
// of another kind or a source that already has a published name. It reads neither detecting_ nor
// detectAdded_, so those stay with takeDetectedKey.
QString PrefsDedicatedSources::detectedKeyOnPostingThread(const QString& fullAddress) const
{
    if (!owner_)
        return QString();
    const QStringList parts = OSCAddressSpace::addressArrayForString(fullAddress);
    // Two parts at least: "/MIDI" alone would leave no key.
    if (parts.size() < 2 || parts.first() != plainKind())
        return QString();
    const QString key = QLatin1Char('/') + parts.mid(1).join(QLatin1Char('/'));
    return owner_->_publishedNameForSourceKey(key).isNull() ? key : QString();
}

// Checks again what may have changed since the key was worked out. A source that sends several
// messages in a row can deliver its key more than once, and only the first adds it; detection may
// also have been stopped meanwhile.
bool PrefsDedicatedSources::takeDetectedKey(const QString& key)
{
    if (!detecting_ || !owner_ || key.isEmpty() || owner_->dedicatedSourcesSnapshot().contains(key))
        return false;
    if (!owner_->dedicateSourceKey(key, owner_->getUniqueDedicatedName()))
        return false;
    // Counted only after the owner took the key, so the status never includes a refused one.
    ++detectAdded_;
    return true;
}

// --- edits

QString PrefsDedicatedSources::addNewSource()
{
    if (!owner_)
        return QString();
    const QVariantMap sources = owner_->dedicatedSourcesSnapshot();
    QString key = QStringLiteral("/new source");
    // The first has no number, then counting starts at 2: with "/new source" and "/new source 2"
    // there, the result is "/new source 3".
    for (int n = 2; sources.contains(key); ++n)
        key = QStringLiteral("/new source %1").arg(n);
    return owner_->dedicateSourceKey(key, owner_->getUniqueDedicatedName()) ? key : QString();
}

// A blank name is replaced by a unique one from the owner. The note is set last, so that a refused
// source does not leave a note behind.
bool PrefsDedicatedSources::createSource(const QString& key, const QString& name, const QString& note)
{
    if (!owner_)
        return false;
    const QString n = name.trimmed().isEmpty() ? owner_->getUniqueDedicatedName() : name.trimmed();
    if (!owner_->dedicateSourceKey(key, n))
        return false;
    owner_->setNote(note, key);
    return true;
}

// Moves the key, then renames, then sets the note. The steps are independent: false means that at
// least one was refused, and the others may still have been applied.
bool PrefsDedicatedSources::applyEdit(const QString& oldKey, const QString& oldName, const QString& key,
                                      const QString& name, const QString& note)
{
    if (!owner_)
        return false;
    // The key the source has at this moment. It changes only when the move succeeds, so the rename
    // and the note reach the source either way.
    QString current = M5DedicatedSourcesOwner::normalizedSourceKey(oldKey);
    bool ok = true;
    const QString received = M5DedicatedSourcesOwner::normalizedSourceKey(key);
    if (received != current) {
        // The source is found by its old name, so this has to come before the rename.
        if (owner_->repointDedicatedPublishedName(oldName, received))
            current = received;
        else
            ok = false;
    }
    // A blank or unchanged name leaves the old one and does not count as a failure.
    const QString n = name.trimmed();
    if (!n.isEmpty() && n != oldName && !owner_->renameDedicatedSourceKey(current, n))
        ok = false;
    owner_->setNote(note, current);
    return ok;
}

// True also when the text gives no key or the same key: nothing is changed. With an owner, false
// means it refused the move.
bool PrefsDedicatedSources::setSourceText(const Row& row, const QString& text)
{
    if (!owner_)
        return false;
    const QString key = M5DedicatedSourcesOwner::normalizedSourceKey(text);
    if (key.isNull() || key == row.key)
        return true;
    return owner_->repointDedicatedPublishedName(row.name, key);
}

// Empty text keeps the name and answers true, like an unchanged one.
bool PrefsDedicatedSources::setNameText(const Row& row, const QString& text)
{
    if (!owner_)
        return false;
    if (text.isEmpty() || text == row.name)
        return true;
    return owner_->renameDedicatedSourceKey(row.key, text);
}

void PrefsDedicatedSources::setNoteText(const Row& row, const QString& text)
{
    if (owner_)
        owner_->setNote(text, row.key);
}

void PrefsDedicatedSources::remove(const QStringList& keys)
{
    if (owner_ && !keys.isEmpty())
        owner_->removeDedicatedSourceKeys(keys);
}

void PrefsDedicatedSources::clearAll()
{
    if (owner_ && count() > 0)
        owner_->clearDedicatedFromDefaults();
}

QString PrefsDedicatedSources::clearAllMessage() const
{
    const int n = count();
    return QStringLiteral("Clear all %1 dedicated %2 source%3?").arg(n).arg(plainKind(), plural(n));
}

QString PrefsDedicatedSources::clearAllInfo() const
{
    return QStringLiteral("The sources move back to their normal %1 locations.  Controls mapped to the dedicated "
                          "names will stop responding.")
        .arg(plainKind());
}

// --- files

QString PrefsDedicatedSources::exportFileName() const
{
    return QStringLiteral("Mirx Dedicated %1 Sources.csv").arg(plainKind());
}

QString PrefsDedicatedSources::importPanelMessage() const
{
    return QStringLiteral("Select a dedicated %1 sources CSV file to import").arg(plainKind());
}

// Changes nothing in the owner; it reads the file and words the question for the user. nullopt
// when the file cannot be read, with error handed to the reader.
std::optional<PrefsDedicatedSources::Import> PrefsDedicatedSources::readImport(const QString& path, PLError* error) const
{
    // The reserved first components apply to OSC keys only; MIDI passes an empty list.
    const QStringList reserved = kind_ == Kind::OSC ? M5DedicatedSources::reservedFirstComponents() : QStringList();
    const std::optional<QVariantMap> read = PLDedicatedSourceCSV::readMappingsFromURL(path, reserved, error);
    if (!read)
        return std::nullopt;
    Import im;
    im.mappings = read->value(QStringLiteral("mappings")).toMap();
    im.notes = read->value(QStringLiteral("notes")).toMap();
    const qsizetype n = im.mappings.size();
    qsizetype midiLike = 0;
    // How many keys look like MIDI. For a MIDI import the rest are suspicious, for an OSC import
    // these are.
    for (auto it = im.mappings.constBegin(); it != im.mappings.constEnd(); ++it)
        midiLike += M5MIDIManager::sourceKeyLooksLikeMIDISource(it.key()) ? 1 : 0;
    const int existing = count();
    im.message = QStringLiteral("Import %1 dedicated %2 source%3?").arg(n).arg(plainKind(), plural(n));
    im.info = QStringLiteral("\"Replace All\" discards the %1 existing mapping%2.  \"Merge\" keeps them- if a source "
                             "appears in both, the file's version wins.")
                  .arg(existing)
                  .arg(plural(existing));
    if (kind_ == Kind::MIDI) {
        // With 5 sources of which 4 look like MIDI this is 1, which gets the singular text; 0
        // gives no warning.
        const qsizetype odd = n - midiLike;
        if (odd == 1)
            im.info += QStringLiteral("\n\nWarning: one of these sources doesn't look like a MIDI source (e.g. \"/ch. 5/ctrl "
                                      "[7]\") and might not work as expected.");
        else if (odd > 1)
            im.info += QStringLiteral("\n\nWarning: %1 of these sources don't look like MIDI sources (e.g. \"/ch. 5/ctrl "
                                      "[7]\") and might not work as expected.")
                           .arg(odd);
    } else if (midiLike != 0 && midiLike == n) {
        // Tested before the single case, so a file whose only source looks like MIDI gets this
        // text. The check for 0 keeps an empty file, where 0 equals 0, from being warned about.
        im.info += QStringLiteral("\n\nWarning: all of these sources look like MIDI mappings- this file may have been meant "
                                  "for the MIDI pane's \"Import CSV…\".");
    } else if (midiLike == 1) {
        im.info += QStringLiteral("\n\nWarning: one of these sources looks like a MIDI mapping and may have been meant for "
                                  "the MIDI pane's \"Import CSV…\".");
    } else if (midiLike > 1) {
        im.info += QStringLiteral("\n\nWarning: %1 of these sources look like MIDI mappings and may have been meant for the "
                                  "MIDI pane's \"Import CSV…\".")
                       .arg(midiLike);
    }
    return im;
}

void PrefsDedicatedSources::replaceAll(const Import& file)
{
    if (!owner_)
        return;
    // The file's sources and notes become the whole set. Saving comes second so that the new set
    // is what gets stored.
    owner_->applyDedicatedDict(file.mappings, file.notes);
    owner_->saveDedicatedToDefaults();
}

// Builds the result on copies and hands it over only when no name occurs twice; on false the owner
// is untouched. With "/a" named "Fader" here and "/b" named "Fader" in the file, the answer is
// false.
bool PrefsDedicatedSources::merge(const Import& file)
{
    if (!owner_)
        return false;
    QVariantMap sources = owner_->dedicatedSourcesSnapshot();
    // insert overwrites, which is how the file's version wins for a key in both.
    for (auto it = file.mappings.constBegin(); it != file.mappings.constEnd(); ++it)
        sources.insert(it.key(), it.value());
    // Names are checked on the merged result, not between the two sides: if the file renames "/a"
    // from "X" to "Y" and gives "X" to "/b", there is no conflict.
    QSet<QString> names;
    for (const QVariant& v : std::as_const(sources)) {
        const QString n = v.toString();
        if (names.contains(n))
            return false;
        names.insert(n);
    }
    QVariantMap notes = owner_->dedicatedNotesSnapshot();
    // A key that has no entry in the file's notes keeps the note it had.
    for (auto it = file.notes.constBegin(); it != file.notes.constEnd(); ++it)
        notes.insert(it.key(), it.value());
    owner_->applyDedicatedDict(sources, notes);
    owner_->saveDedicatedToDefaults();
    return true;
}

QString PrefsDedicatedSources::mergeConflictMessage()
{
    return QStringLiteral("Couldn't merge the CSV file");
}

QString PrefsDedicatedSources::mergeConflictInfo()
{
    return QStringLiteral("The merged result would have two sources with the same data source name.  Rename the "
                          "conflicting entries and try again, or use \"Replace All\".");
}

// The mappings are the caller's and may come from an earlier call of mappings(); the notes are
// those of the moment of writing.
bool PrefsDedicatedSources::exportTo(const QString& path, const QVariantMap& mappings, PLError* error) const
{
    return PLDedicatedSourceCSV::writeMappings(mappings, owner_ ? owner_->dedicatedNotesSnapshot() : QVariantMap(), path,
                                               error);
}
