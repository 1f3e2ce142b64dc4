/*
 * Makes the player's animator controllers, enums and components known to the platform's registries
 * in a single call. It has to run before anything looks these types up by name.
 */
#include "player/RegisterPlayer.h"

#include "platform/anim/AnimatorController.h"
#include "platform/scene/ComponentRegistry.h"
#include "player/CollisionChecker.h"
#include "player/EffectManager.h"
#include "player/Enemy.h"
#include "player/Gem.h"
#include "player/HoldType.h"
#include "player/Human.h"
#include "player/HumanIK.h"
#include "player/HumanPoses.h"
#include "player/PlayerGroup.h"
#include "player/PlayerMode.h"

namespace sky {

void RegisterPlayerComponents() {
  // The figures' state sets, which animators name in their `_controller` field.
  AnimControllers::Register(BuildHumanController);
  AnimControllers::Register(BuildEnemyController);
  AnimControllers::Register(BuildChestController);
  // The quoted names are the keys for lookups, so they must keep matching the data that uses them.
  // That includes the spelling "Virtical" below; changing a string is a data change, not just a
  // rename in code.
  RegisterEnum<PlayerMode>("PlayerMode", {{"Rail", PlayerMode::Rail}, {"Ground", PlayerMode::Ground}});
  RegisterEnum<HoldType>("HoldType", {{"Horizontal", HoldType::Horizontal}, {"Virtical", HoldType::Virtical}});
  RegisterEnum<RideType>("RideType", {{"Ride", RideType::Ride}, {"Run", RideType::Run}});
  RegisterComponent<CollisionChecker>("CollisionChecker");
  RegisterComponent<HumanIK>("HumanIK");
  RegisterComponent<Human>("Human");
  RegisterComponent<PlayerGroup>("PlayerGroup");
  RegisterComponent<Enemy>("Enemy");
  RegisterComponent<Gem>("Gem");
  RegisterComponent<EffectManager>("EffectManager");
}

}  // namespace sky
