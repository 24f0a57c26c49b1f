#pragma once
// What a movie player holder tells the one who loads through it (the movie layer source player).
// Called on the main thread, only for the holder's latest load. The token is the one given to the
// latest tokenised load (null when there was none).
//
// The token forms are optional (distinct names, so that overriding one hides nothing): a delegate
// says that it implements one by answering true to its answers… query. Without the failure form a failed load is reported through the first finished
// form the delegate has, and the caller finds the holder not loaded.
#include "platform/foundation/PLError.h"

#include <QString>

#include <memory>

class PLMoviePlayerHolder;

// An opaque object of the caller's (a media load) that rides along with a load and comes back
// with its result.
using PLMoviePlayerHolderLoadToken = std::shared_ptr<void>;

class PLMoviePlayerHolderDelegate {
public:
    virtual ~PLMoviePlayerHolderDelegate() = default;

    virtual void moviePlayerHolderFinishedLoadingFileAtPath(PLMoviePlayerHolder* holder, const QString& path) = 0;

    virtual bool answersFinishedLoadingFileAtPathLoadToken() const { return false; }
    virtual void moviePlayerHolderFinishedLoadingFileAtPathLoadToken(PLMoviePlayerHolder* /*holder*/,
                                                                     const QString& /*path*/,
                                                                     const PLMoviePlayerHolderLoadToken& /*loadToken*/)
    {
    }

    // The loaded file was opened anew at another length (its in and out points clamped into it).
    virtual void moviePlayerHolderDurationDidChange(PLMoviePlayerHolder* /*holder*/) {}

    virtual bool answersFailedToLoadFileAtPathLoadToken() const { return false; }
    virtual void moviePlayerHolderFailedToLoadFileAtPathLoadToken(PLMoviePlayerHolder* /*holder*/,
                                                                  const QString& /*path*/,
                                                                  const PLMoviePlayerHolderLoadToken& /*loadToken*/,
                                                                  const PLError& /*error*/)
    {
    }
};
