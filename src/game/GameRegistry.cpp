/*
 * Gathers the modules' registration functions behind one call, so a program that calls it more
 * than once still runs the list a single time.
 */
#include "game/GameRegistry.h"

#include "ads/RegisterAds.h"
#include "level/RegisterLevel.h"
#include "level/StageInitializer.h"
#include "platform/anim/Register.h"
#include "platform/fx/Register.h"
#include "platform/physics/Register.h"
#include "platform/render/Register.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Register.h"
#include "player/RegisterMovers.h"
#include "player/RegisterPlayer.h"
#include "services/RegisterServices.h"

namespace sky {

void RegisterGameComponents() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so a repeated call returns at once; the plain flag relies on calls
  // coming from one thread at a time.
  done = true;
  // Engine and game components register here as they are added.
  RegisterLevelComponents();
  RegisterMoverComponents();
  RegisterPlayerComponents();
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterServiceComponents();
  RegisterAdComponents();
  RegisterAnimationComponents();
  RegisterFxComponents();
  RegisterComponent<StageInitializer>("StageInitializer");
}

}  // namespace sky
