/*
 * Serves three settings panes through static functions over the one store that PrefsDefaults hands
 * out. Each load reads the stored values and, when forced, puts the factory values back, mostly
 * through the same setters the controls use, so their side effects happen too. Setters write the
 * store and, where a live object uses the value, pass it on: to the sprite manager, the project's
 * layers or the registered rate appliers. The lock screen settings go through LockScreenController
 * instead, and changes of the user folder are announced by notification.
 */
#include "prefs/models/PrefsAppModels.h"

#include "app/services/LockScreenController.h"
#include "app/services/TheApplication.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPageRecents.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/ProjLayers.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kHideDock = QStringLiteral("hideDock");
const QString kShowStartingPoint = QStringLiteral("showStartingPointWindow");
const QString kQuadSnap = QStringLiteral("layerGroupSpriteManagerSnapGlobal");
const QString kInstallationMode = QStringLiteral("installationMode");
const QString kItemRate = QStringLiteral("itemRenderingFPS");
const QString kThumbRGB = QStringLiteral("showLayerThumbRGB");
const QString kThumbAlpha = QStringLiteral("showLayerThumbAlpha");
const QString kUserPath = QStringLiteral("UserPath");
const QString kTriggerPreset = QStringLiteral("triggerPresetOnOpen");
const QString kUserPathChanged = QStringLiteral("PLUserPathChangedNotification");

// The list is a function-local static, built on first use, so an applier can be added even while
// other statics are still being set up. Entries are appended and not removed here, so what an
// applier captures must outlive later rate changes.
std::vector<PrefsAppSys::RateApplier>& rateAppliers()
{
    static std::vector<PrefsAppSys::RateApplier> appliers;
    return appliers;
}

// The fallback counts only when nothing is stored: a stored false comes back as false even with a
// fallback of true.
bool storedBool(const QString& key, bool fallback)
{
    const std::optional<QVariant> v = PrefsDefaults::storedValue(key);
    return v ? v->toBool() : fallback;
}

void applyItemRate(double fps)
{
    // Appliers get the rate cut to whole frames, so 12.5 reaches them as 12.
    const int whole = int(fps);
    for (const auto& apply : rateAppliers())
        apply(whole);
}

} // namespace

// ---------------------------------------------------------------- General

QStringList PrefsAppSys::keys()
{
    return {kHideDock, kShowStartingPoint, kQuadSnap, kInstallationMode, QStringLiteral("lockMode"),
            QStringLiteral("lockModeImgFile"), kItemRate, kThumbRGB, kThumbAlpha};
}

const QString& PrefsAppSys::defaultImageText()
{
    static const QString text = QStringLiteral("<Default image>");
    return text;
}

// Shown starts out with the factory values, so a branch that only writes a default leaves s alone.
// With no stored hideDock, for example, false is written and s.hideDock is already false. A
// default changed here must be changed in the struct's initialisers as well.
PrefsAppSys::Shown PrefsAppSys::load(bool force)
{
    UserDefaults& d = PrefsDefaults::store();
    Shown s;
    if (force || !d.hasKey(kHideDock))
        setHideDock(false);
    else
        s.hideDock = d.boolForKey(kHideDock);

    if (force || !d.hasKey(kShowStartingPoint))
        setShowStartingPointWindow(true);
    else
        s.showStartingPointWindow = d.integerForKey(kShowStartingPoint) != 0;

    // Set on each load, not just on a forced one, because setQuadSnap also hands the value to
    // LayerGroupSpriteManager. Without this call the sprite manager would not learn the stored
    // value from a load.
    s.quadSnap = force ? true : storedBool(kQuadSnap, true);
    setQuadSnap(s.quadSnap);

    // A missing installation mode is not written here unless the load is forced; the pane then
    // shows the false that Shown starts with.
    if (force || !d.hasKey(kInstallationMode)) {
        if (force) {
            setInstallationMode(false);
            LockScreenController::setLockScreenEnabled(false);
        }
    } else {
        s.installationMode = d.boolForKey(kInstallationMode);
    }

    // Read after the forced switch-off above, so a forced load shows the state the controller
    // reports afterwards.
    s.lockMode = LockScreenController::lockScreenEnabled();
    s.lockImageText = force || !d.hasKey(QStringLiteral("lockModeImgFile")) ? defaultImageText() : lockImageText();

    // With no stored rate an unforced load shows 20 but neither stores it nor calls the appliers.
    // A forced load runs the field's own action on "20", which does both.
    const std::optional<double> rate = PrefsDefaults::storedNumber(kItemRate);
    if (force || !rate) {
        s.itemRenderingFPSText = QString::number(kDefaultItemRenderingFPS);
        if (force)
            itemRenderingFPSFieldUsed(s.itemRenderingFPSText);
    } else {
        s.itemRenderingFPSText = QString::asprintf("%d", int(*rate));
    }

    // The two thumbnail flags follow the same pattern: a missing one is shown with its default,
    // and only a forced load stores it and passes it to the layers.
    if (force || !d.hasKey(kThumbRGB)) {
        if (force)
            setShowLayerThumbRGB(true);
    } else {
        s.showLayerThumbRGB = d.boolForKey(kThumbRGB);
    }
    if (force || !d.hasKey(kThumbAlpha)) {
        if (force)
            setShowLayerThumbAlpha(false);
    } else {
        s.showLayerThumbAlpha = d.boolForKey(kThumbAlpha);
    }
    return s;
}

void PrefsAppSys::setHideDock(bool on)
{
    // Linux has no dock or system-wide presentation mode to switch: the setting is kept for the
    // readers that hide our own windows.
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, kHideDock);
    d.synchronize();
}

void PrefsAppSys::setShowStartingPointWindow(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    // Kept as the integer 1 or 0, which load reads back with integerForKey; the two must stay in
    // step.
    d.setInteger(on ? 1 : 0, kShowStartingPoint);
    d.synchronize();
}

void PrefsAppSys::setQuadSnap(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, kQuadSnap);
    LayerGroupSpriteManager::setSnapGlobal(on);
    d.synchronize();
}

void PrefsAppSys::setInstallationMode(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, kInstallationMode);
    d.synchronize();
}

void PrefsAppSys::setLockMode(bool on)
{
    LockScreenController::setLockScreenEnabled(on);
}

QString PrefsAppSys::setLockImageFile(const QString& path)
{
    // The placeholder is treated like an empty path. The field shows that text when there is no
    // image, so handing the field's own text back must not store it as a file name.
    LockScreenController::setLockScreenImageFilePath(path.isEmpty() || path == defaultImageText() ? QString() : path);
    return lockImageText();
}

QString PrefsAppSys::lockImageText()
{
    const QString path = LockScreenController::lockScreenImageFilePath();
    return path.isEmpty() ? defaultImageText() : path;
}

QString PrefsAppSys::itemRenderingFPSFieldUsed(const QString& text)
{
    // Kept for the early return below: text that yields no number leaves the store and the
    // appliers alone, and the field goes back to this rate, or to 20 if none is stored.
    const double current = PrefsDefaults::storedNumber(kItemRate).value_or(kDefaultItemRenderingFPS);
    const std::optional<double> typed = PrefsDefaults::evaluateNumber(text);
    if (!typed)
        return QString::asprintf("%d", int(current));
    double fps = *typed;
    // The limits are tested on the truncated value: 0.9 truncates to 0 and becomes 1, and 45
    // becomes 30. 12.5 passes and is stored with its fraction, while the field and the appliers
    // get 12.
    if (std::trunc(fps) < 1)
        fps = 1;
    else if (std::trunc(fps) > 30)
        fps = 30;
    UserDefaults& d = PrefsDefaults::store();
    d.setDouble(fps, kItemRate);
    d.synchronize();
    applyItemRate(fps);
    return QString::asprintf("%d", int(fps));
}

void PrefsAppSys::setShowLayerThumbRGB(bool on)
{
    PrefsDefaults::store().setBool(on, kThumbRGB);
    // Without a main layers instance the flag is only stored.
    if (const auto layers = ProjLayers::mainInstance())
        layers->setShowLayerThumbRGB(on);
}

void PrefsAppSys::setShowLayerThumbAlpha(bool on)
{
    PrefsDefaults::store().setBool(on, kThumbAlpha);
    if (const auto layers = ProjLayers::mainInstance())
        layers->setShowLayerThumbAlpha(on);
}

void PrefsAppSys::resetWarningAlerts()
{
    PrefsDefaults::clearKeys({QStringLiteral("suppressQCContentDetectedWarning")});
}

void PrefsAppSys::addItemRateApplier(RateApplier applier)
{
    // An empty function is dropped, since calling one in applyItemRate would throw. A new applier
    // is not called at once; it first hears of a rate at the next change.
    if (applier)
        rateAppliers().push_back(std::move(applier));
}

// ---------------------------------------------------------------- User Paths

QStringList PrefsUserPath::keys()
{
    return {kUserPath};
}

QString PrefsUserPath::defaultUserPath()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Mirx/");
    const QString home = QDir::homePath();
    // Shortens the home prefix: with the home /home/u, /home/u/.local/share/Mirx/ becomes
    // ~/.local/share/Mirx/. The slash added to the prefix keeps /home/u2 from matching. An empty
    // home must be ruled out, because the prefix would then be just "/" and each absolute path
    // would gain a "~".
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        path = QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString PrefsUserPath::load(bool force)
{
    if (force) {
        PrefsDefaults::storeSetting(kUserPath, defaultUserPath());
        NotificationCenter::defaultCenter().post(kUserPathChanged);
    }
    return TheApplication::customUserPath();
}

// Pure text work, with no look at the disk: /media/disk/ gives /media/disk/Mirx, while /media/Mirx
// stays as it is, so picking the folder itself does not nest a second one inside it.
QString PrefsUserPath::candidateForPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.section(QLatin1Char('/'), -1);
    QString candidate = last == QLatin1String("Mirx") ? trimmed : trimmed + QStringLiteral("/Mirx");
    // A path with neither a leading "/" nor "~" is taken from the root, not from the working
    // directory: shows gives /shows/Mirx.
    if (!candidate.startsWith(QLatin1Char('/')) && !candidate.startsWith(QLatin1Char('~')))
        candidate.prepend(QLatin1Char('/'));
    return candidate;
}

QString PrefsUserPath::changeUserPathTo(const QString& path)
{
    const QString candidate = candidateForPath(path);
    if (candidate.isEmpty())
        return candidate;
    QString current = TheApplication::customUserPath();
    // Compares what the paths mean, not how they are spelled: with the home /home/u, ~/Mirx/ and
    // /home/u/Mirx are the same folder. The arguments are copies because both are changed on the
    // way.
    const auto same = [](QString a, QString b) {
        a = TheApplication::expandTilde(a);
        b = TheApplication::expandTilde(b);
        while (a.endsWith(QLatin1Char('/')))
            a.chop(1);
        while (b.endsWith(QLatin1Char('/')))
            b.chop(1);
        return a == b;
    };
    // Nothing is stored or posted for the folder already in use, which spares observers a needless
    // reload; the candidate is still returned for the field.
    if (!current.isEmpty() && same(current, candidate))
        return candidate;
    // The order matters: the path is stored and the folder verified before the post, so an
    // observer that reacts to it finds the new path in the store.
    PrefsDefaults::storeSetting(kUserPath, candidate);
    TheApplication::verifyUserPath();
    NotificationCenter::defaultCenter().post(kUserPathChanged);
    return candidate;
}

void PrefsUserPath::refreshResources()
{
    // The path has not changed; the same notification is reused so that observers act as they do
    // after a move.
    NotificationCenter::defaultCenter().post(kUserPathChanged);
}

void PrefsUserPath::clearRecentPlaces()
{
    for (const QString& path : {PLMediaPageRecents::placesPath(), PLMediaPageRecents::filesPath()}) {
        auto recents = std::dynamic_pointer_cast<PLFileCollection>(PLFileManager::defaultManager()->fileAtPath(path));
        // A path that yields no file collection is passed over, and the other list is still
        // cleared.
        if (!recents)
            continue;
        // The read-only flag is lifted just for the removal and put back before the write, so the
        // collection ends up with the flag it had.
        const bool readOnly = recents->isReadOnly();
        recents->setIsReadOnly(false);
        QList<qint64> all;
        for (qint64 i = 0; i < recents->contentsCount(); ++i)
            all.append(i);
        if (!all.isEmpty())
            recents->removeFilesAtIndexes(all);
        recents->setIsReadOnly(readOnly);
        recents->writeToDisk();
    }
}

// ---------------------------------------------------------------- Project Loading

QStringList PrefsProjFiles::keys()
{
    return {kTriggerPreset};
}

// A missing value is written as true on the first load, so later loads find it and leave the
// user's choice alone.
bool PrefsProjFiles::load(bool force)
{
    UserDefaults& d = PrefsDefaults::store();
    if (force || !d.hasKey(kTriggerPreset)) {
        setTriggerPresetOnOpen(true);
        return true;
    }
    return d.integerForKey(kTriggerPreset) != 0;
}

void PrefsProjFiles::setTriggerPresetOnOpen(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setInteger(on ? 1 : 0, kTriggerPreset);
    d.synchronize();
}
