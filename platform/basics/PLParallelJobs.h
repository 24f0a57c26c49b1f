#pragma once
// Runs job(0 … count - 1) on a thread pool's threads and the caller's, and returns once every
// helper that took part is done. Helpers that cannot start at once are not waited for: the caller
// does their share. The answer is false when a job answered false (every job still runs).
//
// The pool's threads serve as workers that stay on after a call and sleep until the next one
// wakes them, so a call costs one system call waking those it needs, not a task handed to the
// pool for every helper under the pool's lock; a worker idle for a second goes back to the pool. Callable from any
// thread, also from several at once on one pool (each takes the workers that are free) and from
// inside a job. A pool that runs these workers may be destroyed: it waits for them to go back,
// at most that second.
#include <QThreadPool>

#include <functional>

bool PLRunParallelJobs(QThreadPool& pool, int count, const std::function<bool(int)>& job);

// As above, but the caller hands each job on as it ends instead of taking its share first:
// done(i) on the caller's thread, once a job, in the order they end, so that what a job made goes
// on (a band of a picture up to the GPU) while the helpers make the rest. The caller runs a job
// itself only while none is waiting to be handed on, some are left untaken and no helper is at
// them (a helper at them takes all that is left), so the call ends however few helpers come; a
// job must not wait for what done() does. It returns once every done(i) has.
bool PLRunParallelJobsHandingOn(QThreadPool& pool, int count, const std::function<bool(int)>& job,
                                const std::function<void(int)>& done);

// As above, after a first set of jobs in the same call, so that the helpers are woken once for
// both: first(0 … firstCount - 1) run on the helpers and the caller, then between() once, on the
// thread that ended the last of them (any thread), then job(0 … count - 1), handed on as above;
// none is taken before between() has returned. The answer is false when any job answered false.
// The caller wakes only a few helpers itself, the rest woken by those that come, while it runs a
// first job.
bool PLRunParallelJobsHandingOn(QThreadPool& pool, int firstCount, const std::function<bool(int)>& first,
                                const std::function<void()>& between, int count,
                                const std::function<bool(int)>& job, const std::function<void(int)>& done);
