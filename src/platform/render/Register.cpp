/*
 * Ties the render component classes and the enums they use to text names, in a single function
 * that does nothing else. Each name is a string separate from the C++ identifier, so renaming a
 * class or enumerator leaves the registered name as it was.
 */
#include "platform/render/Register.h"

#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RigRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/render/VirtualCamera.h"

namespace sky {

void RegisterRenderComponents() {
  // A new primitive needs a row here and a higher kPrimitiveCount, which is kept by hand. MeshSlot
  // uses the enumerator's value: Plane at detail 2 gives 5 * 3 + 2 = 17, the last of 18 slots.
  RegisterEnum<Primitive>("Primitive", {{"Box", Primitive::Box},
                                        {"Cylinder", Primitive::Cylinder},
                                        {"Sphere", Primitive::Sphere},
                                        {"Capsule", Primitive::Capsule},
                                        {"Cone", Primitive::Cone},
                                        {"Plane", Primitive::Plane}});
  RegisterEnum<TextAlignment>("TextAlignment", {{"UpperLeft", TextAlignment::UpperLeft},
                                                {"UpperCenter", TextAlignment::UpperCenter},
                                                {"UpperRight", TextAlignment::UpperRight},
                                                {"MiddleLeft", TextAlignment::MiddleLeft},
                                                {"MiddleCenter", TextAlignment::MiddleCenter},
                                                {"MiddleRight", TextAlignment::MiddleRight},
                                                {"LowerLeft", TextAlignment::LowerLeft},
                                                {"LowerCenter", TextAlignment::LowerCenter},
                                                {"LowerRight", TextAlignment::LowerRight}});
  // FollowSpace, like CameraOffset below, has no header of its own name here; both arrive through
  // the includes above.
  RegisterEnum<FollowSpace>("FollowSpace",
                            {{"World", FollowSpace::World}, {"TargetHeading", FollowSpace::TargetHeading}});
  RegisterComponent<MeshRenderer>("MeshRenderer");
  RegisterComponent<TextMesh>("TextMesh");
  RegisterComponent<RigRenderer>("RigRenderer");
  RegisterComponent<Light>("Light");
  RegisterComponent<RenderSettings>("RenderSettings");
  RegisterComponent<Camera>("Camera");
  RegisterComponent<VirtualCamera>("VirtualCamera");
  RegisterComponent<CameraOffset>("CameraOffset");
  RegisterComponent<CameraBrain>("CameraBrain");
}

}  // namespace sky
