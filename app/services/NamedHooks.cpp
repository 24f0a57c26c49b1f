/*
 * Maps names to shared callbacks under one mutex, so a run works on a snapshot that later
 * registrations do not change.
 */
#include "app/services/NamedHooks.h"

#include <QList>

void NamedHooks::setHook(const QString& name, Hook hook)
{
    std::lock_guard<std::mutex> g(lock_);
    if (hook)
        hooks_.insert(name, std::make_shared<const Hook>(std::move(hook)));
    else
        hooks_.remove(name);
}

bool NamedHooks::hasHook(const QString& name) const
{
    std::lock_guard<std::mutex> g(lock_);
    return hooks_.contains(name);
}

void NamedHooks::run(const QStringList& names) const
{
    // The shared pointers keep a hook alive if it is replaced during the run, and a hook may call
    // setHook() itself. A name listed twice runs twice.
    QList<std::shared_ptr<const Hook>> due;
    {
        std::lock_guard<std::mutex> g(lock_);
        due.reserve(names.size());
        for (const QString& n : names) {
            auto it = hooks_.constFind(n);
            if (it != hooks_.constEnd())
                due.append(it.value());
        }
    }
    for (const auto& h : due)
        (*h)();
}
