#pragma once
// The UI builder's class set-up: every element kind's view is registered with the element view
// registry, and the builder's and elements' inspectors with the inspector registry. Once, on
// main, before the first builder view is made (the launch, benchmarks and tests call it).
namespace UIBuilderSetUp {
void classSetUp();
} // namespace UIBuilderSetUp
