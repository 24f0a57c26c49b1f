#pragma once
// Hosts one Core Image filter: the filter with its defaults, the list of its image inputs, a
// render size, and the settings panel of its other inputs (one value per input, each kept inside
// the input's range) whose changed values popUIItemsToFilter pushes into the filter.
// Any thread: every operation takes the holder's recursive lock; the filter is replaced and read
// under it, so a blend pass can pop the panel and take the filter while the main thread edits.
// Torn down in two phases: prepareToBeDeleted, after which every setter does nothing.
#include "platform/foundation/MirxObject.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class CIFilter;

class CIFilterHolder : public MirxObject {
public:
    // initWithCIFilter:sized: — the filter may be none (an empty holder); null after
    // "\t\terr: %s - BAIL" when the size is below 1 or not finite.
    static std::shared_ptr<CIFilterHolder> createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size);
    CIFilterHolder(const std::shared_ptr<CIFilter>& filter, const QSizeF& size);   // use createWithCIFilter
    ~CIFilterHolder() override;
    CIFilterHolder(const CIFilterHolder&) = delete;
    CIFilterHolder& operator=(const CIFilterHolder&) = delete;

    QString description() const override;

    std::shared_ptr<CIFilter> filter() const;
    // Replaces the filter (none clears), sets its defaults, lists its image inputs and rebuilds
    // the panel from its other inputs; nothing once deleted.
    void setFilter(const std::shared_ptr<CIFilter>& filter);
    // The filter's image input keys ("inputImage", "inputBackgroundImage", ...), in key order.
    QStringList imageInputKeys() const;
    // Pushes the panel values that changed since the last push into the filter.
    void popUIItemsToFilter();

    QSizeF size() const;
    // Nothing once deleted, when unchanged or not a usable size.
    void setSize(const QSizeF& size);

    // ---- the settings panel (the holder's UI builder)
    // The keys of the filter's non-image inputs that carry a number, in key order.
    QStringList uiItemKeys() const;
    qint64 uiItemCount() const;
    // The panel value of an input; invalid for an unknown key.
    QVariant uiItemValue(const QString& key) const;
    // Stores a value for the next push: a number kept inside the input's range; NaN, infinities,
    // unknown keys and other types are refused (false). Nothing once deleted.
    bool setUIItemValue(const QString& key, const QVariant& value);
    // key -> number for every panel item; empty for an empty panel or once deleted.
    QVariantMap createUISnapshot() const;
    // Applies the entries it knows through setUIItemValue; others are ignored.
    void loadUISnapshot(const QVariantMap& snapshot);
    QString uiItemDescription() const;
    void setUIItemDescription(const QString& description);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void _rebuildPanelLocked();

    std::atomic<bool> deleted_{false};
    mutable std::recursive_mutex lock_;   // every field below
    std::shared_ptr<CIFilter> filter_;
    QStringList imageInputKeys_;
    QStringList uiItemKeys_;
    QVariantMap uiValues_;          // key -> double
    QStringList changedKeys_;       // pushed by popUIItemsToFilter
    QSizeF size_;
    QString uiItemDescription_;
};
