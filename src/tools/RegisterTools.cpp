/*
 * Adds two tool-scene components, under the string names given here, to those the game registers.
 */
#include "tools/RegisterTools.h"

#include "game/GameRegistry.h"
#include "platform/scene/ComponentRegistry.h"
#include "tools/AnimTestScene.h"

namespace sky {

void RegisterToolComponents() {
  RegisterGameComponents();
  RegisterComponent<AnimStateCycler>("AnimStateCycler");
  RegisterComponent<GripIK>("GripIK");
}

}  // namespace sky
