#pragma once
// The registry of dedicated sources: incoming controls (OSC addresses, MIDI source keys) that the
// user gave a published name of their own, so that their messages reach /<dedicated kind>/<name>
// instead of the plain node /<plain kind><key>. Each published name may carry a free-text note.
// The OSC and the MIDI manager each own one instance, made with their kind, and forward these
// operations to it.
//
// Threads: edits come from the main thread (preferences, editors, file import); the receive paths
// read it on their input threads. One lock guards both dictionaries and is held only while they
// are read or written; node moves, defaults writes and any other call out happen after it is
// released. Each edit also publishes a copy of the sources that _publishedNameForSourceKey reads
// without a lock, so an input thread never waits on an edit. A message may still reach the plain node in the moment between an edit and its node move.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/basics/PLPublished.h"

#include <memory>
#include <mutex>
#include <optional>

class OSCAddressSpace;
class UserDefaults;

// "/" + the text trimmed of white space and line ends, then of its leading and trailing slashes;
// null when nothing is left (" /a/b/ " gives "/a/b", "/" and "  " give null). Any thread.
QString stringByNormalizingAsDedicatedSourceKey(const QString& text);

struct M5DedicatedSourceKind {
    QString plainKind;                 // "OSC"
    QString dedicatedKind;             // "Dedicated OSC"
    QString sourcesDefaultsKey;        // "OSCDedicatedDict"
    QString notesDefaultsKey;          // "OSCDedicatedNotesDict"
    QString legacySourcesDefaultsKey;  // MIDI: "MIDIDedicatedDict" (channels counted from 0); OSC: null
    QString defaultNameFormat;         // "Ded. OSC %1"
    bool reservesFirstComponents = false;   // OSC: keys under /Mirx and /OSCQUERY are refused

    static M5DedicatedSourceKind osc();
    static M5DedicatedSourceKind midi();
};

class M5DedicatedSources {
public:
    // Non-owning: `defaults` must outlive the registry (the standard store lives for the run).
    explicit M5DedicatedSources(M5DedicatedSourceKind kind,
                                std::shared_ptr<OSCAddressSpace> space = nullptr,   // main space
                                UserDefaults* defaults = nullptr);                  // standard store
    M5DedicatedSources(const M5DedicatedSources&) = delete;
    M5DedicatedSources& operator=(const M5DedicatedSources&) = delete;

    const M5DedicatedSourceKind& kind() const { return kind_; }
    const std::shared_ptr<OSCAddressSpace>& addressSpace() const { return space_; }

    // --- lookups (any thread)
    // The published name of the key exactly as given (no normalising), or null.
    QString _publishedNameForSourceKey(const QString& key) const;
    // The key whose published name equals `name` ignoring case, or null.
    QString sourceKeyForPublishedNameIgnoringCase(const QString& name) const;
    QVariantMap dedicatedSourcesSnapshot() const;   // key → published name
    QVariantMap dedicatedNotesSnapshot() const;     // key → note
    // "/" + plain kind + key ("/OSC/mixer/fader1"), and "/" + dedicated kind + "/" + name.
    QString plainAddressForSourceKey(const QString& key) const;
    QString dedicatedAddressForPublishedName(const QString& name) const;

    // --- edits (main thread); true when the registry changed. Each success is saved at once.
    bool dedicateSourceKey(const QString& key, const QString& asPublishedName);
    bool renameDedicatedSourceKey(const QString& key, const QString& toPublishedName);
    bool repointDedicatedPublishedName(const QString& name, const QString& toSourceKey);
    void removeDedicatedSourceKey(const QString& key);
    void removeDedicatedSourceKeys(const QStringList& keys);
    // A null or blank note removes the key's note. Only dedicated keys carry notes.
    void setNote(const QString& note, const QString& forSourceKey);
    // Replaces the whole registry; keys are stored as given. Without `notes` the current notes
    // stay; either way notes of keys that are not dedicated go. Not saved: the caller saves.
    void applyDedicatedDict(const QVariantMap& sources,
                            const std::optional<QVariantMap>& notes = std::nullopt);

    // --- defaults (main thread)
    void saveDedicatedToDefaults();
    void clearDedicatedFromDefaults();
    void loadDedicatedFromDefaults();

    // The first default name ("Ded. OSC 1", 2, …) that no key carries and no node occupies.
    QString getUniqueDedicatedName() const;

    // --- keys
    static QString normalizedSourceKey(const QString& key);
    static QStringList reservedFirstComponents();   // "Mirx", "OSCQUERY"
    // For a normalised key: true when it has no component or its first is reserved.
    static bool _sourceKeyIsReserved(const QString& key);

private:
    bool keyRefused(const QString& normalizedKey) const;
    static bool nameRefused(const QString& name);
    QStringList plainPath(const QString& key) const;
    QStringList dedicatedPath(const QString& name) const;
    // After the lock is released: the key's plain node moves to the name's dedicated address, or
    // that node is created; and back.
    void placeDedicated(const QString& key, const QString& name);
    void moveDedicatedBackToPlain(const QString& key, const QString& name);
    static QVariantMap convertedLegacySources(const QVariantMap& legacy);

    const M5DedicatedSourceKind kind_;
    const std::shared_ptr<OSCAddressSpace> space_;
    UserDefaults* const defaults_;   // non-owning, see the constructor

    // Under lock_, after each change of sources_.
    void publishSources();

    mutable std::mutex lock_;   // sources_, notes_; never held while calling out
    QMap<QString, QString> sources_;
    QMap<QString, QString> notes_;
    PLPublished<const QMap<QString, QString>> publishedSources_;   // what the input threads read
};
