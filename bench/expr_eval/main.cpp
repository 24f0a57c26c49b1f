// Evaluations per second of receiver-style expressions through ExprtkExpression and through ExprTk
// directly, in the same run, with what each step of an evaluation costs beyond ExprTk's own:
//     evaluate   the evaluation alone (input unchanged, result dropped)
//     read       taking the result
//     bind       setting the input (setDependentVariable against a store to a bound double)
// and what a receiver's PLValExpression adds over ExprtkExpression. The last line is the overall
// ratio of the wrapper's speed to the baseline's for whole evaluations (geometric mean over the
// expressions).
//     build/bench/expr_eval/bench_expr_eval [evaluations, default 1000000] [--baseline]
// --baseline runs ExprTk directly, alone (the command is printed first).
#include "RawExprtk.h"
#include "bench/common/BenchArgs.h"
#include "control/routing/PLValExpression.h"
#include "libs/expression/ExprtkExpression.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::array kSteps = {EvalStep::Evaluate, EvalStep::Read, EvalStep::Bind};
constexpr const char* kStepNames[] = {"evaluate", "read", "bind"};

double wrapperRun(ExprtkExpression& e, qsizetype input, const std::vector<double>& inputs,
                  std::size_t iterations, EvalStep step, double& checksum)
{
    const std::size_t mask = inputs.size() - 1;
    double sum = 0.0;
    double result = 0.0;
    e.setDependentVariable(input, inputs.front());
    const auto start = std::chrono::steady_clock::now();
    switch (step) {
    case EvalStep::Evaluate:
        for (std::size_t i = 0; i < iterations; ++i)
            e.evaluateTo(nullptr);
        break;
    case EvalStep::Read:
        for (std::size_t i = 0; i < iterations; ++i)
            if (e.evaluateTo(&result))
                sum += result;
        break;
    case EvalStep::Bind:
        for (std::size_t i = 0; i < iterations; ++i) {
            e.setDependentVariable(input, inputs[i & mask]);
            if (e.evaluateTo(&result))
                sum += result;
        }
        break;
    }
    const auto end = std::chrono::steady_clock::now();
    checksum = sum;
    return std::chrono::duration<double>(end - start).count();
}

double controlRun(PLValExpression& e, const std::vector<double>& inputs, std::size_t iterations, double& checksum)
{
    const std::size_t mask = inputs.size() - 1;
    double sum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < iterations; ++i)
        if (const auto result = e.evaluate(inputs[i & mask]))
            sum += *result;
    const auto end = std::chrono::steady_clock::now();
    checksum = sum;
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // ExprTk alone, as run by hand
    const std::size_t iterations = args.numbers.empty() ? 1'000'000 : std::strtoull(args.numbers[0], nullptr, 10);
    const int rounds = 9;  // short rounds, many of them: the best misses the machine's other work
    // As a receiver stores them; ExprTk reads each as PLValExpression passes it on.
    const std::vector<QString> texts = {
        QStringLiteral("$VAL * 127"),
        QStringLiteral("clamp(0, ($VAL - 0.2) / 0.6, 1)"),
        QStringLiteral("sin($VAL * pi) * 0.5 + 0.5"),
        QStringLiteral("$VAL > 0.5 ? 1 : 0"),
        QStringLiteral("floor($VAL * 16) / 16"),
        QStringLiteral("pow($VAL, 2.2)"),
    };
    std::vector<double> inputs(1024);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = double((i * 7919) % 1024) / 1023.0;

    std::printf("%zu evaluations per expression and step, best of %d rounds; ns per evaluation\n", iterations, rounds);
    std::printf("baseline by hand (ExprTk directly, alone): %s --baseline %zu\n", argv[0], iterations);
    std::fflush(stdout);
    if (baselineOnly) {
        for (const QString& control : texts) {
            const std::string text = PLValExpression::exprtkTextForString(control).toStdString();
            double best = 1e300, sum = 0.0;
            for (int r = 0; r < rounds; ++r) {
                const double raw = rawExprtkRun(text, inputs, iterations, EvalStep::Bind, sum);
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
    const double toNs = 1e9 / double(iterations);
    double logSum = 0.0;
    double controlLogSum = 0.0;
    int measured = 0;
    for (const QString& control : texts) {
        const QString exprtkText = PLValExpression::exprtkTextForString(control);
        const std::string text = exprtkText.toStdString();
        const auto e = ExprtkExpression::createWithString(exprtkText);
        const auto names = e->dependentVariables();
        const qsizetype input = names ? names->indexOf(QStringLiteral("VAL")) : -1;
        const auto receiver = PLValExpression::createWithString(control);
        if (input < 0 || !receiver) {
            std::printf("%-30s  does not compile through the wrapper\n", text.c_str());
            continue;
        }
        std::array<double, kSteps.size()> bestRaw, bestOurs;
        bestRaw.fill(1e300);
        bestOurs.fill(1e300);
        double bestControl = 1e300;
        bool differ = false;
        bool compiled = true;
        for (int r = 0; r < rounds && compiled; ++r) {
            for (std::size_t s = 0; s < kSteps.size(); ++s) {
                // Alternate which side runs first, so that neither always finds the caches warm.
                double rawSum = 0.0, oursSum = 0.0;
                const auto runRaw = [&] { return rawExprtkRun(text, inputs, iterations, kSteps[s], rawSum); };
                const auto runOurs = [&] { return wrapperRun(*e, input, inputs, iterations, kSteps[s], oursSum); };
                double raw, ours;
                if (r % 2) {
                    ours = runOurs();
                    raw = runRaw();
                } else {
                    raw = runRaw();
                    ours = runOurs();
                }
                if (raw < 0.0) {
                    compiled = false;
                    break;
                }
                bestRaw[s] = std::min(bestRaw[s], raw);
                bestOurs[s] = std::min(bestOurs[s], ours);
                differ = differ || rawSum != oursSum;
                if (kSteps[s] == EvalStep::Bind) {
                    double controlSum = 0.0;
                    bestControl = std::min(bestControl, controlRun(*receiver, inputs, iterations, controlSum));
                    differ = differ || controlSum != rawSum;
                }
            }
        }
        if (!compiled) {
            std::printf("%-30s  does not compile directly\n", text.c_str());
            continue;
        }
        const std::size_t whole = kSteps.size() - 1;
        const double ratio = bestRaw[whole] / bestOurs[whole];
        const double controlRatio = bestRaw[whole] / bestControl;
        std::printf("%-30s  raw %5.2f  ours %5.2f  ratio %.2f  |", text.c_str(), bestRaw[whole] * toNs,
                    bestOurs[whole] * toNs, ratio);
        // Each step's cost over the baseline's for the same step.
        for (std::size_t s = 0; s < kSteps.size(); ++s) {
            const double before = s ? (bestOurs[s - 1] - bestRaw[s - 1]) : 0.0;
            std::printf("  %s %+5.2f", kStepNames[s], ((bestOurs[s] - bestRaw[s]) - before) * toNs);
        }
        std::printf("  | control %5.2f (%+5.2f) ratio %.2f%s\n", bestControl * toNs,
                    (bestControl - bestOurs[whole]) * toNs, controlRatio, differ ? "  (results differ!)" : "");
        logSum += std::log(ratio);
        controlLogSum += std::log(controlRatio);
        ++measured;
    }
    if (measured == 0)
        return 1;
    std::printf("control ratio (PLValExpression against ExprTk directly): %.2f\n", std::exp(controlLogSum / measured));
    benchPrintRatio(std::exp(logSum / measured), "ratio of ExprtkExpression's speed to ExprTk's, whole evaluations:");
    return 0;
}
