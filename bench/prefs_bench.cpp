// Preference writes on the real store in a temporary user dir: 10,000 sets, each timed on its own
// so the median and the tail per write are reported, not just the mean.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prefs/Prefs.h"

namespace sky {
namespace {
namespace fs = std::filesystem;

struct TempUserDir {
  TempUserDir() {
    std::string tmpl = (fs::temp_directory_path() / "skychain-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempUserDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

template <class Write>
void TimeWrites(benchmark::State& state, Write write) {
  constexpr int kWrites = 10000;
  std::vector<double> us(kWrites);
  for (auto _ : state) {
    TempUserDir dir;
    auto prefs = Prefs::Open(dir.path);
    if (!prefs->Persistent()) state.SkipWithError("no persistent store");
    for (int i = 0; i < kWrites; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      write(*prefs, i);
      us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[kWrites / 2];
  state.counters["p99_us"] = us[kWrites * 99 / 100];
  state.counters["max_us"] = us.back();
  state.SetItemsProcessed(state.iterations() * kWrites);
}

void BM_PrefsSetInt10k(benchmark::State& state) {
  TimeWrites(state, [](Prefs& p, int i) { p.SetInt("TotalCoin", i); });
}
BENCHMARK(BM_PrefsSetInt10k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PrefsSetStringManyKeys10k(benchmark::State& state) {
  TimeWrites(state,
             [](Prefs& p, int i) { p.SetString("key" + std::to_string(i % 100), "1,2,3," + std::to_string(i)); });
}
BENCHMARK(BM_PrefsSetStringManyKeys10k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PrefsGetInt(benchmark::State& state) {
  TempUserDir dir;
  auto prefs = Prefs::Open(dir.path);
  prefs->SetInt("TotalCoin", 42);
  for (auto _ : state) benchmark::DoNotOptimize(prefs->GetInt("TotalCoin"));
}
BENCHMARK(BM_PrefsGetInt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sky

BENCHMARK_MAIN();
