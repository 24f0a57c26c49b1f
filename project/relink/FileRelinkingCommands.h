#pragma once
// The relinking window's commands, as its widgets call them: the window, the conflicts panel and
// its candidate table reach the controller only through this. Main thread.
#include "media/library/PLFile.h"

class FileRelinkingCommands {
public:
    virtual ~FileRelinkingCommands() = default;
    virtual void cancelAction() = 0;
    virtual void skipAction() = 0;
    virtual void relinkAction() = 0;
    virtual void browseButtonAction() = 0;
    virtual void relinkAllAction() = 0;
    // A candidate was opened (double click or Relink).
    virtual void loadFile(const PLFilePtr& file) = 0;
    // The conflicts panel was dismissed by Escape or its close box.
    virtual void conflictsPanelDismissed() = 0;
    // The user closed the window.
    virtual void windowWillClose() = 0;
};
