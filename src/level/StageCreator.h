#pragma once
// Turns a stage definition into placed blocks: the level's chain of rails and buildings blocks,
// and behind it the end-reward run (a goal block, a descending row of multiplier blocks labelled
// "× 2", "× 3"... in cycling colours, and the scene's chest tower moved to its end). Blocks are
// placed by translation only, so each keeps its template's rotation; the caller owns them.
#include <vector>

#include "level/StageCreateEvent.h"
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"

namespace sky {

class StageBlock;
class EndRewardBlock;
class EndRewardTower;

/// What CreateEndReward makes: the goal block, the multiplier blocks, and the run list of their
/// StageBlocks (the goal's first). Entry k of the run list shows the multiplier k + 1.
struct EndRewardTriple {
  Ref<EndRewardBlock> goal;
  std::vector<Ref<EndRewardBlock>> rails;
  std::vector<Ref<StageBlock>> run;
};

class StageCreator : public Component {
 public:
  static void Describe(TypeBuilder<StageCreator>& t);

  EndRewardTower* GetEndRewardTower() const { return _endRewardEndTower.Get(); }

  /// The level's blocks in step order, the first block's start marker at the origin (plus its
  /// step's offset), each next one on the end marker of the one before (plus its own offset).
  std::vector<Ref<StageBlock>> Create(const StageCreateEvent& createEvent);
  std::vector<Ref<StageBlock>> Create(const StageCreateEvent& createEvent, const Vec3& startPos);
  /// The same for a bare list of steps; Turn steps make no block. A step whose template cannot be
  /// spawned or has no start and end markers is logged as an error and makes no block.
  std::vector<Ref<StageBlock>> Create(const std::vector<StageBlockCreateEvent>& createEvent, const Vec3& startPos);
  /// The end-reward run, the goal's start marker at `startPos`.
  EndRewardTriple CreateEndReward(const StageCreateEvent& createEvent, const Vec3& startPos);

  /// The multiplier label: "×", a space, the number.
  static std::string MultiplierText(int multiplier);

  // Authored fields (scene data).
  TemplateOf<EndRewardBlock> _goal;
  TemplateOf<EndRewardBlock> _oneRail;
  Vec3 _endRewardRailOffset{0, -2, 0};
  /// The scene's single tower; moved to the end of each new run, never spawned.
  Ref<EndRewardTower> _endRewardEndTower;
  Vec3 _endRewardEndTowerOffset{0, -2, 0};
  std::vector<Color> _endRewardColors;

 private:
  StageBlock* CreateOneStageBlock(const StageBlockCreateEvent& createEvent, const Vec3& from);
  /// Moves `block` so that its start marker lands on `from` + `createOffset`.
  StageBlock* SetStageBlockPosition(StageBlock& block, const Vec3& from, const Vec3& createOffset);
  /// A copy of an end-reward template at the scene root, or nullptr with the reason logged.
  EndRewardBlock* SpawnEndRewardBlock(const TemplateRef& ref, const char* field);
};

}  // namespace sky
