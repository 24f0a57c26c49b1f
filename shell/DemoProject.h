#pragma once
// The demo project (Mirx6 --demo-project): the data folders' "mirx/Demo.mirx6" opened as a new,
// unsaved project, as the File menu's demo item does. When there is none yet and the launch plays
// files (--play), it is made from them once: the played layers (the top one over the bottom one
// at half opacity, with the built-in Invert effect), the files as the clips of the first media-bin
// page and one preset "Demo" holding that workspace, saved to the user's data folder. With
// neither, Mirx makes the two counter movies it plays itself (as scripts/demo-movies does).
// Main thread, after the launch has made its layers; the movies are made off it.
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class AppController;

namespace DemoProject {

// Where a made demo project goes: "$XDG_DATA_HOME/mirx/Demo.mirx6".
QString userDemoProjectPath();

// Opens the demo project once launching has finished, or makes it from `playedFiles` first.
void start(AppController& controller, const QStringList& playedFiles);

// The demo movies' folder: "$XDG_CACHE_HOME/Mirx/Demo Movies", shared with scripts/demo-movies.
QString demoMoviesFolder();

// Makes what is missing of the two counter movies (an H.264 and a Hap one) in `folder` with the
// linked FFmpeg libraries; answers their paths, or empty (logged) when one could not be made. A
// movie is written beside its name and moved in whole. `stop` ends the work early.
QStringList ensureDemoMovies(const QString& folder, const std::atomic<bool>& stop, QSize size = {640, 360},
                             int frames = 300);

// Makes the movies on the ad-hoc queue, then calls `made` with them (empty on failure) on main.
void makeDemoMoviesThen(std::function<void(const QStringList&)> made);
// Ends a making still under way (at exit, before the queue is waited for).
void stopMakingDemoMovies();

} // namespace DemoProject
