/*
 * Checks collider volumes by their effect in the physics step: a trigger on the Gem layer and a
 * kinematic probe on the Member layer are placed, a frame is run, and the probe's recorded
 * contacts are counted. Small probes set just inside or just outside an expected surface locate
 * it. The table builds its shapes from small factories that can be nested, and each case gets a
 * fixture of its own. The last test leaves the simulation aside and reads the colliders' and
 * Rigidbody's registered fields.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/physics/PhysicsTestSupport.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky::test {
namespace {

// Where a volume is: a tiny probe placed at a point touches it or not.
TEST(ColliderShapeTest, VolumesSitWhereTheirNodeCentreSizeAndScalePutThem) {
  struct Case {
    const char* name;
    std::function<void(PhysicsFixture&, Node& parent)> build;  // makes a trigger on layer Gem
    Vec3 probe;
    bool touches;
    float probeRadius = 0.02f;
  };
  auto box = [](Vec3 size, Vec3 centre = Vec3(0)) {
    // Copies size and centre, because the returned builder is stored in the table and runs long
    // after this call has ended.
    return [=](PhysicsFixture& f, Node& parent) {
      f.Make<BoxCollider>(
          "v", Vec3(0), kGem, true, Body::None,
          [&](BoxCollider& b) {
            b.SetSize(size);
            b.SetCenter(centre);
          },
          &parent);
    };
  };
  // Radius 0.5 and height 3 for every direction. A probe at 1.4 touches only along the capsule's
  // own axis; at 0.6 to the side it reaches in to 0.58 and misses.
  auto capsule = [](CapsuleDirection dir) {
    return [=](PhysicsFixture& f, Node& parent) {
      f.Make<CapsuleCollider>(
          "v", Vec3(0), kGem, true, Body::None,
          [&](CapsuleCollider& c) {
            c.SetRadius(0.5f);
            c.SetHeight(3);
            c.SetDirection(dir);
          },
          &parent);
    };
  };
  // Wraps another builder and sets scale and rotation on the parent only, so the collider has to
  // pick them up from its ancestor. The parent's position is left as the loop set it.
  auto scaled = [](Vec3 scale, Vec3 euler, std::function<void(PhysicsFixture&, Node&)> inner) {
    return [=](PhysicsFixture& f, Node& parent) {
      parent.SetLocalScale(scale);
      parent.SetLocalEulerAngles(euler);
      inner(f, parent);
    };
  };
  auto sphere = [](float r) {
    return [=](PhysicsFixture& f, Node& parent) {
      f.Make<SphereCollider>(
          "v", Vec3(0), kGem, true, Body::None, [&](SphereCollider& s) { s.SetRadius(r); }, &parent);
    };
  };
  // Probe positions follow from half sizes: a 2 wide box reaches 1 from its centre, so 0.9
  // touches. A centre at y 1 under a y scale of 2 moves to 2 and the half height grows to 1, so
  // the top is at 3 and 2.8 is inside. A quarter turn about y lays the 4 long side along z,
  // reaching 2. A sphere takes the largest axis scale, here 2, in all directions.
  const Case cases[] = {
      {"box inside along x", box(Vec3(2, 1, 1)), Vec3(0.9f, 0, 0), true},
      {"box outside along y", box(Vec3(2, 1, 1)), Vec3(0, 0.7f, 0), false},
      {"box centre moves it", box(Vec3(1), Vec3(0, 2, 0)), Vec3(0, 2.3f, 0), true},
      {"box centre leaves the origin", box(Vec3(1), Vec3(0, 2, 0)), Vec3(0), false},
      {"parent scale stretches a box", scaled(Vec3(3, 1, 1), Vec3(0), box(Vec3(1))), Vec3(1.4f, 0, 0), true},
      {"scale stretches the centre", scaled(Vec3(1, 2, 1), Vec3(0), box(Vec3(1), Vec3(0, 1, 0))), Vec3(0, 2.8f, 0),
       true},
      {"rotation turns a box", scaled(Vec3(1), Vec3(0, 90, 0), box(Vec3(4, 1, 1))), Vec3(0, 0, 1.9f), true},
      {"rotated box is narrow across", scaled(Vec3(1), Vec3(0, 90, 0), box(Vec3(4, 1, 1))), Vec3(1.9f, 0, 0), false},
      {"largest scale axis scales a sphere", scaled(Vec3(1, 2, 1), Vec3(0), sphere(1)), Vec3(1.9f, 0, 0), true},
      {"scaled sphere ends", scaled(Vec3(1, 2, 1), Vec3(0), sphere(1)), Vec3(2.1f, 0, 0), false},
      {"capsule along y, its end", capsule(CapsuleDirection::Y), Vec3(0, 1.4f, 0), true},
      {"capsule along y, beside", capsule(CapsuleDirection::Y), Vec3(0.6f, 0, 0), false},
      {"capsule along x, its end", capsule(CapsuleDirection::X), Vec3(1.4f, 0, 0), true},
      {"capsule along x, above", capsule(CapsuleDirection::X), Vec3(0, 1.4f, 0), false},
      {"capsule along z, its end", capsule(CapsuleDirection::Z), Vec3(0, 0, -1.4f), true},
      {"negative sizes count by size", box(Vec3(-2, 1, 1)), Vec3(0.9f, 0, 0), true},
      // Closer than Bullet's contact margin but apart: a contact point, yet no touch.
      {"a near miss is no touch", box(Vec3(2)), Vec3(2.005f, 0, 0), false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    Node& parent = f.engine.scene.CreateNode("parent");
    parent.SetPosition(Vec3(10, 0, 0));  // away from the origin, so world and local differ
    c.build(f, parent);
    // Not a child of the parent, so the case's scale and rotation do not move the probe; its
    // offset is added in world axes.
    Node& probe = f.Sphere("probe", Vec3(10, 0, 0) + c.probe, kMember, true, Body::Kinematic, c.probeRadius);
    f.Frames(1);
    EXPECT_EQ(PhysicsFixture::Rec(probe).count, c.touches ? 1 : 0);
  }
}

TEST(ColliderShapeTest, ResizingAtRunTimeTakesEffectAtTheNextStep) {
  PhysicsFixture f;
  Node& gem = f.Box("gem", Vec3(0), Vec3(1), kGem, true);
  Node& probe = f.Sphere("probe", Vec3(1.5f, 0, 0), kMember, true, Body::Kinematic, 0.1f);
  // These frames first prove that the two are apart: the box ends at 0.5 and the probe begins at
  // 1.4. The resized box reaches 2 and covers the probe, although neither node has moved.
  f.Frames(2);
  ASSERT_EQ(PhysicsFixture::Rec(probe).count, 0);
  gem.GetComponent<BoxCollider>()->SetSize(Vec3(4, 1, 1));
  f.Frames(1);
  EXPECT_EQ(PhysicsFixture::Rec(probe).count, 1);
}

TEST(ColliderShapeTest, ComponentsAreRegisteredWithTheirDataFields) {
  struct Case {
    const char* type;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"BoxCollider", {"_isTrigger", "_center", "_size"}},
      {"SphereCollider", {"_isTrigger", "_center", "_radius"}},
      {"CapsuleCollider", {"_isTrigger", "_center", "_radius", "_height", "_direction"}},
      {"Rigidbody", {"_mass", "_isKinematic", "_useGravity", "_freezeRotation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const TypeInfo* info = ComponentRegistry::Global().Find(std::string_view(c.type));
    ASSERT_NE(info, nullptr);
    std::vector<std::string> names;
    for (const FieldInfo& fi : info->fields) names.push_back(fi.name);
    // Compares whole lists, so a field that is added, renamed or moved to another place fails here
    // too.
    EXPECT_EQ(names, c.fields);
  }
  // A field written through the description lands in the component.
  const TypeInfo* box = ComponentRegistry::Global().Find(std::string_view("BoxCollider"));
  // The component is made without a node. Its fields are then reached by untyped pointers, so each
  // cast has to name the exact type of the field; reading back through the accessors shows that
  // the writes landed.
  std::unique_ptr<Component> made = box->create();
  *static_cast<bool*>(box->FindField("_isTrigger")->member(box->self(*made))) = true;
  *static_cast<Vec3*>(box->FindField("_size")->member(box->self(*made))) = Vec3(1, 2, 3);
  auto& b = static_cast<BoxCollider&>(*made);
  EXPECT_TRUE(b.IsTrigger());
  EXPECT_EQ(b.Size(), Vec3(1, 2, 3));
}

}  // namespace
}  // namespace sky::test
