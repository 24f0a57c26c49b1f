#pragma once
// What the file-inspector row tests share: the file inspector as a row sees it (the previewing
// player's values and live objects, the inspected files) and descriptors to bind.
#include "media/library/FileAttributeDescriptor.h"
#include "media/library/PLFile.h"
#include "ui/builder/FIChainObject.h"

#include <QMap>
#include <QStringList>

// The file inspector as a row sees it: the previewing player's values, its live objects and
// the inspected files.
struct FakeFileInspector : FIFileInspectorProtocol {
    QVariant valueForAttributeKey(const QString& key) override { return values.value(key); }
    void setValueForAttributeKey(const QVariant& value, const QString& key) override
    {
        values.insert(key, value);
        sets << key;
    }
    std::shared_ptr<MirxObject> objectForAttributeKey(const QString& key) override { return objects.value(key); }
    QWidget* viewForAttributeKey(const QString& key) override { return views.value(key); }
    bool describesInspectedFiles() const override { return describes; }
    MutLockArray<std::shared_ptr<PLFile>>* inspectedFiles() override { return hasList ? &files : nullptr; }
    double playerFPS() const override { return fps; }
    void updateAttributeChains() override { ++rebuilds; }
    QVariantMap mediaBrowserColorDict() const override { return colors; }
    FileAttributeDescriptorList fileAttributes() override { return tree; }

    std::shared_ptr<PLFile> addFile(const QVariantMap& attributes = {})
    {
        auto f = PLFile::createEmptyFile();
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            f->setAttribute(it.value(), it.key());
        files.lockAddObject(f);
        return f;
    }

    QVariantMap values;
    QMap<QString, std::shared_ptr<MirxObject>> objects;
    QMap<QString, QWidget*> views;
    bool describes = true;
    bool hasList = true;
    MutLockArray<std::shared_ptr<PLFile>> files;
    double fps = 25;
    int rebuilds = 0;
    QStringList sets;
    QVariantMap colors;
    FileAttributeDescriptorList tree;
};

// "AudioGroup": the value form "volume" and the snapshot form "volumeControl".
inline std::shared_ptr<FileAttributeDescriptor> audioGroup()
{
    auto value = FileAttributeDescriptor::attributeWithKey("volume", "volumeSlider.rangedValue", "Volume", 2, {});
    auto snap = FileAttributeDescriptor::attributeWithKey("volumeControl", "volumeSlider", "Volume", 3, {});
    return FileAttributeDescriptor::attributeWithKey("AudioGroup", "", "Volume", 1, {value, snap}, 1);
}

inline std::shared_ptr<FileAttributeDescriptor> descriptor(const QString& key, qint64 type, qint64 viewType)
{
    return FileAttributeDescriptor::attributeWithKey(key, key, key + " name", type, {}, viewType);
}
