#pragma once
// What the two step-sequencer inspectors share: the one shared instance of each (made and
// registered by its class set-up), the tables' refresh flag the model's changes set, and the
// inspection calls, which ignore nothing and a deleted inspector and mark the tables first.
//
// Threads: main thread; setTablesNeedRefresh from any thread only marks the tables.
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"

#include <atomic>
#include <memory>
#include <mutex>

class StepSequencerInspBase : public InspectorObject {
public:
    using InspectorObject::InspectorObject;

    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

protected:
    // After an object went (by either call).
    virtual void _didUninspect() {}
    // Clears the flag, answering what it was.
    bool _takeTablesNeedRefresh() { return tablesNeedRefresh_.exchange(false); }

    // The class's one instance: made, built (awakeFromNib) and registered once.
    template <class Kind>
    static std::shared_ptr<Kind> _sharedInstance(bool make)
    {
        // Lives for the process: the inspected objects may outlive main().
        static auto* lock = new std::mutex;
        static auto* shared = new std::shared_ptr<Kind>();
        std::shared_ptr<Kind> made;
        {
            std::lock_guard g(*lock);
            if (*shared || !make)
                return *shared;
            *shared = std::make_shared<Kind>();
            made = *shared;
        }
        made->awakeFromNib();
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }

private:
    std::atomic<bool> tablesNeedRefresh_{false};
};
