/*
 * Registers the level's enums and components under fixed names, then annotates the fields that
 * matter only for one value of their owner's `_Type`. The names are string literals separate from
 * the C++ identifiers, so renaming a class or an enumerator leaves its registered name as it was.
 * A new level component needs its own line here.
 */
#include "level/RegisterLevel.h"

#include "level/BuildingObject.h"
#include "level/BuildingsBlock.h"
#include "level/ChestLid.h"
#include "level/ClearPanel.h"
#include "level/EndRewardBlock.h"
#include "level/EndRewardTower.h"
#include "level/FailurePanel.h"
#include "level/LevelLook.h"
#include "level/RailsBlock.h"
#include "level/RailsObject.h"
#include "level/StageBlock.h"
#include "level/StageCreator.h"
#include "level/StageDataListM.h"
#include "level/StageGemCounter.h"
#include "level/WaitingHuman.h"
#include "level/WaitingTower.h"
#include "platform/data/EnabledIf.h"

namespace sky {

void RegisterLevelComponents() {
  RegisterEnum<StageBlockCreateEvent::Type>(
      "StageBlockCreateEvent.Type",
      {{"Create", StageBlockCreateEvent::Type::Create}, {"Turn", StageBlockCreateEvent::Type::Turn}});
  RegisterEnum<StageBlockCreateEvent::Direction>(
      "StageBlockCreateEvent.Direction",
      {{"Left", StageBlockCreateEvent::Direction::Left}, {"Right", StageBlockCreateEvent::Direction::Right}});
  RegisterEnum<StageBlock::Type>("StageBlock.Type",
                                 {{"Rails", StageBlock::Type::Rails}, {"Buildings", StageBlock::Type::Buildings}});

  RegisterComponent<StageDataListM>("StageDataListM");
  RegisterComponent<StageBlock>("StageBlock");
  RegisterComponent<RailsBlock>("RailsBlock");
  RegisterComponent<RailsObject>("RailsObject");
  RegisterComponent<BuildingsBlock>("BuildingsBlock");
  RegisterComponent<BuildingObject>("BuildingObject");
  RegisterComponent<EndRewardBlock>("EndRewardBlock");
  RegisterComponent<EndRewardTower>("EndRewardTower");
  RegisterComponent<ChestLid>("ChestLid");
  RegisterComponent<StageCreator>("StageCreator");
  RegisterComponent<WaitingHuman>("WaitingHuman");
  RegisterComponent<StageGemCounter>("StageGemCounter");
  RegisterComponent<ClearPanel>("ClearPanel");
  RegisterComponent<FailurePanel>("FailurePanel");

  // Scene-editor annotations, which validate checks: each kind of block uses one of its two
  // references; a turn makes no block and a block step turns nowhere.
  const int block = static_cast<int>(StageBlock::kDefaultType);
  // The literals are StageBlock::Type values: 0 is Rails, so `_rails` matters only to a rails
  // block, and 1 is Buildings, so `_buildings` matters only to a buildings block. Renumbering the
  // enum means changing them here too. The last argument is the type a block has by default.
  AnnotateComponentField(typeid(StageBlock), "_rails", EnabledIfAttribute("_Type", 0, HideMode::Invisible), block);
  AnnotateComponentField(typeid(StageBlock), "_buildings", EnabledIfAttribute("_Type", 1, HideMode::Invisible), block);
  // Read from a default-built step, so it follows the initializer in the struct, at present Create
  // (0).
  const int step = static_cast<int>(StageBlockCreateEvent{}._Type);
  // Here 0 means Create and 1 means Turn: `_Block` and `_CreateOffset` belong to a Create step,
  // `_Direction` to a Turn step.
  AnnotateRecordField<StageBlockCreateEvent>("_Block", EnabledIfAttribute("_Type", 0, HideMode::Invisible), step);
  AnnotateRecordField<StageBlockCreateEvent>("_CreateOffset", EnabledIfAttribute("_Type", 0, HideMode::Invisible),
                                             step);
  AnnotateRecordField<StageBlockCreateEvent>("_Direction", EnabledIfAttribute("_Type", 1, HideMode::Invisible), step);
  RegisterComponent<WaitingTower>("WaitingTower");
  RegisterComponent<LevelLook>("LevelLook");
}

}  // namespace sky
