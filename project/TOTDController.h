#pragma once
// The tips of the day in the starting-point window: one tip at a time from the tips file installed
// with Mirx, cross-faded (0.5 s) to the next every 10 seconds once the window became main (also
// while it runs modally), stepped by its previous and next buttons. During the first day after
// the first launch ("tooltipLaunchDate") only the new-user tip, the file's first line, shows until
// a button is pressed. Links in a tip open in the browser.
// Made, used and destroyed on the main thread; pushTipToUI may be called from any thread.
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class QParallelAnimationGroup;
class QTimer;
class QWidget;
class UserDefaults;

class TOTDController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRotationMs = 10000;
    static constexpr int kFadeMs = 500;
    static constexpr int kWindowEventDelayMs = 1000;
    static constexpr int kMaxTipLength = 2000;

    struct Options {
        UserDefaults* defaults = nullptr;          // non-owning; the standard defaults when null
        QString tipsPath;                          // the installed tips file when empty
        std::function<QDateTime()> now;            // the clock; the system's when empty
        int rotationMs = kRotationMs;
        int windowEventDelayMs = kWindowEventDelayMs;
    };

    // Reads "tooltipLaunchDate" and the tips; the view (both fields, the two buttons) is a child
    // of parent.
    explicit TOTDController(QWidget* parent);
    TOTDController(QWidget* parent, Options options);
    ~TOTDController() override;

    // The installed "Mirx6_tips_of_the_day.txt".
    static QString installedTipsPath();
    // The file's tips: lines split at any line break, blank lines dropped, each cut to
    // kMaxTipLength characters. Not UTF-8 bytes read as replacement characters.
    static QStringList tipsFromData(const QByteArray& data);
    // A tip as rich text: everything escaped, then "[text](http…)" and bare http and https
    // addresses made links. No other scheme becomes a link.
    static QString tipHtml(const QString& tip);

    QWidget* view() const { return view_; }
    QLabel* fieldA() const { return fieldA_; }
    QLabel* fieldB() const { return fieldB_; }
    QPushButton* prevTipButton() const { return prevTipButton_; }
    QPushButton* nextTipButton() const { return nextTipButton_; }

    QStringList tips() const;
    int nextTipIndex() const;
    bool onlyShowNewUserTip() const { return onlyShowNewUserTip_; }
    // The tip the front field shows (after its fade began), or empty.
    QString shownTip() const;

    void pushTipToUI();
    void moveToNextTipIndex();
    void moveToPrevTipIndex();
    void setRunning(bool running);
    bool running() const { return running_; }
    // Both buttons' action: stops the rotation, steps and shows, and starts it again.
    void changeTipButtonUsed(QObject* sender);
    // The starting-point window's events: the rotation starts 1 s after it became main (not
    // during the first day) and stops 1 s after it began closing.
    void windowDidBecomeMain();
    void windowWillClose();

signals:
    void tipShown(const QString& tip);

private:
    void buildView(QWidget* parent);
    void loadTips(const QString& path);
    void readLaunchDate(UserDefaults& defaults, const QDateTime& now);

    mutable std::mutex lock_;   // guards tips_, nextTipIndex_, shown_
    QStringList tips_;
    int nextTipIndex_ = 0;
    QString shown_;
    bool onlyShowNewUserTip_ = false;
    bool running_ = false;
    int rotationMs_ = kRotationMs;
    int windowEventDelayMs_ = kWindowEventDelayMs;
    QPointer<QTimer> timer_;
    QPointer<QParallelAnimationGroup> fade_;
    QPointer<QWidget> view_;
    QPointer<QLabel> fieldA_;
    QPointer<QLabel> fieldB_;
    QPointer<QLabel> nextFieldToUse_;
    QPointer<QPushButton> prevTipButton_;
    QPointer<QPushButton> nextTipButton_;
};
