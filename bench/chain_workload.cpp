// chain_workload: a fixed, engine-neutral workload shaped like the game's chain, timed as a whole
// program on the real engine layer, so its figure can be set beside other engines running the
// same workload.
//
//  - N figures, each the 16-bone humanoid rig with an animator whose pose is written by code, four
//    two-bone IK limbs reaching for target nodes, and one trigger sphere of radius 0.3;
//  - the figures hang 0.9 apart under one chain node that moves each frame to (sin t, 0, 12 t);
//  - M static 1x1x1 trigger boxes at x uniform in [-1, 1] (seed 1), y = -0.9 (j mod N),
//    z = 2 j + 5, on layers that meet the figures' layer;
//  - F frames of 1/60 s; each frame every bone's local rotation becomes 0.3 sin(3t + b) radians
//    about x, then the IK pass runs, then physics raises trigger enters (the engine's physics
//    stage opens the next frame, so it sees the poses and positions written in this one).
//
// Prints one line:
//   chain: n=30 m=300 frames=2400 ik=true enters=E usec=U per_frame_us=P
// --breakdown adds a second line with the wall time of each stage; --check exits 1 unless the
// enter count matches the one the workload's geometry gives (for the CTest).
// --table FILE runs the rows of the `make bench` table instead (groups of 1 to 1000 figures, with
// and without IK, and 30 figures without IK among 0, 300 and 3,000 static boxes, --rounds times
// each, interleaved) and appends them to FILE.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "BenchTable.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

using Clock = std::chrono::steady_clock;

constexpr float kSpacing = 0.9f;
constexpr float kSphereRadius = 0.3f;
constexpr float kBoxHalf = 0.5f;
constexpr float kSpeed = 12.0f;
constexpr float kFrame = 1.0f / 60.0f;
// Where each limb's target sits from that limb's resting end: right, up, ahead.
constexpr Vec3 kTargetOffset{0.2f, 0.1f, 0.1f};

constexpr int kMember = 6;
// The boxes take turns on three layers that each meet the figures' layer.
constexpr std::array<int, 3> kBoxLayers{7, 9, 12};

struct Options {
  int n = 30;
  int m = 300;
  int f = 2400;
  bool ik = true;
  bool breakdown = false;
  bool check = false;
  std::string table;  // --table: the bench table's rows instead of one run
  int rounds = 5;
};

// Wall time of the stages of the frame, summed over the run (only with --breakdown).
struct StageTimes {
  bool on = false;
  Clock::time_point mark;
  double pose = 0, chain = 0, physics = 0, animation = 0;
  void Start() {
    if (on) mark = Clock::now();
  }
  void Stop(double& into) {
    if (!on) return;
    const Clock::time_point now = Clock::now();
    into += std::chrono::duration<double, std::micro>(now - mark).count();
    mark = now;
  }
};

// Counts the trigger enters a figure's sphere raises (once per pair: the box's side is not counted).
class EnterCounter : public Component {
 public:
  std::int64_t* enters = nullptr;
  void OnTriggerEnter(Collider&) override { ++*enters; }
};

// The IK handler of one figure: each limb's end goes to its target node, at full weight.
class LimbTargets : public Component, public IAnimatorIK {
 public:
  std::array<Ref<Node>, 4> targets;
  void OnAnimatorIK(Animator& a) override {
    for (int g = 0; g < 4; ++g)
      if (Node* t = targets[g].Get()) {
        const auto goal = static_cast<IKGoal>(g);
        a.SetIKPositionWeight(goal, 1);
        a.SetIKPosition(goal, t->Position());
      }
  }
};

// Moves the chain and writes every figure's pose for the frame.
class ChainDriver : public Component {
 public:
  std::vector<Ref<Animator>> figures;
  StageTimes* times = nullptr;

  void Update() override {
    times->Start();
    const double t = GetEngine().time.GameTime();
    GetNode().SetPosition(Vec3(static_cast<float>(std::sin(t)), 0, static_cast<float>(kSpeed * t)));
    times->Stop(times->chain);
    // The rotation depends only on the bone and the time, so it is worked out once per frame.
    std::array<Quat, kBoneCount> rotation;
    for (int b = 0; b < kBoneCount; ++b) {
      const float angle = 0.3f * static_cast<float>(std::sin(3 * t + b));
      rotation[b] = Quat(std::cos(angle / 2), std::sin(angle / 2), 0, 0);
    }
    for (const Ref<Animator>& r : figures)
      if (Animator* a = r.Get()) a->ManualPose().rotation = rotation;
    times->Stop(times->pose);
  }
};

// The animators' poses are written by code; the set their controller names only has to exist, as
// the game's own sets are not linked here: one state that holds the bind pose.
AnimatorController BindPoseSet() {
  AnimatorController c;
  c.name = "Human";
  AnimState hold;
  hold.name = "Bind";
  hold.keyTimes = {0};
  hold.keys = {Pose::Bind()};
  c.states.push_back(std::move(hold));
  return c;
}

LayerTable WorkloadLayers() {
  LayerTable table;
  table.SetName(kMember, "Member");
  table.SetName(7, "NotMember");
  table.SetName(9, "Obstruction");
  table.SetName(12, "Gem");
  table.SetNoneMeet();
  for (int layer : kBoxLayers) table.SetMeet(kMember, layer, true);
  return table;
}

// Box x positions: a 32-bit Mersenne twister seeded with 1, each draw mapped to [-1, 1) as
// -1 + 2 u / 2^32, so any engine can reproduce the layout exactly.
std::vector<float> BoxXs(int m) {
  std::mt19937 rng(1);
  std::vector<float> xs(static_cast<std::size_t>(m));
  for (float& x : xs) x = static_cast<float>(-1.0 + 2.0 * static_cast<double>(rng()) / 4294967296.0);
  return xs;
}

struct Workload {
  Engine engine;
  StageTimes times;
  std::int64_t enters = 0;
  Node* chain = nullptr;

  explicit Workload(const Options& o) {
    times.on = o.breakdown;
    // Stage timers wrap the physics and animation services: hooks run in the order they are added.
    engine.AddHook(FrameStage::Physics, [this] { times.Start(); });
    engine.Get<PhysicsWorld>();
    engine.AddHook(FrameStage::Physics, [this] { times.Stop(times.physics); });
    engine.AddHook(FrameStage::Animation, [this] { times.Start(); });
    engine.Get<AnimationSystem>();
    engine.AddHook(FrameStage::Animation, [this] { times.Stop(times.animation); });
    engine.Get<PhysicsLayers>().SetTable(WorkloadLayers());
    AnimControllers::Register(BindPoseSet);

    ModelPose rest;
    HumanRig::ComputeModel(Pose::Bind(), rest);
    chain = &engine.scene.CreateNode("Chain");
    auto& driver = chain->AddComponent<ChainDriver>();
    driver.times = &times;
    for (int i = 0; i < o.n; ++i) {
      Node& figure = engine.scene.CreateNode("Figure" + std::to_string(i), chain);
      figure.SetLocalPosition({0, -kSpacing * static_cast<float>(i), 0});
      figure.InitLayer(kMember);
      auto& anim = figure.AddComponent<Animator>();
      anim.SetManualPose(true);
      anim.ManualPose() = Pose::Bind();
      driver.figures.emplace_back(&anim);
      if (o.ik) {
        auto& ik = figure.AddComponent<LimbTargets>();
        constexpr std::array<HumanBone, 4> ends{HumanBone::LeftFoot, HumanBone::RightFoot, HumanBone::LeftHand,
                                                HumanBone::RightHand};
        for (int g = 0; g < 4; ++g) {
          Node& target = engine.scene.CreateNode("Target" + std::to_string(g), &figure);
          target.SetLocalPosition(rest[BoneIndex(ends[g])].position + kTargetOffset);
          ik.targets[g] = Ref<Node>(&target);
        }
      }
      auto& sphere = figure.AddComponent<SphereCollider>();
      sphere.SetRadius(kSphereRadius);
      sphere.SetTrigger(true);
      figure.AddComponent<EnterCounter>().enters = &enters;
    }
    const std::vector<float> xs = BoxXs(o.m);
    for (int j = 0; j < o.m; ++j) {
      Node& box = engine.scene.CreateNode("Box" + std::to_string(j));
      box.SetPosition({xs[j], -kSpacing * static_cast<float>(j % o.n), 2.0f * static_cast<float>(j) + 5});
      box.InitLayer(kBoxLayers[j % kBoxLayers.size()]);
      auto& collider = box.AddComponent<BoxCollider>();
      collider.SetSize(Vec3(2 * kBoxHalf));
      collider.SetTrigger(true);
    }
  }
};

// The enters the workload's geometry gives, from the chain positions each physics step sees: the
// first step sees the starting pose, step k the chain as frame k - 1 left it. Only a box at a
// figure's own height can meet it (the next row is 0.9 away, the sphere and box reach 0.8). Pairs
// that only graze, within `slack`, may go either way.
struct Expected {
  int sure = 0, possible = 0, crossed = 0;
};

Expected ExpectedEnters(const Options& o) {
  const std::vector<float> xs = BoxXs(o.m);
  constexpr float slack = 2e-3f;
  Expected e;
  for (int j = 0; j < o.m; ++j) {
    const float bz = 2.0f * static_cast<float>(j) + 5;
    float closest = 1e30f;
    double zLast = 0;
    for (int k = 0; k < o.f; ++k) {
      const double t = k * static_cast<double>(kFrame);
      const float cx = static_cast<float>(std::sin(t)), cz = static_cast<float>(kSpeed * t);
      zLast = cz;
      const float dx = std::max(std::abs(cx - xs[j]) - kBoxHalf, 0.0f);
      const float dz = std::max(std::abs(cz - bz) - kBoxHalf, 0.0f);
      closest = std::min(closest, std::sqrt(dx * dx + dz * dz) - kSphereRadius);
    }
    if (zLast > bz) ++e.crossed;
    if (closest < -slack) ++e.sure;
    if (closest <= slack) ++e.possible;
  }
  return e;
}

// Flags as "--n 30" or "--n=30"; false (with a one-line reason) on anything else.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    if (arg == "--table") {
      if (!hasValue) {
        if (i + 1 == argc) {
          std::fprintf(stderr, "chain_workload: --table needs a file\n");
          return false;
        }
        value = argv[++i];
      }
      if (value.empty()) {
        std::fprintf(stderr, "chain_workload: --table needs a file\n");
        return false;
      }
      o.table = std::string(value);
      continue;
    }
    int* target = arg == "--n"        ? &o.n
                  : arg == "--m"      ? &o.m
                  : arg == "--f"      ? &o.f
                  : arg == "--rounds" ? &o.rounds
                                      : nullptr;
    if (target) {
      if (!hasValue) {
        if (i + 1 == argc) {
          std::fprintf(stderr, "chain_workload: %s needs a value\n", argv[i]);
          return false;
        }
        value = argv[++i];
      }
      if (!bench::ParseWhole("chain_workload", arg, value, target == &o.m ? 0 : 1, 1000000, *target)) return false;
      continue;
    }
    bool* flag = arg == "--no-ik" ? &o.ik : arg == "--breakdown" ? &o.breakdown : arg == "--check" ? &o.check : nullptr;
    if (!flag || hasValue) {
      std::fprintf(stderr,
                   "chain_workload: unknown flag \"%s\" (flags: --n N --m M --f F --no-ik --breakdown --check "
                   "--table FILE --rounds R)\n",
                   argv[i]);
      return false;
    }
    *flag = arg != "--no-ik";
  }
  return true;
}

// Wall time of a whole run of the frames, in microseconds.
double TimeFrames(Workload& w, int frames) {
  const Clock::time_point start = Clock::now();
  for (int k = 0; k < frames; ++k) w.engine.Frame(kFrame);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The same on this thread's CPU clock, which leaves out the waits for a core of a busy machine.
double CpuFrames(Workload& w, int frames) {
  const double start = bench::ThreadCpuMicros();
  for (int k = 0; k < frames; ++k) w.engine.Frame(kFrame);
  return bench::ThreadCpuMicros() - start;
}

// Goals, from the ratios measured when they were set with about 1.3x of headroom, so that a
// regression fails them: what IK adds to a group (2.6-2.9x; the ratio rises as the rest of the
// frame gets cheaper), how the cost grows from 200 figures to 1,000 (5.3-5.8x; 5 is linear), and
// what 3,000 untouched volumes cost against 300.
constexpr double kGoalIk50 = 3.8;
constexpr double kGoalIk1000 = 3.8;
constexpr double kGoalGrowth1000 = 7.5;
constexpr double kGoalVolumes = 1.45;

std::string Times(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "<= %gx", x);
  return buf;
}

// The table's rows: CPU time per frame of the game's engine work for groups of figures. A row with IK
// stands beside the same group without it (what the IK pass costs); a row without IK beside one
// figure without it (how the cost grows with the group). Rounds are interleaved, so that a busy
// spell of the machine falls on every configuration alike.
int RunTable(const Options& base) {
  constexpr std::array<int, 5> groups{1, 10, 50, 200, 1000};
  struct Config {
    int n;
    bool ik;
    int f;
    bench::Samples perFrame;
  };
  std::vector<Config> configs;
  for (const int n : groups)
    for (const bool ik : {false, true}) configs.push_back({n, ik, n >= 1000 ? base.f / 4 : base.f, {}});
  // Static volumes: what a level's untouched trigger boxes cost each frame.
  constexpr std::array<int, 3> volumes{0, 300, 3000};
  std::array<bench::Samples, volumes.size()> perVolumes;
  for (int r = 0; r < base.rounds; ++r) {
    for (Config& c : configs) {
      Options o = base;
      o.n = c.n;
      o.ik = c.ik;
      o.f = std::max(c.f, 1);
      o.breakdown = false;
      Workload w(o);
      c.perFrame.Add(CpuFrames(w, o.f) / o.f);
    }
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      Options o = base;
      o.n = 30;
      o.m = volumes[v];
      o.ik = false;
      o.breakdown = false;
      Workload w(o);
      perVolumes[v].Add(CpuFrames(w, o.f) / o.f);
    }
  }
  auto find = [&](int n, bool ik) -> const Config& {
    for (const Config& c : configs)
      if (c.n == n && c.ik == ik) return c;
    return configs.front();
  };
  std::vector<bench::Row> rows;
  for (const Config& c : configs) {
    std::printf("chain: n=%d m=%d ik=%s per_frame_us min=%.2f median=%.2f\n", c.n, base.m, c.ik ? "true" : "false",
                c.perFrame.Min(), c.perFrame.Median());
    // One figure without IK is only a floor (of ten without IK), and shows there.
    if (c.n == 1 && !c.ik) continue;
    bench::Row row;
    row.group = "chain workload (m=" + std::to_string(base.m) + " static volumes)";
    row.name = std::to_string(c.n) + (c.n == 1 ? " human" : " humans") + (c.ik ? ", IK" : ", no IK");
    row.unit = "us CPU/frame";
    row.figure = c.perFrame;
    // Without IK, the next smaller group: how the cost grows with the group, which a fixed cost
    // per frame made cheaper does not move much.
    const int smaller = c.n == 10 ? 1 : c.n == 50 ? 10 : c.n == 200 ? 50 : 200;
    const Config& floor = c.ik ? find(c.n, false) : find(smaller, false);
    row.floorName =
        c.ik ? "same group, no IK" : std::to_string(smaller) + (smaller == 1 ? " human" : " humans") + ", no IK";
    row.floor = floor.perFrame.Median();
    const double median = c.perFrame.Median();
    const double goal = c.ik && c.n == 50      ? kGoalIk50
                        : c.ik && c.n == 1000  ? kGoalIk1000
                        : !c.ik && c.n == 1000 ? kGoalGrowth1000
                                               : 0;
    if (goal > 0) {
      row.goal = Times(goal);
      row.ok = median <= goal * row.floor;
    }
    rows.push_back(row);
  }
  // The cost of untouched volumes: 300 and 3,000 against none, and 3,000 against 300 (none is a
  // floor only).
  auto volumeRow = [&](std::size_t v, std::optional<std::size_t> floor) {
    bench::Row row;
    row.group = "static volumes (30 humans, no IK)";
    row.name = std::to_string(volumes[v]) + " static volumes";
    row.unit = "us CPU/frame";
    row.figure = perVolumes[v];
    if (floor) {
      row.floorName = std::to_string(volumes[*floor]) + " static volumes";
      row.floor = perVolumes[*floor].Median();
    }
    if (floor && volumes[v] == 3000 && volumes[*floor] == 300) {
      row.goal = Times(kGoalVolumes);
      row.ok = perVolumes[v].Median() <= kGoalVolumes * row.floor;
    }
    rows.push_back(row);
  };
  volumeRow(1, 0);
  volumeRow(2, 0);
  volumeRow(2, 1);
  for (std::size_t v = 0; v < volumes.size(); ++v)
    std::printf("chain: n=30 m=%d ik=false per_frame_us min=%.2f median=%.2f\n", volumes[v], perVolumes[v].Min(),
                perVolumes[v].Median());
  std::fflush(stdout);
  return bench::AppendRows(base.table, rows) ? 0 : 1;
}

int Run(const Options& o) {
  if (!o.table.empty()) return RunTable(o);
  Workload w(o);
  const double usec = TimeFrames(w, o.f);
  std::printf("chain: n=%d m=%d frames=%d ik=%s enters=%lld usec=%lld per_frame_us=%.2f\n", o.n, o.m, o.f,
              o.ik ? "true" : "false", static_cast<long long>(w.enters), static_cast<long long>(std::llround(usec)),
              usec / o.f);
  if (o.breakdown) {
    const StageTimes& s = w.times;
    const double other = usec - s.pose - s.chain - s.physics - s.animation;
    auto part = [&](const char* name, double us) {
      std::printf(" %s=%.2fus(%.0f%%)", name, us / o.f, 100 * us / usec);
    };
    std::printf("stages per frame:");
    part("pose", s.pose);
    part(o.ik ? "animation(fk+ik)" : "animation(fk)", s.animation);
    part("physics", s.physics);
    part("chain-move", s.chain);
    part("other", other);
    std::printf("\n");
  }
  std::fflush(stdout);
  if (o.check) {
    const Expected e = ExpectedEnters(o);
    const bool ok = w.enters >= e.sure && w.enters <= e.possible;
    std::fprintf(stderr, "chain_workload: check %s: enters=%lld, geometry gives %d to %d of %d boxes crossed\n",
                 ok ? "ok" : "FAILED", static_cast<long long>(w.enters), e.sure, e.possible, e.crossed);
    if (!ok) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) {
  // IK at 50 and 1,000 figures, growth to 1,000, static volumes.
  if (sky::bench::PrintGoalCount(argc, argv, 4)) return 0;
  sky::Options options;
  if (!sky::ParseOptions(argc, argv, options)) return 2;
  return sky::Run(options);
}
