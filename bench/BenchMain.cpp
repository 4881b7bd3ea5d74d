// BenchMain.cpp — shared main of the benchmarks: builds the process set-up object first,
// and ends with a list of the benchmarks that could not run (exit status 1 when any).
#include "BenchExit.h"
#include "msgkit/system/SetupSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The reporter --benchmark_format asks for, recording each run that ended in an error.
class FailureRecordingReporter : public benchmark::BenchmarkReporter {
 public:
  FailureRecordingReporter() : inner_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) failures_.push_back(run.benchmark_name() + ": " + run.error_message);
    }
    inner_->ReportRuns(runs);
  }
  void Finalize() override { inner_->Finalize(); }
  [[nodiscard]] const std::vector<std::string>& Failures() const { return failures_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
  std::vector<std::string> failures_;
};

std::vector<void (*)()>& AtBenchEnd() {
  static std::vector<void (*)()> calls;
  return calls;
}

void RunBenchEndCalls() {
  std::vector<void (*)()>& calls = AtBenchEnd();
  while (!calls.empty()) {
    void (*fn)() = calls.back();
    calls.pop_back();
    fn();
  }
}

}  // namespace

void bench_exit::RunAtBenchEnd(void (*fn)()) { AtBenchEnd().push_back(fn); }

int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FailureRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  RunBenchEndCalls();
  if (reporter.Failures().empty()) return 0;
  std::fflush(stdout);
  std::fprintf(stderr, "\n%zu benchmark(s) could not run and report no figures:\n", reporter.Failures().size());
  for (const std::string& failure : reporter.Failures()) std::fprintf(stderr, "  FAILED %s\n", failure.c_str());
  return 1;
}
