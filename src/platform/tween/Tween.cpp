/*
 * Builds each tween from two closures over one shared state: the first stores the start value, the
 * second writes the value for an eased progress. Sequence runs the first when the tween's turn
 * comes, so the start reflects what earlier tweens left behind. Copies of a Tween share that
 * state, start value included.
 */
#include "platform/tween/Tween.h"

#include "platform/scene/Node.h"

namespace sky {

Tween Tween::LocalRotate(Node& node, const Vec3& euler, float duration) {
  struct State {
    Ref<Node> node;
    Quat from = kIdentity;
    Quat to = kIdentity;
  };
  auto s = std::make_shared<State>();
  s->node = Ref<Node>(&node);
  s->to = EulerToQuat(euler);
  return Tween(
      duration,
      [s] {
        // A node destroyed by now leaves the start at identity, which goes unused because the
        // writer returns early too.
        if (Node* n = s->node.Get()) s->from = n->LocalRotation();
      },
      [s](float e) {
        Node* n = s->node.Get();
        if (!n) return;
        // glm::slerp takes the shorter arc; at 1 write the target itself, not a rounded copy.
        n->SetLocalRotation(e >= 1 ? s->to : glm::slerp(s->from, s->to, e));
      });
}

Tween Tween::ColorTo(std::function<Color()> get, std::function<void(Color)> set, const Color& to, float duration) {
  struct State {
    std::function<Color()> get;
    std::function<void(Color)> set;
    Color from, to;
  };
  auto s = std::make_shared<State>(State{std::move(get), std::move(set), {}, to});
  // Without a getter the start equals the target, so each step writes the target.
  return Tween(
      duration, [s] { s->from = s->get ? s->get() : s->to; },
      [s](float e) {
        if (!s->set) return;
        if (e >= 1) return s->set(s->to);
        const Color& a = s->from;
        const Color& b = s->to;
        s->set({a.r + (b.r - a.r) * e, a.g + (b.g - a.g) * e, a.b + (b.b - a.b) * e, a.a + (b.a - a.a) * e});
      });
}

Tween Tween::FloatTo(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
  struct State {
    std::function<float()> get;
    std::function<void(float)> set;
    float from, to;
  };
  auto s = std::make_shared<State>(State{std::move(get), std::move(set), 0, to});
  return Tween(
      duration, [s] { s->from = s->get ? s->get() : s->to; },
      [s](float e) {
        // From 2 to 10 at e = 0.25 this writes 2 + 8 * 0.25 = 4.
        if (s->set) s->set(e >= 1 ? s->to : s->from + (s->to - s->from) * e);
      });
}

}  // namespace sky
