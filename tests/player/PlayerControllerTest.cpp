/*
 * Checks how sideways drags steer the player's group on its pole and which motions its first human
 * is asked to play. Build sets up a drag surface, a pole with the group as its child, and a
 * controller, then runs one frame so that the controller is listening before the first touch.
 * Tests feed events through Pointer and read back the group's world x, the controller's state and
 * the animation trace. The last test calls DragHandler directly, with no controller or group, and
 * checks which events it publishes.
 */
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "player/MoversTestSupport.h"
#include "player/PlayerController.h"

namespace sky {
namespace {

using test::kDt;
using MoveState = PlayerController::MoveState;

// A 1080 px wide screen: 360 px of drag cross the default range of 2 units, so 1 px is 1/180.
class PlayerControllerTest : public test::MoversTest {
 protected:
  void SetUp() override { Build({0, 0}, {1, 1}); }

  // Anchors are fractions of the canvas and the size delta is zero, so the drag area covers
  // exactly that part of the screen: {0, 0} to {0.5, 1} is the left 540 of 1080 px. The pole
  // stands off the origin so that a lost y or z would show.
  void Build(const Vec2& anchorMin, const Vec2& anchorMax) {
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    Node& area = engine.scene.CreateNode("Drag", &canvas);
    RectTransform& rect = area.AddComponent<RectTransform>();
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetSizeDelta({0, 0});
    drag = &area.AddComponent<DragHandler>();

    body = &engine.scene.CreateNode("Body");
    body->SetPosition({0, 5, 3});
    group = &MakeGroup(2, PlayerMode::Rail, {0, 0, 0});
    group->GetNode().SetParent(body, false);
    group->GetNode().SetLocalPosition({0, 0, 0});
    group->InitHumans();

    Node& node = engine.scene.CreateNode("PlayerController");
    controller = &node.AddComponent<PlayerController>();
    controller->_dragHandler = Ref<DragHandler>(drag);
    controller->_playerGroup = Ref<PlayerGroup>(group);
    engine.Frame(kDt);  // first-frame step: the subscriptions
  }

  // One event per frame, so its effect is in place when the call returns. Drags are measured from
  // the previous event's x, which makes the order of calls matter.
  void Pointer(PointerPhase phase, float x, float y = 900) {
    engine.input.pointers.push_back({phase, {x, y}, 0});
    engine.Frame(kDt);
  }
  // World x: the pole's own x plus the group's offset from it.
  float X() const { return group->GetNode().Position().x; }
  std::string Top() const { return group->Humans().front()->GetNode().Path(); }
  // Counts from the start of the trace and for the first human alone, so a group of two still
  // gives one per change. Tests take a baseline where setup may already have made requests.
  int Motions(const char* state) const { return Requests(Top(), state); }

  DragHandler* drag = nullptr;
  Node* body = nullptr;
  PlayerGroup* group = nullptr;
  PlayerController* controller = nullptr;
};

struct Step {
  PointerPhase phase;
  float x;
  float groupX;
};

TEST_F(PlayerControllerTest, DragsMoveTheGroupByTheDragDistanceWithinTheBounds) {
  // At 1/180 unit per px, 540 to 630 is +0.5. The drag to 810 is held at 1, and the return to 720
  // gives 0.5 because the overshoot is not remembered. 720 to 90 would be -3.5 and stops at -1.
  // Neither the release at 300 nor the new press at 900 moves the group.
  const Step steps[] = {
      {PointerPhase::Down, 540, 0},     {PointerPhase::Drag, 630, 0.5f},  {PointerPhase::Drag, 720, 1},
      {PointerPhase::Drag, 810, 1},     {PointerPhase::Drag, 720, 0.5f},  // back at once, no dead zone
      {PointerPhase::Drag, 90, -1},     {PointerPhase::Drag, 180, -0.5f}, {PointerPhase::Up, 300, -0.5f},
      {PointerPhase::Down, 900, -0.5f}, {PointerPhase::Drag, 990, 0},
  };
  for (const Step& s : steps) {
    Pointer(s.phase, s.x);
    SCOPED_TRACE("pointer at " + std::to_string(s.x));
    EXPECT_NEAR(X(), s.groupX, 1e-4f);
    EXPECT_FLOAT_EQ(group->GetNode().Position().y, 5);
    EXPECT_FLOAT_EQ(group->GetNode().Position().z, 3);
  }
}

// The range is 6 units here, so the same 360 px carry the group from -2 to 4: the scale follows
// the bounds, not a fixed number of units per pixel.
TEST_F(PlayerControllerTest, AThirdOfTheScreenCrossesTheWholeRange) {
  controller->_minX = -2;
  controller->_maxX = 4;
  group->GetNode().SetPosition({-2, 5, 3});
  Pointer(PointerPhase::Down, 100);
  Pointer(PointerPhase::Drag, 460);
  EXPECT_NEAR(X(), 4, 1e-4f);
}

// Bounds typed the wrong way round: reported when steering starts, and the group still stays
// between them and follows the drag's direction.
TEST_F(PlayerControllerTest, ReversedBoundsAreReportedAndStillHoldTheGroupBetweenThem) {
  // Captures before the controller exists, since the report comes in its first frame.
  LogCapture log;
  Node& node = engine.scene.CreateNode("Reversed");
  PlayerController& reversed = node.AddComponent<PlayerController>();
  reversed._dragHandler = Ref<DragHandler>(drag);
  reversed._playerGroup = Ref<PlayerGroup>(group);
  reversed._minX = 1;
  reversed._maxX = -1;
  engine.Frame(kDt);
  EXPECT_EQ(log.Count(LogLevel::Error, "_minX (1.000000) is above _maxX (-1.000000)"), 1);
  // The fixture's controller listens to the same surface and moves the same group, so it has to go
  // before the drags or each one would count twice.
  engine.scene.Destroy(controller->GetNode());
  engine.Frame(kDt);

  Pointer(PointerPhase::Down, 540);
  Pointer(PointerPhase::Drag, 630);
  EXPECT_NEAR(X(), 0.5f, 1e-4f);
  // 370 px to the right would add about 2.06 to 0.5, so the group stops at the larger bound; the
  // 1000 px back stop it at the smaller one.
  Pointer(PointerPhase::Drag, 1000);
  EXPECT_NEAR(X(), 1, 1e-4f);
  Pointer(PointerPhase::Drag, 0);
  EXPECT_NEAR(X(), -1, 1e-4f);
}

struct MotionStep {
  PointerPhase phase;
  float x;
  MoveState state;
  int right, left, idle;  // requests so far
};

TEST_F(PlayerControllerTest, EachChangeOfDirectionRequestsItsMotionOnce) {
  // Idle requests made during setup are subtracted, so the idle column starts at 0.
  const int idle0 = Motions("HANG_IDLE_MOVER");
  const MotionStep steps[] = {
      {PointerPhase::Down, 540, MoveState::Idle, 0, 0, 0},
      {PointerPhase::Drag, 540, MoveState::MoveRight, 1, 0, 0},  // no change in x counts as right
      {PointerPhase::Drag, 600, MoveState::MoveRight, 1, 0, 0},
      {PointerPhase::Drag, 700, MoveState::MoveRight, 1, 0, 0},
      {PointerPhase::Drag, 650, MoveState::MoveLeft, 1, 1, 0},
      {PointerPhase::Drag, 600, MoveState::MoveLeft, 1, 1, 0},
      {PointerPhase::Drag, 600, MoveState::MoveRight, 2, 1, 0},
      {PointerPhase::Up, 600, MoveState::Idle, 2, 1, 1},
      {PointerPhase::Down, 600, MoveState::Idle, 2, 1, 1},
      {PointerPhase::Up, 600, MoveState::Idle, 2, 1, 1},  // released without moving: nothing to undo
  };
  // A request is due only when the state changes: 600 and 700 both go right and add nothing, while
  // 650 turns left. Repeating 600 while moving left has a change of 0, which counts as right and
  // so raises that total to 2.
  for (const MotionStep& s : steps) {
    Pointer(s.phase, s.x);
    SCOPED_TRACE("pointer at " + std::to_string(s.x));
    EXPECT_EQ(controller->State(), s.state);
    EXPECT_EQ(Motions("MOVE_RIGHT"), s.right);
    EXPECT_EQ(Motions("MOVE_LEFT"), s.left);
    EXPECT_EQ(Motions("HANG_IDLE_MOVER") - idle0, s.idle);
  }
}

TEST_F(PlayerControllerTest, LockedSteeringIgnoresTouchesWhileTheDownStreamStillPublishes) {
  int downs = 0;
  drag->OnTouchStart().Subscribe([&](const Vec3&) { ++downs; }).AddTo(drag->GetNode());
  // The group hangs at local 0, so it moves to 0.3 with the pole. The 90 px drag then takes it to
  // about 0.8, away from the place Lock must return it to.
  body->SetPosition({0.3f, 5, 3});
  Pointer(PointerPhase::Down, 540);
  Pointer(PointerPhase::Drag, 630);
  ASSERT_EQ(controller->State(), MoveState::MoveRight);
  const int idle0 = Motions("HANG_IDLE_MOVER");

  controller->Lock();
  EXPECT_FALSE(controller->IsCanControl);
  EXPECT_EQ(controller->State(), MoveState::Idle);
  EXPECT_EQ(Motions("HANG_IDLE_MOVER") - idle0, 1) << "back to the idle motion";
  test::ExpectNear(group->GetNode().Position(), {0.3f, 5, 3});  // centred on its pole

  // A full gesture while locked, after the release of the press that Lock cut short. The surface
  // reports the second press, yet the 440 px to the left neither move the group nor request a
  // motion.
  Pointer(PointerPhase::Up, 630);
  Pointer(PointerPhase::Down, 540);
  Pointer(PointerPhase::Drag, 100);
  Pointer(PointerPhase::Up, 100);
  EXPECT_EQ(downs, 2);
  EXPECT_NEAR(X(), 0.3f, 1e-5f);
  EXPECT_EQ(Motions("MOVE_LEFT"), 0);
  EXPECT_EQ(Motions("HANG_IDLE_MOVER") - idle0, 1);

  controller->Lock();  // idle already: no second request
  EXPECT_EQ(Motions("HANG_IDLE_MOVER") - idle0, 1);
}

TEST_F(PlayerControllerTest, ResetCentresTheGroupInTheWorldAndSteersAgain) {
  body->SetPosition({0.3f, 5, 3});
  // World x is now 0.5, and the 40 px drag to the left leaves a motion for Lock to end before the
  // requests are counted.
  group->GetNode().SetLocalPosition({0.2f, 0, 0});
  Pointer(PointerPhase::Down, 540);
  Pointer(PointerPhase::Drag, 500);
  controller->Lock();
  const std::size_t anims = engine.trace.RecordsOfType("anim").size();

  controller->Reset();
  EXPECT_TRUE(controller->IsCanControl);
  EXPECT_EQ(controller->State(), MoveState::Idle);
  // Centred on world x 0 although the pole is at 0.3, unlike Lock, which centres on the pole.
  test::ExpectNear(group->GetNode().Position(), {0, 5, 3});
  EXPECT_EQ(engine.trace.RecordsOfType("anim").size(), anims) << "no motion is requested";

  Pointer(PointerPhase::Down, 540);
  // 36 px are 0.2 units, measured from the new centre.
  Pointer(PointerPhase::Drag, 576);
  EXPECT_NEAR(X(), 0.2f, 1e-4f);
}

TEST_F(PlayerControllerTest, SteeringStopsWithTheControllersNode) {
  // The drag surface lives on and keeps publishing, so the controller's subscriptions must end
  // with its node. Otherwise the 180 px drag would move the group by 1.
  engine.scene.Destroy(controller->GetNode());
  engine.Frame(kDt);
  Pointer(PointerPhase::Down, 540);
  Pointer(PointerPhase::Drag, 720);
  EXPECT_FLOAT_EQ(X(), 0);
  EXPECT_EQ(Motions("MOVE_RIGHT"), 0);
}

TEST_F(PlayerControllerTest, SteeringStopsWithTheControllerItselfOnALiveNode) {
  Node& node = controller->GetNode();
  // Only the component goes here. A subscription that lasted as long as the node would call into
  // the freed controller on the next touch.
  engine.scene.Destroy(*controller);
  engine.Frame(kDt);  // the controller's memory is freed; its node lives on
  ASSERT_TRUE(node.IsAlive());
  Pointer(PointerPhase::Down, 540);
  Pointer(PointerPhase::Drag, 720);
  EXPECT_FLOAT_EQ(X(), 0);
  EXPECT_EQ(Motions("MOVE_RIGHT"), 0);
}

// The element covers the left half of the screen only.
class PlayerControllerHalfScreen : public PlayerControllerTest {
 protected:
  void SetUp() override { Build({0, 0}, {0.5f, 1}); }
};

TEST_F(PlayerControllerHalfScreen, APressSteersUntilItLiftsWhereverItStartsOrGoes) {
  Pointer(PointerPhase::Down, 270);
  Pointer(PointerPhase::Drag, 360);
  EXPECT_NEAR(X(), 0.5f, 1e-4f);
  // From 0.5, the 240 px would add 1.33, so the group is held at 1. The 180 px back to 420 then
  // bring it to 0.
  Pointer(PointerPhase::Drag, 600);  // off the element: still steering
  EXPECT_FALSE(drag->isEntering);
  EXPECT_NEAR(X(), 1, 1e-4f);
  Pointer(PointerPhase::Drag, 420);
  EXPECT_NEAR(X(), 0, 1e-4f);
  const int idle0 = Motions("HANG_IDLE_MOVER");
  Pointer(PointerPhase::Up, 420);
  EXPECT_EQ(controller->State(), MoveState::Idle);
  EXPECT_EQ(Motions("HANG_IDLE_MOVER"), idle0 + 1);
  // A press on nothing (the right half) is the steering surface's too.
  Pointer(PointerPhase::Down, 800);
  Pointer(PointerPhase::Drag, 890);
  EXPECT_NEAR(X(), 0.5f, 1e-4f);
}

// DragHandler alone: which pointer events reach which stream.
TEST(DragHandlerTest, DragsAndTheReleaseOfAPressArePublishedWhereverThePointerGoes) {
  Engine engine;
  DragHandler& handler = engine.scene.CreateNode("Drag").AddComponent<DragHandler>();
  std::string heard;
  std::vector<Subscription> subs;
  // Each event heard adds its stream's letter and its whole x to one string, which records both
  // the order and the origin of what was published.
  auto listen = [&](Observable<Vec3>& stream, char tag) {
    subs.push_back(stream.Subscribe([&heard, tag](const Vec3& p) {
      EXPECT_EQ(p.z, 0);
      heard += tag;
      heard += std::to_string(static_cast<int>(p.x));
    }));
  };
  listen(handler.OnTouchStart(), 'D');
  listen(handler.OnTouchMove(), 'M');
  listen(handler.OnTouchEnd(), 'U');
  listen(handler.OnTouchEnter(), 'N');
  listen(handler.OnTouchExit(), 'X');
  auto at = [](float x) {
    PointerEventData e;
    e.position = {x, 7};
    return e;
  };
  EXPECT_FALSE(handler.isEntering);
  handler.OnDrag(at(1));  // no press yet
  handler.OnPointerUp(at(2));
  handler.OnPointerDown(at(3));
  handler.OnDrag(at(4));
  handler.OnPointerExit(at(5));
  handler.OnDrag(at(6));
  handler.OnPointerUp(at(7));
  handler.OnPointerEnter(at(8));
  handler.OnDrag(at(9));  // hovering, not pressed
  handler.OnPointerUp(at(10));
  // Drag 1 and release 2 come before a press and are dropped. Leaving at 5 does not end the press,
  // so 6 and 7 still arrive; after release 7, entering at 8 is published but does not start a
  // press, so 9 and 10 are dropped.
  EXPECT_EQ(heard, "D3M4X5M6U7N8");
  EXPECT_TRUE(handler.isEntering);
}

}  // namespace
}  // namespace sky
