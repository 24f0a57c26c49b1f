/*
 * Shows tips from a text file in two stacked labels that fade into each other, moved on by a timer
 * or by the two buttons. The constructor reads the launch date, loads and shuffles the tips,
 * builds the view and shows a tip. From then on a change of tip is an index move followed by
 * pushTipToUI. The tips, the index and the shown text are read through accessors that take a
 * mutex, while widgets and timer belong to the main thread. The owning window starts and stops the
 * rotation through its two window events.
 */
#include "project/TOTDController.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <random>

namespace {

const QString kLaunchDateKey = QStringLiteral("tooltipLaunchDate");
// One day, used in both directions: how long a user counts as new, and how far ahead a stored date
// may lie.
constexpr qint64 kNewUserSeconds = 86400;

// Null unless buildView has given the label its opacity effect.
QGraphicsOpacityEffect* opacityOf(QLabel* field)
{
    return qobject_cast<QGraphicsOpacityEffect*>(field->graphicsEffect());
}

void shuffleTips(QStringList& tips)
{
    // Seeded once per process, so later shuffles continue the same sequence instead of starting
    // over.
    static std::mt19937 engine{std::random_device{}()};
    std::shuffle(tips.begin(), tips.end(), engine);
}

} // namespace

TOTDController::TOTDController(QWidget* parent) : TOTDController(parent, Options{}) {}

TOTDController::TOTDController(QWidget* parent, Options options)
    : QObject(parent), rotationMs_(options.rotationMs), windowEventDelayMs_(options.windowEventDelayMs)
{
    UserDefaults& defaults = options.defaults ? *options.defaults : UserDefaults::standardUserDefaults();
    // Must come before the shuffle, which depends on whether the user is new.
    readLaunchDate(defaults, options.now ? options.now() : QDateTime::currentDateTimeUtc());
    loadTips(options.tipsPath.isEmpty() ? installedTipsPath() : options.tipsPath);
    // A new user gets the file's first line at index 0, and only the rest is shuffled: A, B, C may
    // become A, C, B but never B, A, C.
    if (onlyShowNewUserTip_ && !tips_.isEmpty()) {
        const QString first = tips_.takeFirst();
        shuffleTips(tips_);
        tips_.prepend(first);
    } else {
        shuffleTips(tips_);
    }
    buildView(parent);
    pushTipToUI();
}

TOTDController::~TOTDController() = default;

QString TOTDController::installedTipsPath()
{
    return PLResourcesFolder() + QStringLiteral("/Mirx6_tips_of_the_day.txt");
}

void TOTDController::readLaunchDate(UserDefaults& defaults, const QDateTime& now)
{
    const QVariant stored = defaults.objectForKey(kLaunchDateKey);
    // A value of any other type counts as no date and is replaced below.
    const QDateTime date = stored.metaType().id() == QMetaType::QDateTime ? stored.toDateTime() : QDateTime();
    // A date more than a day ahead comes from a clock that was set back: it is rewritten, or the
    // first day would never end.
    if (date.isValid() && date.secsTo(now) >= -kNewUserSeconds) {
        // secsTo is positive for a past date. Stored ten hours ago gives 36000, still a new user;
        // three days ago gives 259200, no longer one. Two hours ahead gives -7200, which is kept
        // and counts as new; two days ahead gives -172800 and is rewritten.
        onlyShowNewUserTip_ = date.secsTo(now) <= kNewUserSeconds;
        return;
    }
    onlyShowNewUserTip_ = true;
    defaults.setObject(now, kLaunchDateKey);
    defaults.synchronize();
}

QStringList TOTDController::tipsFromData(const QByteArray& data)
{
    // A Windows line ending matches twice and leaves an empty piece between, which SkipEmptyParts
    // drops.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    QStringList tips;
    for (const QString& line : QString::fromUtf8(data).split(lineBreak, Qt::SkipEmptyParts)) {
        // The cut comes before the trim, so leading blanks count towards the limit. A line of
        // blanks only ends up empty and is left out.
        const QString tip = line.left(kMaxTipLength).trimmed();
        if (!tip.isEmpty())
            tips.append(tip);
    }
    return tips;
}

void TOTDController::loadTips(const QString& path)
{
    QFile file(path);
    // An unreadable file leaves the list empty. pushTipToUI and the buttons then do nothing.
    if (!file.open(QIODevice::ReadOnly))
        return;
    tips_ = tipsFromData(file.readAll());
}

QString TOTDController::tipHtml(const QString& tip)
{
    // Markdown links first, then bare addresses; the text between them is escaped, so nothing in
    // a tip is ever read as markup.
    static const QRegularExpression link(
        QStringLiteral("\\[([^\\]]*)\\]\\((https?://[^\\s()<>\"]+)\\)|(https?://[^\\s<>\"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?)'");
    QString html;
    // The end of the last match; the plain text from here to the next match is escaped and copied.
    qsizetype at = 0;
    auto it = link.globalMatch(tip);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        html += tip.mid(at, m.capturedStart() - at).toHtmlEscaped();
        QString text, url, after;
        // Group 2 is filled only by the Markdown form. A link with an empty label shows its
        // address instead.
        if (m.capturedLength(2) > 0) {
            text = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            url = m.captured(2);
        } else {
            url = m.captured(3);
            // Punctuation after a bare address belongs to the sentence. An address followed by
            // ")." loses the dot, then the bracket, and prepending puts them back in their
            // original order after the link.
            while (!url.isEmpty() && trailing.contains(url.back())) {
                after.prepend(url.back());
                url.chop(1);
            }
            text = url;
        }
        // Both values go into one arg call: with two chained calls, a "%2" inside an address would
        // be taken for the second placeholder.
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
        html += after.toHtmlEscaped();
        at = m.capturedEnd();
    }
    html += tip.mid(at).toHtmlEscaped();
    return html;
}

void TOTDController::buildView(QWidget* parent)
{
    view_ = new QWidget(parent);
    view_->setObjectName(QStringLiteral("tipsOfTheDay"));
    auto* row = new QHBoxLayout(view_);
    row->setContentsMargins(0, 0, 0, 0);
    prevTipButton_ = new QPushButton(QStringLiteral("Previous"), view_);
    prevTipButton_->setObjectName(QStringLiteral("prevTipButton"));
    nextTipButton_ = new QPushButton(QStringLiteral("Next"), view_);
    nextTipButton_->setObjectName(QStringLiteral("nextTipButton"));
    // Push buttons in a dialog are auto-default, so one with the focus would take over the Enter
    // key from the dialog's default button.
    prevTipButton_->setAutoDefault(false);
    nextTipButton_->setAutoDefault(false);
    auto* fields = new QWidget(view_);
    auto* stack = new QGridLayout(fields);
    stack->setContentsMargins(0, 0, 0, 0);
    QFont small = fields->font();
    small.setPointSizeF(std::max(1.0, small.pointSizeF() * 0.85));
    for (QPointer<QLabel>* field : {&fieldA_, &fieldB_}) {
        auto* label = new QLabel(fields);
        label->setObjectName(field == &fieldA_ ? QStringLiteral("tipFieldA") : QStringLiteral("tipFieldB"));
        label->setTextFormat(Qt::RichText);
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(small);
        label->setMinimumWidth(360);
        auto* effect = new QGraphicsOpacityEffect(label);
        effect->setOpacity(1.0);
        label->setGraphicsEffect(effect);
        // Both labels share one cell, so they lie on top of each other and can cross-fade in
        // place.
        stack->addWidget(label, 0, 0);
        *field = label;
    }
    row->addWidget(prevTipButton_);
    row->addWidget(fields, 1);
    row->addWidget(nextTipButton_);
    nextFieldToUse_ = fieldA_;
    connect(prevTipButton_, &QPushButton::clicked, this, [this] { changeTipButtonUsed(prevTipButton_); });
    connect(nextTipButton_, &QPushButton::clicked, this, [this] { changeTipButtonUsed(nextTipButton_); });
}

QStringList TOTDController::tips() const
{
    std::lock_guard<std::mutex> g(lock_);
    return tips_;
}

int TOTDController::nextTipIndex() const
{
    std::lock_guard<std::mutex> g(lock_);
    return nextTipIndex_;
}

QString TOTDController::shownTip() const
{
    std::lock_guard<std::mutex> g(lock_);
    return shown_;
}

// Puts the tip at the current index into the hidden label and fades it in over the visible one.
// Off the main thread the call is queued and returns before anything is shown.
void TOTDController::pushTipToUI()
{
    if (!isMainThread()) {
        QMetaObject::invokeMethod(this, [this] { pushTipToUI(); }, Qt::QueuedConnection);
        return;
    }
    if (!fieldA_ || !fieldB_ || !nextFieldToUse_)
        return;
    QString tip;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (tips_.isEmpty())
            return;
        // Copied under the lock, which is released before any widget is touched or tipShown is
        // emitted, so a slot may call the locking accessors.
        tip = tips_.value(nextTipIndex_);
        shown_ = tip;
    }
    // nextFieldToUse_ holds the label now on show. On the first push that is A: B gets the text
    // and fades in, A fades out, and B is stored for the next push.
    QLabel* shown = nextFieldToUse_;
    QLabel* other = shown == fieldA_ ? fieldB_.data() : fieldA_.data();
    other->setText(tipHtml(tip));
    other->raise();
    // A fade still running ends where it was going before the next begins.
    if (fade_) {
        // Jumping to the end sets both opacities to their final values; a bare stop would leave
        // the labels half faded.
        fade_->setCurrentTime(fade_->totalDuration());
        fade_->stop();
    }
    auto* fade = new QParallelAnimationGroup(this);
    fade_ = fade;
    auto* out = new QPropertyAnimation(opacityOf(shown), "opacity", fade);
    out->setDuration(kFadeMs);
    // No start value is set, so the fade begins at the label's current opacity.
    out->setEndValue(0.0);
    auto* in = new QPropertyAnimation(opacityOf(other), "opacity", fade);
    in->setDuration(kFadeMs);
    in->setEndValue(1.0);
    fade->addAnimation(out);
    fade->addAnimation(in);
    nextFieldToUse_ = other;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    emit tipShown(tip);
}

// Wraps at the end: with three tips 0, 1, 2, 0. With none the index goes back to 0.
void TOTDController::moveToNextTipIndex()
{
    std::lock_guard<std::mutex> g(lock_);
    ++nextTipIndex_;
    if (nextTipIndex_ >= tips_.size())
        nextTipIndex_ = 0;
}

void TOTDController::moveToPrevTipIndex()
{
    std::lock_guard<std::mutex> g(lock_);
    if (nextTipIndex_ <= 0)
        nextTipIndex_ = int(tips_.size()) - 1;
    else
        --nextTipIndex_;
    // With no tips the wrap above gives -1, which is raised to 0 here.
    nextTipIndex_ = std::max(0, nextTipIndex_);
}

// Asking for the current state changes nothing, so repeated window activations don't restart the
// interval.
void TOTDController::setRunning(bool running)
{
    if (running == running_)
        return;
    running_ = running;
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    if (!running)
        return;
    // A QTimer fires in every event loop, QDialog::exec's included.
    timer_ = new QTimer(this);
    timer_->setInterval(rotationMs_);
    connect(timer_, &QTimer::timeout, this, [this] {
        moveToNextTipIndex();
        pushTipToUI();
    });
    timer_->start();
}

void TOTDController::changeTipButtonUsed(QObject* sender)
{
    {
        // The lock is held for this check only: the index moves below take the same non-recursive
        // mutex and would deadlock.
        std::lock_guard<std::mutex> g(lock_);
        if (tips_.isEmpty())
            return;
    }
    // Stopping and starting again gives the chosen tip a full interval. It also starts the
    // rotation for a new user, for whom windowDidBecomeMain leaves it off.
    setRunning(false);
    if (sender == prevTipButton_)
        moveToPrevTipIndex();
    else if (sender == nextTipButton_)
        moveToNextTipIndex();
    pushTipToUI();
    setRunning(true);
}

void TOTDController::windowDidBecomeMain()
{
    // This object is the timer's context, so a pending start or stop is dropped if the controller
    // is destroyed first.
    QTimer::singleShot(windowEventDelayMs_, this, [this] {
        if (!onlyShowNewUserTip_)
            setRunning(true);
    });
}

void TOTDController::windowWillClose()
{
    QTimer::singleShot(windowEventDelayMs_, this, [this] { setRunning(false); });
}
