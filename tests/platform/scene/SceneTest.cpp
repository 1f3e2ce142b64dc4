#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// Records every step it runs into a shared log, tagged with its name.
std::vector<std::string>* g_steps = nullptr;

class Recorder : public Component {
 public:
  std::string tag;
  void Awake() override { Log("awake"); }
  void Start() override { Log("start"); }
  void Update() override { Log("update"); }
  void LateUpdate() override { Log("late"); }
  void OnDestroy() override { Log("destroy"); }

 private:
  void Log(const char* step) {
    if (g_steps) g_steps->push_back(tag + ":" + step);
  }
};

// Spawns a Recorder on a new node during its first update.
class Spawner : public Component {
 public:
  void Update() override {
    // Update runs on each frame; without the flag the second frame would spawn again and add a
    // second "spawned:awake" to the log.
    if (done) return;
    done = true;
    Scene::BuildScope scope(GetScene());  // as spawning does: the copy is whole before it wakes
    auto& r = GetScene().CreateNode("spawned").AddComponent<Recorder>();
    // The scope ends with this function, after the tag is set, so the awake step already reads
    // "spawned".
    r.tag = "spawned";
  }
  bool done = false;
};

class SceneTest : public testing::Test {
 protected:
  void SetUp() override { g_steps = &steps; }
  // TearDown runs before the fixture's members are destroyed, and steps, declared after engine,
  // goes first. Clearing the pointer stops recorders that are destroyed along with the engine from
  // writing to a vector that is gone.
  void TearDown() override { g_steps = nullptr; }
  // Sets the tag only after AddComponent returns, so an awake step is logged under it only if
  // waking is held back, by a BuildScope or an inactive node.
  Recorder& Add(Node& n, const std::string& tag) {
    auto& r = n.AddComponent<Recorder>();
    r.tag = tag;
    return r;
  }
  Engine engine;
  std::vector<std::string> steps;
};

TEST_F(SceneTest, BuildScopeRunsEveryCreationStepBeforeAnyFirstFrameStep) {
  {
    Scene::BuildScope scope(engine.scene);
    Add(engine.scene.CreateNode("a"), "a");
    Add(engine.scene.CreateNode("b"), "b");
    EXPECT_TRUE(steps.empty()) << "no creation step inside the build";
  }
  engine.Frame(1 / 60.f);
  const std::vector<std::string> expected{"a:awake",  "b:awake",  "a:start", "b:start",
                                          "a:update", "b:update", "a:late",  "b:late"};
  EXPECT_EQ(steps, expected);
}

TEST_F(SceneTest, ComponentSpawnedDuringAFrameStartsOnTheNextFrame) {
  engine.scene.CreateNode("spawner").AddComponent<Spawner>();
  engine.Frame(1 / 60.f);  // spawner starts, then spawns in its update
  ASSERT_EQ(steps, (std::vector<std::string>{"spawned:awake"})) << "awake runs inside the spawn";
  steps.clear();
  engine.Frame(1 / 60.f);
  EXPECT_EQ(steps, (std::vector<std::string>{"spawned:start", "spawned:update", "spawned:late"}));
}

TEST_F(SceneTest, DestroyedNodeReadsAbsentAtOnceAndRunsNoMoreSteps) {
  Node& n = engine.scene.CreateNode("doomed");
  Node& child = engine.scene.CreateNode("child", &n);
  // The recorder sits on the child, so its destroy step shows that destroying a node reaches down
  // the tree.
  Recorder& r = Add(child, "c");
  Ref<Recorder> ref(r);
  Ref<Node> nodeRef(n);
  engine.Frame(1 / 60.f);
  steps.clear();
  engine.scene.Destroy(n);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(nodeRef);
  EXPECT_EQ(steps, (std::vector<std::string>{"c:destroy"}));
  EXPECT_EQ(engine.scene.Find("doomed"), nullptr);
  steps.clear();
  // These frames free the nodes, so n, child and r must not be touched any more; only the Ref may
  // be asked.
  engine.RunFrames(2);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(ref) << "still absent after the memory is freed";
}

TEST_F(SceneTest, NothingJoinsADestroyedNode) {
  Node& doomed = engine.scene.CreateNode("doomed");
  Node& survivor = engine.scene.CreateNode("survivor");
  Recorder& kept = Add(survivor, "kept");
  engine.Frame(1 / 60.f);
  engine.scene.Destroy(doomed);
  steps.clear();

  // Made under it: destroyed with it, never woken.
  Node& late = engine.scene.CreateNode("late", &doomed);
  // Adding to a node under a destroyed one still returns a component, so Add can set its tag, but
  // a Ref to it reads absent at once.
  Ref<Recorder> lateRecorder(Add(late, "late"));
  EXPECT_FALSE(late.IsAlive());
  EXPECT_FALSE(lateRecorder);
  // Moved under it, or moved once destroyed itself: refused.
  {
    LogCapture log;
    survivor.SetParent(&doomed);
    doomed.SetParent(&survivor);
    EXPECT_EQ(log.Count(LogLevel::Error, "Node.SetParent"), 2);
  }
  EXPECT_EQ(survivor.Parent(), nullptr);
  EXPECT_EQ(survivor.ChildCount(), 0u);

  engine.RunFrames(2);  // frees the destroyed subtree
  // Two frames of update and late from the survivor, whose start ran in the first frame. An entry
  // from the node made under the destroyed one would begin with "late:".
  EXPECT_EQ(steps, (std::vector<std::string>{"kept:update", "kept:late", "kept:update", "kept:late"}));
  EXPECT_TRUE(kept.IsAlive());
  EXPECT_EQ(engine.scene.Find("survivor"), &survivor);
}

// Uses no fixture, since SceneTest's own engine would still be alive at the end and TryCurrent
// could not be null.
TEST(EngineTest, TheCurrentEngineIsTheNewestStillAlive) {
  auto first = std::make_unique<Engine>();
  auto second = std::make_unique<Engine>();
  EXPECT_EQ(Engine::TryCurrent(), second.get());
  first.reset();  // an older one goes first: the newest stays current
  EXPECT_EQ(Engine::TryCurrent(), second.get());
  auto third = std::make_unique<Engine>();
  second.reset();
  EXPECT_EQ(Engine::TryCurrent(), third.get());
  third.reset();
  EXPECT_EQ(Engine::TryCurrent(), nullptr);
}

TEST_F(SceneTest, InactiveNodeWakesWhenActivated) {
  Node& n = engine.scene.CreateNode("panel");
  // Switched off before the recorder is added, so its awake step waits for SetActive(true), which
  // runs it inside the call.
  n.SetActive(false);
  Add(n, "p");
  engine.Frame(1 / 60.f);
  EXPECT_TRUE(steps.empty());
  n.SetActive(true);
  EXPECT_EQ(steps, (std::vector<std::string>{"p:awake"}));
  engine.Frame(1 / 60.f);
  EXPECT_EQ(steps.size(), 4u);
}

TEST_F(SceneTest, ActiveInHierarchyFollowsEveryChangeOnTheWayToTheRoot) {
  // Each step changes one thing, then the leaf (asked before the change too, so a remembered
  // answer would show) and its recorder must read as listed.
  Node& top = engine.scene.CreateNode("top");
  Node& mid = engine.scene.CreateNode("mid", &top);
  Node& leaf = engine.scene.CreateNode("leaf", &mid);
  Node& other = engine.scene.CreateNode("other");
  Recorder& r = Add(leaf, "leaf");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool active;
  };
  // Cases run in order and each starts from the state the last one left. After "top off" and "leaf
  // off", switching top on leaves the leaf inactive, which shows that its own flag is kept apart
  // from its parents'.
  const Case cases[] = {
      {"all active", [] {}, true},
      {"top off", [&] { top.SetActive(false); }, false},
      {"leaf off under an inactive top", [&] { leaf.SetActive(false); }, false},
      {"top on, leaf still off", [&] { top.SetActive(true); }, false},
      {"leaf on", [&] { leaf.SetActive(true); }, true},
      {"other off", [&] { other.SetActive(false); }, true},
      {"mid moved under the inactive other", [&] { mid.SetParent(&other); }, false},
      {"other on", [&] { other.SetActive(true); }, true},
      {"mid back under top", [&] { mid.SetParent(&top); }, true},
      {"mid off", [&] { mid.SetActive(false); }, false},
      {"leaf moved to the root", [&] { leaf.SetParent(nullptr); }, true},
      {"leaf moved under the inactive mid", [&] { leaf.SetParent(&mid); }, false},
      {"mid on", [&] { mid.SetActive(true); }, true},
      {"top destroyed", [&] { engine.scene.Destroy(top); }, false},
  };
  for (const Case& c : cases) {
    (void)leaf.ActiveInHierarchy();
    c.change();
    // No frame runs in this loop, so leaf and r can still be read after the last case destroys top
    // with mid and leaf beneath it.
    EXPECT_EQ(leaf.ActiveInHierarchy(), c.active) << c.what;
    EXPECT_EQ(r.IsActiveAndEnabled(), c.active) << c.what;
  }
}

TEST_F(SceneTest, AWaitingComponentStartsOnTheFirstFrameItCan) {
  // Frames pass with the component unable to start; then one change lets it, and it must start
  // on the very next frame.
  Node& off = engine.scene.CreateNode("off");
  off.SetActive(false);
  struct Case {
    const char* what;
    std::function<Recorder&()> make;  // a component that cannot start yet
    std::function<void(Recorder&)> letStart;
  };
  const Case cases[] = {
      {"disabled, then enabled",
       [&]() -> Recorder& {
         Recorder& r = Add(engine.scene.CreateNode("a"), "a");
         r.SetEnabled(false);
         return r;
       },
       [](Recorder& r) { r.SetEnabled(true); }},
      {"on an inactive node, then activated",
       [&]() -> Recorder& {
         Node& n = engine.scene.CreateNode("b");
         n.SetActive(false);
         return Add(n, "b");
       },
       [](Recorder& r) { r.GetNode().SetActive(true); }},
      {"under an inactive parent, then moved under an active one",
       [&]() -> Recorder& { return Add(engine.scene.CreateNode("c", &off), "c"); },
       [&](Recorder& r) { r.GetNode().SetParent(&engine.scene.CreateNode("on")); }},
  };
  for (const Case& c : cases) {
    Recorder& r = c.make();
    engine.RunFrames(3);
    EXPECT_FALSE(r.HasStarted()) << c.what;
    c.letStart(r);
    engine.RunFrames(1);
    EXPECT_TRUE(r.HasStarted()) << c.what;
  }
}

TEST_F(SceneTest, FindObjectOfTypeSkipsInactiveAndDestroyed) {
  Node& a = engine.scene.CreateNode("a");
  Node& b = engine.scene.CreateNode("b");
  Node& c = engine.scene.CreateNode("c");
  Add(a, "a");
  Recorder& rb = Add(b, "b");
  Recorder& rc = Add(c, "c");
  a.SetActive(false);
  EXPECT_EQ(engine.scene.FindObjectOfType<Recorder>(), &rb);
  engine.scene.Destroy(b);
  EXPECT_EQ(engine.scene.FindObjectOfType<Recorder>(), &rc);
}

// The index by type stays what a fresh walk over every component finds, in creation order, while
// components come and go over frames between lookups (the index keeps what it found and only
// looks at what is new), and after the scene is cleared.
TEST_F(SceneTest, LookupsByTypeFollowComponentsThatComeAndGo) {
  const auto walk = [&] {
    std::vector<Recorder*> all;
    for (Component* c : engine.scene.AllComponents())
      if (auto* r = dynamic_cast<Recorder*>(c)) all.push_back(r);
    return all;
  };
  std::vector<Node*> nodes;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Add two (one on a node without a Recorder), destroy every third node so far, look up
    // only every other round, free at each frame's end.
    Node& n = engine.scene.CreateNode("n" + std::to_string(round));
    Add(n, std::to_string(round));
    engine.scene.CreateNode("empty").AddComponent<Spawner>().done = true;
    nodes.push_back(&n);
    if (round % 3 == 2) engine.scene.Destroy(*nodes[round / 3]);
    if (round % 2 == 0) {
      std::vector<Recorder*> all;
      engine.scene.AllOfType(all);
      EXPECT_EQ(all, walk());
    }
    engine.scene.FreeDestroyed();
    std::vector<Recorder*> all;
    engine.scene.AllOfType(all);
    EXPECT_EQ(all, walk());
  }
  engine.scene.Clear();
  EXPECT_EQ(engine.scene.FindObjectOfType<Recorder>(), nullptr);
  Recorder& fresh = Add(engine.scene.CreateNode("fresh"), "fresh");
  EXPECT_EQ(engine.scene.FindObjectOfType<Recorder>(), &fresh);
}

// Interfaces a component may implement beside being one, at different places in its layout.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
struct Padding {
  virtual ~Padding() = default;
  // Takes up room so that Tagged lies further into TaggedLast than it does in TaggedFirst, where
  // it is the first base.
  double pad[3] = {};
};
class TaggedFirst : public Tagged, public Component {};
class TaggedLast : public Component, public Padding, public Tagged {};

// Lookups by type learn each concrete type's answer once; the answers must stay those of a
// dynamic_cast, whatever the order the types come in and however often they are asked.
TEST_F(SceneTest, ComponentLookupsCastLikeDynamicCastEveryTime) {
  Node& first = engine.scene.CreateNode("first");
  Node& last = engine.scene.CreateNode("last");
  Node& plain = engine.scene.CreateNode("plain");
  auto& a = first.AddComponent<TaggedFirst>();
  auto& b = last.AddComponent<TaggedLast>();
  Add(plain, "plain");
  // The first round makes the lookups learn their answers, the later ones ask for them again, both
  // for hits and for misses.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(first.GetComponent<Tagged>(), static_cast<Tagged*>(&a));
    EXPECT_EQ(last.GetComponent<Tagged>(), static_cast<Tagged*>(&b));
    EXPECT_EQ(last.GetComponent<const Padding>(), static_cast<const Padding*>(&b));
    EXPECT_EQ(plain.GetComponent<Tagged>(), nullptr);
    EXPECT_EQ(first.GetComponent<TaggedLast>(), nullptr);
    EXPECT_EQ(last.GetComponent<TaggedLast>(), &b);
    // Reads a member through the returned pointer, which gives 7 only if the pointer was moved to
    // the Tagged part of the object.
    EXPECT_EQ(last.GetComponent<Tagged>()->tag, 7);
  }
  std::vector<Tagged*> all;
  for (Node* n : {&first, &last, &plain}) n->GetComponentsInChildren(all);
  EXPECT_EQ(all, (std::vector<Tagged*>{&a, &b}));
}

TEST_F(SceneTest, PersistentNodesSurviveASceneLoad) {
  engine.scene.SetLoader([](Scene& s, const std::string&) {
    s.CreateNode("fresh");
    return true;
  });
  Node& keep = engine.scene.CreateNode("keep");
  keep.DontDestroyOnLoad();
  Ref<Node> keepRef(keep);
  Ref<Node> goneRef(engine.scene.CreateNode("gone"));
  engine.scene.RequestLoad("Next");
  // The requested load is complete by the end of this frame: the loader has made "fresh", "gone"
  // is destroyed and the node marked as persistent is kept.
  engine.Frame(1 / 60.f);
  EXPECT_TRUE(keepRef);
  EXPECT_FALSE(goneRef);
  EXPECT_NE(engine.scene.Find("fresh"), nullptr);
  EXPECT_EQ(engine.scene.Name(), "Next");
}

// Transform conventions.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(SceneTest, ReparentingKeepsWorldPoseUnderRotatedScaledParents) {
  Node& p = engine.scene.CreateNode("p");
  p.SetPosition({3, 1, -2});
  p.SetEulerAngles({30, 45, 10});
  p.SetLocalScale({2, 2, 2});
  Node& n = engine.scene.CreateNode("n");
  n.SetPosition({1, 2, 3});
  n.SetEulerAngles({0, 90, 0});
  const Quat before = n.Rotation();
  n.SetParent(&p);
  ExpectNear(n.Position(), {1, 2, 3});
  // q and -q are the same rotation, so the absolute dot product is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(n.Rotation(), before)), 1.0f, 1e-5f);
  // Moving p from (3, 1, -2) to the origin carries the child along by (-3, -1, 2), from (1, 2, 3)
  // to (-2, 1, 5).
  p.SetPosition({0, 0, 0});
  EXPECT_NE(n.Position().x, 1.0f) << "the child moves with its parent";
  n.SetParent(nullptr);
  EXPECT_EQ(n.Parent(), nullptr);
}

TEST_F(SceneTest, EulerConventions) {
  struct Case {
    Vec3 euler;
    Vec3 forward;
  };
  // y up, z forward, x right; a turn about y by +90 faces +x.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}},
      {{0, 90, 0}, {1, 0, 0}},
      {{0, 190, 0}, {std::sin(glm::radians(190.f)), 0, std::cos(glm::radians(190.f))}},
      {{60, 0, 0}, {0, -std::sin(glm::radians(60.f)), 0.5f}},  // pitching about +x tips the nose down
  };
  for (const auto& c : cases) {
    Node& n = engine.scene.CreateNode("n");
    n.SetEulerAngles(c.euler);
    ExpectNear(n.Forward(), c.forward);
    // 190 must come back as 190 rather than -170. The expected pitch is wrapped into 0 to 360: 60
    // + 360 = 420 gives 60 again.
    ExpectNear(n.EulerAngles(), {std::fmod(c.euler.x + 360, 360.f), c.euler.y, c.euler.z}, 1e-3f);
  }
  // Order z, then x, then y: q = qy * qx * qz.
  const Quat q = EulerToQuat({20, 30, 40});
  const Quat expected = AngleAxis(30, {0, 1, 0}) * AngleAxis(20, {1, 0, 0}) * AngleAxis(40, {0, 0, 1});
  EXPECT_NEAR(std::abs(glm::dot(q, expected)), 1.0f, 1e-6f);
  Node& m = engine.scene.CreateNode("m");
  m.SetLocalEulerAngles({45, 0, 0});
  m.SetLocalEulerAngles({0, 0, 0});
  EXPECT_NEAR(std::abs(m.LocalRotation().w), 1.0f, 1e-6f);
}

TEST_F(SceneTest, RotateAroundAWorldAxisThroughAPoint) {
  Node& n = engine.scene.CreateNode("n");
  n.SetPosition({1, 0, 0});
  // Both place and facing turn by 90 about y: (1, 0, 0) goes to (0, 0, -1) and forward goes from
  // +z to +x.
  n.RotateAround({0, 0, 0}, {0, 1, 0}, 90);
  ExpectNear(n.Position(), {0, 0, -1});
  ExpectNear(n.Forward(), {1, 0, 0});
}

// Set at run time, a layer is traced; set either way, it moves the scene's layer version on, which
// caches of nodes by layer go by.
TEST_F(SceneTest, LayerChangesAreTracedAndMoveTheLayerVersionOn) {
  engine.trace.Capture();
  Node& n = engine.scene.CreateNode("member");
  const std::uint64_t before = engine.scene.LayerVersion();
  n.SetLayer(6);
  n.SetLayer(6);
  const std::uint64_t afterSet = engine.scene.LayerVersion();
  EXPECT_GT(afterSet, before);
  n.InitLayer(7);
  EXPECT_GT(engine.scene.LayerVersion(), afterSet);
  const auto lines = engine.trace.RecordsOfType("layer");
  // Only the first SetLayer(6) leaves a record: repeating the same layer and InitLayer(7) add
  // none, though InitLayer still raises the version.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].Has({{"node", "member"}, {"layer", 6}})) << lines[0];
}

}  // namespace
}  // namespace sky
