/*
 * Spawns block templates and chains them by moving each copy until its start marker meets a given
 * point, normally the end marker of the block before. Create does this for the level's steps, and
 * CreateEndReward for the goal, the multiplier row and the tower behind them. Placement reads the
 * markers without checking them, so both spawn helpers first make sure they exist and destroy a
 * copy that lacks one. A failed spawn costs Create one step, but it ends the multiplier row.
 */
#include "level/StageCreator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "level/EndRewardBlock.h"
#include "level/EndRewardTower.h"
#include "level/StageBlock.h"
#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// Each step of the staircase sounds one note higher up a major scale, from the goal's note.
float StepPitch(int step) {
  static constexpr int kSemitones[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24};
  const int top = static_cast<int>(std::size(kSemitones)) - 1;
  // Twelve semitones double the pitch. Step 4 is 7 semitones up, 2^(7/12) or about 1.5 times the
  // base; from step 14 on the pitch stays at 24 semitones, 4 times the base.
  return std::exp2(static_cast<float>(kSemitones[std::clamp(step, 0, top)]) / 12.0f);
}

}  // namespace

void StageCreator::Describe(TypeBuilder<StageCreator>& t) {
  t.Field("_goal", &StageCreator::_goal, Required())
      .Field("_oneRail", &StageCreator::_oneRail, Required())
      .Field("_endRewardRailOffset", &StageCreator::_endRewardRailOffset)
      .Field("_endRewardEndTower", &StageCreator::_endRewardEndTower)
      .Field("_endRewardEndTowerOffset", &StageCreator::_endRewardEndTowerOffset)
      .Field("_endRewardColors", &StageCreator::_endRewardColors);
}

std::string StageCreator::MultiplierText(int multiplier) { return "\u00D7 " + std::to_string(multiplier); }

std::vector<Ref<StageBlock>> StageCreator::Create(const StageCreateEvent& createEvent) {
  return Create(createEvent, Vec3(0));
}

std::vector<Ref<StageBlock>> StageCreator::Create(const StageCreateEvent& createEvent, const Vec3& startPos) {
  return Create(createEvent.Events, startPos);
}

std::vector<Ref<StageBlock>> StageCreator::Create(const std::vector<StageBlockCreateEvent>& createEvent,
                                                  const Vec3& startPos) {
  std::vector<Ref<StageBlock>> blocks;
  for (const StageBlockCreateEvent& step : createEvent) {
    if (step._Type != StageBlockCreateEvent::Type::Create) continue;
    // The previous block's end marker is read now, not remembered, so it reflects its placement.
    const Vec3 from = blocks.empty() ? startPos : blocks.back()->EndTr()->Position();
    // A step that fails is left out, so the next block joins the end of the last one that was
    // made.
    if (StageBlock* block = CreateOneStageBlock(step, from)) blocks.emplace_back(block);
  }
  return blocks;
}

StageBlock* StageCreator::CreateOneStageBlock(const StageBlockCreateEvent& createEvent, const Vec3& from) {
  Node* copy = Spawn(GetEngine(), createEvent._Block);
  if (!copy) {
    Log::Error("StageCreator: cannot make a block from template \"" + createEvent._Block.name + "\"");
    return nullptr;
  }
  StageBlock* block = copy->GetComponent<StageBlock>();
  // A block without both markers cannot be placed, and the movers could not run it.
  if (!block || !block->StartTr() || !block->EndTr()) {
    Log::Error("StageCreator: template \"" + createEvent._Block.name + "\" " +
               (block ? "has no start or end marker (no segments)" : "has no StageBlock on its root"));
    // The copy is already in the scene and would stay there unplaced.
    GetScene().Destroy(*copy);
    return nullptr;
  }
  return SetStageBlockPosition(*block, from, createEvent._CreateOffset);
}

StageBlock* StageCreator::SetStageBlockPosition(StageBlock& block, const Vec3& from, const Vec3& createOffset) {
  Node& node = block.GetNode();
  const Vec3 p = node.Position();
  const Vec3 s = block.StartTr()->Position();
  // Keeps the distance between node and marker. With the node at z 10, its marker at z 8 and
  // `from` at z 50, the node goes to 50 + 2 = 52 and the marker lands on 50, before the offset is
  // added.
  node.SetPosition(from + (p - s) + createOffset);
  return &block;
}

EndRewardBlock* StageCreator::SpawnEndRewardBlock(const TemplateRef& ref, const char* field) {
  Node* copy = Spawn(GetEngine(), ref);
  if (!copy) {
    Log::Error(std::string("StageCreator: cannot spawn the end-reward block ") + field + " (\"" + ref.name + "\")");
    return nullptr;
  }
  EndRewardBlock* block = copy->GetComponent<EndRewardBlock>();
  StageBlock* stage = block ? block->GetStageBlock() : nullptr;
  if (!stage || !stage->StartTr() || !stage->EndTr()) {
    Log::Error(std::string("StageCreator: the end-reward block ") + field + " (\"" + ref.name + "\") " +
               (block ? "has no placeable StageBlock" : "has no EndRewardBlock on its root"));
    GetScene().Destroy(*copy);
    return nullptr;
  }
  return block;
}

EndRewardTriple StageCreator::CreateEndReward(const StageCreateEvent& createEvent, const Vec3& startPos) {
  EndRewardTriple result;
  EndRewardBlock* goal = SpawnEndRewardBlock(_goal, "_goal");
  // An empty run list is how the caller learns that there is no goal block.
  if (!goal) return result;
  SetStageBlockPosition(*goal->GetStageBlock(), startPos, Vec3(0));
  goal->SetText(MultiplierText(1));
  result.goal = goal;
  result.run.emplace_back(goal->GetStageBlock());

  int count = createEvent.EndRewardCapacityCount;
  if (count < 1) {
    // The run needs a last multiplier block for the tower to stand after.
    Log::Warning("StageCreator: EndRewardCapacityCount " + std::to_string(count) + " is below 1; using 1");
    count = 1;
  }
  const std::vector<Color>& colors =
      createEvent.EndRewardColors.empty() ? _endRewardColors : createEvent.EndRewardColors;
  if (colors.empty())
    Log::Warning("StageCreator: _endRewardColors is empty; the multiplier blocks keep their template colours");

  EndRewardBlock* previous = goal;
  for (int i = 0; i < count; ++i) {
    EndRewardBlock* block = SpawnEndRewardBlock(_oneRail, "_oneRail");
    // The tower then stands after the last block that was made, or after the goal if there is
    // none.
    if (!block) break;
    SetStageBlockPosition(*block->GetStageBlock(), previous->GetStageBlock()->EndTr()->Position(),
                          _endRewardRailOffset);
    // The goal already shows 1, so the first block of the row (i = 0) shows 2.
    block->SetText(MultiplierText(i + 2));
    // The colours repeat: with 3 of them, the fourth block (i = 3) takes the first colour again.
    if (!colors.empty()) block->SetColor(colors[static_cast<std::size_t>(i) % colors.size()]);
    // Step 0 is the goal's note, so the row begins one step above it.
    block->SetSoundPitch(StepPitch(i + 1));
    result.rails.emplace_back(block);
    result.run.emplace_back(block->GetStageBlock());
    previous = block;
  }

  if (EndRewardTower* tower = _endRewardEndTower.Get())
    tower->Transform().SetPosition(previous->GetStageBlock()->EndTr()->Position() + _endRewardEndTowerOffset);
  else
    Log::Error("StageCreator: _endRewardEndTower is not set; the chest tower stays where it is");
  return result;
}

}  // namespace sky
