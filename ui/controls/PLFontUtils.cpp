/*
 * Keeps one immutable, sorted list of font families behind a shared mutex and replaces it as a
 * whole on each rebuild. fontNames builds it on demand and copies it out; the menus are made from
 * such a copy. The first rebuild that finds an application object also subscribes to font database
 * changes.
 */
#include "ui/controls/PLFontUtils.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {
std::shared_mutex& listLock()
{
    static std::shared_mutex lock;
    return lock;
}

// Guarded by listLock; null until first built.
std::shared_ptr<const QStringList>& sharedList()
{
    static std::shared_ptr<const QStringList> list;
    return list;
}

void watchFontChanges()
{
    static std::once_flag once;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Returns before call_once, so a call made before the application exists does not use up the
    // single chance to connect.
    if (!app)
        return;
    std::call_once(once, [app] {
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { PLFontUtils::populateFontMenu(); });
    });
}
} // namespace

QStringList PLFontUtils::sortedFontNames(const QStringList& families)
{
    QStringList names;
    for (const QString& f : families)
        if (!f.startsWith(QLatin1Char('.')))
            names.append(f);
    // Names that differ only in case keep their input order; {"beta", ".x", "Alpha"} becomes
    // {"Alpha", "beta"}.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

void PLFontUtils::populateFontMenu()
{
    watchFontChanges();
    // Built before the lock is taken, so the lock is held only while the pointer is swapped.
    auto fresh = std::make_shared<const QStringList>(sortedFontNames(QFontDatabase::families()));
    // Readers only copy a pointer under the lock, so waiting here is short; yield between tries.
    while (!listLock().try_lock())
        std::this_thread::yield();
    sharedList() = std::move(fresh);
    listLock().unlock();
}

QStringList PLFontUtils::fontNames()
{
    bool built = false;
    {
        // This lock must end before populateFontMenu runs: that call takes the same mutex
        // exclusively and would wait for ever on a shared lock held here.
        std::shared_lock lock(listLock());
        built = sharedList() != nullptr;
    }
    if (!built)
        populateFontMenu();
    std::shared_lock lock(listLock());
    return sharedList() ? *sharedList() : QStringList();
}

QMenu* PLFontUtils::createFontMenuCopy()
{
    auto* menu = new QMenu;
    for (const QString& name : fontNames())
        menu->addAction(name);
    return menu;
}

QFont PLFontUtils::fontWithName(const QString& family, double pointSize)
{
    QFont font = QGuiApplication::font();
    if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        font.setFamily(family);
    if (std::isfinite(pointSize) && pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}
