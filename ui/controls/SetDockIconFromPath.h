#pragma once
// Replaces the application's icon with the image at `path` (UTF-8). False, with a log line, when
// the path is missing, empty or not UTF-8, no file is there, or no valid image loads from it.
// Main thread.
bool SetDockIconFromPath(const char* path);
