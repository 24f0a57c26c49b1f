#pragma once
// Callbacks registered under a class name and run in an order the caller gives. Stands in for
// "send this class-level operation to these classes" while the classes live in other folders:
// each class registers its operation once at its set-up.
// Any thread; run() copies the hooks under the lock and calls them after releasing it.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

class NamedHooks {
public:
    using Hook = std::function<void()>;

    // A null hook removes the name.
    void setHook(const QString& name, Hook hook);
    bool hasHook(const QString& name) const;
    // Calls the hooks of `names` in that order; names without a hook are skipped.
    void run(const QStringList& names) const;

private:
    mutable std::mutex lock_;   // hooks_
    QHash<QString, std::shared_ptr<const Hook>> hooks_;
};
