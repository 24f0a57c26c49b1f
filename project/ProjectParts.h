#pragma once
// The project manager's parts as the application has them: the workspace inspector's undo
// history, the media library's loading, the page list, the plugin list, the video inputs, the
// file panels and the file manager's reveal. What a build does not have stays unset.
// Main thread only.
#include "project/ProjectFileManager.h"

namespace ProjectParts {
ProjectFileManager::Parts application();
// Sets every entry of parts that is unset to from's.
void fillUnset(ProjectFileManager::Parts& parts, const ProjectFileManager::Parts& from);
// The Open panel (project files) and the Save panel, starting in the folder given.
QString runOpenPanel(const QString& startFolder);
QString runSavePanel(const QString& startFolder);
} // namespace ProjectParts
