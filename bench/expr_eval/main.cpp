// Evaluations per second of receiver-style expressions through ExprtkExpression (set the input,
// evaluate) and through ExprTk directly, in the same run. The last line is the overall ratio of
// the wrapper's speed to the baseline's (geometric mean over the expressions).
//     build/bench/expr_eval/bench_expr_eval [evaluations, default 4000000] [--baseline]
// --baseline runs ExprTk directly, alone (the command is printed first).
#include "RawExprtk.h"
#include "bench/common/BenchArgs.h"
#include "libs/expression/ExprtkExpression.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double wrapperRun(ExprtkExpression& e, qsizetype input, const std::vector<double>& inputs,
                  std::size_t iterations, double& checksum)
{
    const std::size_t mask = inputs.size() - 1;
    double sum = 0.0;
    double result = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < iterations; ++i) {
        e.setDependentVariable(input, inputs[i & mask]);
        if (e.evaluateTo(&result))
            sum += result;
    }
    const auto end = std::chrono::steady_clock::now();
    checksum = sum;
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // ExprTk alone, as run by hand
    const std::size_t iterations = args.numbers.empty() ? 4'000'000 : std::strtoull(args.numbers[0], nullptr, 10);
    const int rounds = 5;
    const std::vector<std::string> texts = {
        "x * 127",
        "clamp(0, (x - 0.2) / 0.6, 1)",
        "sin(x * pi) * 0.5 + 0.5",
        "x > 0.5 ? 1 : 0",
        "floor(x * 16) / 16",
        "pow(x, 2.2)",
    };
    std::vector<double> inputs(1024);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = double((i * 7919) % 1024) / 1023.0;

    std::printf("%zu evaluations per expression, best of %d rounds\n", iterations, rounds);
    std::printf("baseline by hand (ExprTk directly, alone): %s --baseline %zu\n", argv[0], iterations);
    std::fflush(stdout);
    if (baselineOnly) {
        for (const std::string& text : texts) {
            double best = 1e300, sum = 0.0;
            for (int r = 0; r < rounds; ++r) {
                const double raw = rawExprtkRun(text, inputs, iterations, sum);
                if (raw < 0.0)
                    break;
                best = std::min(best, raw);
            }
            if (best >= 1e300)
                std::printf("%-30s  does not compile directly\n", text.c_str());
            else
                std::printf("%-30s  raw %7.1f M/s\n", text.c_str(), double(iterations) / best / 1e6);
        }
        return 0;
    }
    double logSum = 0.0;
    int measured = 0;
    for (const std::string& text : texts) {
        const auto e = ExprtkExpression::createWithString(QString::fromStdString(text));
        const auto names = e->dependentVariables();
        const qsizetype input = names ? names->indexOf(QStringLiteral("x")) : -1;
        if (input < 0) {
            std::printf("%-30s  does not compile through the wrapper\n", text.c_str());
            continue;
        }
        double bestRaw = 1e300;
        double bestWrapped = 1e300;
        double rawSum = 0.0;
        double wrappedSum = 0.0;
        for (int r = 0; r < rounds; ++r) {
            const double raw = rawExprtkRun(text, inputs, iterations, rawSum);
            if (raw < 0.0)
                break;
            bestRaw = std::min(bestRaw, raw);
            bestWrapped = std::min(bestWrapped, wrapperRun(*e, input, inputs, iterations, wrappedSum));
        }
        if (bestRaw >= 1e300) {
            std::printf("%-30s  does not compile directly\n", text.c_str());
            continue;
        }
        const double rawRate = double(iterations) / bestRaw / 1e6;
        const double wrappedRate = double(iterations) / bestWrapped / 1e6;
        const double ratio = wrappedRate / rawRate;
        const double overheadNs = (bestWrapped - bestRaw) / double(iterations) * 1e9;
        std::printf("%-30s  raw %7.1f M/s  wrapper %7.1f M/s  +%5.1f ns  ratio %.2f%s\n", text.c_str(),
                    rawRate, wrappedRate, overheadNs, ratio, rawSum == wrappedSum ? "" : "  (results differ!)");
        logSum += std::log(ratio);
        ++measured;
    }
    if (measured == 0)
        return 1;
    benchPrintRatio(std::exp(logSum / measured));
    return 0;
}
