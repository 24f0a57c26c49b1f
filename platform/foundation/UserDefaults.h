#pragma once
// The user's settings, by the literal keys the system uses ("defaultCanvasFPS"). Values keep
// their property-list types (bool, integer, real, string, data, date, array, dictionary). Stored as
// a property list "<config dir>/Mirx/Defaults.plist" ($XDG_CONFIG_HOME, or MIRX_CONFIG_DIR in
// tests), written atomically. Lookups fall back to the registration domain. Thread-safe.
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    // A store on a file of its own (tests, restarts); the standard one uses defaultFilePath().
    explicit UserDefaults(const QString& filePath);
    static QString defaultFilePath();

    void registerDefaults(const QVariantMap& defaults);

    QVariant objectForKey(const QString& key) const;        // invalid QVariant when absent
    bool hasKey(const QString& key) const;                   // set by the user, not registered
    bool boolForKey(const QString& key) const;               // false when absent or not a number/bool
    qint64 integerForKey(const QString& key) const;          // 0 when absent or not a number
    double doubleForKey(const QString& key) const;           // 0 when absent or not a number
    QString stringForKey(const QString& key) const;          // null when absent or not a string
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key);   // an invalid value removes the key
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Writes pending changes now; also runs shortly after each change and at exit.
    bool synchronize();
    // Reads the file again, dropping unsaved changes (a test's "restart").
    void reload();

    QString filePath() const { return path_; }

private:
    QString path_;
    mutable QMutex lock_;
    QVariantMap values_;
    QVariantMap registered_;
    bool dirty_ = false;
};
