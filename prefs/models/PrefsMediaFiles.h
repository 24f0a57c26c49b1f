#pragma once
// The Media Files pane's settings, which new media items take (lock, revert, effect chain,
// preload, duration, generated sources' size and rate, image size limit, movie preloading), and
// the Usage Graph pane's menu-bar switch. Widget-free; main thread.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class PrefsMediaFiles {
public:
    static QStringList keys();
    static constexpr int kDefaultMaxImageSize = 4096;
    static constexpr int kMinImageSize = 256;

    // The integer fields and check boxes with their factory values, in loading order.
    struct IntSetting {
        const char* key;
        qint64 factory;
    };
    static const std::vector<IntSetting>& intSettings();

    // The stored integer, or nothing when absent.
    static std::optional<qint64> stored(const QString& key);
    // Registers, stores and synchronises.
    static void store(const QString& key, const QVariant& value);

    // The image-size field's action: the typed integer (the previous value for 0, no number or
    // one past 32 bits) held to 256...the GPU's largest texture; stored; posts
    // "PLImageFilePrefsChangedNotification" when it changed. Answers the text the field shows.
    static QString imageSizeFieldUsed(const QString& text);
    static int largestImageSize();
    // The image-size pop-up: stores the index and posts "PLImageFilePrefsChangedNotification".
    static void setImageSizeMode(int index);
    // The preload pop-up: stores the index and posts "QTFilePreloadModeChangedNotification".
    static void setPreloadMode(int index, const void* pane);
    static void postChanges(const void* pane);
    static void clearThumbnailCache();
};

class PrefsUsageGraph {
public:
    static QStringList keys();   // "showHWUsageMenuBarItem"
    static bool load(bool force);
    // Stores the setting and hands it to the applier (the application controller, which makes
    // or drops the usage item).
    static void setShowUsageItem(bool on);
    static void setUsageItemApplier(std::function<void(bool)> applier);
};
