/*
 * Drives a whole engine frame by frame and checks which virtual shot steers the main camera, and
 * how a point in the world then lands on the screen. The brain tests share a fixture with two
 * shots of different priority: a test changes a shot's state, runs frames, then reads the brain's
 * choice and the camera node's position. Changes show only after a frame has run, so each
 * expectation follows a run or a step. The later tests use a bare camera with no brain and check
 * its projection directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// Compares the straight-line distance with eps, not each axis, and takes Vec2 as well as Vec3.
MATCHER_P2(Near, v, eps, "") { return glm::length(arg - v) <= eps; }

class CameraBrainTest : public testing::Test {
 protected:
  // The camera and its brain share one node. B outranks A, so B is live unless a test takes it out
  // of play. The halfway values of a blend are easy to check by hand: position (5, 3.5, -5) and
  // field of view 60.
  CameraBrainTest() {
    Node& cam = engine.scene.CreateNode("Main Camera");
    camera = &cam.AddComponent<Camera>();
    brain = &cam.AddComponent<CameraBrain>();
    a = &Shot("A", 10, Vec3(0, 5, -10), 50);
    b = &Shot("B", 20, Vec3(10, 2, 0), 70);
  }
  // The returned shot belongs to its node in the scene, so the fixture's pointers last only as
  // long as those nodes.
  VirtualCamera& Shot(const char* name, int priority, const Vec3& at, float fov) {
    Node& n = engine.scene.CreateNode(name);
    n.SetPosition(at);
    auto& v = n.AddComponent<VirtualCamera>();
    v.SetPriority(priority);
    v.SetFieldOfView(fov);
    return v;
  }
  Vec3 CameraAt() const { return camera->GetNode().Position(); }
  std::string Live() const { return brain->LiveCamera() ? brain->LiveCamera()->GetNode().Name() : "none"; }

  Engine engine;
  Camera* camera;
  CameraBrain* brain;
  VirtualCamera* a;
  VirtualCamera* b;
};

TEST_F(CameraBrainTest, ShowsHighestPriorityThenMostRecentlyActivated) {
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "B");
  // Exact equality after a single frame is what tells a cut from a blend, which would still be on
  // its way.
  EXPECT_EQ(CameraAt(), Vec3(10, 2, 0)) << "the first shot cuts";
  EXPECT_EQ(camera->FieldOfView(), 70);

  // Each way of taking B out of play hands the camera to A.
  b->SetActive(false);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "A");
  // The flag goes back on before the node goes off, so only one switch is being tested at a time.
  b->SetActive(true);
  b->GetNode().SetActive(false);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "A");
  b->GetNode().SetActive(true);
  b->SetEnabled(false);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "A");
  b->SetEnabled(true);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "B");

  // Equal priorities: the one switched on last wins, whether by its flag or by its node.
  b->SetPriority(10);
  // Off and on again with no frame between still counts as a fresh activation, which puts A ahead
  // of B at priority 10.
  a->SetActive(false);
  a->SetActive(true);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "A");
  b->GetNode().SetActive(false);
  engine.RunFrames(1);
  b->GetNode().SetActive(true);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "B");
}

TEST_F(CameraBrainTest, BlendsToANewChoiceOverHalfASecond) {
  b->SetActive(false);
  // B is off before the first frame, so A is the first shot and the camera cuts to it. The blend
  // below therefore starts from exactly A.
  engine.RunFrames(2);
  ASSERT_EQ(CameraAt(), Vec3(0, 5, -10));
  b->SetActive(true);
  engine.RunFrames(15);  // 0.25 s: halfway, and the ease is symmetric
  EXPECT_TRUE(brain->IsBlending());
  EXPECT_THAT(CameraAt(), Near(Vec3(5, 3.5f, -5), 1e-3f));
  EXPECT_NEAR(camera->FieldOfView(), 60, 1e-3f);
  // 30 frames in all make up the 0.5 s, so the blend has just ended and the field of view must
  // equal B's exactly.
  engine.RunFrames(15);
  EXPECT_FALSE(brain->IsBlending());
  EXPECT_THAT(CameraAt(), Near(Vec3(10, 2, 0), 1e-4f));
  EXPECT_EQ(camera->FieldOfView(), 70);
}

TEST_F(CameraBrainTest, SwitchingMidBlendStartsFromWhereTheCameraIs) {
  b->SetActive(false);
  engine.RunFrames(1);
  b->SetActive(true);
  engine.RunFrames(10);
  const Vec3 before = CameraAt();
  b->SetActive(false);  // back to A while still on the way to B
  engine.RunFrames(1);
  // The shots lie about 14.5 units apart, so a blend restarted from a shot's own place rather than
  // from the camera's would show up as a far larger step.
  EXPECT_LT(glm::length(CameraAt() - before), 0.2f) << "no jump when the choice changes";
  // With the frame above this makes 31, one more than a full blend needs.
  engine.RunFrames(30);
  EXPECT_THAT(CameraAt(), Near(Vec3(0, 5, -10), 1e-4f));
}

TEST_F(CameraBrainTest, LeavesTheCameraAloneWithNoLiveShot) {
  engine.RunFrames(1);
  a->SetActive(false);
  b->SetActive(false);
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "none");
  // Something else (the tower orbit) now moves the camera; the brain must not undo it.
  Node& cam = camera->GetNode();
  // Ten turns of a third of a degree add up to the 20/6 degrees expected below. If the brain wrote
  // its last pose back in any frame, the turns would not accumulate.
  for (int i = 0; i < 10; ++i) {
    cam.RotateAround(Vec3(0), Vec3(0, 1, 0), -20.0f / 60);
    engine.RunFrames(1);
  }
  EXPECT_THAT(cam.Position(), Near(AngleAxis(-20.0f / 6, Vec3(0, 1, 0)) * Vec3(10, 2, 0), 1e-4f));
  // A shot switched on after none cuts, with no blend from the orbit.
  a->SetActive(true);
  engine.RunFrames(1);
  EXPECT_FALSE(brain->IsBlending());
  EXPECT_EQ(CameraAt(), Vec3(0, 5, -10));
}

TEST_F(CameraBrainTest, DestroyedShotHandsOverWithABlend) {
  engine.RunFrames(1);
  // The fixture's b is not used again after this. A shot is live on both sides of the change, so
  // the camera blends here, where coming from none it cuts.
  engine.scene.Destroy(b->GetNode());
  engine.RunFrames(1);
  EXPECT_EQ(Live(), "A");
  EXPECT_TRUE(brain->IsBlending());
}

TEST_F(CameraBrainTest, FollowLookAtAndAnOffsetChangedEveryFrame) {
  Node& target = engine.scene.CreateNode("Target");
  target.SetPosition({3, 0, 7});
  b->SetFollow(&target);
  b->SetFollowOffset({0, 4, -6});
  b->SetLookAt(&target);
  auto& offset = b->GetNode().AddComponent<CameraOffset>();
  for (int frame = 0; frame < 3; ++frame) {
    // Offset and target change before the frame runs, so a shot that lagged one frame behind would
    // fail. In the second pass the target is at (3, 0, 9), the base at (3, 4, 3) and the offset is
    // (0, -1, 0).
    offset.SetOffset({0, -static_cast<float>(frame), 0});
    target.SetPosition(target.Position() + Vec3(0, 0, 1));
    engine.RunFrames(1);
    const Vec3 base = target.Position() + Vec3(0, 4, -6);
    const Quat aim = LookRotation(target.Position() - base);
    // The offset is applied along the camera's own axes, after aiming. The direction is still the
    // one from the unshifted base, so the offset moves the camera without turning it.
    EXPECT_THAT(CameraAt(), Near(base + aim * Vec3(0, -static_cast<float>(frame), 0), 1e-4f));
    EXPECT_THAT(camera->GetNode().Forward(), Near(glm::normalize(target.Position() - base), 1e-4f));
  }
}

TEST_F(CameraBrainTest, ShotDrawnBetweenStepsFollowsTheTargetAsDrawn) {
  struct Slide : Component {
    void Update() override { GetNode().SetPosition(GetNode().Position() + Vec3(0, 0, 3)); }
  };
  Node& target = engine.scene.CreateNode("Target");
  target.AddComponent<Slide>();
  b->SetFollow(&target);
  b->SetFollowOffset({0, 4, -6});
  b->SetLookAt(&target);
  engine.Step(1 / 60.f);  // the target moves from 0 to 3, and the camera with it
  // Alpha runs from the state before the step to the state after it. At 0.5 the target is drawn at
  // z = 1.5 and the shot belongs at (0, 4, -4.5).
  for (const float alpha : {0.0f, 0.5f, 1.0f}) {
    const CameraState s = b->State(alpha);
    const Vec3 drawnTarget(0, 0, 3 * alpha);
    EXPECT_THAT(s.position, Near(drawnTarget + Vec3(0, 4, -6), 1e-5f)) << alpha;
    // The direction stays constant only if position and aim use the same drawn target. Aiming at
    // the stepped target from alpha 0 would give (0, -4, 9) instead.
    EXPECT_THAT(s.rotation * Vec3(0, 0, 1), Near(glm::normalize(Vec3(0, -4, 6)), 1e-5f)) << alpha;
  }
  EXPECT_THAT(b->State(1).position, Near(CameraAt(), 1e-5f));
}

TEST_F(CameraBrainTest, OffsetCanTurnWithTheTargetHeading) {
  Node& target = engine.scene.CreateNode("Target");
  target.SetEulerAngles({0, 90, 0});  // heading along +x
  b->SetFollow(&target);
  b->SetFollowOffset({0, 1, -5});
  engine.RunFrames(1);
  EXPECT_THAT(CameraAt(), Near(Vec3(0, 1, -5), 1e-4f)) << "world offsets ignore the heading";
  TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(VirtualCamera)));
  ASSERT_TRUE(info && info->FindField("_followSpace"));
  // Switches the follow space through the field's reflected type. A heading of 90 degrees turns +z
  // into +x, so the offset (0, 1, -5) becomes (-5, 1, 0). The live shot stays the same, so no
  // blend delays the result.
  info->FindField("_followSpace")->type->setEnum(info->FindField("_followSpace")->member(b), 1);
  engine.RunFrames(1);
  EXPECT_THAT(CameraAt(), Near(Vec3(-5, 1, 0), 1e-4f));
}

TEST(Camera, ViewLooksAlongForwardWithXRightAndYUp) {
  Engine engine;
  Node& n = engine.scene.CreateNode("cam");
  auto& cam = n.AddComponent<Camera>();
  n.SetPosition({0, 0, -10});
  const Vec2 screen(540, 960);
  const Vec3 centre = cam.WorldToScreenPoint({0, 0, 0}, screen);
  EXPECT_THAT(Vec2(centre), Near(Vec2(270, 480), 1e-3f));
  // The z of a screen point is its distance along the view direction in world units, negative
  // behind the camera.
  EXPECT_NEAR(centre.z, 10, 1e-4f);
  EXPECT_GT(cam.WorldToScreenPoint({1, 0, 0}, screen).x, 270) << "+x is to the right";
  EXPECT_GT(cam.WorldToScreenPoint({0, 1, 0}, screen).y, 480) << "+y is up";
  EXPECT_LT(cam.WorldToScreenPoint({0, 0, -20}, screen).z, 0) << "behind the camera";
  n.SetRotation(LookRotation(Vec3(1, 0, 0)));
  EXPECT_THAT(Vec2(cam.WorldToScreenPoint({5, 0, -10}, screen)), Near(Vec2(270, 480), 1e-3f));
}

TEST(Camera, AScreenNarrowerThanTheFitAspectKeepsTheWidthInView) {
  Engine engine;
  Camera& camera = engine.scene.CreateNode("c").AddComponent<Camera>();
  camera.SetFieldOfView(60);
  // Half the width in view, as tan(horizontal half angle): that of 9:16 at 60 degrees high.
  const float width = std::tan(glm::radians(30.0f)) * 9 / 16;
  struct Case {
    float aspect, fov;
  };
  // These rely on the camera's default fit aspect. Wider screens keep 60 degrees; 9:19.5 needs
  // about 70.3 and 360:900 about 78.1. The last would come to about 179.6 without the cap.
  const Case cases[] = {
      {16.0f / 9, 60},
      {9.0f / 16, 60},
      {9.0f / 19.5f, glm::degrees(2 * std::atan(width * 19.5f / 9))},
      {360.0f / 900, glm::degrees(2 * std::atan(width * 900 / 360))},
      {0.001f, 170},  // capped short of a straight angle
  };
  for (const Case& c : cases) EXPECT_NEAR(camera.FieldOfViewAt(c.aspect), c.fov, 1e-3f) << c.aspect;
  // A fit aspect of 0 switches the widening off, so even a very narrow screen keeps the set angle.
  camera.SetFitAspect(0);
  EXPECT_EQ(camera.FieldOfViewAt(0.3f), 60);
  // Points at the screen's side edge at the fit aspect stay at the edge on a taller screen.
  camera.SetFitAspect(9.0f / 16);
  const Vec3 edge(width * 10, 0, 10);
  EXPECT_NEAR(camera.WorldToScreenPoint(edge, {1080, 1920}).x, 1080, 0.5f);
  EXPECT_NEAR(camera.WorldToScreenPoint(edge, {1080, 2520}).x, 1080, 0.5f);
}

// A landscape screen magnifies the view about its anchor row: a row at ndc y moves to
// anchor + (y - anchor) * zoom, the zoom rising from 1 at a square screen to its full value at 16:9.
// Upright screens keep the plain perspective.
TEST(Camera, ALandscapeScreenMagnifiesTheViewAboutItsAnchorRow) {
  Engine engine;
  Camera& camera = engine.scene.CreateNode("c").AddComponent<Camera>();
  camera.SetFieldOfView(50);
  const float zoom = 1.35f, anchor = -0.9f;
  struct Case {
    Vec2 screen;
    float zoom;
  };
  // An aspect of 1.389 is halfway between 1 and 16:9, so the zoom there is 1.175. Past 16:9 it
  // stays at its full value.
  const Case cases[] = {{{1080, 1920}, 1},
                        {{1000, 1000}, 1},
                        {{1389, 1000}, 1 + (zoom - 1) * 0.5f},
                        {{1920, 1080}, zoom},
                        {{2340, 1080}, zoom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
    const float aspect = c.screen.x / c.screen.y;
    const float half = std::tan(glm::radians(camera.FieldOfViewAt(aspect)) / 2);
    // Zoom 1 gives the plain projection as a reference, which square and upright screens must
    // match exactly even with the full zoom set.
    camera.SetLandscapeZoom(1, 0);
    const Mat4 plain = camera.ProjectionMatrix(aspect);
    camera.SetLandscapeZoom(zoom, anchor);
    EXPECT_NEAR(camera.LandscapeZoomAt(aspect), c.zoom, 2e-3f);
    if (c.zoom == 1) {
      EXPECT_EQ(camera.ProjectionMatrix(aspect), plain);
    }
    // At full zoom the anchor row stays at -0.9, while row 0 moves to -0.9 + 0.9 * 1.35 = 0.315.
    for (const float row : {-1.0f, anchor, 0.0f, 0.5f}) {
      const Vec3 point(0.3f, row * half * 10, 10);  // at ndc y = row without the zoom
      const float y = camera.WorldToScreenPoint(point, c.screen).y / c.screen.y * 2 - 1;
      EXPECT_NEAR(y, anchor + (row - anchor) * c.zoom, 2e-3f) << row;
    }
  }
}

}  // namespace
}  // namespace sky
