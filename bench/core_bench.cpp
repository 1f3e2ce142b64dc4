// Per-frame cost of the engine core: many nodes with a trivial per-frame step, and many routines.
#include <benchmark/benchmark.h>

#include "platform/core/Log.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// Gives the benchmarks the least possible work per frame, either through Update or through a
// routine that never finishes, so the measured time is nearly all the engine's own dispatch.
class Ticker : public Component {
 public:
  int ticks = 0;
  void Update() override { ++ticks; }
  Routine EveryFrame() {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
};

void BM_FrameWithTrivialUpdates(benchmark::State& state) {
  Engine engine;
  for (int i = 0; i < state.range(0); ++i) engine.scene.CreateNode("n").AddComponent<Ticker>();
  // Run one frame untimed, so that work done only on the first frame stays out of the figure.
  engine.Frame(1 / 60.f);
  for (auto _ : state) engine.Frame(1 / 60.f);
  // Counts node updates, not frames: 100 iterations over 10000 nodes report 1000000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithTrivialUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_StartRoutines(benchmark::State& state) {
  Engine engine;
  std::vector<Ticker*> tickers;
  for (auto _ : state) {
    // Tearing down and rebuilding the scene is kept off the clock; only the StartRoutine loop is
    // timed.
    state.PauseTiming();
    engine.scene.Clear();
    engine.Frame(1 / 60.f);
    // These pointers belong to the scene just cleared, so they must go before the new tickers are
    // added.
    tickers.clear();
    for (int i = 0; i < state.range(0); ++i) tickers.push_back(&engine.scene.CreateNode("n").AddComponent<Ticker>());
    state.ResumeTiming();
    for (Ticker* t : tickers) t->StartRoutine(t->EveryFrame());
  }
}
BENCHMARK(BM_StartRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// EveryFrame loops forever, so routines started once during setup last through all the timed
// frames.
void BM_ResumeRoutines(benchmark::State& state) {
  Engine engine;
  for (int i = 0; i < state.range(0); ++i) {
    auto& t = engine.scene.CreateNode("n").AddComponent<Ticker>();
    t.SetEnabled(false);  // only the routines run
    t.StartRoutine(t.EveryFrame());
  }
  for (auto _ : state) engine.Frame(1 / 60.f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResumeRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sky

BENCHMARK_MAIN();
