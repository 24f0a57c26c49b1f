#pragma once
// The user's settings, by the literal keys the system uses ("defaultCanvasFPS"). Values keep
// their property-list types (bool, integer, real, string, data, date, array, dictionary). Stored as
// a property list "<config dir>/Mirx/Defaults.plist" ($XDG_CONFIG_HOME, or MIRX_CONFIG_DIR in
// tests), written atomically. Lookups fall back to the registration domain. Thread-safe: reads
// never wait on disk. A file that cannot be parsed is logged, kept aside as
// "Defaults.plist.corrupt" and replaced by an empty store.
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    // A store on a file of its own (tests, restarts); the standard one uses defaultFilePath().
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();   // writes pending changes
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    static QString defaultFilePath();

    void registerDefaults(const QVariantMap& defaults);

    QVariant objectForKey(const QString& key) const;        // invalid QVariant when absent
    bool hasKey(const QString& key) const;                   // set by the user, not registered
    // Read as PLSnapshotValue reads: the empty value when absent or unusable (NaN is no number).
    bool boolForKey(const QString& key) const;               // false
    qint64 integerForKey(const QString& key) const;          // 0
    double doubleForKey(const QString& key) const;           // 0
    QString stringForKey(const QString& key) const;          // null
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key);   // an invalid value removes the key
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Writes pending changes now; also runs shortly after each change (on the main thread's event
    // loop) and when the store is destroyed (the standard one at exit).
    bool synchronize();
    // Reads the file again, dropping unsaved changes (a test's "restart"). Values that are not
    // property-list values are refused by the setters with a log line.
    void reload();

    QString filePath() const { return path_; }

private:
    struct SaveTicket;   // lets a queued save find out that the store is gone
    void load();
    void changed();

    QString path_;
    mutable QMutex lock_;   // values_, registered_, dirty_, saveScheduled_
    QVariantMap values_;
    QVariantMap registered_;
    bool dirty_ = false;
    bool saveScheduled_ = false;
    QMutex saveLock_;       // one writer at a time; taken before lock_, never inside it
    std::shared_ptr<SaveTicket> ticket_;
};
