/*
 * Gives the movers, the pole, steering and their enums the string names under which the component
 * registry knows them.
 */
#include "player/RegisterMovers.h"

#include "platform/scene/ComponentRegistry.h"
#include "player/DragHandler.h"
#include "player/GroundRunner.h"
#include "player/MoveType.h"
#include "player/PlayerController.h"
#include "player/Poll.h"
#include "player/PollMover.h"

namespace sky {

void RegisterMoverComponents() {
  // The pairs are written by hand, so a new enumerator has no registered name until it is added
  // here. The same holds for MoveState below.
  RegisterEnum<MoveType>("MoveType", {{"Stop", MoveType::Stop}, {"Run", MoveType::Run}, {"Fall", MoveType::Fall}});
  RegisterEnum<PlayerController::MoveState>("MoveState", {{"Idle", PlayerController::MoveState::Idle},
                                                          {"MoveLeft", PlayerController::MoveState::MoveLeft},
                                                          {"MoveRight", PlayerController::MoveState::MoveRight}});
  RegisterComponent<Poll>("Poll");
  RegisterComponent<PollMover>("PollMover");
  RegisterComponent<GroundRunner>("GroundRunner");
  RegisterComponent<DragHandler>("DragHandler");
  RegisterComponent<PlayerController>("PlayerController");
}

}  // namespace sky
