// Loading and spawning a template of 200 nodes (19 nested ten-node segments and nine plain
// children under one root), each node with a component holding references, and copying the
// live result.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/Boot.h"
#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {
namespace {
namespace fs = std::filesystem;

// The component every node of the bench templates carries. Its fields mix a number, a vector, a
// node reference, a component reference and a list of references. Describe binds them to the same
// keys that Part writes, so a field renamed in one place must be renamed in the other.
class BenchPart : public Component {
 public:
  float _speed = 1;
  Vec3 _offset{0};
  Ref<Node> _anchor;
  Ref<BenchPart> _owner;
  std::vector<Ref<Node>> _points;
  static void Describe(TypeBuilder<BenchPart>& t) {
    t.Field("_speed", &BenchPart::_speed)
        .Field("_offset", &BenchPart::_offset)
        .Field("_anchor", &BenchPart::_anchor)
        .Field("_owner", &BenchPart::_owner)
        .Field("_points", &BenchPart::_points);
  }
};

// The anchor path goes in twice, as _anchor and as the second entry of _points. It is pasted in
// unescaped, so it must hold no quotes or backslashes.
std::string Part(const std::string& anchor) {
  return R"({"type": "BenchPart", "_speed": 2.5, "_offset": [0, 0.25, 0], "_anchor": {"node": ")" + anchor +
         R"("}, "_owner": {"component": "BenchPart", "node": ""}, "_points": [{"node": ""}, {"node": ")" + anchor +
         R"("}]})";
}

// A data dir holding templates/bench/segment.json (10 nodes) and bench/block.json (200 nodes).
class BenchData {
 public:
  BenchData() {
    // mkdtemp overwrites the X's in place, so the path needs a writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "skychain-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    fs::create_directories(dir + "/templates/bench");
    std::string seg = R"({"name": "Segment", "components": [)" + Part("") + R"(], "children": [)";
    // S0 to S8 with the root make ten nodes. From S1 on, each part is anchored to the sibling
    // before it, so S4 names S3.
    for (int i = 0; i < 9; ++i)
      seg += std::string(i ? "," : "") + R"({"name": "S)" + std::to_string(i) + R"(", "position": [0, 0, )" +
             std::to_string(i) + R"(], "components": [)" + Part(i ? "S" + std::to_string(i - 1) : "") + "]}";
    std::ofstream(dir + "/templates/bench/segment.json") << seg << "]}";
    std::string block = R"({"name": "Block", "components": [)" + Part("") + R"(], "children": [)";
    // 19 segments of ten nodes, the root and nine plain children give 1 + 190 + 9 = 200, the count
    // the load benchmark checks.
    for (int i = 0; i < 19; ++i)
      block += std::string(i ? "," : "") + R"({"template": "bench/segment", "name": "Seg)" + std::to_string(i) +
               R"(", "position": [0, 0, )" + std::to_string(i * 10) +
               R"(], "components": [{"type": "BenchPart", "_speed": 4}]})";
    // Plain0 to Plain8 refer into Seg0 to Seg8, so these references cross into a nested template.
    for (int i = 0; i < 9; ++i)
      block += R"(, {"name": "Plain)" + std::to_string(i) + R"(", "components": [)" +
               Part("Seg" + std::to_string(i) + "/S3") + "]}";
    std::ofstream(dir + "/templates/bench/block.json") << block << "]}";
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~BenchData() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir;
};

// The folder is written on the first call and removed at program exit. Calling this also registers
// BenchPart, so it must come before any template is loaded.
BenchData& Data() {
  static BenchData data;
  RegisterComponent<BenchPart>("BenchPart");
  return data;
}

void BM_LoadTemplate200(benchmark::State& state) {
  const std::string dir = Data().dir;
  for (auto _ : state) {
    TemplateLibrary lib(dir);  // cold: read, parse and compile both files
    const Prototype* proto = lib.Template("bench/block");
    if (!proto || proto->nodes.size() != 200) state.SkipWithError("template did not load with 200 nodes");
    benchmark::DoNotOptimize(proto);
  }
}
BENCHMARK(BM_LoadTemplate200)->Unit(benchmark::kMicrosecond);

void BM_SpawnTemplate200(benchmark::State& state) {
  Engine engine;
  BootEngine(engine, {.dataDir = Data().dir});
  if (!Spawn(engine, {"bench/block"})) state.SkipWithError("spawn failed");  // warms the cache
  engine.scene.Clear();
  for (auto _ : state) {
    Node* n = Spawn(engine, {"bench/block"});
    benchmark::DoNotOptimize(n);
    // Destruction stays off the clock, yet runs each iteration so that the scene does not grow.
    state.PauseTiming();
    engine.scene.Destroy(*n);
    engine.scene.FreeDestroyed();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SpawnTemplate200)->Unit(benchmark::kMicrosecond);

void BM_CloneLive200(benchmark::State& state) {
  Engine engine;
  BootEngine(engine, {.dataDir = Data().dir});
  Node* original = Spawn(engine, {"bench/block"});
  // A skip raised before the loop keeps its body from running, so the null original is never
  // dereferenced.
  if (!original) state.SkipWithError("spawn failed");
  for (auto _ : state) {
    Node* n = Clone(*original);
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    engine.scene.Destroy(*n);
    engine.scene.FreeDestroyed();
    state.ResumeTiming();
  }
  // Items are nodes, so 50 iterations count as 10,000.
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CloneLive200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sky

BENCHMARK_MAIN();
