#pragma once
// The application's two windows: the workspace window (the main window, with the menu bar) and
// the floating inspector. Where they open, the positions stored for them, the Window menu's
// commands and the window lock.
// Main thread only, but for the lock, which any thread reads.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "shell/WindowPositions.h"

class ProjCanvasWindowController;

class AppWindows {
public:
    AppWindows() = default;
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // Makes both windows, once; closing the workspace window asks requestQuit.
    void make(const QString& title, std::function<bool()> requestQuit);
    QWidget* workspaceWindow() const { return workspaceWindow_; }
    QWidget* inspectorWindow() const { return inspectorWindow_; }
    // The workspace inspector's window, placed beside the workspace window.
    QWidget* workspaceInspectorChainWindow() const { return workspaceChainWindow_.get(); }
    QWidget* inspectorChainWindow() const { return inspectorChainWindow_.get(); }
    void setTitle(const QString& title);

    // The lock stored by an earlier run, applied before the windows show.
    void applyStoredWindowLock();
    // Shows the workspace window, unless an installation keeps it hidden.
    void showAtLaunch();
    // Shows the workspace window again (not in installation mode): a layer's tabs moved out of it
    // into a window of their own leave it hidden.
    void showWorkspaceWindow();
    // The two windows' places on a first launch: on the first screen, side by side.
    void placeWindowsApart();
    // A first output window opens beside the windows already up, not over them.
    static void placeOutputWindowApart(ProjCanvasWindowController& output);
    // The windows the launch put on a free spot, not moved since, that a window up now meets (the
    // first output window, opened at its stored frame) move to a free spot.
    static void moveNewWindowsOffWindowsUp();
    // Until the performer first clicks or types, the output window the launch placed moves to a
    // free spot when a window opens or grows over it or nearer than the margin: a project opened
    // after it puts its windows where it stored them, a new window widens with its tab's title. A
    // place the performer gave it, stored or by a move, stays.
    static void keepLaunchPlacedOutputOffWindows(std::function<ProjCanvasWindowController*()> output);
    static void moveLaunchPlacedOutputOffWindowsUp(ProjCanvasWindowController& output);
    // Installation mode hides both windows; otherwise they go where they were stored.
    void restoreWindowsAtLaunch();
    void saveWindowPositions();

    // Window menu.
    void workspaceManagerUsed();
    void inspectorUsed();
    void lockWindowsUsed(bool on);
    // When set, workspace windows refuse moves, resizes, closes and tab drags. Any thread.
    static bool windowLockFlag();
    static void setWindowLockFlag(bool on);

private:
    // Moves the two windows to their stored positions (place) or only remembers them, so that a
    // window still hidden where it was at termination keeps what was stored.
    void restoreWindowPositions(bool place);
    void placeInspectorForShow();
    void keepInspectorWholeOnScreen();

    std::unique_ptr<QWidget> workspaceChainWindow_;
    std::unique_ptr<QWidget> inspectorChainWindow_;
    QPointer<QWidget> workspaceWindow_;
    QPointer<QWidget> inspectorWindow_;
    // What each stored window (by its defaults key) was restored to at launch.
    QHash<QString, WindowPositions::Restored> restored_;
    // Where the launch put the inspector window, while no stored frame or performer moved it:
    // there it still is when it first shows, and it goes beside the windows up by then instead.
    std::optional<QPoint> inspectorPlacedAt_;
    std::unique_ptr<QObject> inspectorShowFilter_;
};
