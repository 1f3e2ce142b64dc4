#pragma once
// The main of a bench program that either appends its `make bench` table rows (--table FILE,
// --rounds R) or, without --table, runs its Google Benchmark cases with the other flags.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchTable.h"

namespace sky::bench {

using TableRunner = int (*)(const std::string& path, int rounds);

inline int TableOrBenchmarks(const char* program, int argc, char** argv, TableRunner runTable) {
  TableArgs args;
  if (!ParseTableArgs(program, argc, argv, args)) return 2;
  if (!args.table.empty()) return runTable(args.table, args.rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace sky::bench
