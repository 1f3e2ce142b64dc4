/*
 * Builds a looping-free controller of two half-second states, each holding a single bind-pose key.
 */
#include "player/HumanPoses.h"

namespace sky {

AnimatorController BuildChestController() {
  AnimatorController c;
  c.name = "Chest";
  c.humanoid = false;
  for (const char* name : {"Close", "Open"}) {
    AnimState s;
    s.name = name;
    s.length = 0.5f;
    s.loop = false;
    s.keyTimes = {0.0f};
    s.keys = {Pose::Bind()};
    c.states.push_back(std::move(s));
  }
  // Looked up after the loop, once the state exists.
  c.defaultState = c.Find("Close");
  return c;
}

}  // namespace sky
