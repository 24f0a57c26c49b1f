#pragma once
// Names one source of the multi-source audio picker in a form that can be stored: the kind of
// source (type name and UID), the source (name, lasting UID, run-time id) and a picture. Every field
// may be missing; a description with none is a separator. A stored description is matched again
// against the live sources when it is loaded.
// Any thread: each field is read and written under the object's own lock.
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class MultiAudioSourceDescription;
using MultiAudioSourceDescriptionPtr = std::shared_ptr<MultiAudioSourceDescription>;

class MultiAudioSourceDescription : public MirxObject {
public:
    static MultiAudioSourceDescriptionPtr create();
    static MultiAudioSourceDescriptionPtr createFromSnapshot(const QVariantMap& snapshot);
    MultiAudioSourceDescription() = default;

    // {"srcTypeName", "srcTypeUID", "srcName", "srcUID"} strings and "srcID" a number, each only
    // when set; the picture is never stored.
    QVariantMap createSnapshot() const;
    // Every stored field from its key, missing where the key is; the picture is kept.
    void loadSnapshot(const QVariantMap& snapshot);

    std::optional<QString> srcTypeName() const;
    std::optional<QString> srcTypeUID() const;
    std::optional<QString> srcName() const;
    std::optional<QString> srcUID() const;
    std::optional<qint64> srcID() const;
    QImage srcThumbnail() const;
    void setSrcTypeName(std::optional<QString> v);
    void setSrcTypeUID(std::optional<QString> v);
    void setSrcName(std::optional<QString> v);
    void setSrcUID(std::optional<QString> v);
    void setSrcID(std::optional<qint64> v);
    void setSrcThumbnail(const QImage& v);

    bool isSeparator() const;

    // Each field test is true only when both have the field and the values are equal.
    bool srcTypeNameIsEqual(const MultiAudioSourceDescription& o) const;
    bool srcTypeUIDIsEqual(const MultiAudioSourceDescription& o) const;
    bool srcNameIsEqual(const MultiAudioSourceDescription& o) const;
    bool srcUIDIsEqual(const MultiAudioSourceDescription& o) const;
    bool srcIDIsEqual(const MultiAudioSourceDescription& o) const;
    // Type name or type UID; source name or source UID.
    bool srcTypeIsEqual(const MultiAudioSourceDescription& o) const;
    bool srcIsEqual(const MultiAudioSourceDescription& o) const;
    // Same kind and same source, and the same id where both have one.
    bool isEqual(const MultiAudioSourceDescription* o) const;

    QString description() const override;   // "<MultiAudioSourceDescription 0x…: name - uid - typeUID>"

private:
    struct Fields {
        std::optional<QString> typeName, typeUID, name, uid;
        std::optional<qint64> id;
        QImage thumbnail;
    };
    Fields fields() const;

    mutable std::mutex lock_;
    Fields f_;
};
