/*
 * Keeps the process-wide list of backend classes behind a mutex and hands out copies, from which
 * classForURL picks the class for a URL.
 */
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"

// The result points into this object, so a caller must keep its copy from classes() alive and
// unchanged while it uses the pointer.
const PLMoviePlayerBackendClass* PLMoviePlayerBackendClasses::classForURL(const QString& url) const
{
    for (const PLMoviePlayerBackendClass& c : candidates) {
        if (c.isValid() && c.canPlayURL && c.canPlayURL(url))
            return &c;
    }
    return fallback.isValid() ? &fallback : nullptr;
}

PLMoviePlayerBackendRegistry& PLMoviePlayerBackendRegistry::global()
{
    static PLMoviePlayerBackendRegistry* registry = new PLMoviePlayerBackendRegistry;   // never torn down
    return *registry;
}

void PLMoviePlayerBackendRegistry::registerCandidate(PLMoviePlayerBackendClass cls)
{
    std::lock_guard lock(lock_);
    for (PLMoviePlayerBackendClass& c : classes_.candidates) {
        if (c.name == cls.name) {
            // Replaced in place, so the class keeps its turn in the asking order.
            c = std::move(cls);
            return;
        }
    }
    classes_.candidates.append(std::move(cls));
}

void PLMoviePlayerBackendRegistry::setFallback(PLMoviePlayerBackendClass cls)
{
    std::lock_guard lock(lock_);
    classes_.fallback = std::move(cls);
}

PLMoviePlayerBackendClasses PLMoviePlayerBackendRegistry::classes() const
{
    std::lock_guard lock(lock_);
    return classes_;
}
