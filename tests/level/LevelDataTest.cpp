// The authored level pieces under data/templates: every block can be placed and run, and the
// end-reward pieces carry what the run needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "game/Boot.h"
#include "level/BuildingsBlock.h"
#include "level/ClearedLevel.h"
#include "level/EndRewardBlock.h"
#include "level/EndRewardTower.h"
#include "level/LevelLook.h"
#include "level/LevelTestSupport.h"
#include "level/RailsBlock.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "level/StageInitializer.h"
#include "level/WaitingHuman.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
#include "platform/data/Spawn.h"
#include "platform/fx/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RigRenderer.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "player/GroundRunner.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "player/PlayerController.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"
#include "player/PollMover.h"

namespace sky {
namespace {

using test::ExpectNear;

// ---- What the player sees of a laid-out level ----

// A thing along the track as a world box: what a collider (or a waiting human's crossbar) fills.
struct Thing {
  std::string name;
  // The box is axis-aligned in world space: centre plus and minus half on each axis, whatever the
  // rotation of the node it came from.
  Vec3 centre, half;
  bool hazard = false;   // a bar or an enemy: it can knock humans off
  bool blocks = false;   // it can stand between the camera and a hazard
  bool waiting = false;  // a waiting human: the chain takes it on where it passes it
  bool meets = false;    // the chain can touch it: a hazard, a gem or a waiting human
  // The group travels toward +z, so the smallest z of the box is the face it reaches first.
  float Near() const { return centre.z - half.z; }
};

// Turns a collider of whatever shape into the smallest world-aligned box around the shape's own
// local box: local half sizes first, then their projection onto the world axes.
Thing WorldBox(const Collider& c) {
  const Node& node = c.GetNode();
  const Mat4 m = node.LocalToWorld();
  // The lengths of the matrix's first three columns are the world scale along the node's local
  // axes, with parents included.
  const Vec3 scale(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
  const ColliderShape shape = c.ShapeFor(scale);
  Vec3 local = shape.dims;
  if (shape.kind == ColliderShape::Kind::Sphere) local = Vec3(shape.dims.x);
  // For a capsule dims holds the radius, the full height and the index of the long axis. Dims
  // (0.5, 2, 1) give local half sizes (0.5, 1, 0.5). The max keeps a capsule shorter than its own
  // diameter from becoming thinner than its radius.
  if (shape.kind == ColliderShape::Kind::Capsule) {
    local = Vec3(shape.dims.x);
    local[std::clamp(static_cast<int>(shape.dims.z), 0, 2)] = std::max(shape.dims.x, 0.5f * shape.dims.y);
  }
  const glm::mat3 r = glm::mat3_cast(node.Rotation());
  Thing t{node.Path(), node.TransformPoint(c.Center()), Vec3(0)};
  // Column j of r is the world direction of local axis j, so each world half size is the sum of
  // what the three local ones contribute to it. Half sizes (1, 0.2, 0.2) turned 90 degrees about y
  // become (0.2, 0.2, 1); turned 45 degrees they give about 0.85 in both x and z.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.half[i] += std::abs(r[j][i]) * local[j];
  return t;
}

// The line the group travels: rails at the pole's speed along the rail, roofs at the run speed.
struct Track {
  // A straight piece of the way from a to b, entered t0 seconds after the start and taking
  // `seconds` to travel.
  struct Leg {
    Vec3 a, b;
    bool rail;
    float t0, seconds;
  };
  std::vector<Leg> legs;
  float railSpeed = 12, roofSpeed = 6;

  // Legs must be added in travel order, because each starts at the moment the one before it ends.
  // A rail is timed by its full length, a roof by its z distance alone: from (0, 0, 0) to (0, -5,
  // 12) a rail at speed 12 takes 13 / 12 = 1.08 s, a roof at speed 6 takes 12 / 6 = 2 s.
  void Add(const Vec3& a, const Vec3& b, bool rail) {
    const float t0 = legs.empty() ? 0 : legs.back().t0 + legs.back().seconds;
    legs.push_back({a, b, rail, t0, (rail ? glm::length(b - a) : b.z - a.z) / (rail ? railSpeed : roofSpeed)});
  }
  // Where the group is and when, as it passes z.
  const Leg& At(float z, Vec3& p, float& t) const {
    // Needs at least one leg. A z before the first leg falls back to that leg and is clamped to
    // its start.
    const Leg* leg = &legs.front();
    // The last leg that starts at or before z wins, so where two legs meet the later one counts,
    // and a z past the end of a leg with no successor yet stays on that leg.
    for (const Leg& l : legs)
      if (l.a.z <= z) leg = &l;
    // The lower bound on the divisor avoids a division by zero on a leg without z extent. For a
    // leg from z 10 to 20 entered at 2 s and lasting 1 s, z 15 gives f 0.5 and a time of 2.5 s.
    const float f = std::clamp((z - leg->a.z) / std::max(leg->b.z - leg->a.z, 1e-6f), 0.0f, 1.0f);
    p = glm::mix(leg->a, leg->b, f);
    t = leg->t0 + leg->seconds * f;
    return *leg;
  }
  // The inverse of At for time: the z the group has reached after t seconds. With a 2 s rail from
  // z 0 to 24 and a 1 s roof on to z 30, t 2.5 gives 27. A negative t gives the start of the first
  // leg, a t past the end gives the end of the last.
  float ZAt(float t) const {
    for (const Leg& l : legs)
      if (t <= l.t0 + l.seconds) return l.a.z + (l.b.z - l.a.z) * std::max(0.0f, t - l.t0) / l.seconds;
    return legs.back().b.z;
  }
};

// A camera reduced to what projection needs; tanY and tanX are the tangents of half the vertical
// and half the horizontal view angle.
struct Shot {
  Vec3 position;
  Quat rotation;
  float tanY, tanX;
};

// Works out where the chase camera would stand for a group at `target` without running the scene,
// so many group positions can be tried on one laid-out level. The aspect is width over height:
// with a 60 degree field of view and 0.5625, tanY is 0.577 and tanX 0.325.
Shot ChaseShot(const VirtualCamera& cam, const Vec3& target, float aspect) {
  Shot s{target + cam.FollowOffset(), cam.GetNode().Rotation(), std::tan(glm::radians(cam.FieldOfView()) / 2), 0};
  s.tanX = s.tanY * aspect;
  // The follow offset above is added along the world axes, but this optional extra one is turned
  // by the camera's rotation, so it shifts along the camera's own axes.
  if (const auto* extra = cam.GetNode().GetComponent<CameraOffset>()) s.position += s.rotation * extra->Offset();
  return s;
}

// The screen rectangle of a box (x0, y0, x1, y1) and its nearest and farthest depth; nothing when a
// corner lies behind the near plane.
std::optional<std::array<float, 6>> OnScreen(const Shot& s, const Thing& t) {
  // The minima start huge and the maxima hugely negative so that the first corner replaces them
  // all. Slots 0 to 3 are in screen units, where the view spans -1 to 1 both ways; slots 4 and 5
  // are depths in world units.
  std::array<float, 6> r{1e9f, 1e9f, -1e9f, -1e9f, 1e9f, -1e9f};
  const Quat inv = glm::inverse(s.rotation);
  for (int corner = 0; corner < 8; ++corner) {
    // The three low bits of the index pick the side on x, y and z: corner 5, binary 101, is (+1,
    // -1, +1).
    const Vec3 sign((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1);
    const Vec3 v = inv * (t.centre + sign * t.half - s.position);
    // Dividing by a depth near or below zero would blow up or mirror the projection, so a single
    // corner this close gives up the whole box.
    if (v.z < 0.3f) return std::nullopt;
    // The half width of the view at depth v.z is v.z * tanX, so the edges of the screen land on -1
    // and 1. At depth 10 with tanX 0.325, a point 1 unit to the side lands at 0.31.
    const float x = v.x / (v.z * s.tanX), y = v.y / (v.z * s.tanY);
    r = {std::min(r[0], x), std::min(r[1], y),   std::max(r[2], x),
         std::max(r[3], y), std::min(r[4], v.z), std::max(r[5], v.z)};
  }
  return r;
}

// The part of the on-screen rectangle `target` that the `covers` hide (none of it on screen: -1).
float Covered(const std::array<float, 6>& target, const std::vector<std::array<float, 6>>& covers) {
  // The target is cut to the visible screen first, so the share returned is of what can be seen
  // and not of the whole box.
  const float x0 = std::max(target[0], -1.0f), y0 = std::max(target[1], -1.0f);
  const float x1 = std::min(target[2], 1.0f), y1 = std::min(target[3], 1.0f);
  // The value -1 keeps a target that is off screen apart from one that is on screen and uncovered,
  // which gives 0.
  if (x0 >= x1 || y0 >= y1) return -1;
  constexpr int kGrid = 8;
  int hidden = 0;
  // Tests the centres of an 8 by 8 grid of cells. A sample counts once however many covers lie
  // over it, so overlapping covers are not added up twice; 32 hidden samples give exactly 0.5.
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const float x = x0 + (x1 - x0) * (i + 0.5f) / kGrid, y = y0 + (y1 - y0) * (j + 0.5f) / kGrid;
      hidden += std::any_of(covers.begin(), covers.end(),
                            [&](const auto& c) { return c[0] <= x && x <= c[2] && c[1] <= y && y <= c[3]; });
    }
  return static_cast<float>(hidden) / (kGrid * kGrid);
}

// Sets only the data directory, which is enough to spawn single templates; the tests that load a
// scene boot the engine themselves.
class LevelDataTest : public testing::Test {
 protected:
  void SetUp() override { engine.dataDir = SKY_SOURCE_DATA_DIR; }
  /// Block templates, "blocks/<name>", leaving out the parts they nest.
  std::vector<std::string> BlockTemplates() const {
    std::vector<std::string> names;
    for (const std::string& file : ListDataFiles(engine.dataDir, "templates/blocks", ".json")) {
      // Cuts the listed path down to the name Spawn takes: "templates/blocks/rails_straight.json"
      // becomes "blocks/rails_straight".
      std::string name = file.substr(std::string("templates/").size());
      name.resize(name.size() - std::string(".json").size());
      if (name.rfind("blocks/parts/", 0) != 0) names.push_back(name);
    }
    return names;
  }

  Engine engine;
};

// Spawns all block templates into one scene, checks their authored markers at once, then runs a
// frame and checks the waiting humans. The log is captured from before the first spawn, so an
// error from either phase fails the test.
TEST_F(LevelDataTest, EveryBlockCanBePlacedAndRunsTowardZ) {
  LogCapture log;
  const std::vector<std::string> names = BlockTemplates();
  ASSERT_FALSE(names.empty());
  // Gathered over all templates, since it is enough that one block of each kind shows the feature.
  bool descendingRails = false, steppedRoofs = false;
  std::vector<WaitingHuman*> rigs;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Node* node = Spawn(engine, {name});
    ASSERT_TRUE(node);
    StageBlock* block = node->GetComponent<StageBlock>();
    ASSERT_TRUE(block && block->StartTr() && block->EndTr());
    // Start and end of each rail or roof in authored order; the checks on first, last and
    // neighbouring pieces rely on that order.
    std::vector<std::pair<Vec3, Vec3>> spans;
    if (block->BlockType() == StageBlock::Type::Rails) {
      for (const auto& s : block->Rails()->Objects())
        spans.emplace_back(s->StartTr()->Position(), s->EndTr()->Position());
      Poll* poll = block->Rails()->GetPoll();
      ASSERT_TRUE(poll && poll->GetBody());
      ExpectNear(poll->GetBody()->Position(), spans.front().first);  // the pole starts on the first rail
      descendingRails |= spans.back().second.y < spans.front().first.y;
      for (const auto& rig : block->Rails()->_waitings) {
        ASSERT_TRUE(rig);
        const float z = rig->Transform().Position().z;
        // Only z is compared, and both ends count: a rig exactly where two rails meet is on both.
        const bool spanned =
            std::any_of(spans.begin(), spans.end(), [z](const auto& s) { return s.first.z <= z && z <= s.second.z; });
        EXPECT_TRUE(spanned) << rig->GetNode().Path() << " lies beside no rail and would not be snapped";
        rigs.push_back(rig.Get());
      }
    } else {
      for (const auto& s : block->Buildings()->Objects())
        spans.emplace_back(s->StartTr()->Position(), s->EndTr()->Position());
      // Starts at the second roof because each is compared with the end of the one before. Equal
      // heights pass, a step up does not.
      for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].first.y, spans[i - 1].second.y) << "roofs step down, so the tower can fall onto each";
        steppedRoofs |= spans[i].first.y < spans[i - 1].second.y;
      }
    }
    for (const auto& [start, end] : spans) EXPECT_LT(start.z, end.z);
  }
  EXPECT_TRUE(descendingRails) << "some rails block descends";
  EXPECT_TRUE(steppedRoofs) << "some buildings block has roofs of different heights";

  // What follows describes the rigs after their first frame: the sample figure is switched off and
  // there is one human, on the NOT_MEMBER layer, for each entry of _humanPrefs.
  engine.RunFrames(1);
  for (WaitingHuman* rig : rigs) {
    SCOPED_TRACE(rig->GetNode().Path());
    EXPECT_FALSE(rig->_humanSumple->ActiveSelf());
    std::vector<Human*> humans;
    rig->GetNode().GetComponentsInChildren(humans);
    EXPECT_EQ(humans.size(), rig->_humanPrefs.size());
    for (Human* h : humans) EXPECT_EQ(h->GetNode().Layer(), LayerNo::NOT_MEMBER);
  }
  EXPECT_EQ(log.Count(LogLevel::Error, ""), 0);
}

// Notes the authored positions and the parent's child count, runs one frame, and expects one extra
// child per rail piece.
TEST_F(LevelDataTest, ARailsTemplateWithoutACopyOffsetCopiesItsLineAQuarterUnitAbove) {
  Node* node = Spawn(engine, {"blocks/rails_straight"});
  ASSERT_TRUE(node);
  const RailsBlock& rails = *node->GetComponent<StageBlock>()->Rails();
  std::vector<Vec3> authored;
  for (const auto& s : rails.Objects()) authored.push_back(s->GetNode().Position());
  Node& parent = *rails.Objects().front()->GetNode().Parent();
  const std::size_t before = parent.ChildCount();
  engine.RunFrames(1);
  ASSERT_EQ(parent.ChildCount(), before + authored.size());
  // Relies on the copies being appended after the existing children in authored order: with 5
  // children before and 3 pieces, the copies are children 5, 6 and 7.
  for (std::size_t i = 0; i < authored.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(parent.Children()[before + i]->Position(), authored[i] + Vec3(0, 0.25f, 0));
  }
}

// Checks that references set in the data are filled in. The tower is checked apart because it has
// a chest and clear effects where the other two have a stage block with rails and a pole.
TEST_F(LevelDataTest, EndRewardPiecesCarryTheirLabelColoursEffectsAndChest) {
  for (const char* name : {"endreward/goal", "endreward/rail"}) {
    SCOPED_TRACE(name);
    Node* node = Spawn(engine, {name});
    ASSERT_TRUE(node);
    EndRewardBlock* block = node->GetComponent<EndRewardBlock>();
    ASSERT_TRUE(block && block->GetStageBlock());
    EXPECT_TRUE(block->GetStageBlock()->StartTr() && block->GetStageBlock()->EndTr());
    ASSERT_TRUE(block->GetStageBlock()->Rails());
    EXPECT_TRUE(block->GetStageBlock()->Rails()->GetPoll());
    EXPECT_TRUE(block->_text);
    EXPECT_FALSE(block->_renderers.empty());
    EXPECT_FALSE(block->_particles.empty());
  }
  Node* node = Spawn(engine, {"endreward/tower"});
  ASSERT_TRUE(node);
  EndRewardTower* tower = node->GetComponent<EndRewardTower>();
  ASSERT_TRUE(tower && tower->_chest);
  // Both animator states must exist under the very names the tower's code uses.
  EXPECT_TRUE(tower->_chest->HasState(EndRewardTower::OPEN));
  EXPECT_TRUE(tower->_chest->HasState(EndRewardTower::CLOSE));
  EXPECT_FALSE(tower->_clearEffs.empty());
}

// Every stage definition of the game scene builds its level: all its blocks, the end-reward run,
// the group on the first pole, and not one error line.
TEST_F(LevelDataTest, EveryStageBuildsInTheGameScene) {
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
  ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
  auto* driver = engine.scene.FindObjectOfType<StageInitializer>();
  ASSERT_TRUE(driver && StageDataListM::Singleton);
  LogCapture log;
  engine.Frame(1 / 60.f);
  // A copy, so the expected definitions stay put while the driver is cleaned and set up again in
  // the loop.
  const std::vector<StageCreateEvent> stages = StageDataListM::Singleton->CreateDatas;
  // The number of authored stages is fixed here, so adding or removing one in the data means
  // changing this line too.
  ASSERT_EQ(stages.size(), 42u);
  std::set<int> capacities;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE("stage " + std::to_string(i));
    // As the result panels leave it: the group off the old level's pole.
    driver->_playerGroup->Transform().SetParent(nullptr, true);
    driver->Clean();
    // Must be set between Clean and Init: the count of cleared levels selects the stage to build,
    // so 3 cleared levels give stages[3], the fourth level.
    ClearedLevel::SetValue(static_cast<int>(i));
    driver->Init();
    engine.RunFrames(2);
    // Only events of type Create bring a block, so the other kinds are left out of the expected
    // number.
    const auto creates = std::count_if(stages[i].Events.begin(), stages[i].Events.end(),
                                       [](const auto& e) { return e._Type == StageBlockCreateEvent::Type::Create; });
    ASSERT_EQ(driver->Blocks().size(), static_cast<std::size_t>(creates));
    for (const Ref<StageBlock>& block : driver->Blocks()) ASSERT_TRUE(block && block->StartTr() && block->EndTr());
    EXPECT_EQ(driver->Blocks().front()->BlockType(), StageBlock::Type::Rails) << "the first pole takes the group";
    // The run holds one piece more than the authored capacity: a capacity of 5 gives 6.
    EXPECT_EQ(driver->EndRewardBlocks().run.size(), static_cast<std::size_t>(stages[i].EndRewardCapacityCount) + 1);
    EXPECT_EQ(driver->_playerGroup->Count(), 1);
    // The staircase sounds a rising scale, one note per step.
    float pitch = 1;
    // Neighbouring steps may share a pitch and the first may sit at 1, but the check after the
    // loop demands that the last one ends above 1.
    for (const Ref<EndRewardBlock>& step : driver->EndRewardBlocks().rails) {
      ASSERT_TRUE(step && step->_se);
      EXPECT_GE(step->_se->_pitch, pitch);
      pitch = step->_se->_pitch;
    }
    EXPECT_GT(pitch, 1.0f);
    // A set drops repeats, so its size is the number of different staircase lengths.
    capacities.insert(stages[i].EndRewardCapacityCount);
    // The capture spans the whole loop, so once a stage has logged an error every later stage
    // fails here too; the first failing trace names the culprit.
    EXPECT_EQ(log.Count(LogLevel::Error, ""), 0) << (log.Lines().empty() ? "" : log.Lines().back().message);
  }
  EXPECT_GE(capacities.size(), 5u) << "end-reward staircases of several lengths";
}

// What the player meets in every stage as the stage creator lays it out: nothing to meet in the first
// two seconds, an opening unlike the level before's, and every bar and enemy in plain view from the
// chase camera, wherever the group hangs on the pole, in the 1.5 s before it can hit.
TEST_F(LevelDataTest, EveryStageStartsQuietlyOpensAnewAndShowsEachHazardComing) {
  // The first two are seconds, the last is the share of a hazard's visible rectangle that may be
  // covered.
  constexpr float kQuiet = 2.0f, kSight = 1.5f, kHidden = 0.5f;
  constexpr float kTower = 3.2f;  // the group node over a roof, for a tower of two
  constexpr float kAspect = 1080.0f / 1920.0f;
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
  ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
  auto* driver = engine.scene.FindObjectOfType<StageInitializer>();
  ASSERT_TRUE(driver && driver->_vCamRail && driver->_vCamGround && driver->_pController);
  engine.Frame(1 / 60.f);
  const std::vector<StageCreateEvent> stages = StageDataListM::Singleton->CreateDatas;
  const PlayerController& steer = *driver->_pController;
  std::string lastOpening;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    if (i > 0) {
      EXPECT_NE(stages[i].Events.front()._Block.name, stages[i - 1].Events.front()._Block.name)
          << "opens with the block the level before opens with";
    }
    driver->_playerGroup->Transform().SetParent(nullptr, true);
    driver->Clean();
    ClearedLevel::SetValue(static_cast<int>(i));
    driver->Init();
    engine.RunFrames(2);

    // Takes the speeds from the scene in place of the struct's defaults, so the times below follow
    // the tuned values.
    Track track{{}, driver->_pollMover->_speedDefault, driver->_groundRunner->_runSpeed};
    std::vector<Thing> things;
    for (const Ref<StageBlock>& block : driver->Blocks()) {
      if (block->BlockType() == StageBlock::Type::Rails) {
        for (const auto& s : block->Rails()->Objects())
          track.Add(s->StartTr()->Position(), s->EndTr()->Position(), true);
      } else {
        for (const auto& s : block->Buildings()->Objects()) {
          // Roof markers lie on the roof, while the cameras follow the group node, so both ends
          // are raised to where that node travels.
          const Vec3 a = s->StartTr()->Position() + Vec3(0, kTower, 0), b = s->EndTr()->Position() + Vec3(0, kTower, 0);
          // Bridges the space between the last leg and this roof at run speed. Without it At would
          // hold the group at the old end, and all later times would be too early. It needs an
          // earlier leg, so a stage has to begin with rails.
          if (track.legs.back().b.z < a.z) track.Add(track.legs.back().b, {a.x, a.y, a.z}, false);  // a gap
          track.Add(a, b, false);
        }
      }
      std::vector<Collider*> colliders;
      block->GetNode().GetComponentsInChildren(colliders);
      for (const Collider* c : colliders) {
        const int layer = c->GetNode().Layer();
        const bool underHazards = c->GetNode().Path().find("/Hazards/") != std::string::npos;
        Thing t = WorldBox(*c);
        // A trigger on the enemy layer is left out; only an enemy's solid collider counts as a
        // hazard.
        t.hazard = layer == LayerNo::OBSTRUCTION || (layer == LayerNo::ENEMY && !c->IsTrigger());
        t.waiting = layer == LayerNo::NOT_MEMBER;
        // Plain scenery on the default layer counts as cover only below a "/Hazards/" node.
        t.blocks = t.hazard || t.waiting || (layer == LayerNo::DEFAULT && underHazards);
        t.meets = t.hazard || t.waiting || layer == LayerNo::GEM;
        if (t.meets || t.blocks) things.push_back(t);
      }
      // Walks the block depth first with its own stack. Crossbars are found by node name and sized
      // by their scale, as they are to count whether or not they carry a collider.
      std::vector<Node*> stack{&block->GetNode()};
      while (!stack.empty()) {  // the crossbars waiting humans hang from
        Node* n = stack.back();
        stack.pop_back();
        if (n->Name() == "Crossbar") {
          const Mat4 m = n->LocalToWorld();
          const Vec3 half(glm::length(Vec3(m[0])) / 2, glm::length(Vec3(m[1])) / 2, glm::length(Vec3(m[2])) / 2);
          // The four flags are hazard, blocks, waiting and meets: a crossbar can hide a hazard but
          // is nothing the chain meets.
          things.push_back({n->Path(), n->Position(), half, false, true, false, false});
        }
        for (const auto& child : n->Children()) stack.push_back(child.get());
      }
    }
    ASSERT_FALSE(track.legs.empty());

    // The opening as it looks: what the chain meets first, and in which lane of the rail.
    const auto first = std::min_element(things.begin(), things.end(), [](const Thing& a, const Thing& b) {
      // Sorts things the chain can meet ahead of pure cover, then by nearness: with cover at z 5,
      // a gem at 20 and a bar at 30, the gem is first.
      return a.meets != b.meets ? a.meets : a.Near() < b.Near();
    });
    // The second half catches a level that has cover but nothing to meet, where the minimum is
    // merely the nearest cover.
    ASSERT_TRUE(first != things.end() && first->meets);
    Vec3 rail;
    float unused;
    track.At(first->Near(), rail, unused);
    // Measured from the rail's x at that spot, so it stays a lane even where the track does not
    // run along x 0. A bar at lane 0.8 reads "hazard on the right"; anything under 0.3 either way
    // is the centre.
    const float lane = first->centre.x - rail.x;
    const std::string opening = std::string(first->hazard    ? "hazard"
                                            : first->waiting ? "waiting human"
                                                             : "gem") +
                                (std::abs(lane) < 0.3f ? " in the centre"
                                 : lane > 0            ? " on the right"
                                                       : " on the left");
    EXPECT_NE(opening, lastOpening) << "the level before opens with a " << opening << " too";
    lastOpening = opening;

    for (const Thing& t : things) {
      Vec3 p;
      float when;
      track.At(t.Near(), p, when);
      if (t.meets) {
        EXPECT_GE(when, kQuiet) << t.name << " is met that soon after the start";
      }
    }
    for (const Thing& h : things) {
      if (!h.hazard) continue;
      Vec3 p;
      float hit;
      track.At(h.Near(), p, hit);
      // Eleven moments, 0.15 s apart, going back from the hit: for a hit at 4 s they run 4.0, 3.85
      // and so on to 2.5.
      for (int k = 0; k <= 10; ++k) {
        const float z = track.ZAt(hit - kSight * k / 10);
        float t;
        // Refills p and t for this moment, so from here on p is where the group is now and not
        // where it meets the hazard. The leg's kind decides which of the two cameras is looking.
        const bool rail = track.At(z, p, t).rail;
        const VirtualCamera& cam = rail ? *driver->_vCamRail : *driver->_vCamGround;
        // Nine evenly spaced places across the steering range, both ends included, since the
        // camera moves sideways with the group and sees past cover differently from each.
        for (int g = 0; g <= 8; ++g) {
          const float x = steer._minX + (steer._maxX - steer._minX) * g / 8;
          const Shot shot = ChaseShot(cam, p + Vec3(x, 0, 0), kAspect);
          const auto target = OnScreen(shot, h);
          if (!target) continue;
          std::vector<std::array<float, 6>> covers;
          std::string names;
          for (const Thing& b : things) {
            // Cover must end before the hazard begins along the track; the hazard itself is
            // skipped.
            if (!b.blocks || &b == &h || b.centre.z + b.half.z > h.Near()) continue;
            // A waiting human the group has already passed within 0.6 sideways has joined the
            // chain and no longer hangs there to hide anything.
            if (b.waiting && b.centre.z < z && std::abs(b.centre.x - p.x - x) < 0.6f) continue;  // taken on
            const auto r = OnScreen(shot, b);
            // Compares the cover's farthest depth with the hazard's nearest, so a box that
            // overlaps the hazard in depth is not taken as being in front of it.
            if (r && (*r)[5] < (*target)[4]) {
              covers.push_back(*r);
              // Names only those that hide some of the hazard by themselves; the verdict below
              // uses all covers together.
              if (Covered(*target, {*r}) > 0) names += " " + b.name;
            }
          }
          const float part = Covered(*target, covers);
          EXPECT_LE(part, kHidden) << h.name << " is hidden behind" << names << ", " << (hit - t)
                                   << " s before it can hit, "
                                   << "the group at x " << x << " on the pole";
        }
      }
    }
  }
}

// CIE 1976 colour difference of two sRGB colours: about 2 is just seen, above 50 two colours
// read as different at a glance.
float DeltaE(const Color& a, const Color& b) {
  // Goes from sRGB to linear light, then to XYZ divided by the D65 white, then to Lab. White comes
  // out at L 100 and black at L 0, both with the other two near 0, so their difference is about
  // 100.
  const auto lab = [](const Color& c) {
    const auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    const float r = lin(c.r), g = lin(c.g), bl = lin(c.b);
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * bl) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * bl;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * bl) / 1.08883f;
    // The cube root is replaced by a straight line near black, where its slope would grow without
    // limit.
    const auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16 / 116.0f; };
    return Vec3(116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)));
  };
  return glm::distance(lab(a), lab(b));
}
// A difference below 1 cannot be seen, so small rounding in authored colours passes. Alpha plays
// no part.
bool Same(const Color& a, const Color& b) { return DeltaE(a, b) < 1; }
// The contrast ratio of two sRGB colours as text legibility is measured (1 to 21).
float Contrast(const Color& a, const Color& b) {
  const auto lum = [](const Color& c) {
    const auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
  };
  const float x = lum(a), y = lum(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. Black and white
  // give 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

// Visits a node before its children. The visitor must not add or remove children of the node being
// walked, since the loop runs over the live list.
void EachNode(Node& node, const std::function<void(Node&)>& visit) {
  visit(node);
  for (const auto& child : node.Children()) EachNode(*child, visit);
}

// One red marks what takes humans, in every block; the looks of the kinds differ while what
// they hit is one and the same box; the red and the rails stand out against every sky the
// levels use and against the track bed under the rails.
TEST_F(LevelDataTest, HazardsWearOneRedNothingElseWearsAndItStandsOutOnEverySky) {
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
  const char* kinds[] = {"hazards/obstruction", "hazards/low_bar", "hazards/block"};
  Color red{};
  std::set<std::vector<int>> looks;
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    Node* hazard = Spawn(engine, {kind});
    ASSERT_TRUE(hazard);
    Node* shape = hazard->Find("Shape");
    ASSERT_TRUE(shape && shape->GetComponent<MeshRenderer>());
    // The first kind sets the reference red for the whole test, so it has to be handled before
    // anything is compared with it. The comparison is of pointers into the same array.
    if (kind == kinds[0]) red = shape->GetComponent<MeshRenderer>()->GetColor();
    EXPECT_TRUE(Same(shape->GetComponent<MeshRenderer>()->GetColor(), red));
    EXPECT_TRUE(shape->GetComponent<MeshRenderer>()->CastsShadow());
    ASSERT_TRUE(hazard->GetComponent<BoxCollider>());
    ExpectNear(hazard->GetComponent<BoxCollider>()->Size(), Vec3(2, 0.4f, 0.4f));
    ExpectNear(shape->LocalScale(), Vec3(2, 0.4f, 0.4f));
    std::vector<int> look;  // colours and sizes of the parts, coarsely
    std::vector<MeshRenderer*> parts;
    hazard->GetComponentsInChildren(parts);
    for (MeshRenderer* m : parts)
      for (float v : {m->GetColor().r, m->GetColor().g, m->GetColor().b, m->GetNode().LocalScale().x,
                      m->GetNode().LocalScale().y})
        look.push_back(static_cast<int>(std::lround(v * 20)));
    EXPECT_TRUE(looks.insert(look).second) << "looks like another kind";
    engine.scene.Destroy(*hazard);
  }
  Node* enemy = Spawn(engine, {"humans/enemy"});
  ASSERT_TRUE(enemy && enemy->GetComponent<RigRenderer>());
  EXPECT_TRUE(Same(enemy->GetComponent<RigRenderer>()->BodyColor(), red));

  const int obstruction = static_cast<int>(LayerNo::OBSTRUCTION);
  // Overwritten at each match while the blocks are walked, so the contrast checks use the colours
  // of the last beam, bed and top found.
  Color rail{}, bed{}, roof{};
  for (const std::string& name : BlockTemplates()) {
    SCOPED_TRACE(name);
    Node* block = Spawn(engine, {name});
    ASSERT_TRUE(block);
    EachNode(*block, [&](Node& node) {
      const std::string path = node.Path();
      // The slashes on both sides mean the node must lie below such a parent; the parent itself
      // does not qualify.
      const bool holdsHazards =
          path.find("/Hazards/") != std::string::npos || path.find("/Hangers/") != std::string::npos;
      if (const MeshRenderer* m = node.GetComponent<MeshRenderer>()) {
        if (Same(m->GetColor(), red)) {
          EXPECT_TRUE(holdsHazards) << path << " is scenery in the hazard red";
        }
        if (node.Name().starts_with("Beam")) rail = m->GetColor();
        if (node.Name().starts_with("Bed")) bed = m->GetColor();
        if (node.Name() == "Top") roof = m->GetColor();
      }
      // The red may sit on the node itself or on any part below it, as long as one part wears it.
      if (node.Layer() == obstruction && node.GetComponent<BoxCollider>()) {
        std::vector<MeshRenderer*> parts;
        node.GetComponentsInChildren(parts);
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](MeshRenderer* m) { return Same(m->GetColor(), red); }))
            << path << " hits without the hazard red";
      }
    });
    engine.scene.Destroy(*block);
  }
  ASSERT_GT(rail.a, 0);
  ASSERT_GT(bed.a, 0);
  ASSERT_LT(bed.a, 1) << "the bed is see-through";
  EXPECT_GT(DeltaE(red, roof), 50) << "hazard red on a roof";

  ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
  const LevelLook* levelLook = engine.scene.FindObjectOfType<LevelLook>();
  ASSERT_TRUE(levelLook && !levelLook->_looks.empty());
  constexpr float kApart = 50;
  for (std::size_t i = 0; i < levelLook->_looks.size(); ++i) {
    const LevelLookEntry& look = levelLook->_looks[i];
    const Color& sky = look._skyBottom;
    // The see-through bed is blended over the sky by its alpha: at alpha 0.25, a channel of 0.2
    // over 0.8 gives 0.65. That mix is what a hazard or rail is seen against.
    const Color bedOnSky{bed.r * bed.a + sky.r * (1 - bed.a), bed.g * bed.a + sky.g * (1 - bed.a),
                         bed.b * bed.a + sky.b * (1 - bed.a), 1};
    // Keyed by a readable name so that a failure says which background was too close.
    const std::map<std::string, Color> behind = {
        {"horizon", look._skyHorizon}, {"sky below", sky}, {"bed on the sky", bedOnSky}};
    for (const auto& [what, c] : behind) {
      EXPECT_GT(DeltaE(red, c), kApart) << "look " << i << ": hazard red on the " << what;
      EXPECT_GT(DeltaE(rail, c), kApart) << "look " << i << ": rails on the " << what;
    }
  }
}

// Every text the loading screen draws straight on its sky (not on a panel) reads on every stop
// of that sky, as body text must (4.5:1).
TEST_F(LevelDataTest, TheLoadingScreensTextsReadOnItsSky) {
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
  ASSERT_TRUE(engine.scene.LoadNow("LoadingScene"));
  const RenderSettings* sky = engine.scene.FindObjectOfType<RenderSettings>();
  ASSERT_TRUE(sky);
  std::vector<Text*> all, texts;
  for (const auto& root : engine.scene.Roots()) root->GetComponentsInChildren(all);
  for (Text* t : all) {
    bool onPanel = false;
    // Starts at the text's own node and climbs to the root; an Image anywhere on the way counts as
    // a panel.
    for (const Node* n = &t->GetNode(); n && !onPanel; n = n->Parent()) onPanel = n->GetComponent<Image>() != nullptr;
    if (!onPanel) texts.push_back(t);
  }
  // Keeps the loop below from passing for want of texts to check.
  ASSERT_GE(texts.size(), 2u);
  for (const Text* t : texts)
    for (const Color& stop : {sky->SkyTop(), sky->SkyHorizon(), sky->SkyBottom()})
      EXPECT_GE(Contrast(t->GetColor(), stop), 4.5f) << "\"" << t->GetText() << "\"";
}

}  // namespace
}  // namespace sky
