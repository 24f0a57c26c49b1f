#pragma once
// Runs job(0 … count - 1) on a thread pool's threads and the caller's, and returns once every
// started helper is done. Helpers that cannot start at once are not waited for: the caller does
// their share. The answer is false when a job answered false (every job still runs).
#include <QThreadPool>

#include <functional>

bool PLRunParallelJobs(QThreadPool& pool, int count, const std::function<bool(int)>& job);
