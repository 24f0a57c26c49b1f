// Time to compile a text of many distinct names through ExprtkExpression: every name becomes a
// variable, so the resolver for unknown names runs once per name. The last line is the time for
// the largest text. Names are summed in short statements, as one long sum would exceed ExprTk's
// bound on the depth of an expression.
#include "libs/expression/ExprtkExpression.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QString sumsOfNames(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += i % 8 ? QLatin1String(" + ") : QLatin1String(";\n");
        text += QStringLiteral("v%1").arg(i);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 20'000;
    std::vector<int> counts;
    for (int n = 1'250; n < largest; n *= 2)
        counts.push_back(n);
    counts.push_back(largest);

    double last = 0.0;
    for (const int n : counts) {
        const QString text = sumsOfNames(n);
        const auto start = std::chrono::steady_clock::now();
        const auto e = ExprtkExpression::createWithString(text);
        last = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto names = e ? e->dependentVariables() : std::nullopt;
        const qsizetype got = names ? names->size() : -1;
        std::printf("%6d names  %8.3f s  %s\n", n, last, got == n ? "" : "(wrong variable count!)");
        if (got != n)
            return 1;
    }
    std::printf("seconds: %.3f\n", last);
    return 0;
}
