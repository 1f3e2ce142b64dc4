/*
 * Enters the Animator type in the component registry under the name "Animator".
 */
#include "platform/anim/Register.h"

#include "platform/anim/Animator.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

void RegisterAnimationComponents() { RegisterComponent<Animator>("Animator"); }

}  // namespace sky
