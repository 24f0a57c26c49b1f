#include "libs/expression/ExprBridgeUSR.h"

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
            return "Undefined function: '" + symbol + "'";
        from = e;
    }
    return {};
}
