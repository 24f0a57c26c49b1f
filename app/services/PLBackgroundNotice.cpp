/*
 * Filters notices on the main thread and hands the remaining ones to a presenter. A call from
 * another thread is queued there first; then the fullscreen check and the set of shown keys decide
 * whether the notice goes on. A key stays in the set until the presenter calls back, which is what
 * makes an equal notice a duplicate.
 */
#include "app/services/PLBackgroundNotice.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/ModalVisibility.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QSet>

namespace {

// Main thread only.
QSet<QString>& shownKeys()
{
    static QSet<QString> keys;
    return keys;
}

PLBackgroundNotice::Presenter& customPresenter()
{
    static PLBackgroundNotice::Presenter p;
    return p;
}

void present(const QString& title, const QString& message, const QString& buttonTitle,
             std::function<void()> dismissed)
{
    if (customPresenter()) {
        const PLBackgroundNotice::Presenter p = customPresenter();   // may replace itself
        p(title, message, buttonTitle, std::move(dismissed));
        return;
    }
    // No answer counts as not presented. The callback is passed as a copy because it is still
    // needed below when nothing took the notice.
    if (ApplicationSeams::presentNoticeWindow(title, message, buttonTitle, dismissed).value_or(false))
        return;
    PLLog("NOTICE: %s - %s", qPrintable(title), qPrintable(message));
    dismissed();
}

} // namespace

void PLBackgroundNotice::showNoticeWithTitle(const QString& title, const QString& message,
                                             const QString& buttonTitle)
{
    if (!isMainThread()) {
        runOnMain([title, message, buttonTitle] { showNoticeWithTitle(title, message, buttonTitle); });
        return;
    }
    if (PLWillFullscreenHideAModal()) {
        PLLog("\t\tPLBackgroundNotice: suppressing notice (fullscreen would hide it): %s", qPrintable(title));
        return;
    }
    // The button title is not part of the key: "Warning!" with "Low memory" is the same notice
    // whatever its button says.
    const QString key = title + QLatin1Char('\n') + message;
    if (shownKeys().contains(key)) {
        PLLog("\t\tPLBackgroundNotice: dropping duplicate notice: %s", qPrintable(title));
        return;
    }
    // The key goes in before present(), because the logging fallback dismisses within that call;
    // inserted afterwards, it could stay and block later equal notices.
    shownKeys().insert(key);
    present(title, message, buttonTitle, [key] {
        runOnMain([key] { shownKeys().remove(key); }, true);
    });
}

PLBackgroundNotice::Presenter PLBackgroundNotice::setPresenter(Presenter presenter)
{
    // An empty presenter brings the default path back, since present() tests the stored function.
    Presenter old = std::move(customPresenter());
    customPresenter() = std::move(presenter);
    return old;
}

int PLBackgroundNotice::noticeCount()
{
    return int(shownKeys().size());
}
