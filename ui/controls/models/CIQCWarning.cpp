/*
 * Keeps the warning type in one mutex-guarded state, loaded from the user defaults on first use,
 * and writes changes back before posting the notification.
 */
#include "ui/controls/models/CIQCWarning.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

#include <climits>
#include <mutex>

namespace {

struct WarningState {
    std::mutex lock;
    int type = 2;
};

WarningState& state()
{
    // Initialised once even when several threads arrive together. Never deleted, so threads still
    // running at exit can use the lock.
    static WarningState* s = [] {
        auto* w = new WarningState;
        const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(CIQCWarning::kDefaultsKey));
        w->type = int(PLSnapshotValue::integer(v, INT_MIN, INT_MAX).value_or(2));
        PLLog("CIQCWarningType is %d", w->type);
        return w;
    }();
    return *s;
}

} // namespace

int CIQCWarning::warningType()
{
    WarningState& s = state();
    std::lock_guard g(s.lock);
    return s.type;
}

void CIQCWarning::setWarningType(int type)
{
    WarningState& s = state();
    int old;
    {
        // The lock is released before the notification is posted: an observer that calls
        // warningType would otherwise block on a mutex its own thread holds.
        std::lock_guard g(s.lock);
        old = s.type;
        s.type = type;
    }
    if (old == type)
        return;
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setInteger(type, QString::fromLatin1(kDefaultsKey));
    d.synchronize();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotification));
}
