// Preference writes on the real store in a temporary user dir: 10,000 sets, each timed on its own
// so the median and the tail per write are reported, not just the mean.
//
// --table FILE [--rounds R] appends the `make bench` rows instead: a set's median, 99th centile
// and worst time over 10,000 sets beside a raw SQLite upsert into a table of the same shape, on a
// file opened the same way (WAL, synchronous NORMAL) and checkpointed the same way: not inside
// the commit, but passively by a thread with a connection of its own, asked each time another
// 1,000 pages have gone into the log. Rounds of the two are interleaved.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "platform/prefs/Prefs.h"

namespace sky {
namespace {
namespace fs = std::filesystem;

// Owns a fresh directory for one run. Declare it before the store that lives in it: locals are
// destroyed in reverse order, so the store closes before its files are removed.
struct TempUserDir {
  TempUserDir() {
    std::string tmpl = (fs::temp_directory_path() / "skychain-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer rather than a temporary's
    // c_str().
    path = mkdtemp(tmpl.data());
  }
  ~TempUserDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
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
    // Each benchmark iteration starts on an empty store. The samples in `us` are overwritten each
    // time, so the counters describe the last iteration; the registrations below ask for just one.
    TempUserDir dir;
    auto prefs = Prefs::Open(dir.path);
    if (!prefs->Persistent()) state.SkipWithError("no persistent store");
    for (int i = 0; i < kWrites; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      write(*prefs, i);
      us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  // Sorting turns percentiles into indexes: of 10,000 samples, us[5000] is the median (the upper
  // of the two middle ones) and us[9900] the 99th percentile.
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
  // Cycles through 100 keys, so after the first 100 writes each one replaces an existing value: i
  // = 250 writes "1,2,3,250" to "key50". Building both strings falls inside the timed span.
  TimeWrites(state,
             [](Prefs& p, int i) { p.SetString("key" + std::to_string(i % 100), "1,2,3," + std::to_string(i)); });
}
BENCHMARK(BM_PrefsSetStringManyKeys10k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PrefsGetInt(benchmark::State& state) {
  TempUserDir dir;
  auto prefs = Prefs::Open(dir.path);
  prefs->SetInt("TotalCoin", 42);
  // DoNotOptimize keeps the compiler from dropping a read whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(prefs->GetInt("TotalCoin"));
}
BENCHMARK(BM_PrefsGetInt)->Unit(benchmark::kMicrosecond);

constexpr int kTableWrites = 10000;

struct WriteTimes {
  double median = 0;
  double p99 = 0;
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
  return {us[kTableWrites / 2], us[kTableWrites * 99 / 100], us.back()};
}

WriteTimes PrefsWrites() {
  TempUserDir dir;
  auto prefs = Prefs::Open(dir.path);
  return Time([&](int i) { prefs->SetInt("TotalCoin", i); });
}

// The floor's checkpoints: a thread with its own connection runs a passive checkpoint whenever
// the commit hook has asked for one, so that no commit waits for the log to be folded back.
class Checkpointer {
 public:
  static constexpr int kPages = 1000;
  explicit Checkpointer(const std::string& path) : _thread([this, path] { Run(path); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_one();
    _thread.join();
  }
  // The WAL hook: the log has `pages` pages after a commit.
  static int AfterCommit(void* self, sqlite3*, const char*, int pages) {
    auto& c = *static_cast<Checkpointer*>(self);
    if (pages + kPages < c._askAt) c._askAt = kPages;  // the log started over
    if (pages >= c._askAt) {
      c._askAt = pages + kPages;
      {
        std::lock_guard lock(c._mutex);
        c._asked = true;
      }
      c._wake.notify_one();
    }
    return SQLITE_OK;
  }

 private:
  void Run(const std::string& path) {
    sqlite3* db = nullptr;
    for (;;) {
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [this] { return _asked || _stop; });
        if (_stop) break;
        _asked = false;
      }
      if (!db && sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      if (db) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
  }

  int _askAt = kPages;  // the writing thread's
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _asked = false;
  bool _stop = false;
  std::thread _thread;
};

WriteTimes RawUpserts() {
  TempUserDir dir;
  const std::string path = dir.path + "/raw.sqlite3";
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID", nullptr, nullptr,
               nullptr);
  sqlite3_wal_autocheckpoint(db, 0);
  WriteTimes t;
  {
    Checkpointer checkpointer(path);
    sqlite3_wal_hook(db, &Checkpointer::AfterCommit, &checkpointer);
    sqlite3_stmt* set = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                       "excluded.value",
                       -1, &set, nullptr);
    t = Time([&](int i) {
      sqlite3_bind_text(set, 1, "TotalCoin", -1, SQLITE_STATIC);
      sqlite3_bind_int64(set, 2, i);
      sqlite3_step(set);
      sqlite3_reset(set);
    });
    sqlite3_finalize(set);
    sqlite3_wal_hook(db, nullptr, nullptr);
  }
  sqlite3_close_v2(db);
  return t;
}

// Goals, from the ratios measured when they were set with about 1.3x of headroom, so that a
// regression fails them; the worst of 10,000 sets is mostly when the scheduler ran the thread,
// so it gets more.
constexpr double kGoalMedian = 1.35;
constexpr double kGoalP99 = 1.7;
constexpr double kGoalWorst = 3.0;

int RunTable(const std::string& path, int rounds) {
  bench::Samples prefs[3], raw[3];
  for (int r = 0; r < rounds; ++r) {
    const WriteTimes p = PrefsWrites();
    const WriteTimes u = RawUpserts();
    prefs[0].Add(p.median);
    prefs[1].Add(p.p99);
    prefs[2].Add(p.worst);
    raw[0].Add(u.median);
    raw[1].Add(u.p99);
    raw[2].Add(u.worst);
    std::printf("prefs: round %d: set median %.2f us, 99th centile %.1f, worst %.1f (raw upsert %.2f, %.1f, %.1f)\n",
                r + 1, p.median, p.p99, p.worst, u.median, u.p99, u.worst);
  }
  const char* names[3] = {"median", "99th centile", "worst"};
  const double goals[3] = {kGoalMedian, kGoalP99, kGoalWorst};
  std::vector<bench::Row> rows(3);
  for (int i = 0; i < 3; ++i) {
    bench::Row& row = rows[i];
    row.group = "preference writes (10,000 sets)";
    row.unit = "us";
    row.name = std::string("set, ") + names[i];
    row.figure = prefs[i];
    row.floorName = std::string("raw upsert, checkpointed alike, ") + names[i];
    row.floor = raw[i].Median();
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %gx", goals[i]);
    row.goal = goal;
    row.ok = prefs[i].Median() <= goals[i] * row.floor;
  }
  return bench::AppendRows(path, rows) ? 0 : 1;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) {
  if (sky::bench::PrintGoalCount(argc, argv, 3)) return 0;  // median, 99th centile, worst
  return sky::bench::TableOrBenchmarks("prefs_bench", argc, argv, sky::RunTable);
}
