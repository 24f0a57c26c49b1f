/*
 * Keeps settings in memory in two layers, stored values over registered defaults, and saves the
 * stored layer to a property list. A setter normalizes the value, changes the map under lock_,
 * marks it dirty and asks for a delayed save; synchronize() then writes a snapshot. saveLock_
 * covers a whole save or reload and is taken before lock_, which is held just for short work on
 * the maps. The typed getters go through objectForKey() and give a zero or empty value for a wrong
 * kind.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <mutex>

namespace {
constexpr int kSaveDelayMs = 1000;

// Where a file that cannot be read is moved, without replacing an earlier one.
QString corruptPathFor(const QString& path)
{
    // For Defaults.plist the names tried are Defaults.plist.corrupt, then .corrupt.2 up to
    // .corrupt.99. If all are taken the first is returned, and load() removes the old file there.
    const QString base = path + QStringLiteral(".corrupt");
    if (!QFileInfo::exists(base))
        return base;
    for (int i = 2; i < 100; ++i) {
        const QString p = base + QLatin1Char('.') + QString::number(i);
        if (!QFileInfo::exists(p))
            return p;
    }
    return base;
}
} // namespace

// Lets a timer that is still pending outlive the store. The timer holds a weak reference to it,
// and owner is read and cleared under its lock.
struct UserDefaults::SaveTicket {
    std::mutex lock;
    UserDefaults* owner = nullptr;   // non-owning; cleared by the store's destructor
};

UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(defaultFilePath());
    return defaults;
}

QString UserDefaults::defaultFilePath()
{
    QString root = qEnvironmentVariable("MIRX_CONFIG_DIR");
    // An unset or relative MIRX_CONFIG_DIR gives way to the platform's config folder. With
    // /tmp/cfg/ the result is /tmp/cfg/Mirx/Defaults.plist, cleanPath dropping the doubled slash.
    if (!QDir::isAbsolutePath(root))
        root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(root + QStringLiteral("/Mirx/Defaults.plist"));
}

UserDefaults::UserDefaults(const QString& filePath)
    : path_(filePath), ticket_(std::make_shared<SaveTicket>())
{
    ticket_->owner = this;
    QMutexLocker g(&lock_);
    load();
}

UserDefaults::~UserDefaults()
{
    {
        // Waits for a queued save that is running right now.
        std::lock_guard<std::mutex> g(ticket_->lock);
        ticket_->owner = nullptr;
    }
    // Writes changes whose timer has not fired yet; with nothing dirty it returns at once.
    synchronize();
    // Comes after the save, which may itself log a failure through this object.
    PLLogRepeats::shared().flush();
}

// Called with lock_ held.
void UserDefaults::load()
{
    // Cleared before reading, so each early return below leaves an empty, unchanged store.
    values_.clear();
    dirty_ = false;
    if (!QFileInfo::exists(path_))
        return;
    PLError error;
    const QVariant v = PLPropertyList::readFile(path_, &error);
    if (v.metaType().id() == QMetaType::QVariantMap) {
        values_ = v.toMap();
        return;
    }
    if (error.code == PLPropertyList::ErrorFile) {
        // Unreadable, not broken: leave it where it is.
        PLLog("ERR: %s - cannot read %s: %s", __func__, qPrintable(path_), qPrintable(error.localizedDescription()));
        return;
    }
    const QString why = v.isValid() ? QStringLiteral("the root is not a dictionary") : error.localizedDescription();
    const QString aside = corruptPathFor(path_);
    // True only when corruptPathFor() ran out of names. QFile::rename does not overwrite, so the
    // old file has to go first.
    if (QFileInfo::exists(aside))
        QFile::remove(aside);
    if (QFile::rename(path_, aside))
        PLLog("ERR: %s - defaults file %s is damaged (%s); kept as %s, starting empty", __func__,
              qPrintable(path_), qPrintable(why), qPrintable(aside));
    else
        PLLog("ERR: %s - defaults file %s is damaged (%s) and could not be moved aside; starting empty",
              __func__, qPrintable(path_), qPrintable(why));
}

void UserDefaults::reload()
{
    // Waits for a save in progress, so the file is not read half written and a failing save cannot
    // mark the fresh values dirty. Changes not yet saved are dropped; registered defaults stay.
    QMutexLocker s(&saveLock_);
    QMutexLocker g(&lock_);
    load();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    PLError error;
    const QVariant v = PLPropertyList::normalized(defaults, &error, true);
    if (!v.isValid()) {
        PLLog("ERR: %s - %s", __func__, qPrintable(error.localizedDescription()));
        return;
    }
    const QVariantMap m = v.toMap();
    QMutexLocker g(&lock_);
    // Merged key by key, a later registration replacing an earlier one. dirty_ is left alone, as
    // these values are never written to the file.
    for (auto it = m.begin(); it != m.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker g(&lock_);
    auto it = values_.constFind(key);
    // A stored value wins whatever its kind: with the text "60" stored and 30 registered,
    // integerForKey() gives 0, not 30.
    if (it != values_.constEnd())
        return it.value();
    return registered_.value(key);
}

bool UserDefaults::hasKey(const QString& key) const
{
    QMutexLocker g(&lock_);
    // Registered defaults do not count, so this tells a stored 0 from a missing value.
    return values_.contains(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return PLSnapshotValue::boolean(objectForKey(key)).value_or(false);
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return PLSnapshotValue::integer(objectForKey(key)).value_or(0);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return PLSnapshotValue::number(objectForKey(key)).value_or(0.0);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    return PLSnapshotValue::string(objectForKey(key)).value_or(QString());
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // The type is tested first because toList() would also convert other kinds, such as a
    // QStringList.
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // Without the test, toByteArray() would turn a stored string into bytes.
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    PLError error;
    // Checked for XML now, so that one odd value can never stop the whole file from saving.
    const QVariant v = PLPropertyList::normalized(value, &error, true);
    if (!v.isValid()) {
        PLLog("ERR: %s - value for \"%s\" not stored: %s", __func__, qPrintable(key),
              qPrintable(error.localizedDescription()));
        return;
    }
    {
        QMutexLocker g(&lock_);
        auto it = values_.find(key);
        // QVariant's == can find 1 and 1.0 equal, so the types are compared as well; otherwise a
        // change of kind alone would be lost.
        if (it != values_.end() && it.value() == v && it.value().metaType() == v.metaType())
            return;
        values_.insert(key, v);
        dirty_ = true;
    }
    // Called after the block above has released lock_, which changed() takes itself.
    changed();
}

void UserDefaults::setBool(bool value, const QString& key) { setObject(QVariant(value), key); }
void UserDefaults::setInteger(qint64 value, const QString& key) { setObject(QVariant(value), key); }
void UserDefaults::setDouble(double value, const QString& key) { setObject(QVariant(value), key); }

void UserDefaults::removeObjectForKey(const QString& key)
{
    {
        QMutexLocker g(&lock_);
        // Removing a key that is not stored changes nothing and needs no save. After a removal the
        // registered default shows again.
        if (values_.remove(key) == 0)
            return;
        dirty_ = true;
    }
    changed();
}

// Schedules one save shortly after a burst of changes.
void UserDefaults::changed()
{
    {
        QMutexLocker g(&lock_);
        // Changes at 0, 300 and 900 ms share the save set up by the first. Without an application
        // object there is no timer, and the change stays dirty until a later synchronize() or the
        // destructor.
        if (saveScheduled_ || !QCoreApplication::instance())
            return;
        saveScheduled_ = true;
    }
    std::weak_ptr<SaveTicket> weak = ticket_;
    runOnMain([weak] {
        QTimer::singleShot(kSaveDelayMs, QCoreApplication::instance(), [weak] {
            std::shared_ptr<SaveTicket> t = weak.lock();
            if (!t)
                return;
            // Held through the whole save, so the destructor cannot go on while owner is in use.
            std::lock_guard<std::mutex> g(t->lock);
            if (t->owner)
                t->owner->synchronize();
        });
    });
}

bool UserDefaults::synchronize()
{
    QMutexLocker s(&saveLock_);
    QVariantMap snapshot;
    {
        QMutexLocker g(&lock_);
        // Reset before the dirty check, so a change made from here on schedules a save of its own.
        saveScheduled_ = false;
        if (!dirty_)
            return true;
        snapshot = values_;
        // Cleared before the write and under the same lock as the copy: a change made during the
        // write sets it again and is not lost.
        dirty_ = false;
    }
    PLError error;
    const QString folder = QFileInfo(path_).absolutePath();
    bool ok = QDir().mkpath(folder);
    if (!ok)
        error = PLError(PLPropertyList::errorDomain(), PLPropertyList::ErrorFile,
                        QStringLiteral("cannot create %1").arg(folder));
    else
        ok = PLPropertyList::writeFile(path_, snapshot, PLPropertyListFormat::XML, &error);
    if (!ok) {
        // A save that fails (a read-only or full disk) fails again on every change.
        PLLogRepeats::shared().log("ERR: %s - cannot save %s: %s", __func__, qPrintable(path_),
                                   qPrintable(error.localizedDescription()));
        QMutexLocker g(&lock_);
        // Nothing is rescheduled here; the next change, synchronize() call or the destructor tries
        // again.
        dirty_ = true;
    }
    return ok;
}
