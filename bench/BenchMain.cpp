// BenchMain.cpp — shared main of the benchmarks: builds the process set-up object first.
#include "msgkit/system/SetupSystem.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
