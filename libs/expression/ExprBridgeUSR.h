#pragma once
// How the library resolves a symbol that nobody defined: a name the text only uses as a value
// becomes a variable; a name the text calls anywhere as a function is refused.
#include <string>

// Empty when symbol may become a variable, else the error text for it. text is the UTF-8
// expression being compiled.
__attribute__((visibility("hidden"))) std::string ExprBridgeUSRRefusal(const std::string& text, const std::string& symbol);
