// The authored level pieces under data/templates: every block can be placed and run, and the
// end-reward pieces carry what the run needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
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
#include "platform/render/MeshRenderer.h"
#include "platform/render/RigRenderer.h"
#include "platform/scene/Engine.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"

namespace sky {
namespace {

using test::ExpectNear;

class LevelDataTest : public testing::Test {
 protected:
  void SetUp() override { engine.dataDir = SKY_SOURCE_DATA_DIR; }
  /// Block templates, "blocks/<name>", leaving out the parts they nest.
  std::vector<std::string> BlockTemplates() const {
    std::vector<std::string> names;
    for (const std::string& file : ListDataFiles(engine.dataDir, "templates/blocks", ".json")) {
      std::string name = file.substr(std::string("templates/").size());
      name.resize(name.size() - std::string(".json").size());
      if (name.rfind("blocks/parts/", 0) != 0) names.push_back(name);
    }
    return names;
  }

  Engine engine;
};

TEST_F(LevelDataTest, EveryBlockCanBePlacedAndRunsTowardZ) {
  LogCapture log;
  const std::vector<std::string> names = BlockTemplates();
  ASSERT_FALSE(names.empty());
  bool descendingRails = false, steppedRoofs = false;
  std::vector<WaitingHuman*> rigs;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Node* node = Spawn(engine, {name});
    ASSERT_TRUE(node);
    StageBlock* block = node->GetComponent<StageBlock>();
    ASSERT_TRUE(block && block->StartTr() && block->EndTr());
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
        const bool spanned =
            std::any_of(spans.begin(), spans.end(), [z](const auto& s) { return s.first.z <= z && z <= s.second.z; });
        EXPECT_TRUE(spanned) << rig->GetNode().Path() << " lies beside no rail and would not be snapped";
        rigs.push_back(rig.Get());
      }
    } else {
      for (const auto& s : block->Buildings()->Objects())
        spans.emplace_back(s->StartTr()->Position(), s->EndTr()->Position());
      for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].first.y, spans[i - 1].second.y) << "roofs step down, so the tower can fall onto each";
        steppedRoofs |= spans[i].first.y < spans[i - 1].second.y;
      }
    }
    for (const auto& [start, end] : spans) EXPECT_LT(start.z, end.z);
  }
  EXPECT_TRUE(descendingRails) << "some rails block descends";
  EXPECT_TRUE(steppedRoofs) << "some buildings block has roofs of different heights";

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
  for (std::size_t i = 0; i < authored.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(parent.Children()[before + i]->Position(), authored[i] + Vec3(0, 0.25f, 0));
  }
}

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
  const std::vector<StageCreateEvent> stages = StageDataListM::Singleton->CreateDatas;
  ASSERT_EQ(stages.size(), 42u);
  std::set<int> capacities;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE("stage " + std::to_string(i));
    // As the result panels leave it: the group off the old level's pole.
    driver->_playerGroup->Transform().SetParent(nullptr, true);
    driver->Clean();
    ClearedLevel::SetValue(static_cast<int>(i));
    driver->Init();
    engine.RunFrames(2);
    const auto creates = std::count_if(stages[i].Events.begin(), stages[i].Events.end(),
                                       [](const auto& e) { return e._Type == StageBlockCreateEvent::Type::Create; });
    ASSERT_EQ(driver->Blocks().size(), static_cast<std::size_t>(creates));
    for (const Ref<StageBlock>& block : driver->Blocks()) ASSERT_TRUE(block && block->StartTr() && block->EndTr());
    EXPECT_EQ(driver->Blocks().front()->BlockType(), StageBlock::Type::Rails) << "the first pole takes the group";
    EXPECT_EQ(driver->EndRewardBlocks().run.size(), static_cast<std::size_t>(stages[i].EndRewardCapacityCount) + 1);
    EXPECT_EQ(driver->_playerGroup->Count(), 1);
    // The staircase sounds a rising scale, one note per step.
    float pitch = 1;
    for (const Ref<EndRewardBlock>& step : driver->EndRewardBlocks().rails) {
      ASSERT_TRUE(step && step->_se);
      EXPECT_GE(step->_se->_pitch, pitch);
      pitch = step->_se->_pitch;
    }
    EXPECT_GT(pitch, 1.0f);
    capacities.insert(stages[i].EndRewardCapacityCount);
    EXPECT_EQ(log.Count(LogLevel::Error, ""), 0) << (log.Lines().empty() ? "" : log.Lines().back().message);
  }
  EXPECT_GE(capacities.size(), 5u) << "end-reward staircases of several lengths";
}


// CIE 1976 colour difference of two sRGB colours: about 2 is just seen, above 50 two colours
// read as different at a glance.
float DeltaE(const Color& a, const Color& b) {
  const auto lab = [](const Color& c) {
    const auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    const float r = lin(c.r), g = lin(c.g), bl = lin(c.b);
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * bl) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * bl;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * bl) / 1.08883f;
    const auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16 / 116.0f; };
    return Vec3(116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)));
  };
  return glm::distance(lab(a), lab(b));
}
bool Same(const Color& a, const Color& b) { return DeltaE(a, b) < 1; }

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
  Color rail{}, bed{}, roof{};
  for (const std::string& name : BlockTemplates()) {
    SCOPED_TRACE(name);
    Node* block = Spawn(engine, {name});
    ASSERT_TRUE(block);
    EachNode(*block, [&](Node& node) {
      const std::string path = node.Path();
      const bool holdsHazards = path.find("/Hazards/") != std::string::npos || path.find("/Hangers/") != std::string::npos;
      if (const MeshRenderer* m = node.GetComponent<MeshRenderer>()) {
        if (Same(m->GetColor(), red)) EXPECT_TRUE(holdsHazards) << path << " is scenery in the hazard red";
        if (node.Name().starts_with("Beam")) rail = m->GetColor();
        if (node.Name().starts_with("Bed")) bed = m->GetColor();
        if (node.Name() == "Top") roof = m->GetColor();
      }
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
    const Color bedOnSky{bed.r * bed.a + sky.r * (1 - bed.a), bed.g * bed.a + sky.g * (1 - bed.a),
                         bed.b * bed.a + sky.b * (1 - bed.a), 1};
    const std::map<std::string, Color> behind = {
        {"horizon", look._skyHorizon}, {"sky below", sky}, {"bed on the sky", bedOnSky}};
    for (const auto& [what, c] : behind) {
      EXPECT_GT(DeltaE(red, c), kApart) << "look " << i << ": hazard red on the " << what;
      EXPECT_GT(DeltaE(rail, c), kApart) << "look " << i << ": rails on the " << what;
    }
  }
}

}  // namespace
}  // namespace sky
