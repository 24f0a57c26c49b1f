#pragma once
// The kinds table: every media kind in its match priority, and the kinds whose behaviour comes
// with their own work (pages, collections, generators, live sources and their source folders),
// registered now with their type number, kind name and acceptance rule so that stored type numbers
// resolve and paths type correctly. The tap receivers and their folders are PLReceiverFiles'. Most are thin subclasses of PLFileKind; the
// image-filter generators, ISF generator files and the Synopsis node have files of their own. The
// generator source folders (types 21, 35, 39, 46) are the generator hosts' and register there.
// Threads as PLFile.
#include "media/library/PLCIGeneratorFile.h"
#include "media/library/PLCIGeneratorManager.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/PLISFGeneratorFile.h"
#include "media/library/PLSynopsisFileManager.h"

// The registered kinds, in priority order (PLFile::initialize registers them).
QList<const PLFileClass*> PLFileKindTable();

// A kind with a fixed type number; a container has a contents array; a virtual kind's nodes
// never stand for a disk file, whatever their path looks like.
template <qint64 TypeNumber, bool Container, bool Virtual>
class PLFileKind : public PLFile {
public:
    static constexpr bool kContainer = Container;
    PLFileKind() { generalInit(); }
    bool isDirectory() const override { return Container; }
    bool isDiskBased() const override { return Virtual ? false : PLFile::isDiskBased(); }

private:
    void generalInit()
    {
        setType(TypeNumber);
        if (Container)
            makeContentsArray();
    }
};

#define MIRX_THIN_FILE_KIND(Name, Type, Container, Virtual)                       \
    class Name : public PLFileKind<PLFile::Type, Container, Virtual> {            \
    public:                                                                       \
        static const PLFileClass& fileClass();                                    \
    }

// An item that stands for something live (an input, a received tap): unloading it leaves it
// idle, and a refresh asks its status again, or only tells its delegates while it is missing.
template <qint64 TypeNumber>
class PLLiveItemKind : public PLFileKind<TypeNumber, false, true> {
public:
    void unload() override
    {
        PLFile::unload();
        this->setStatus(PLFile::statusIdle);
    }
    void refresh() override
    {
        if (this->deleted() || this->deletedByForce())
            return;
        if (this->status() == PLFile::statusMissing) {
            this->notifyDelegatesFileDidChange();
            return;
        }
        this->setStatus(PLFile::statusRefreshPending);
        this->updateStatus();
    }
};

MIRX_THIN_FILE_KIND(PLNDIClientFile, typeNDIClient, false, true);
// One capture input's item (path: its device's unique ID). Caching it runs the input.
// Its status follows its input: missing without it, cached while it runs.
class PLLiveInputDevice : public PLLiveItemKind<PLFile::typeLiveInput> {
public:
    PLLiveInputDevice();
    static const PLFileClass& fileClass();
    qint64 status() const override;
    bool threadedCacheMethod() override;
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    bool isBuiltInFile() const override { return true; }
};
// "Live Inputs": the video-input registry hands it one live-input item per capture input.
class PLLiveInputManager : public PLFileKind<PLFile::typeLiveInputManager, true, true> {
public:
    static const PLFileClass& fileClass();
    // Replaces the children with `items`, in that order, and tells the delegates. Any thread.
    void setLiveInputItems(const PLFileArray& items);
    // The same for any folder kind whose children a registry hands it.
    static void replaceItems(PLFile& folder, MutLockArray<PLFilePtr>* contents, const PLFileArray& items);
    QString emptyDirectoryString() const override { return QStringLiteral("No Video Digitizers Found"); }
};
// One window input's item ("/kWindowsInputs/<application>/<input name>"). Caching it (a layer
// playing it) enables the input, not loading it: a browser listing the folder loads every item.
// Unloading or clearing the cache disables it again unless the performer enabled it by hand.
// The item keeps its own status: missing while its window is gone, idle while the window is not
// captured. Its window is found by name, else by its application and window number, so an item a
// layer holds follows a retitled window.
class PLWindowInputFile : public PLFileKind<PLFile::typeWindowInput, false, true> {
public:
    PLWindowInputFile();
    static const PLFileClass& fileClass();
    // "/kWindowsInputs/<application>/<window>": named after the window part, then after its
    // window when one is found (an item restored from a project).
    bool initWithPath(const QString& path) override;
    int winNum() const { return winNum_.load(); }
    void setWinNum(int n) { winNum_.store(n); }
    // The layer's sound of the window checked again: stores it (weakly) and answers whether it
    // differs from the one told before (always the first time). Main thread.
    bool noteLayerAudioDevice(const std::shared_ptr<const void>& device);
    bool threadedCacheMethod() override;
    void unload() override;
    void clearCache() override;
    void refresh() override;
    void updateStatus() override;
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    bool allowAutomaticRelinking() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    QImage copyLockRetainedIcon() override;

private:
    MediaLibrarySeams::LiveItemInput input() const;
    std::atomic<int> winNum_{-1};
    std::weak_ptr<const void> lastLayerAudioDevice_;
    bool layerAudioDeviceKnown_ = false;
};
// "Window Inputs" and its per-application folders: the registry hands each its children.
class PLWindowInputFileManager : public PLFileKind<PLFile::typeWindowInputManager, true, true> {
public:
    static const PLFileClass& fileClass();
    void setLiveInputItems(const PLFileArray& items);   // as PLLiveInputManager's
    QString emptyDirectoryString() const override;
};
MIRX_THIN_FILE_KIND(PLBlackMagicInputFile, typeBlackMagicInput, false, true);
// One screen's item (path: the display input's unique ID). Caching it starts the input.
// Its status follows its screen: missing without it, cached while it is captured.
class PLDisplayInputFile : public PLFileKind<PLFile::typeDisplayInput, false, true> {
public:
    PLDisplayInputFile();
    static const PLFileClass& fileClass();
    qint64 status() const override;
    bool threadedCacheMethod() override;
    void unload() override;
    void refresh() override;
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    bool isBuiltInFile() const override { return true; }
    QImage copyLockRetainedIcon() override;
    // The presence check after the screens were listed again: stores whether the screen is
    // there (-1 before the first check) and answers whether that changed. Main thread.
    bool updateDisplayPresence();
    int displayPresence() const { return displayPresence_.load(); }

private:
    std::atomic<int> displayPresence_{-1};
};
// "Display Inputs": the registry hands it one item per display input.
class PLDisplayInputFileManager : public PLFileKind<PLFile::typeDisplayInputManager, true, true> {
public:
    static const PLFileClass& fileClass();
    void setLiveInputItems(const PLFileArray& items);   // as PLLiveInputManager's
    QString emptyDirectoryString() const override { return QStringLiteral("No Display Inputs Available"); }
};
MIRX_THIN_FILE_KIND(PLNDIClientFileManager, typeNDIClientManager, true, true);
// One shared video of another program (path: the name of its type-32 tap, which a layer reads).
// Missing while no tap has that name.
class PLSyphonServerFile : public PLLiveItemKind<PLFile::typeSyphonServer> {
public:
    PLSyphonServerFile();
    static const PLFileClass& fileClass();
    qint64 status() const override;
    bool isBuiltInFile() const override { return true; }
};
// "Syphon": one item per tap of received video; its lister hands it the items.
class PLSyphonFileManager : public PLFileKind<PLFile::typeSyphonManager, true, true> {
public:
    static const PLFileClass& fileClass();
    void setLiveInputItems(const PLFileArray& items);   // as PLLiveInputManager's
    QString emptyDirectoryString() const override { return QStringLiteral("No Syphon Servers Discovered"); }
};

#undef MIRX_THIN_FILE_KIND
