#pragma once
// A warning shown to the performer without stopping the show: a non-modal message window in the
// middle of the main screen, so rendering, control input and the other windows go on. A notice
// that a fullscreen output would hide is not shown at all (and not remembered); a notice equal to
// one still on screen (same title and message) is dropped.
// Any thread may call showNoticeWithTitle (it returns at once); the set of notices on screen and
// every window are touched only on the main thread.
#include <QString>
#include <functional>

class PLBackgroundNotice {
public:
    static void showNoticeWithTitle(const QString& title, const QString& message,
                                    const QString& buttonTitle = {});

    // How a notice is put on screen: show it, then call `dismissed` on the main thread once the
    // performer has closed it. The default shows a message window through
    // ApplicationSeams::presentNoticeWindow when a widget application runs, and otherwise logs
    // the notice and dismisses it at once (headless runs). Tests install their own. Main thread only; answers the previous presenter (null for the default).
    using Presenter = std::function<void(const QString& title, const QString& message,
                                         const QString& buttonTitle, std::function<void()> dismissed)>;
    static Presenter setPresenter(Presenter presenter);

    // Notices on screen now. Main thread only.
    static int noticeCount();

    PLBackgroundNotice() = delete;
};
