#include "libs/expression/ExprBridgeUSR.h"

#include <algorithm>

namespace {

// Bytes that continue a name, as ExprTk's scanner reads names (ASCII only).
bool isNameByte(char c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\v' || c == '\f';
}

// The scanner also keeps dots inside names (a.b).
bool isSymbolByte(char c)
{
    return isNameByte(c) || c == '.';
}

std::string callRefusal(const std::string& symbol)
{
    return "Undefined function: '" + symbol + "'";
}

std::uint64_t edgeKey(std::uint32_t node, char byte)
{
    return (std::uint64_t(node) << 8) | static_cast<unsigned char>(byte);
}

}  // namespace

std::string ExprBridgeUSRRefusal(const std::string& text, const std::string& symbol)
{
    if (symbol.empty())
        return {};
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t p = text.find(symbol, from);
        if (p == std::string::npos)
            break;
        if (p > 0 && isNameByte(text[p - 1])) {
            from = p + 1;  // inside a longer name
            continue;
        }
        std::size_t e = p + symbol.size();
        if (e < text.size() && isNameByte(text[e])) {
            from = e;
            continue;
        }
        while (e < text.size() && isBlank(text[e]))
            ++e;
        if (e < text.size() && text[e] == '(')
            return callRefusal(symbol);
        from = e;
    }
    return {};
}

ExprBridgeUSRCalls::ExprBridgeUSRCalls(const std::string& text) : _text(text)
{
    _calledAt.push_back(false);
    // Runs before different parentheses never overlap, so each byte is read at most twice.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '(')
            continue;
        std::size_t end = i;
        while (end > 0 && isBlank(text[end - 1]))
            --end;
        std::uint32_t node = 0;
        for (std::size_t p = end; p > 0 && isSymbolByte(text[p - 1]); --p) {
            const auto [it, added] = _edges.try_emplace(edgeKey(node, text[p - 1]), std::uint32_t(_calledAt.size()));
            if (added)
                _calledAt.push_back(false);
            node = it->second;
            const std::size_t start = p - 1;
            if (start == 0 || !isNameByte(text[start - 1]))
                _calledAt[node] = true;
        }
    }
}

bool ExprBridgeUSRCalls::mayBeCalled(std::string_view symbol) const
{
    std::uint32_t node = 0;
    for (std::size_t k = symbol.size(); k > 0; --k) {
        const auto it = _edges.find(edgeKey(node, symbol[k - 1]));
        if (it == _edges.end())
            return false;
        node = it->second;
    }
    return _calledAt[node];
}

std::string ExprBridgeUSRCalls::refusal(const std::string& symbol) const
{
    if (symbol.empty())
        return {};
    if (!std::all_of(symbol.begin(), symbol.end(), isSymbolByte))
        return ExprBridgeUSRRefusal(_text, symbol);  // no such symbol comes from the scanner
    if (!mayBeCalled(symbol))
        return {};
    // A match of a dotted name can overlap the one before it (a.a in a.a.a), and the rule then
    // does not see it: ask the rule. Refused names end the compile, so this runs about once.
    if (symbol.find('.') != std::string::npos)
        return ExprBridgeUSRRefusal(_text, symbol);
    return callRefusal(symbol);
}
