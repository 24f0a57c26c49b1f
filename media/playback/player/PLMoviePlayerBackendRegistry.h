#pragma once
// The backend classes a movie player chooses from: candidates asked in order whether they play a
// URL (the GIF and the PDF backend), then the media-framework backend, used without asking.
// Each backend folder registers its class at start-up; a player may be given its own list.
//
// Threads: any. Registration normally happens before the first load; reads copy the list.
#include "media/playback/static/PLMoviePlayerBackend.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

struct PLMoviePlayerBackendClass {
    QString name;
    std::function<bool(const QString& url)> canPlayURL;   // empty: never claims a URL
    std::function<std::shared_ptr<PLMoviePlayerBackend>()> create;

    bool isValid() const { return bool(create); }
};

struct PLMoviePlayerBackendClasses {
    QList<PLMoviePlayerBackendClass> candidates;
    PLMoviePlayerBackendClass fallback;

    // The first candidate that claims the URL, else the fallback (which may be invalid).
    const PLMoviePlayerBackendClass* classForURL(const QString& url) const;
};

class PLMoviePlayerBackendRegistry {
public:
    static PLMoviePlayerBackendRegistry& global();

    // A candidate asked after those registered before it; a class of the same name is replaced.
    void registerCandidate(PLMoviePlayerBackendClass cls);
    void setFallback(PLMoviePlayerBackendClass cls);
    PLMoviePlayerBackendClasses classes() const;

private:
    mutable std::mutex lock_;   // guards classes_
    PLMoviePlayerBackendClasses classes_;
};
