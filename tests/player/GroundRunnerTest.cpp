#include <cmath>

#include "level/BuildingObject.h"
#include "platform/physics/BoxCollider.h"
#include "player/GroundRunner.h"
#include "player/LayerNo.h"
#include "player/MoversTestSupport.h"

namespace sky {
namespace {

using test::kDt;
using test::Leg;

// Laying a swaying tower out again (at every fall and landing) moves its bottom by up to this much
// until the next running step puts it back on the roof line.
constexpr float kLayoutShift = 5e-3f;

// Fixture tower: the group node stands 0.5 above its top human and each human stands 1 below
// the one above, so the bottom of n humans is n - 0.5 below the group node.
class GroundRunnerTest : public test::MoversTest {
 protected:
  void SetUp() override {
    runner = &engine.scene.CreateNode("GroundRunner").AddComponent<GroundRunner>();
    engine.Frame(kDt);
  }
  PlayerGroup& Tower(int count, const Vec3& at) { return MakeGroup(count, PlayerMode::Ground, at); }
  void Run(PlayerGroup& group, const std::vector<Ref<BuildingObject>>& roofs) {
    runner->StartRunning(group, roofs, [this] { ++ends; });
  }
  template <class Pred>
  bool StepUntil(Pred done, int limit = 900) {
    for (int i = 0; i < limit && !done(); ++i) engine.Frame(kDt);
    return done();
  }
  static std::string PathOf(const PlayerGroup& g, int i) {
    return g.Humans()[static_cast<std::size_t>(i)]->GetNode().Path();
  }
  static std::string BottomPath(const PlayerGroup& g) { return PathOf(g, g.Count() - 1); }
  /// A contact of `volume` (a box on `layer`) with `member`, as the member's trigger relay reports it.
  void Touch(PlayerGroup& group, Node& volumeNode, int layer, Human& member) {
    volumeNode.SetLayer(layer);
    BoxCollider* box = volumeNode.GetComponent<BoxCollider>();
    if (!box) box = &volumeNode.AddComponent<BoxCollider>();
    group._OnCollision(*box, member);
  }
  void KnockOffBottom(PlayerGroup& group) {
    Node& wall = engine.scene.CreateNode("Obstruction");
    wall.SetPosition({0, -50, 0});
    Touch(group, wall, LayerNo::OBSTRUCTION, *group.Humans().back());
  }

  GroundRunner* runner = nullptr;
  int ends = 0;
};

class GroundRunnerLanding : public GroundRunnerTest, public testing::WithParamInterface<int> {};

TEST_P(GroundRunnerLanding, TheTowerJumpsAtJumpSpeedAndRunsAtRunSpeedOnceLanded) {
  const int count = GetParam();
  PlayerGroup& group = Tower(count, {0, 8, 0});
  const float bottom0 = group.GetBottomPosition().y;
  ASSERT_NEAR(bottom0, 8 - count + 0.5f, 1e-4f);
  Run(group, Segments<BuildingObject>({{{0, 2, 1}, {0, 2, 41}}}));
  const std::int64_t first = Frame();

  // First frame: the fall motion, the jump speed, leaving the pole at 1 unit per second downwards.
  EXPECT_EQ(Requests(BottomPath(group), "FALL", first), 1);
  EXPECT_FLOAT_EQ(runner->Speed(), runner->_jumpSpeed);
  EXPECT_EQ(runner->State().type_, MoveType::Fall);
  EXPECT_NEAR(group.GetBottomPosition().y, bottom0 - 1 * kDt, 1e-5f);
  // The first leg starts on the roof line under the group, 41 back from the roof's end.
  EXPECT_NEAR(group.GetNode().Position().z, 8 * kDt, 1e-4f);

  ASSERT_TRUE(StepUntil([&] { return runner->State().type_ == MoveType::Run; }));
  const std::int64_t landed = Frame();
  EXPECT_EQ(Requests(BottomPath(group), "RUN", landed), 1);
  EXPECT_EQ(Requests(PathOf(group, 0), "WOB", landed), count >= 2 ? 1 : 0);
  EXPECT_FLOAT_EQ(runner->Speed(), runner->_runSpeed);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, kLayoutShift);
  // The take-on motion came once, shortly before the landing.
  EXPECT_EQ(Requests(BottomPath(group), "TAKE_ON"), 1);
  EXPECT_EQ(Requests(BottomPath(group), "TAKE_ON", landed), 0);

  const float z = group.GetNode().Position().z;
  engine.Frame(kDt);
  EXPECT_NEAR(group.GetNode().Position().z - z, 4 * kDt, 1e-4f);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Humans, GroundRunnerLanding, testing::Values(1, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Humans"; });

TEST_F(GroundRunnerTest, ALevelRoofBelowTheGroupNodeFallsAndLandsInTheSameFrame) {
  PlayerGroup& group = Tower(2, {0, 3.5f, 0});  // bottom on the roof at y 2
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 2}}, {{0, 2, 2}, {0, 2, 12}}}));
  ASSERT_TRUE(StepUntil([&] { return runner->State().buildingIdx == 1; }));
  const std::int64_t change = Frame();
  EXPECT_EQ(Requests(BottomPath(group), "FALL", change), 1);
  EXPECT_EQ(Requests(BottomPath(group), "RUN", change), 1);
  EXPECT_EQ(runner->State().type_, MoveType::Run);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, 1e-4f);
  EXPECT_EQ(Requests(BottomPath(group), "TAKE_ON"), 0) << "no fall height, no take-on";
}

struct LeavingCase {
  const char* name;
  float endY;   // the first roof runs from y 2 to endY over 4 units of z; the next is level with it
  float slope;  // y of its unit direction
};

class GroundRunnerLeaving : public GroundRunnerTest, public testing::WithParamInterface<LeavingCase> {};

TEST_P(GroundRunnerLeaving, TheNextFallStartsWithTheSlopeOfTheRoofLeft) {
  const LeavingCase& c = GetParam();
  runner->_fallSpeed = 30;
  PlayerGroup& group = Tower(2, {0, 3.5f, 0});
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, c.endY, 4}}, {{0, c.endY, 4}, {0, c.endY, 14}}}));
  float before = 0;
  ASSERT_TRUE(StepUntil([&] {
    if (runner->State().buildingIdx == 1) return true;
    before = group.GetBottomPosition().y;
    return false;
  }));
  ASSERT_NEAR(before, c.endY, 1e-4f) << "the tower ran the first roof on its line";
  const float fallSpeed = c.slope * kDt * runner->_fallSpeed;
  if (fallSpeed > 0) {
    EXPECT_EQ(runner->State().type_, MoveType::Fall);
    EXPECT_NEAR(group.GetBottomPosition().y, before + fallSpeed * kDt, 1e-4f);
    EXPECT_NEAR(runner->State().fallSpeed, fallSpeed + kDt * GroundRunner::_fallA, 1e-5f);
  } else {
    EXPECT_EQ(runner->State().type_, MoveType::Run) << "a zero starting speed lands at once";
    EXPECT_NEAR(group.GetBottomPosition().y, before, kLayoutShift);
  }
}

INSTANTIATE_TEST_SUITE_P(Roofs, GroundRunnerLeaving,
                         testing::Values(LeavingCase{"Upward", 5, 0.6f}, LeavingCase{"Flat", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroundRunnerTest, ALossMakesTheRestOfTheTowerFallOntoTheRoof) {
  PlayerGroup& group = Tower(3, {0, 4.5f, 0});  // bottom on the roof
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 100}}}));
  ASSERT_TRUE(StepUntil([&] { return runner->State().type_ == MoveType::Run; }));
  engine.RunFrames(5);
  KnockOffBottom(group);
  ASSERT_EQ(group.Count(), 2);
  EXPECT_NEAR(group.GetBottomPosition().y, 3, kLayoutShift);
  engine.Frame(kDt);
  EXPECT_EQ(Requests(BottomPath(group), "FALL", Frame()), 1);
  EXPECT_EQ(runner->State().type_, MoveType::Fall);
  EXPECT_EQ(runner->State().humCnt, 2);
  ASSERT_TRUE(StepUntil([&] { return runner->State().type_ == MoveType::Run; }));
  EXPECT_EQ(Requests(BottomPath(group), "RUN", Frame()), 1);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, kLayoutShift);
}

TEST_F(GroundRunnerTest, ALossAfterARecruitCausesNoFall) {
  PlayerGroup& group = Tower(2, {0, 3.5f, 0});  // bottom on the roof: lands in the first step
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 100}}}));
  ASSERT_EQ(runner->State().type_, MoveType::Run);
  engine.RunFrames(3);

  Human* waiting = SpawnAs<Human>(engine, {"movers/human"});
  ASSERT_NE(waiting, nullptr);
  waiting->GetNode().SetName("Recruit");
  Touch(group, waiting->GetNode(), LayerNo::NOT_MEMBER, *group.Humans().front());
  ASSERT_EQ(group.Count(), 3);
  EXPECT_LT(group.GetBottomPosition().y, 1.5f) << "the longer tower reaches below the roof";
  engine.Frame(kDt);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, 1e-4f) << "and stands on it at the next step";

  KnockOffBottom(group);
  ASSERT_EQ(group.Count(), 2);
  const std::string bottom = BottomPath(group);
  EXPECT_NEAR(group.GetBottomPosition().y, 3, kLayoutShift);
  engine.Frame(kDt);
  EXPECT_EQ(runner->State().type_, MoveType::Run);
  EXPECT_EQ(runner->State().humCnt, 2);
  EXPECT_EQ(Requests(bottom, "FALL"), 0);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, 1e-4f) << "the new bottom is put on the roof line at once";
}

TEST_F(GroundRunnerTest, TheGroupsXIsNeverTouched) {
  PlayerGroup& group = Tower(2, {0.7f, 6, 0});
  Run(group, Segments<BuildingObject>({{{5, 2, 1}, {-3, 2, 11}}, {{2, 1, 11}, {4, 1, 20}}}));
  float x = 0.7f;
  ASSERT_TRUE(StepUntil([&] {
    EXPECT_FLOAT_EQ(group.GetNode().Position().x, x);
    if (Frame() % 40 == 0) {  // steering moves the group meanwhile
      x = -x;
      Vec3 p = group.GetNode().Position();
      group.GetNode().SetPosition({x, p.y, p.z});
    }
    return ends > 0;
  }));
  EXPECT_FLOAT_EQ(group.GetNode().Position().x, x);
}

TEST_F(GroundRunnerTest, TheTowerRestsAtTheLastRoofsEndForOneFrameThenTheCallbackRunsOnce) {
  PlayerGroup& group = Tower(2, {0, 3.5f, 0});
  // The second roof is long enough for the tower to land on it before its end.
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 1}}, {{0, 1, 1}, {0, 1, 5}}}));
  ASSERT_TRUE(StepUntil([&] {
    const GroundRunner::RunState& st = runner->State();
    return st.buildingIdx == 1 && st.type_ == MoveType::Run && st.time >= st.timeToNext;
  }));
  EXPECT_EQ(ends, 0);
  const Vec3 bottom = group.GetBottomPosition();
  EXPECT_NEAR(bottom.y, 1, 1e-4f);
  EXPECT_NEAR(bottom.z, 5, 1e-4f);
  engine.Frame(kDt);
  EXPECT_EQ(ends, 1);
  test::ExpectNear(group.GetBottomPosition(), bottom);
  engine.RunFrames(30);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(runner->IsRunning());
}

TEST_F(GroundRunnerTest, StopEndsTheRunWithoutTheCallback) {
  PlayerGroup& group = Tower(1, {0, 5, 0});
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 3}}}));
  engine.RunFrames(4);
  runner->Stop();
  const Vec3 at = group.GetNode().Position();
  engine.RunFrames(120);
  runner->Stop();
  EXPECT_EQ(ends, 0);
  test::ExpectNear(group.GetNode().Position(), at);
}

TEST_F(GroundRunnerTest, ATimeScaleOfZeroHoldsTheTowerMidJump) {
  PlayerGroup& group = Tower(2, {0, 8, 0});
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 3}}}));
  engine.RunFrames(5);
  const Vec3 at = group.GetNode().Position();
  engine.time.SetTimeScale(0);
  engine.RunFrames(120);
  test::ExpectNear(group.GetNode().Position(), at, 0);
  EXPECT_EQ(runner->State().type_, MoveType::Fall);
  engine.time.SetTimeScale(1);
  ASSERT_TRUE(StepUntil([&] { return ends == 1; }));
}

// Repeated end points, and a group standing right above the first roof's end: legs without
// horizontal length are done in one step at their end.
TEST_F(GroundRunnerTest, LegsWithoutHorizontalLengthAreDoneAtTheirEnd) {
  PlayerGroup& group = Tower(2, {0, 3.5f, 2});
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 2}}, {{0, 2, 2}, {0, 2, 2}}, {{0, 2, 2}, {0, 2, 4}}}));
  ASSERT_TRUE(StepUntil([&] {
    const Vec3 p = group.GetNode().Position();
    EXPECT_TRUE(std::isfinite(p.y) && std::isfinite(p.z));
    return ends > 0;
  }));
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(group.GetBottomPosition().y, 2, kLayoutShift);
  EXPECT_NEAR(group.GetNode().Position().z, 4, 1e-4f);
}

TEST_F(GroundRunnerTest, AGroupEmptiedOnTheRoofStillReachesTheEnd) {
  PlayerGroup& group = Tower(2, {0, 3.5f, 0});
  int failures = 0;
  group.OnFailure.Add([&] { ++failures; });
  Run(group, Segments<BuildingObject>({{{0, 2, 0}, {0, 2, 2}}, {{0, 2, 2}, {0, 2, 4}}}));
  engine.RunFrames(3);
  Node& wall = engine.scene.CreateNode("Obstruction");
  Touch(group, wall, LayerNo::OBSTRUCTION, *group.Humans().front());
  ASSERT_EQ(group.Count(), 0);
  EXPECT_EQ(failures, 1);
  ASSERT_TRUE(StepUntil([&] { return ends > 0; }));
  engine.RunFrames(10);
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace sky
