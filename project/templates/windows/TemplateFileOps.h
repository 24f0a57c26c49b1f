#pragma once
// What the templates list does to a template's file: renaming it (the new name may hold neither a
// slash nor a colon; the extension becomes "plist"; an existing file is never replaced) and moving
// a user template to the Trash after asking (unless the warning was suppressed). Templates outside
// the user's template folders are never changed. Failures are shown in an alert.
//
// Main thread.
#include "project/templates/TemplateObject.h"

#include <QString>

class TemplateFileOps {
public:
    static constexpr const char* kSuppressDeleteWarningKey = "TemplateWindowController.suppressDeleteWarning";

    // "Show.txt" and "Show" both give "Show.plist".
    static QString withPlistExtension(const QString& path);
    // Whether the node lies in one of the user's template folders.
    static bool userCanChange(const TemplateObject& node);
    // True when the file was renamed; false (the caller shows the old name again) when the name
    // is empty, unchanged or refused, or the rename failed.
    static bool rename(const TemplateObject& node, const QString& newName);
    static void moveToTrash(const TemplateObject& node);
};
