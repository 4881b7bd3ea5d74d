// BenchExit.h — work a benchmark program does after its last benchmark, before its static objects go.
#pragma once

namespace bench_exit {

/// Runs `fn` once the benchmarks have run, before main returns (the last registered first).
/// Threads that a benchmark leaves running must stop here: after main, the pools and other
/// static objects they use are destroyed under them.
void RunAtBenchEnd(void (*fn)());

}  // namespace bench_exit
