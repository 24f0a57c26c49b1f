#pragma once
// The "Layers" and "Plugins" folders of the live sources and their items. "/Layers" lists one
// item per video tap of the canvas, a layer or a group (before or after its effects), "/Plugins"
// one per plugin image output, in the tap list's order; an item's path and name are its tap's name,
// which is what a layer playing it reads (the receiver source player). The lister follows the tap
// list: a tap added, renamed or removed lists the folders again on the main thread, once for any
// number of changes before it runs. An item remembers the tap it was listed for, so a renamed tap
// gives its item the new name as name and path (a layer playing it keeps showing it). A gone tap's
// item leaves its folder and is purged unless a layer still holds it, which then shows it missing
// until a tap of that name comes back.
// Threads: items and folders as PLFile; the listing runs on the main thread. The tap list's
// notification may come on any thread: its observer only marks a listing wanted.
#include "media/library/PLFileKinds.h"

#include <memory>
#include <mutex>

class PLFileManager;
class PLTapSend;

// An item that stands for a tap of the given types (missing while no such tap has its path).
class PLTapItemFile : public PLFile {
public:
    PLTapItemFile();
    bool initWithPath(const QString& path) override;
    qint64 status() const override;
    void unload() override;
    void refresh() override;
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool allowAutomaticRelinking() const override { return false; }
    QImage copyLockRetainedIcon() override;
    // The tap the item was listed for (null when none or gone).
    std::shared_ptr<PLTapSend> tap() const;
    void setTap(const std::shared_ptr<PLTapSend>& tap);
    // Whether a tap of that type may stand behind the item.
    virtual bool acceptsTapType(qint64 tapType) const = 0;

private:
    mutable std::mutex tapLock_;
    std::weak_ptr<PLTapSend> tap_;
};

// A canvas, layer or group output (the "Video Receiver").
class PLReceiverFile : public PLTapItemFile {
public:
    PLReceiverFile();
    static const PLFileClass& fileClass();
    bool acceptsTapType(qint64 tapType) const override;
};

// A plugin's published image.
class PLPluginReceiverFile : public PLTapItemFile {
public:
    PLPluginReceiverFile();
    static const PLFileClass& fileClass();
    bool acceptsTapType(qint64 tapType) const override;
};

// A folder that lists the taps matching its mask as items of one type.
class PLTapFolderFile : public PLFileKind<PLFile::typeNone, true, true> {
public:
    bool initWithPath(const QString& path) override;
    bool isBuiltInFile() const override { return true; }
    // Children are kept loaded while listed.
    qint64 statusForFile(PLFile* file) override { (void)file; return statusLoaded; }
    virtual qint64 tapMask() const = 0;
    virtual qint64 childType() const = 0;
    virtual QString folderName() const = 0;
    // Describes the folder after a listing of `count` children.
    virtual QString descriptionFor(qsizetype count) const = 0;
    // Makes `items` the children, in that order, the folder their delegate; answers the ones that left.
    PLFileArray replaceChildren(const PLFileArray& items);
};

class PLReceiverFileManager : public PLTapFolderFile {
public:
    PLReceiverFileManager() { setType(typeReceiverManager); }
    static const PLFileClass& fileClass();
    qint64 tapMask() const override { return 31; }
    qint64 childType() const override { return typeReceiver; }
    QString folderName() const override { return QStringLiteral("Layers"); }
    QString descriptionFor(qsizetype count) const override;
};

class PLPluginReceiverFileManager : public PLTapFolderFile {
public:
    PLPluginReceiverFileManager() { setType(typePluginReceiverManager); }
    static const PLFileClass& fileClass();
    qint64 tapMask() const override { return 2048; }
    qint64 childType() const override { return typePluginReceiver; }
    QString folderName() const override { return QStringLiteral("Plugins"); }
    QString descriptionFor(qsizetype count) const override;
    QString emptyDirectoryString() const override
    {
        return QStringLiteral("No Image Plugins Active - See Plugins Section of Workspace Inspector");
    }
};

class PLReceiverFolders {
public:
    PLReceiverFolders() = delete;
    // Follows the tap list from now on and lists both folders (main thread; once).
    static void observeTaps();
    // A listing on the main thread, one for any number of calls before it runs. Any thread.
    static void scheduleListing();
    // Lists both folders now (main thread).
    static void list();
    static void list(PLFileManager& manager);
};
