/*
 * Checks how node trees are made at run time: Spawn builds them from template files and Clone from
 * live nodes. The questions are the same for both: whether references point into the new copy,
 * which pose it gets, when its components wake and start, and what is left behind on failure. A
 * successful call returns the new root with its active components already awake, while Start waits
 * for a later frame. A failed call returns null, logs an error and leaves the scene as it was.
 * Spawn tests read fixture templates under probe/, and Clone tests build their tree in code.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/data/DataTestComponents.h"
#include "platform/data/Spawn.h"
#include "platform/data/TemplateLibrary.h"

namespace sky {
namespace {

using test::Probe;
using test::ProbeBox;
using test::ProbeMarker;
using test::ProbeMode;

// Poses pass through float rotations and parent transforms, so they are compared per axis with a
// small tolerance instead of exactly.
void ExpectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}
// A quaternion and its negative are the same rotation, hence the absolute value. The dot product
// of unit quaternions is the cosine of half the angle between them, so this tolerance accepts a
// difference of up to about 1.6 degrees.
void ExpectSameRotation(const Quat& a, const Quat& b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-4f); }

class SpawnTest : public testing::Test {
 protected:
  void SetUp() override {
    test::RegisterDataTestComponents();
    engine.dataDir = SKY_FIXTURES_DIR "/data";
  }
  Engine engine;
};

// Spawns the template twice because a single copy could not show references leaking from one copy
// into another.
TEST_F(SpawnTest, TwoCopiesOfATemplateEachReferToThemselves) {
  // Capture starts before the first spawn, so that a layer record written while building would be
  // seen by the last check.
  engine.trace.Capture();
  Node* a = Spawn(engine, {"probe/pair"});
  Node* b = Spawn(engine, {"probe/pair"});
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);
  for (Node* copy : {a, b}) {
    SCOPED_TRACE(copy == a ? "first copy" : "second copy");
    Node* left = copy->Find("Left");
    Node* right = copy->Find("Right");
    ASSERT_TRUE(left && right);
    Probe* root = copy->GetComponent<Probe>();
    EXPECT_EQ(root->_target.Get(), left);
    EXPECT_EQ(root->_peer.Get(), right->GetComponent<Probe>());
    EXPECT_EQ(left->GetComponent<Probe>()->_peer.Get(), root);
    ASSERT_EQ(root->_points.size(), 3u);
    EXPECT_EQ(root->_points[0].Get(), left);
    EXPECT_EQ(root->_points[1].Get(), copy) << "\"\" is the file's root";
    EXPECT_FALSE(root->_points[2]) << "null is an empty reference";
    // The node's own data.
    ExpectNear(copy->Position(), Vec3(1, 2, 3));
    ExpectSameRotation(copy->Rotation(), EulerToQuat(Vec3(0, 90, 0)));
    EXPECT_EQ(right->Layer(), 6) << "\"Member\" from the data dir's physics.json";
    EXPECT_FALSE(right->ActiveSelf());
    EXPECT_FALSE(right->GetComponent<Probe>()->Enabled());
    EXPECT_EQ(right->GetComponent<Probe>()->_label, "right");
    EXPECT_EQ(left->GetComponent<Probe>()->_label, "default") << "unlisted fields keep their defaults";
  }
  EXPECT_TRUE(engine.trace.RecordsOfType("layer").empty()) << "building is not a layer change";
}

// Spawns a copy of a template in its first per-frame step and keeps it.
class Spawner : public Component {
 public:
  Node* spawned = nullptr;
  // Taken right after Spawn returns, still inside Update. Read after the frame, it could not tell
  // a wake inside the call from one later in the same frame.
  bool awokeInsideSpawn = false;
  void Update() override {
    // Update runs every frame; without this check the second frame would replace the copy whose
    // Start is being counted.
    if (spawned) return;
    spawned = Spawn(GetEngine(), {"probe/pair"});
    Probe* p = spawned->GetComponent<Probe>();
    awokeInsideSpawn = p->awoke && p->targetSetAtAwake && p->starts == 0;
  }
};

TEST_F(SpawnTest, CreationStepsRunInsideTheSpawnCallWithTheDataInPlaceAndFirstFrameStepsOnTheNextFrame) {
  Spawner& spawner = engine.scene.CreateNode("spawner").AddComponent<Spawner>();
  engine.Frame(1 / 60.f);
  ASSERT_TRUE(spawner.spawned);
  EXPECT_TRUE(spawner.awokeInsideSpawn) << "Awake ran inside Spawn and already saw its references";
  Probe* root = spawner.spawned->GetComponent<Probe>();
  EXPECT_EQ(root->starts, 0) << "no Start in the frame of the spawn";
  Probe* right = spawner.spawned->Find("Right")->GetComponent<Probe>();
  EXPECT_FALSE(right->awoke) << "an inactive node does not wake";
  engine.Frame(1 / 60.f);
  EXPECT_EQ(root->starts, 1);
}

// A pose passed to Spawn is in world space even with a parent. Without one, the position stored in
// the template is taken as local to the parent.
TEST_F(SpawnTest, AtAGivenWorldPoseOrAtItsOwnPoseUnderAParent) {
  Node& parent = engine.scene.CreateNode("parent");
  parent.SetPosition(Vec3(10, 0, 0));
  parent.SetEulerAngles(Vec3(0, 90, 0));
  const Quat rot = EulerToQuat(Vec3(0, 45, 0));
  // The parent is moved and turned, so a pose wrongly taken as local would not end up at (0, 0,
  // 5).
  Node* placed = Spawn(engine, {"probe/pair"}, Vec3(0, 0, 5), rot, &parent);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->Parent(), &parent);
  ExpectNear(placed->Position(), Vec3(0, 0, 5));
  ExpectSameRotation(placed->Rotation(), rot);
  // Left lies one unit along the root's negative x axis, so its offset has to turn with the given
  // rotation.
  ExpectNear(placed->Find("Left")->Position(), Vec3(0, 0, 5) + rot * Vec3(-1, 0, 0));

  Node* own = Spawn(engine, {"probe/pair"}, &parent);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Parent(), &parent);
  ExpectNear(own->LocalPosition(), Vec3(1, 2, 3));
  ExpectNear(own->Position(), parent.TransformPoint(Vec3(1, 2, 3)));
}

// Block contains an instance of another template. Overrides may change fields, add components and
// children, and reach nodes deeper inside; what they don't mention must survive.
TEST_F(SpawnTest, ANestedTemplateTakesItsOverridesAndKeepsTheRest) {
  Node* block = Spawn(engine, {"probe/block"});
  ASSERT_TRUE(block);
  Node* poll = block->Find("Poll");
  ASSERT_TRUE(poll) << "the instance is renamed";
  Node* body = poll->Find("Body");
  ASSERT_TRUE(body);
  ExpectNear(poll->LocalPosition(), Vec3(0, 2, 0));
  ExpectNear(body->LocalPosition(), Vec3(0, 1, 0));
  Probe* pole = poll->GetComponent<Probe>();
  EXPECT_FLOAT_EQ(pole->_speed, 5) << "overridden";
  EXPECT_EQ(pole->_label, "pole") << "kept from the nested template";
  EXPECT_EQ(pole->_target.Get(), body) << "the nested template's own reference, aimed at this copy";
  EXPECT_EQ(body->GetComponent<ProbeMarker>()->_tag, 9) << "override of a node inside the nested template";
  // Exactly one marker: the override adds it to the instance's root, apart from the one on Body.
  ASSERT_EQ(poll->GetComponents<ProbeMarker>().size(), 1u) << "a type the root did not have is added";
  EXPECT_EQ(poll->GetComponent<ProbeMarker>()->_tag, 3);
  EXPECT_TRUE(poll->Find("Extra")) << "children are added under the instance";
  Probe* outer = block->GetComponent<Probe>();
  EXPECT_EQ(outer->_target.Get(), body) << "a path through the nested template";
  EXPECT_EQ(outer->_peer.Get(), pole);
  EXPECT_EQ(outer->_spawn.name, "probe/leaf");
}

// Here the root of the file is itself an instance of another template. Name, layer and enabled
// state come out as the variant's, while the label stays and the target leads to this copy's own
// Body.
TEST_F(SpawnTest, ATemplateMayBeAVariantOfAnother) {
  Node* v = Spawn(engine, {"probe/variant"});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Name(), "Variant");
  EXPECT_EQ(v->Layer(), 9);
  Probe& p = *v->GetComponent<Probe>();
  EXPECT_FALSE(p.Enabled());
  EXPECT_EQ(p._label, "pole");
  EXPECT_EQ(p._target.Get(), v->Find("Body"));
  ASSERT_EQ(p._stages.size(), 1u);
  EXPECT_EQ(p._stages[0].EndRewardCapacityCount, 2);
}

TEST_F(SpawnTest, EveryFieldKindIsReadFromData) {
  Node* n = Spawn(engine, {"probe/every_field"});
  ASSERT_TRUE(n);
  const Probe& p = *n->GetComponent<Probe>();
  EXPECT_EQ(n->Layer(), 9);
  ExpectNear(n->LocalScale(), Vec3(2, 2, 2));
  EXPECT_TRUE(p._flag);
  // The smallest 32-bit int. It is written as a subtraction because 2147483648 does not fit an
  // int, so negating it would not give an int constant.
  EXPECT_EQ(p._count, -2147483647 - 1);
  EXPECT_FLOAT_EQ(p._speed, 3);
  EXPECT_EQ(p._label, "héllo \"q\"");
  ExpectNear(p._offset, Vec3(1, 2.5f, -3));
  EXPECT_EQ(p._color, (Color{0.1f, 0.2f, 0.3f, 1.0f})) << "three numbers: opaque";
  EXPECT_EQ(p._mode, ProbeMode::Fly);
  EXPECT_EQ(p._shape.Get(), n->Find("Shape")->GetComponent<ProbeBox>()) << "a subtype through its base";
  ASSERT_EQ(p._colors.size(), 2u);
  EXPECT_EQ(p._colors[0], (Color{1, 0, 0, 0.5f}));
  ASSERT_EQ(p._stages.size(), 2u);
  ASSERT_EQ(p._stages[0].Events.size(), 2u);
  EXPECT_EQ(p._stages[0].Events[0]._Type, ProbeMode::Run);
  EXPECT_EQ(p._stages[0].Events[0]._Block.name, "probe/leaf");
  EXPECT_EQ(p._stages[0].Events[1]._Type, ProbeMode::Fly) << "an enum by number";
  ExpectNear(p._stages[0].Events[1]._CreateOffset, Vec3(0, 1, 0));
  EXPECT_EQ(p._stages[0].EndRewardCapacityCount, 5) << "record defaults stay";
  EXPECT_EQ(p._stages[1].EndRewardCapacityCount, 1);
  EXPECT_TRUE(p._stages[1].Events.empty());
  ExpectNear(p._step._CreateOffset, Vec3(0, 0, 2));
}

// Three ways to fail, each with its own message logged once: a file that cannot be read, an empty
// reference, and a name that is refused.
TEST_F(SpawnTest, AMissingTemplateSpawnsNothingAndSaysWhy) {
  LogCapture logs;
  EXPECT_EQ(Spawn(engine, {"probe/nowhere"}), nullptr);
  EXPECT_EQ(Spawn(engine, {""}), nullptr);
  EXPECT_EQ(Spawn(engine, {"../data/templates/probe/leaf"}), nullptr) << "names never leave the data dir";
  EXPECT_TRUE(engine.scene.Roots().empty());
  EXPECT_EQ(logs.Count(LogLevel::Error, "templates/probe/nowhere.json: cannot read"), 1);
  EXPECT_EQ(logs.Count(LogLevel::Error, "Spawn: the template reference is empty"), 1);
  EXPECT_EQ(logs.Count(LogLevel::Error, "invalid template name \"../data/templates/probe/leaf\""), 1);
}

// The tree has references of each kind: down to a child, up to the parent, to the root itself, out
// of the tree, and null.
class CloneTest : public SpawnTest {
 protected:
  // Outside <- Root(Probe) -> Child(Probe, inactive Grandchild with a disabled Probe)
  void SetUp() override {
    SpawnTest::SetUp();
    outside = &engine.scene.CreateNode("Outside");
    outsideProbe = &outside->AddComponent<Probe>();
    // Holder is moved and turned so that Root's world pose differs from its local one. Otherwise a
    // clone that copied the local pose would pass the pose test.
    holder = &engine.scene.CreateNode("Holder");
    holder->SetPosition(Vec3(0, 5, 0));
    holder->SetEulerAngles(Vec3(0, 30, 0));
    root = &engine.scene.CreateNode("Root", holder);
    root->SetLocalPosition(Vec3(1, 0, 0));
    child = &engine.scene.CreateNode("Child", root);
    grandchild = &engine.scene.CreateNode("Grandchild", child);
    grandchild->SetActive(false);
    grandchild->InitLayer(8);
    Probe& r = root->AddComponent<Probe>();
    Probe& c = child->AddComponent<Probe>();
    Probe& g = grandchild->AddComponent<Probe>();
    g.SetEnabled(false);
    r._target = child;
    r._peer = outsideProbe;
    r._points = {child, outside, root, nullptr};
    r._mode = ProbeMode::Run;
    r._label = "root";
    r._stages = {test::ProbeStage{{test::ProbeStep{ProbeMode::Fly, {"probe/leaf"}, Vec3(0, 1, 0)}}, 3}};
    c._peer = &r;
    c._target = outside;
  }
  // Plain pointers to nodes the scene made; they don't own them.
  Node *outside, *holder, *root, *child, *grandchild;
  Probe* outsideProbe;
};

// A reference to something inside the copied tree must lead to its counterpart in the copy, and
// one to something outside must stay. So _points {child, outside, root, null} becomes {copyChild,
// outside, copy, null}.
TEST_F(CloneTest, ReferencesIntoTheCopiedTreeAreRemappedAndOthersKept) {
  Node* copy = Clone(*root);
  ASSERT_TRUE(copy);
  Node* copyChild = copy->Find("Child");
  ASSERT_TRUE(copyChild && copyChild != child);
  Probe& r = *copy->GetComponent<Probe>();
  Probe& c = *copyChild->GetComponent<Probe>();
  EXPECT_EQ(r._target.Get(), copyChild);
  EXPECT_EQ(r._peer.Get(), outsideProbe) << "outside the copied tree: kept";
  ASSERT_EQ(r._points.size(), 4u);
  EXPECT_EQ(r._points[0].Get(), copyChild);
  EXPECT_EQ(r._points[1].Get(), outside);
  EXPECT_EQ(r._points[2].Get(), copy);
  EXPECT_FALSE(r._points[3]);
  EXPECT_EQ(c._peer.Get(), &r);
  EXPECT_EQ(c._target.Get(), outside);
  EXPECT_EQ(r._mode, ProbeMode::Run);
  EXPECT_EQ(r._label, "root");
  ASSERT_EQ(r._stages.size(), 1u);
  EXPECT_EQ(r._stages[0].EndRewardCapacityCount, 3);
  EXPECT_EQ(r._stages[0].Events.at(0)._Block.name, "probe/leaf");
  // The original is untouched.
  EXPECT_EQ(root->GetComponent<Probe>()->_target.Get(), child);
  // Flags, layers and steps.
  Node* copyGrand = copyChild->Find("Grandchild");
  ASSERT_TRUE(copyGrand);
  EXPECT_FALSE(copyGrand->ActiveSelf());
  EXPECT_EQ(copyGrand->Layer(), 8);
  EXPECT_FALSE(copyGrand->GetComponent<Probe>()->Enabled());
  // Clone wakes components as Spawn does: only after the fields are in place, with Start left for
  // a frame.
  EXPECT_TRUE(r.awoke && r.targetSetAtAwake) << "Awake inside Clone, fields already copied";
  EXPECT_EQ(r.starts, 0);
}

// Cloned without a parent, the copy becomes a root but keeps the original's world pose, not its
// pose under Holder.
TEST_F(CloneTest, KeepsTheWorldPoseAsARootOrTakesTheGivenOneUnderAParent) {
  Node* asRoot = Clone(*root);
  ASSERT_TRUE(asRoot);
  EXPECT_EQ(asRoot->Parent(), nullptr);
  ExpectNear(asRoot->Position(), root->Position());
  ExpectSameRotation(asRoot->Rotation(), root->Rotation());

  // As a rail line is copied beside the original: world position plus an offset, same rotation.
  const Vec3 offset(0, 0.25f, 0);
  // Holder is turned, so the position only comes out right if it is read as world space.
  Node* beside = Clone(*root, root->Position() + offset, root->Rotation(), holder);
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->Parent(), holder);
  ExpectNear(beside->Position(), root->Position() + offset);
  ExpectNear(beside->Find("Child")->Position(), child->Position() + offset);
  ExpectSameRotation(beside->Rotation(), root->Rotation());
}

// The unregistered component sits on the deepest node. A clone that built nodes while walking down
// would have made Root and Child before meeting it, and the counts would differ.
TEST_F(CloneTest, AComponentOfAnUnregisteredTypeStopsTheCopyBeforeAnythingIsBuilt) {
  grandchild->AddComponent<test::Unlisted>();
  const std::size_t roots = engine.scene.Roots().size();
  const std::size_t components = engine.scene.AllComponents().size();
  LogCapture logs;
  EXPECT_EQ(Clone(*root), nullptr);
  EXPECT_EQ(engine.scene.Roots().size(), roots);
  EXPECT_EQ(engine.scene.AllComponents().size(), components);
  // The message names both the node being cloned and the one that holds the component, each by its
  // full path.
  EXPECT_EQ(logs.Count(LogLevel::Error, "Clone: cannot copy \"Holder/Root\": node \"Holder/Root/Child/Grandchild\""),
            1);
}

// Covers parents that cannot take the copy, through both the pose and the no-pose form of Clone.
TEST_F(CloneTest, AParentInsideTheOriginalOrDestroyedCopiesNothing) {
  Node* doomed = &engine.scene.CreateNode("Doomed");
  engine.scene.Destroy(*doomed);
  struct Case {
    const char* name;
    Node* parent;
    const char* error;
  };
  const Case cases[] = {
      {"itself", root, "under itself or its descendant"},
      {"its child", child, "under itself or its descendant"},
      {"a destroyed node", doomed, "under a destroyed node"},
  };
  // The log capture is new for each case, and the two calls log one error each, hence the count of
  // 2. Root is the parent in one case and Child in another, so the child count would reveal a copy
  // left under Child.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t components = engine.scene.AllComponents().size();
    const std::size_t children = child->ChildCount();
    LogCapture logs;
    EXPECT_EQ(Clone(*root, c.parent), nullptr);
    EXPECT_EQ(Clone(*root, Vec3(0), kIdentity, c.parent), nullptr);
    EXPECT_EQ(engine.scene.AllComponents().size(), components);
    EXPECT_EQ(child->ChildCount(), children);
    EXPECT_EQ(logs.Count(LogLevel::Error, c.error), 2);
  }
  engine.RunFrames(2);  // nothing half-built is left for the frame steps to reach
}

// Spawn follows the same rule as Clone for a destroyed parent. The two frames at the end let the
// pending destruction and the frame steps run after the refused call.
TEST_F(SpawnTest, UnderADestroyedParentSpawnsNothing) {
  Node& parent = engine.scene.CreateNode("Parent");
  engine.scene.Destroy(parent);
  const std::size_t components = engine.scene.AllComponents().size();
  LogCapture logs;
  EXPECT_EQ(Spawn(engine, {"probe/leaf"}, &parent), nullptr);
  EXPECT_EQ(engine.scene.AllComponents().size(), components);
  EXPECT_EQ(logs.Count(LogLevel::Error, "under a destroyed node"), 1);
  engine.RunFrames(2);
}

}  // namespace
}  // namespace sky
