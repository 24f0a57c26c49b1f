#pragma once
// The reader of a movie's video-analysis metadata (metadata version, descriptors, class labels
// with probabilities). Reading it is not supported here: every item fails to load, so create()
// answers null and no item exists; the label vocabulary and the value queries are the interface
// such an item would answer with.
// Any thread: an item never changes after it is made.
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class PLSynopsisMetadataItem : public MirxObject {
public:
    // The class labels the metadata can name, general to specific, in their fixed order.
    static const QStringList& cinemaNetClassLabelStringsArray();
    // Null: the metadata cannot be read here (logged once per call).
    static std::shared_ptr<PLSynopsisMetadataItem> create(const QString& url);

    bool loaded() const { return loaded_; }
    QString url() const { return url_; }
    quint64 metadataVersion() const { return metadataVersion_; }
    QVariantMap globalSynopsisMetadata() const { return {}; }
    static bool canBeLoaded() { return false; }
    float probabilityForClassLabelString(const QString& label) const { (void)label; return 0.0f; }
    // 0.0; null for a null label.
    QVariant probabilityValueForClassLabelString(const QString& label) const;
    // The item's own properties ("url", "loaded", "metadataVersion") by name; any other key
    // answers null, as there is no metadata behind it.
    QVariant valueForKey(const QString& key) const;
    std::shared_ptr<PLSynopsisMetadataItem> copy() const { return create(url_); }
    QString description() const override;

private:
    explicit PLSynopsisMetadataItem(const QString& url) : url_(url) {}
    bool commonLoad();

    bool loaded_ = false;
    QString url_;
    quint64 metadataVersion_ = 0;
};
