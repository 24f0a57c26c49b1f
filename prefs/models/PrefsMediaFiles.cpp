/*
 * Stores the media file settings and the usage item's switch in the user defaults, and tells the
 * rest of the program about changes by notification or callback. Image size and mode changes post
 * the image file notification, and preload mode has its own. The usage item goes through a
 * function registered at run time, so this code needs no knowledge of what shows the item.
 */
#include "prefs/models/PrefsMediaFiles.h"

#include "media/library/PLImageFile.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/RenderProperties.h"
#include "prefs/models/PrefsDefaults.h"

#include <algorithm>
#include <limits>

namespace {
const QString kMaxImageSize = QStringLiteral("FileMaxImageSize");
const QString kImageSizeMode = QStringLiteral("FileMaxImageSizeMode");
const QString kPreloadMode = QStringLiteral("QTFilePreloadMode");
const QString kPreloadChanged = QStringLiteral("QTFilePreloadModeChangedNotification");
const QString kUsageItem = QStringLiteral("showHWUsageMenuBarItem");
} // namespace

QStringList PrefsMediaFiles::keys()
{
    return {QStringLiteral("MaxFilePreloadPerPage"), QStringLiteral("BaseQuantizationBPM"),
            QStringLiteral("FileDefaultLockState"), QStringLiteral("FileDefaultRevertState"),
            QStringLiteral("FileDefaultCustomFXState"), QStringLiteral("MediaBinPreloadDefault"),
            QStringLiteral("FileDefaultPrecomputeDurInMeasures"), QStringLiteral("FileDefaultTextStyle"),
            QStringLiteral("FileDefaultImageStyle"), QStringLiteral("FileDefaultSizeMode"),
            QStringLiteral("FileDefaultSizeWidth"), QStringLiteral("FileDefaultSizeHeight"),
            QStringLiteral("FileDefaultFPS"), kImageSizeMode, kMaxImageSize, kPreloadMode};
}

const std::vector<PrefsMediaFiles::IntSetting>& PrefsMediaFiles::intSettings()
{
    static const std::vector<IntSetting> settings = {
        {"MaxFilePreloadPerPage", 20},    {"BaseQuantizationBPM", 120},       {"FileDefaultLockState", 0},
        {"FileDefaultRevertState", 0},    {"FileDefaultCustomFXState", 0},    {"MediaBinPreloadDefault", 0},
        {"FileDefaultPrecomputeDurInMeasures", 0},
    };
    return settings;
}

std::optional<qint64> PrefsMediaFiles::stored(const QString& key)
{
    const std::optional<double> n = PrefsDefaults::storedNumber(key);
    if (!n)
        return std::nullopt;
    // The fraction is cut off toward zero, so a stored 2.9 reads as 2.
    return qint64(*n);
}

void PrefsMediaFiles::store(const QString& key, const QVariant& value)
{
    PrefsDefaults::storeSetting(key, value);
}

int PrefsMediaFiles::largestImageSize()
{
    // The result is never below kMinImageSize, even if the reported texture limit is.
    // imageSizeFieldUsed() relies on this, since std::clamp is undefined when its upper bound is
    // below its lower one.
    return std::max(kMinImageSize, RenderProperties::global().max2DTextureSize());
}

// Takes what was typed and returns the text the field should show. Empty or non-numeric text,
// zero, and numbers outside 32 bits fall back to the previous value. A negative such as -5 is
// taken as typed and then raised to kMinImageSize by the clamp.
QString PrefsMediaFiles::imageSizeFieldUsed(const QString& text)
{
    const qint64 previous = stored(kMaxImageSize).value_or(kDefaultMaxImageSize);
    bool ok = false;
    const qint64 typed = text.trimmed().toLongLong(&ok);
    qint64 value = previous;
    if (ok && typed != 0 && typed >= std::numeric_limits<qint32>::min() && typed <= std::numeric_limits<qint32>::max())
        value = typed;
    value = std::clamp<qint64>(value, kMinImageSize, largestImageSize());
    store(kMaxImageSize, value);
    // Compared after the clamp, so a previously stored size that is now beyond the limit also
    // triggers the post, even if the typed text was rejected.
    if (value != previous)
        NotificationCenter::defaultCenter().post(PLImageFilePrefsChangedNotification);
    return QString::asprintf("%d", int(value));
}

void PrefsMediaFiles::setImageSizeMode(int index)
{
    store(kImageSizeMode, qint64(index));
    NotificationCenter::defaultCenter().post(PLImageFilePrefsChangedNotification);
}

void PrefsMediaFiles::setPreloadMode(int index, const void* pane)
{
    store(kPreloadMode, qint64(index));
    NotificationCenter::defaultCenter().post(kPreloadChanged, pane);
}

// Posts both notifications without storing anything, so the values must already be in the
// defaults.
void PrefsMediaFiles::postChanges(const void* pane)
{
    NotificationCenter::defaultCenter().post(PLImageFilePrefsChangedNotification);
    NotificationCenter::defaultCenter().post(kPreloadChanged, pane);
}

void PrefsMediaFiles::clearThumbnailCache()
{
    PLThumbnailCache::global().clearThumbnailCache();
}

// ---------------------------------------------------------------- Usage Graph

QStringList PrefsUsageGraph::keys()
{
    return {kUsageItem};
}

bool PrefsUsageGraph::load(bool force)
{
    const std::optional<QVariant> v = PrefsDefaults::storedValue(kUsageItem);
    // An absent key counts as on and is not written. Only a forced load stores the value, and it
    // does so through the setter, so the applier runs too.
    const bool on = force || !v ? true : v->toBool();
    if (force)
        setShowUsageItem(true);
    return on;
}

namespace {
// The function object is created on first use, so an applier can be registered during start-up
// regardless of the order in which other globals are initialised.
std::function<void(bool)>& usageItemApplier()
{
    static std::function<void(bool)> applier;
    return applier;
}
}   // namespace

void PrefsUsageGraph::setShowUsageItem(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, kUsageItem);
    d.synchronize();
    // With no applier registered the choice is only stored.
    if (usageItemApplier())
        usageItemApplier()(on);
}

// Replaces any earlier applier and does not call the new one. It first hears a value at the next
// setShowUsageItem().
void PrefsUsageGraph::setUsageItemApplier(std::function<void(bool)> applier)
{
    usageItemApplier() = std::move(applier);
}
