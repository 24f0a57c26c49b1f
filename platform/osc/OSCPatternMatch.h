#pragma once
// OSC 1.0 address-pattern matching of one path component against one node name:
//   ?       any one character          *      any run of characters, also none
//   [abc]   one of the characters      [a-z]  one of a range     [!a-z]  none of them
//   {x,yz}  one of the comma-separated strings
// A "[" or "{" without its closing character matches nothing. Runs in time proportional to the
// pattern length times the name length, with no recursion; a pattern or name longer than
// kMaxPatternMatchLength never matches, so hostile input cannot stall a port thread. Any thread.
#include <QString>

constexpr int kMaxPatternMatchLength = 1024;

bool OSCPatternMatchesName(const QString& pattern, const QString& name);
