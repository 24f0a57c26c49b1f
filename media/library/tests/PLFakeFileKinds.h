#pragma once
// Kinds and delegates for the media node tests: a leaf kind that counts its load steps and can be
// held inside its load, a writable virtual container, and a delegate with a chosen demand that
// counts what it is told. Registered once per test program (after every real kind: lowest
// priority). Any thread.
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>

class PLFakeFile : public PLFile {
public:
    static constexpr qint64 kType = 900;
    PLFakeFile() { setType(kType); }
    static const PLFileClass& fileClass()
    {
        static const PLFileClass c = [] {
            PLFileClass k = PLFileClass::make<PLFakeFile>(QStringLiteral("PLFakeFile"), kType, QStringLiteral("Fake"));
            k.canInitWithPath = [](const QString& path) {
                return path.endsWith(QLatin1String(".fake"), Qt::CaseInsensitive)
                    || path.endsWith(QLatin1String(".qtz"));
            };
            k.supportedFileExtensions = {QStringLiteral("fake")};
            return k;
        }();
        return c;
    }
    // A new virtual node at a path of its own.
    static std::shared_ptr<PLFakeFile> make()
    {
        static std::atomic<int> n{0};
        return std::static_pointer_cast<PLFakeFile>(
            fileClass().createWithPath(QStringLiteral("mirx:/fake/%1").arg(++n)));
    }

    void threadedLoadMethod() override
    {
        PLFile::threadedLoadMethod();
        ++loads;
        if (onLoad)
            onLoad(*this);
    }
    bool threadedCacheMethod() override
    {
        ++caches;
        return cacheAnswer.load();
    }
    void unload() override
    {
        ++unloads;
        PLFile::unload();
    }
    void refresh() override
    {
        ++refreshes;
        PLFile::refresh();
    }
    bool canLoadWithoutFileLock() const override { return lockFree.load(); }
    bool isReadOnly() const override { return !writable.load(); }
    bool cancelLoad() override
    {
        ++cancels;
        return false;
    }

    std::atomic<int> loads{0}, caches{0}, unloads{0}, refreshes{0}, cancels{0};
    std::atomic<bool> cacheAnswer{true};
    std::atomic<bool> lockFree{false};
    std::atomic<bool> writable{false};
    std::function<void(PLFakeFile&)> onLoad;   // set before the node is used
};

class PLFakeFolder : public PLFile {
public:
    static constexpr qint64 kType = 901;
    PLFakeFolder()
    {
        setType(kType);
        makeContentsArray();
    }
    static const PLFileClass& fileClass()
    {
        static const PLFileClass c = [] {
            PLFileClass k = PLFileClass::make<PLFakeFolder>(QStringLiteral("PLFakeFolder"), kType, QStringLiteral("FakeFolder"));
            k.allowTypeCheck = false;
            k.isDirectoryClass = true;
            return k;
        }();
        return c;
    }
    static std::shared_ptr<PLFakeFolder> make(const QString& name = QString())
    {
        static std::atomic<int> n{0};
        auto folder = std::static_pointer_cast<PLFakeFolder>(
            fileClass().createWithPath(QStringLiteral("mirx:/fakefolder/%1").arg(++n)));
        if (!name.isNull())
            folder->setFileName(name);
        return folder;
    }
    bool isDirectory() const override { return true; }
    bool isReadOnly() const override { return false; }
    QString emptyDirectoryString() const override { return emptyText; }
    void add(const PLFilePtr& child) { contentsArray()->lockAddObject(child); }
    QString emptyText;
};

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void ensureFakeKinds()
{
    PLFile::registerFileClass(PLFakeFile::fileClass());
    PLFile::registerFileClass(PLFakeFolder::fileClass());
}

// A user of a node with a fixed demand.
class PLFakeDelegate : public PLFileDelegateProtocol {
public:
    explicit PLFakeDelegate(qint64 answer = PLFile::statusIdle, const QString& name = QString())
        : answer_(answer), name_(name)
    {
    }
    static std::shared_ptr<PLFakeDelegate> make(qint64 answer = PLFile::statusIdle, const QString& name = QString())
    {
        return std::make_shared<PLFakeDelegate>(answer, name);
    }
    qint64 statusForFile(PLFile*) override
    {
        ++polls;
        return answer_.load();
    }
    void fileDidLoad(PLFile*) override { ++loaded; }
    void fileDidChange(PLFile*) override { ++changed; }
    void fileWillBeDeleted(PLFile*) override { ++willBeDeleted; }
    QString fileDelegateDisplayName(PLFile*) override { return name_; }
    void setAnswer(qint64 answer) { answer_.store(answer); }

    std::atomic<int> polls{0}, loaded{0}, changed{0}, willBeDeleted{0};

private:
    std::atomic<qint64> answer_;
    QString name_;
};

// Holds a test's work off the queues: loading paused and unloading suspended for its life; what
// it queued is cancelled at the end.
class PLQueuesHeld {
public:
    PLQueuesHeld() : manager_(PLFileManager::defaultManager())
    {
        manager_->pauseFileLoading();
        manager_->fileUnloadingQueue().setSuspended(true);
    }
    ~PLQueuesHeld()
    {
        manager_->fileLoadingQueue().cancelAllOperations();
        manager_->directoryLoadingQueue().cancelAllOperations();
        manager_->fileUnloadingQueue().cancelAllOperations();
        manager_->fileUnloadingQueue().setSuspended(false);
        manager_->resumeFileLoading();
    }
    PLQueuesHeld(const PLQueuesHeld&) = delete;
    PLQueuesHeld& operator=(const PLQueuesHeld&) = delete;

private:
    std::shared_ptr<PLFileManager> manager_;
};

// Whether a queue holds an operation for the node.
inline bool queueHolds(PLMediaOperationQueue& queue, const PLFile* file)
{
    for (const auto& op : queue.operations())
        if (op->mediaFile().get() == file)
            return true;
    return false;
}

// A gate a load step waits at until the test opens it.
class PLTestGate {
public:
    void waitOpen()
    {
        std::unique_lock g(lock_);
        reached_ = true;
        cv_.notify_all();
        cv_.wait_for(g, std::chrono::seconds(10), [this] { return open_; });
    }
    // False when the load did not get there within the (generous) limit.
    bool waitReached()
    {
        std::unique_lock g(lock_);
        return cv_.wait_for(g, std::chrono::seconds(10), [this] { return reached_; });
    }
    void open()
    {
        std::lock_guard g(lock_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool reached_ = false;
    bool open_ = false;
};
