#pragma once
// Small stand-ins for the clip grid model's tests: a container node whose clips a test sets, a
// layer that records what it is given, the set of layers, a delegate that counts the grid's calls,
// and a user that marks a clip as played. Main thread.
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A container (a media page by default) whose clips are set directly.
class MBTestFolder : public PLFile {
public:
    explicit MBTestFolder(const QString& name, qint64 type = PLFile::typeMediaPage)
    {
        setType(type);
        setFileName(name);
        makeContentsArray();
    }
    bool isDirectory() const override { return true; }
    bool isReadOnly() const override { return false; }
    void setClips(const PLFileArray& clips)
    {
        contentsArray()->lockReplaceWithObjectsFromArray(clips);
        for (const PLFilePtr& c : clips)
            c->setParent(sharedFile());
    }
};

// A clip that takes a parent (read-only nodes keep none).
class MBTestClip : public PLFile {
public:
    bool isReadOnly() const override { return false; }
};

inline PLFilePtr mbTestClip(const QString& name)
{
    auto f = std::make_shared<MBTestClip>();
    f->setFilePath(QStringLiteral("/mb-test/%1.mov").arg(name));
    f->setFileName(name);
    return f;
}

inline PLFilePtr mbTestEmptyClip()
{
    auto f = std::make_shared<MBTestClip>();
    f->initEmptyFile();
    return f;
}

// A page of clips named by `names` ("" for an empty slot).
inline std::shared_ptr<MBTestFolder> mbTestPage(const QString& name, const QStringList& names)
{
    auto page = std::make_shared<MBTestFolder>(name);
    PLFileArray clips;
    for (const QString& n : names)
        clips.append(n.isEmpty() ? mbTestEmptyClip() : mbTestClip(n));
    page->setClips(clips);
    return page;
}

class MBFakeLayer : public MBLayerTarget {
public:
    explicit MBFakeLayer(const QString& n) : name(n) {}
    QString layerName() const override { return name; }
    void loadFile(const PLFilePtr& file, bool retrigger) override
    {
        loads.append(file);
        retriggers.append(retrigger);
        settled = file;
        dur = 10.0;
        remaining = 10.0;
    }
    double duration() const override { return dur; }
    double timeRemaining() const override { return remaining; }
    PLFilePtr settledFile() const override { return settled; }
    bool busy() const override { return isBusy; }
    void ejectButtonUsed() override
    {
        ++ejects;
        settled.reset();
        dur = -1.0;
    }
    const void* identity() const override { return this; }

    QString name;
    double dur = -1.0;
    double remaining = 0.0;
    PLFilePtr settled;
    bool isBusy = false;
    PLFileArray loads;
    QList<bool> retriggers;
    int ejects = 0;
};

class MBFakeLayers : public MBLayerTargets {
public:
    explicit MBFakeLayers(const QStringList& names)
    {
        for (const QString& n : names)
            layers.append(std::make_shared<MBFakeLayer>(n));
    }
    QStringList layerNames() const override
    {
        QStringList out;
        for (const auto& l : layers)
            out.append(l->name);
        return out;
    }
    std::shared_ptr<MBLayerTarget> findLayerNamed(const QString& name) const override { return layer(name); }
    std::shared_ptr<MBFakeLayer> layer(const QString& name) const
    {
        for (const auto& l : layers)
            if (l->name == name)
                return l;
        return nullptr;
    }
    QList<std::shared_ptr<MBFakeLayer>> layers;
};

class MBCountingDelegate : public MediaBrowserTriggerViewModelDelegate {
public:
    bool hasVisibleView() const override { return visible; }
    void requestRedraw() override { ++redraws; }
    void reloadOnMain() override { ++reloads; }
    void clearCellsAndSelection() override { ++clears; }
    void refreshInspectorTables() override { ++inspectorRefreshes; }
    void menuSourceChangedOnMain(MenuSource source) override { menuSources.append(source); }
    bool visible = true;
    QList<MenuSource> menuSources;
    int redraws = 0, reloads = 0, clears = 0, inspectorRefreshes = 0;
};

class MBTestPlugin : public MediaBrowserTriggerViewModelPlugin {
public:
    QString pluginName() const override { return name; }
    QString uiItemDescription() const override { return name; }
    void pagesSelectionDidChange() override { ++selectionChanges; }
    QString name = QStringLiteral("Media Bin");
    int selectionChanges = 0;
};

// Makes a clip count as played on a layer (a delegate with a display name).
class MBTestUser : public PLFileDelegateProtocol {
public:
    QString fileDelegateDisplayName(PLFile*) override { return QStringLiteral("Layer X"); }
};
