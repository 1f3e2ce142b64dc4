// Cost of the animation step: state sampling, cross-fades, IK and bone matrices for a crowd of
// hanging humans, each pinning its feet to its foot points and reaching for the feet of the one
// above with both hands (the chain of the rails blocks).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

class ChainIK : public Component, public IAnimatorIK {
 public:
  Node* leftGrip = nullptr;
  Node* rightGrip = nullptr;
  Node* leftFoot = nullptr;
  Node* rightFoot = nullptr;
  void OnAnimatorIK(Animator& a) override {
    a.SetIKPositionWeight(IKGoal::LeftFoot, 1);
    a.SetIKRotationWeight(IKGoal::LeftFoot, 1);
    a.SetIKPosition(IKGoal::LeftFoot, leftFoot->Position());
    a.SetIKRotation(IKGoal::LeftFoot, leftFoot->Rotation());
    a.SetIKPositionWeight(IKGoal::RightFoot, 1);
    a.SetIKRotationWeight(IKGoal::RightFoot, 1);
    a.SetIKPosition(IKGoal::RightFoot, rightFoot->Position());
    a.SetIKRotation(IKGoal::RightFoot, rightFoot->Rotation());
    const Vec3 l = leftGrip->Position(), r = rightGrip->Position();
    a.SetIKPositionWeight(IKGoal::LeftHand, 0.6f);
    a.SetIKRotationWeight(IKGoal::LeftHand, 0.6f);
    a.SetIKPosition(IKGoal::LeftHand, l + Vec3(-0.025f, 0.1f, 0));
    a.SetIKRotation(IKGoal::LeftHand, EulerToQuat({0, 0, 180}));
    a.SetIKPositionWeight(IKGoal::RightHand, 0.6f);
    a.SetIKRotationWeight(IKGoal::RightHand, 0.6f);
    a.SetIKPosition(IKGoal::RightHand, r + Vec3(0.025f, 0.1f, 0));
    a.SetIKRotation(IKGoal::RightHand, EulerToQuat({0, 0, -180}));
    a.SetIKHintPositionWeight(IKHint::LeftElbow, 1);
    a.SetIKHintPosition(IKHint::LeftElbow, l + Vec3(-0.2f, -1, 0.5f));
    a.SetIKHintPositionWeight(IKHint::RightElbow, 1);
    a.SetIKHintPosition(IKHint::RightElbow, r + Vec3(0.2f, -1, 0.5f));
  }
};

// Chains of ten humans, each chain's members children of its group node under a pole, every
// human hanging from the foot points of the one above (the top one from the pole).
struct Crowd {
  explicit Crowd(Engine& engine, int humans) {
    Node* group = nullptr;
    Node* above = nullptr;
    for (int i = 0; i < humans; ++i) {
      const int place = i % 10;
      if (place == 0) {
        Node& pole = engine.scene.CreateNode("pole");
        pole.SetPosition({static_cast<float>(i / 10) * 2.0f, 25, 0});
        group = &engine.scene.CreateNode("group", &pole);
        above = nullptr;
      }
      Node& human = engine.scene.CreateNode("human", group);
      human.SetLocalPosition({0, 0.1f - HumanRig::kWristReach - place * (HumanRig::kWristReach - 0.02f), 0});
      Node& lf = engine.scene.CreateNode("lf", &human);
      lf.SetLocalPosition(HumanRig::kLeftFootPoint);
      Node& rf = engine.scene.CreateNode("rf", &human);
      rf.SetLocalPosition(HumanRig::kRightFootPoint);
      auto& anim = human.AddComponent<Animator>();
      auto& ik = human.AddComponent<ChainIK>();
      ik.leftFoot = &lf;
      ik.rightFoot = &rf;
      ik.leftGrip = above ? above->Find("lf") : group;
      ik.rightGrip = above ? above->Find("rf") : group;
      anim.Play(place == 0 ? "HANG_IDLE_MOVER" : "HANG_IDLE");
      anim.Update(0.013f * i);  // out of step, as a real chain is
      animators.push_back(&anim);
      above = &human;
    }
  }
  std::vector<Animator*> animators;
};

// range(0): humans; range(1): 1 to read every figure's bone matrices afterwards, as drawing does.
void BM_AnimateHangingHumans(benchmark::State& state) {
  Engine engine;
  Crowd crowd(engine, static_cast<int>(state.range(0)));
  const bool draw = state.range(1) != 0;
  AnimationSystem& system = engine.Get<AnimationSystem>();
  int frame = 0;
  for (auto _ : state) {
    // Every half second a tenth of the crowd starts a cross-fade, so fades are always running.
    if (++frame % 30 == 0)
      for (std::size_t i = frame / 30 % 10; i < crowd.animators.size(); i += 10)
        crowd.animators[i]->CrossFade(frame / 30 % 2 ? "MOVE_LEFT" : "HANG_IDLE", 0.1f);
    system.Step(1 / 60.0f);
    if (draw)
      for (const Animator* a : crowd.animators) benchmark::DoNotOptimize(a->BoneWorld()[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimateHangingHumans)
    ->ArgNames({"humans", "bones"})
    ->Args({30, 0})
    ->Args({30, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sky

BENCHMARK_MAIN();
