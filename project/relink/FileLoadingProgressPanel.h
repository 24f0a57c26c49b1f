#pragma once
// The loading-progress panel shown while the media library loads the files of a project or of the
// media bin: "Opening Project..." while a project opens, then "n of m" with the file loading now,
// closed a quarter second after the last clip loaded, and a Cancel that stops all loading.
//
// Threads: the panel lives on the main thread; open and close from elsewhere are re-sent there,
// and the counts are atomics. The relinking controller owns it and forwards the loading queue's
// events to it.
#include "media/library/PLFile.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

class FileLoadingProgressPanel : public std::enable_shared_from_this<FileLoadingProgressPanel> {
public:
    static std::shared_ptr<FileLoadingProgressPanel> create();
    FileLoadingProgressPanel(const FileLoadingProgressPanel&) = delete;
    FileLoadingProgressPanel& operator=(const FileLoadingProgressPanel&) = delete;
    // Stops answering and deletes the panel on main.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Any thread: the next opening of the panel by loading-queue events is skipped.
    void skipNextLoadingWindow();
    // `projectPath` null: an unsaved project ("Opening Project...").
    void openForProjectLoad(const QString& projectPath);
    void close();
    // The Cancel button: cancels all loading and lets the page list finish its pages.
    void cancelFileLoading();
    // What one "PLFileManagerLoadingQueueChanged" does (main thread).
    void loadingQueueChanged(const PLFilePtr& file);

    struct State {
        bool visible = false;          // the panel is shown
        bool loadingInProgress = false;
        qint64 loadedCount = 0;
        qint64 loadingCount = 0;
        qint64 pauseLoadingWindow = 0;
        quint64 timesOpened = 0;       // openings since the panel was made
        QString countText;             // "Counting Files...", "%d of %d"
        QString currentFileText;       // "Opening Project %@", "Loading: %@", "Cached: %@"
    };
    State state() const;   // any thread
    QWidget* panel();      // main thread; made on first use

private:
    FileLoadingProgressPanel() = default;
    void onMain(std::function<void(FileLoadingProgressPanel&)> fn);
    void ensureLoadingPanel();
    void showLoadingPanel(bool determinate);
    void openLoadingWindowForEvent();
    void closeLater();
    void askForUpdate(const PLFilePtr& file);
    void updateProgress(const PLFilePtr& file);

    std::atomic<bool> deleted_{false};
    QPointer<QWidget> loadingPanel_;
    QPointer<QLabel> countField_;
    QPointer<QLabel> currentFileField_;
    QPointer<QProgressBar> progressIndicator_;
    std::atomic<qint64> loadedCount_{0};
    std::atomic<qint64> loadingCount_{0};
    std::atomic<bool> loadingInProgress_{false};
    std::atomic<bool> waitingForProgressUpdate_{false};
    std::atomic<qint64> pauseLoadingWindow_{0};
    std::atomic<bool> waitingToClose_{false};
    std::atomic<quint64> timesOpened_{0};
    std::atomic<quint64> closeTimerGeneration_{0};
};
