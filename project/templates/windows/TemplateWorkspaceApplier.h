#pragma once
// Applies a workspace template file as one undo step: the file is read, a template of another
// "tvn" is refused with an alert, one without "tvn" is converted first (TemplateOldMidiConversion),
// then the workspace as it was is registered for undo (named after the file) and the template's
// layers and plugins replace it.
//
// Main thread.
#include <QString>

class TemplateWorkspaceApplier {
public:
    // Nothing for an empty path, a file that is no dictionary or holds no snapshots. undoTarget
    // names the undo action's owner for the undo manager.
    static void apply(const QString& path, const void* undoTarget);
};
