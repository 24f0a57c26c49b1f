#pragma once
// The one inspector of a kind for the whole run: made, built (awakeFromNib, on main) and
// registered with the inspector chains by the first call that has a widget application, then
// kept for the process, since the objects it inspects may outlive main(). Any thread.
#include "platform/foundation/MainThread.h"
#include "ui/workspace/InspChainManager.h"

#include <QApplication>

#include <memory>
#include <mutex>

template <class Insp>
class CuesSharedInsp {
public:
    // `make` false: the inspector when there is one, none otherwise.
    static std::shared_ptr<Insp> instance(bool make = true)
    {
        std::shared_ptr<Insp> made;
        {
            std::lock_guard lock(guard());
            if (held() || !make || !qobject_cast<QApplication*>(QCoreApplication::instance()))
                return held();
            held() = std::make_shared<Insp>();
            made = held();
        }
        runOnMainSync([made] { made->awakeFromNib(); });
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }

private:
    static std::shared_ptr<Insp>& held()
    {
        static auto* inspector = new std::shared_ptr<Insp>();
        return *inspector;
    }
    static std::mutex& guard()
    {
        static auto* m = new std::mutex;
        return *m;
    }
};
