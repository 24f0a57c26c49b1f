#pragma once
// What the two themed text views (PLNSTextView, PLEditorTextView) share: font and colours from
// the nearest theme supplier as a field editor (label attributes first), fetched again at the next
// paint after any theme notice and at once on "PLRedrawLabelsNotification", a title for the owner,
// and the keypad Enter key and clicks reported to a delegate held weakly. Main thread only.
#include "ui/controls/editor/PLTextViewDelegate.h"
#include "platform/foundation/PLObserverToken.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QTextEdit>

#include <memory>
#include <mutex>

class LazyTheming;

class PLThemedTextViewCore {
public:
    PLThemedTextViewCore(QTextEdit* view, const char* className);
    ~PLThemedTextViewCore();
    PLThemedTextViewCore(const PLThemedTextViewCore&) = delete;
    PLThemedTextViewCore& operator=(const PLThemedTextViewCore&) = delete;

    QString title() const;
    void setTitle(const QString& title);
    bool needsColors() const;
    // Marks the colours stale and fetches them now; without a supplier logs (rate-limited) and
    // leaves the flag set so the next paint tries again.
    void redrawNotification();
    void formatSupplierMayHaveChanged();
    void setDelegate(const std::shared_ptr<PLTextViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<PLTextViewDelegate> delegate() const { return delegate_.lock(); }

    // True when the view takes the key (the keypad Enter key).
    bool keyPressed(QKeyEvent* event);
    void mousePressed(QMouseEvent* event);
    void mouseDoubleClicked(QMouseEvent* event);
    // After the base handled the release.
    void mouseReleased(QMouseEvent* event);

private:
    void logNoSupplier() const;

    QTextEdit* view_;
    const char* className_;
    LazyTheming* theming_ = nullptr;   // child of the view
    PLObserverToken observer_;
    mutable std::mutex titleLock_;
    QString title_;
    std::weak_ptr<PLTextViewDelegate> delegate_;
    int clickCount_ = 0;
    QElapsedTimer lastPress_;
    QPoint lastPressPos_;
};

// The view classes: Base is QTextEdit or a subclass of it.
template <class Base>
class PLThemedTextView : public Base {
public:
    QString title() const { return core_.title(); }
    void setTitle(const QString& title) { core_.setTitle(title); }
    bool needsColors() const { return core_.needsColors(); }
    void redrawNotification() { core_.redrawNotification(); }
    void formatSupplierMayHaveChanged() { core_.formatSupplierMayHaveChanged(); }
    void setDelegate(const std::shared_ptr<PLTextViewDelegate>& delegate) { core_.setDelegate(delegate); }
    std::shared_ptr<PLTextViewDelegate> delegate() const { return core_.delegate(); }

protected:
    PLThemedTextView(QWidget* parent, const char* className) : Base(parent), core_(this, className) {}

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!core_.keyPressed(event))
            Base::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        core_.mousePressed(event);
        Base::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        core_.mouseDoubleClicked(event);
        Base::mouseDoubleClickEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Base::mouseReleaseEvent(event);
        core_.mouseReleased(event);
    }

private:
    PLThemedTextViewCore core_;
};
