// Preference writes on the real store in a temporary user dir: 10,000 sets, each timed on its own
// so the median and the tail per write are reported, not just the mean.
//
// --table FILE [--rounds R] appends the `make bench` rows instead: a set's median and worst time
// over 10,000 sets beside a raw SQLite upsert on a store opened the same way (WAL, synchronous
// NORMAL) but left to checkpoint where SQLite does, inside the commit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMain.h"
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

constexpr int kTableWrites = 10000;

struct WriteTimes {
  double median = 0;
  double worst = 0;
};

template <class Write>
WriteTimes Time(Write write) {
  std::vector<double> us(kTableWrites);
  for (int i = 0; i < kTableWrites; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    write(i);
    us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  std::sort(us.begin(), us.end());
  return {us[kTableWrites / 2], us.back()};
}

WriteTimes PrefsWrites() {
  TempUserDir dir;
  auto prefs = Prefs::Open(dir.path);
  return Time([&](int i) { prefs->SetInt("TotalCoin", i); });
}

WriteTimes RawUpserts() {
  TempUserDir dir;
  sqlite3* db = nullptr;
  sqlite3_open_v2((dir.path + "/raw.sqlite3").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* set = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                     "excluded.value",
                     -1, &set, nullptr);
  const WriteTimes t = Time([&](int i) {
    sqlite3_bind_text(set, 1, "TotalCoin", -1, SQLITE_STATIC);
    sqlite3_bind_int64(set, 2, i);
    sqlite3_step(set);
    sqlite3_reset(set);
  });
  sqlite3_finalize(set);
  sqlite3_close_v2(db);
  return t;
}

int RunTable(const std::string& path, int rounds) {
  bench::Samples prefsMedian, prefsWorst, rawMedian, rawWorst;
  for (int r = 0; r < rounds; ++r) {
    const WriteTimes p = PrefsWrites();
    const WriteTimes raw = RawUpserts();
    prefsMedian.Add(p.median);
    prefsWorst.Add(p.worst);
    rawMedian.Add(raw.median);
    rawWorst.Add(raw.worst);
  }
  std::vector<bench::Row> rows(2);
  rows[0].group = rows[1].group = "preference writes (10,000 sets)";
  rows[0].unit = rows[1].unit = "us";
  rows[0].name = "set, median";
  rows[0].figure = prefsMedian;
  rows[0].floorName = "raw upsert, median";
  rows[0].floor = rawMedian.Median();
  rows[1].name = "set, worst";
  rows[1].figure = prefsWorst;
  rows[1].floorName = "raw upsert, worst";
  rows[1].floor = rawWorst.Median();
  rows[1].goal = "<= 500 us";
  rows[1].ok = prefsWorst.Median() <= 500;
  std::printf("prefs: set median %.2f us (raw %.2f), worst %.1f us (raw %.1f)\n", prefsMedian.Median(),
              rawMedian.Median(), prefsWorst.Median(), rawWorst.Median());
  return bench::AppendRows(path, rows) ? 0 : 1;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) { return sky::bench::TableOrBenchmarks("prefs_bench", argc, argv, sky::RunTable); }
