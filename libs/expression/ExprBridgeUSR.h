#pragma once
// How the library resolves a symbol that nobody defined: a name the text only uses as a value
// becomes a variable; a name the text calls anywhere as a function is refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Empty when symbol may become a variable, else the error text for it. text is the UTF-8
// expression being compiled. Searches the whole text: the rule itself, for one symbol.
__attribute__((visibility("hidden"))) std::string ExprBridgeUSRRefusal(const std::string& text, const std::string& symbol);

// The same answers for every symbol of one text, from an index of the names written before a
// "(" that is built in one pass: a text of many names would otherwise be searched once per name.
class __attribute__((visibility("hidden"))) ExprBridgeUSRCalls {
public:
    // text must outlive this object.
    explicit ExprBridgeUSRCalls(const std::string& text);

    // ExprBridgeUSRRefusal(text, symbol).
    std::string refusal(const std::string& symbol) const;

private:
    // Whether symbol ends some run of name bytes and dots that precedes a "(", starting where a
    // whole-word match may start. Exact for symbols of name bytes and dots (all the scanner
    // makes), except that the full search skips a match overlapping the one before it.
    bool mayBeCalled(std::string_view symbol) const;

    const std::string& _text;  // non-owning
    // A trie of the runs read backwards from their "(": node 0 is the root; an edge is keyed by
    // (node << 8) | byte.
    std::unordered_map<std::uint64_t, std::uint32_t> _edges;
    std::vector<bool> _calledAt;  // per node: a whole-word match may start at that byte
};
