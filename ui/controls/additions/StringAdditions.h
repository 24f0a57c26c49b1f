#pragma once
// Small string additions the interface shares. Any thread.
#include <QString>

// The string without its leading run of spaces and tabs (newlines stay); an all-blank string
// gives the empty string. Menus compare indented titles in this form.
QString stringByDeletingPrependedWhitespaces(const QString& string);
