#pragma once
// A window-modal progress dialog on a window: a title, a label above a progress bar, no buttons;
// only its owner closes it (closeWithReturnCode), which calls the completion handler once with
// that code. The bar shows a value from 0 to 1, or runs indeterminate.
// The dialog itself lives on the main thread; every setter and closeWithReturnCode may be
// called from any thread (off the main thread the change is queued there), so a worker can
// report progress. Without a widget application nothing is shown, but the state is kept and
// the completion still runs on close.
#include "platform/basics/PLProgressSheet.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

class PLModalProgressSheet : public PLProgressSheet, public std::enable_shared_from_this<PLModalProgressSheet> {
public:
    using CompletionHandler = std::function<void(int returnCode)>;

    static std::shared_ptr<PLModalProgressSheet> create();
    ~PLModalProgressSheet() override;
    PLModalProgressSheet(const PLModalProgressSheet&) = delete;
    PLModalProgressSheet& operator=(const PLModalProgressSheet&) = delete;

    void setShowTitle(bool show);
    void setTitleLabel(const QString& title) override;
    void setShowTopLabel(bool show);
    void setTopLabel(const QString& text) override;
    void setShowTopBar(bool show);
    void setTopBarIndeterminate(bool indeterminate) override;
    // 0..1; NaN is ignored, other values are clamped.
    void setTopBarValue(double value) override;

    // Main thread. Shows the dialog modal to window (or on its own for no window). Ignored when
    // the sheet was already begun or closed.
    void beginSheetModalForWindow(QWidget* window, CompletionHandler completion);
    // Hides the dialog and calls the completion with code; later calls do nothing.
    void closeWithReturnCode(int code) override;

    // The state as last set (any thread).
    QString titleLabel() const;
    QString topLabel() const;
    double topBarValue() const;
    bool topBarIndeterminate() const;
    bool isShowing() const;   // begun and not yet closed

private:
    struct State {
        bool showTitle = true;
        QString title;
        bool showTopLabel = true;
        QString topLabel;
        bool showTopBar = true;
        bool indeterminate = false;
        double value = 0;
    };
    PLModalProgressSheet() = default;
    // The widgets; made, read and dropped on the main thread only. Shared so that a sheet
    // released on another thread can still hand them to the main thread for deletion.
    struct Ui {
        QPointer<QDialog> dialog;
        QPointer<QLabel> title;
        QPointer<QLabel> label;
        QPointer<QProgressBar> bar;
    };
    template <class F> void change(F&& edit);
    void applyOnMain();
    void closeOnMain(int code);

    mutable std::mutex lock_;
    State state_;                       // under lock_
    bool begun_ = false;                // under lock_
    bool closed_ = false;               // under lock_
    bool applyQueued_ = false;          // under lock_
    CompletionHandler completion_;      // main thread
    std::shared_ptr<Ui> ui_ = std::make_shared<Ui>();
};
