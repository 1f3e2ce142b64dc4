/*
 * A stage block is asked for its start and end markers while its type, its list references and the
 * lists themselves are changed around it. The answer is looked up at each call: the type selects
 * the rails or the buildings list, the start comes from that list's first segment and the end from
 * its last. Nothing is cached, so a test can switch the type or replace a list and ask again, and
 * no frame has to run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "level/BuildingsBlock.h"
#include "level/LevelTestSupport.h"
#include "level/RailsBlock.h"
#include "level/StageBlock.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

using test::MakeSegment;

// One block root carrying both a rails list (two segments) and a buildings list (two roofs), so
// each case shows which list a type answers from.
class StageBlockTest : public testing::Test {
 protected:
  void SetUp() override {
    Node& root = engine.scene.CreateNode("Block");
    block = &root.AddComponent<StageBlock>();
    rails = &root.AddComponent<RailsBlock>();
    buildings = &root.AddComponent<BuildingsBlock>();
    rail0 = &MakeSegment<RailsObject>(engine.scene, &root, "Rail0", {0, 0, 0}, {0, 0, 5});
    rail1 = &MakeSegment<RailsObject>(engine.scene, &root, "Rail1", {0, 0, 5}, {0, -1, 9});
    roof0 = &MakeSegment<BuildingObject>(engine.scene, &root, "Roof0", {0, -3, 0}, {0, -3, 4});
    roof1 = &MakeSegment<BuildingObject>(engine.scene, &root, "Roof1", {0, -4, 6}, {0, -4, 8});
    rails->_objects = {rail0, rail1};
    buildings->_objects = {roof0, roof1};
    block->_rails = rails;
    block->_buildings = buildings;
  }

  Engine engine;
  StageBlock* block = nullptr;
  RailsBlock* rails = nullptr;
  BuildingsBlock* buildings = nullptr;
  RailsObject *rail0 = nullptr, *rail1 = nullptr;
  BuildingObject *roof0 = nullptr, *roof1 = nullptr;
};

TEST_F(StageBlockTest, StartAndEndComeFromTheFirstAndLastSegmentOfTheBlocksOwnType) {
  // Both references stay set throughout, so a block that merely took the first list it found would
  // fail in one of the two halves.
  block->_Type = StageBlock::Type::Rails;
  EXPECT_EQ(block->StartTr(), rail0->StartTr());
  EXPECT_EQ(block->EndTr(), rail1->EndTr());

  block->_Type = StageBlock::Type::Buildings;
  EXPECT_EQ(block->StartTr(), roof0->StartTr()) << "the rails reference is ignored";
  EXPECT_EQ(block->EndTr(), roof1->EndTr());

  // With a single entry, first and last are the same segment.
  buildings->_objects = {roof1};
  EXPECT_EQ(block->StartTr(), roof1->StartTr()) << "one segment gives both markers";
  EXPECT_EQ(block->EndTr(), roof1->EndTr());
}

TEST_F(StageBlockTest, BlocksWithoutUsableSegmentsHaveNoMarkers) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a type outside the enum", [&] { block->_Type = static_cast<StageBlock::Type>(7); }},
      {"an empty list",
       [&] {
         block->_Type = StageBlock::Type::Rails;
         rails->_objects.clear();
       }},
      {"no list component",
       [&] {
         block->_Type = StageBlock::Type::Buildings;
         block->_buildings.Reset();
       }},
      {"a destroyed segment",
       [&] {
         block->_Type = StageBlock::Type::Rails;
         // The list still holds two entries afterwards, but both refer to dead segments, so
         // checking only for an empty list would not be enough.
         engine.scene.Destroy(rail0->GetNode());
         engine.scene.Destroy(rail1->GetNode());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages the fixture, so a new block with full lists is built first. The arrange
    // lambdas reach the members through the test object and therefore act on the newest block,
    // while the older ones stay unused in the scene.
    SetUp();
    c.arrange();
    EXPECT_EQ(block->StartTr(), nullptr);
    EXPECT_EQ(block->EndTr(), nullptr);
  }
}

}  // namespace
}  // namespace sky
