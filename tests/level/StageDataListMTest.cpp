/*
 * Stage definitions are loaded from scene data and checked twice over: that good data arrives
 * intact with its defaults, and that bad data stops the whole load with a message locating it. The
 * holder registers itself as a singleton during the load, so no frame has to run before the list
 * is read. A second holder in the same scene gives way to the first.
 */
#include <gtest/gtest.h>

#include "level/StageDataListM.h"
#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

using Type = StageBlockCreateEvent::Type;
using Direction = StageBlockCreateEvent::Direction;

TEST(StageDataListMTest, DefinitionsLoadFromSceneDataAndASecondHolderRemovesItself) {
  Engine engine;
  std::string error;
  ASSERT_TRUE(LoadScene(engine.scene, SKY_FIXTURES_DIR "/level", "StageData", &error)) << error;

  Node* first = engine.scene.Find("Stages");
  ASSERT_TRUE(first);
  StageDataListM* list = first->GetComponent<StageDataListM>();
  EXPECT_EQ(StageDataListM::Singleton.Get(), list);
  Node* second = engine.scene.Find("MoreStages");
  // Either outcome counts as removed: the node can no longer be found, or it is found but already
  // dead.
  EXPECT_TRUE(!second || !second->IsAlive()) << "the newcomer destroyed its own node";

  ASSERT_EQ(list->CreateDatas.size(), 2u);
  const StageCreateEvent& a = list->CreateDatas[0];
  ASSERT_EQ(a.Events.size(), 3u);
  EXPECT_EQ(a.EndRewardCapacityCount, 5) << "the default";
  EXPECT_EQ(a.Events[0]._Type, Type::Create);
  EXPECT_EQ(a.Events[0]._Block.name, "blocks/short");
  EXPECT_EQ(a.Events[1]._Type, Type::Turn);
  EXPECT_EQ(a.Events[1]._Direction, Direction::Right);
  EXPECT_EQ(a.Events[2]._Type, Type::Create) << "Create is the default step";
  EXPECT_EQ(a.Events[2]._CreateOffset, Vec3(0, 1, 0));
  EXPECT_EQ(list->CreateDatas[1].EndRewardCapacityCount, 2);

  // A later scene's holder takes over once the first is gone.
  engine.scene.Destroy(*first);
  // The reference must read as empty once its target is destroyed, otherwise a later holder would
  // take itself for the newcomer and leave.
  EXPECT_FALSE(StageDataListM::Singleton);
}

TEST(StageDataListMTest, BadDefinitionsAreRejectedWithTheFileAndPath) {
  struct Case {
    const char* scene;
    const char* says;
  };
  const Case cases[] = {
      {"BadStageData", "Sideways"},
      {"WrongBlock", "StageBlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Engine engine;
    LogCapture log;
    std::string error;
    EXPECT_FALSE(LoadScene(engine.scene, SKY_FIXTURES_DIR "/level", c.scene, &error));
    EXPECT_NE(error.find(std::string("scenes/") + c.scene + ".json"), std::string::npos) << error;
    // The path leads to the first step of the first definition, so the author of the data can find
    // the bad entry.
    EXPECT_NE(error.find("CreateDatas/0/Events/0"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The load is all or nothing: one bad value leaves the scene without a single root.
    EXPECT_TRUE(engine.scene.Roots().empty()) << "nothing is built from a bad file";
  }
}

}  // namespace
}  // namespace sky
