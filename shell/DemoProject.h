#pragma once
// The demo project (Mirx6 --demo-project): the data folders' "mirx/Demo.mirx6" opened as a new,
// unsaved project, as the File menu's demo item does. When there is none yet and the launch plays
// files (--play), it is made from them once: the played layers (the top one over the bottom one
// at half opacity, with the built-in Invert effect), the files as the clips of the first media-bin
// page and one preset "Demo" holding that workspace, saved to the user's data folder.
// Main thread, after the launch has made its layers.
#include <QString>
#include <QStringList>

class AppController;

namespace DemoProject {

// Where a made demo project goes: "$XDG_DATA_HOME/mirx/Demo.mirx6".
QString userDemoProjectPath();

// Opens the demo project once launching has finished, or makes it from `playedFiles` first.
void start(AppController& controller, const QStringList& playedFiles);

} // namespace DemoProject
