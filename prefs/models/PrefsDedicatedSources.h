#pragma once
// The dedicated-source table of the MIDI and the OSC pane over their manager's registry: the rows
// as shown (filtered by the search text, ordered by name), detection of new sources, adding,
// cell edits, removal, clearing, and the CSV import (replace or merge) and export with the texts
// of their alerts. Refusals answer false; the pane beeps. Widget-free; main thread, except
// detectedKeyOnPostingThread.
#include "control/input/M5DedicatedSourcesOwner.h"
#include "platform/foundation/PLError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class PrefsDedicatedSources {
public:
    enum class Kind { MIDI, OSC };
    PrefsDedicatedSources(Kind kind, std::shared_ptr<M5DedicatedSourcesOwner> owner);

    Kind kind() const { return kind_; }
    QString plainKind() const;   // "MIDI", "OSC"
    bool hasOwner() const { return owner_ != nullptr; }

    struct Row {
        QString key, name, note;
        bool operator==(const Row&) const = default;
    };
    // Rows whose key, name or note holds `search` (ignoring case), by name ignoring case.
    QList<Row> rows(const QString& search = QString()) const;
    int count() const;

    // --- detection
    bool detecting() const { return detecting_; }
    int detectAddedCount() const { return detectAdded_; }
    void startDetecting();
    void stopDetecting();
    QString detectButtonTitle() const;
    QString detectStatusText() const;
    // The key a detected node's full address names, when it is not dedicated yet; null otherwise.
    // Any thread (reads the registry's lock-free copy).
    QString detectedKeyOnPostingThread(const QString& fullAddress) const;
    // On main: while detecting and still free, dedicates the key under a default name.
    bool takeDetectedKey(const QString& key);

    // --- edits
    // The OSC pane's plus: "/new source", else "/new source 2", 3, …; the new key or null.
    QString addNewSource();
    // The MIDI editor's Create: an empty name takes a default one; the note follows a success.
    bool createSource(const QString& key, const QString& name, const QString& note);
    // The MIDI editor's Apply on the row (oldKey, oldName).
    bool applyEdit(const QString& oldKey, const QString& oldName, const QString& key, const QString& name,
                   const QString& note);
    // Cell edits of a row; an entry that changes nothing is no refusal.
    bool setSourceText(const Row& row, const QString& text);
    bool setNameText(const Row& row, const QString& text);
    void setNoteText(const Row& row, const QString& text);
    void remove(const QStringList& keys);
    void clearAll();
    QString clearAllMessage() const;
    QString clearAllInfo() const;

    // --- files
    struct Import {
        QVariantMap mappings, notes;
        QString message, info;   // the question's texts
    };
    std::optional<Import> readImport(const QString& path, PLError* error) const;
    void replaceAll(const Import& file);
    // False, changing nothing, when two keys of the merged set would share one name.
    bool merge(const Import& file);
    static QString mergeConflictMessage();
    static QString mergeConflictInfo();
    QString exportFileName() const;   // "Mirx Dedicated MIDI Sources.csv"
    QString importPanelMessage() const;
    bool exportTo(const QString& path, const QVariantMap& mappings, PLError* error) const;
    QVariantMap mappings() const;

private:
    const Kind kind_;
    const std::shared_ptr<M5DedicatedSourcesOwner> owner_;
    bool detecting_ = false;
    int detectAdded_ = 0;
};
