#pragma once
// What a FilePlayer shows for a selection of files (the inspector's): one file loads inline; several
// load the first when they name one thing, else eject; the player kind follows the selection's type.
// Threads: main thread (inline loads wait on the trigger queue). Holds no state.
#include "media/library/PLFile.h"

class FilePlayer;

class FilePlayerSelection {
public:
    static void load(FilePlayer& player, const PLFileArray& files);
};
