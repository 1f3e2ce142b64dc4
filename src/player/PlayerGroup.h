#pragma once
// The group the player steers: the ordered list of its humans (index 0 the top, at the pole or
// at the top of the tower; the last the bottom), laid out as a chain hanging from the pole
// (Rail) or a tower on the rooftops (Ground). It fans motion requests out to the right humans,
// decides what each member's contact means (recruit, knock-off, gem) and reports through
// OnFailure when a hit leaves it empty. Every member is a child of the group node; the movers
// move the group by moving that node.
//
// With no human left the group stays empty and every operation that addresses the top or
// bottom human does nothing, so a level that has already failed runs on to its failure panel.
#include <functional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/rx/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/tween/Sequence.h"
#include "player/Human.h"
#include "player/PlayerMode.h"

namespace sky {

class Collider;

class PlayerGroup : public Component {
 public:
  /// The push given to every knocked-off human.
  static constexpr Vec3 KNOCK_OFF_FORCE{0.0f, 0.0f, -1.0f};
  /// The knock-back tilt of the hanging chain: out, then back.
  static constexpr Vec3 TILT_EULER{45.0f, 0.0f, 0.0f};
  static constexpr float TILT_OUT_SECONDS = 0.3f;
  static constexpr float TILT_BACK_SECONDS = 0.6f;
  /// The sway of the tower's top human turns back beyond these degrees.
  static constexpr float SWAY_LIMIT = 5.0f;
  static constexpr float START_ANGLE_SPEED = 10.0f;
  /// Particles of the burst where a member is knocked off.
  static constexpr int HIT_BURST = 14;

  static void Describe(TypeBuilder<PlayerGroup>& t);

  /// Sways the tower's top human (Ground mode, at least two humans).
  void Update() override;

  /// Destroys the previous members and the humans lost since the last Init, adopts `humans`
  /// (top first) as children of the group node, relays their contacts to the group and lays out
  /// the formation of the current mode. Mode, sway and a running tilt are kept.
  void Init(const std::vector<Ref<Human>>& humans);
  /// Rail: the bottom human holds, the top hangs, the pole formation is laid out.
  /// Ground: the top human wobbles; the tower is laid out when the runner starts.
  void SetMode(PlayerMode mode);
  PlayerMode Mode() const { return _mode; }

  /// Number of live members.
  int Count() const;
  /// The member list itself, read afresh each time: collisions replace it by a new list.
  const std::vector<Ref<Human>>& Humans() const { return _humans; }
  /// Humans lost in collisions since the last Init.
  const std::vector<Ref<Human>>& Deads() const { return _deads; }
  Node& Transform() const { return GetNode(); }

  /// Detaches up to `count` humans from the top (they keep their world pose, IK, layer and relay)
  /// and lays out the rest again; returns them top first.
  std::vector<Ref<Human>> Pull(int count);
  /// Moves the group node so the bottom human's height becomes p.y; the node takes p.x and p.z.
  void SetBottomPosition(const Vec3& p);
  /// The bottom human's world position; (0, 0, 0) when empty.
  Vec3 GetBottomPosition() const;

  void PlayIdleMotion();
  void PlayMoveLeftMotion();
  void PlayMoveRightMotion();
  void PlayFallMotion();
  void PlayRunMotion();
  void PlayTakeOnMotion();

  /// Lays out the formation of the current mode and puts every member on the "Member" layer.
  void InitHumans();

  /// Raised when a hit leaves the group without humans; handlers accumulate.
  Event<> OnFailure;
  /// The knock-back tilt now running, if any.
  Sequence attackedSeq;

  float StackAngle() const { return _stackAngle; }
  float AngleSpeed() const { return _angleSpeed; }
  Node* TopOnGround() const { return _topOnGround.Get(); }

  // Contacts reported by members (and by humans that were members): internal, public for the
  // relays and for tests.
  void _OnCollision(Collider& volume, Human& human);
  bool _OnCollisionHuman(Collider& volume);
  bool _OnCollisionObstruction(Collider& volume, Human& human);
  bool _OnCollisionEnemy(Collider& volume, Human& human);
  bool _OnCollisionGem(Collider& volume);

 private:
  void PruneDestroyed();
  Human* Top() const;
  Human* Bottom() const;
  void LayOutPole();
  void LayOutRooftop();
  void Relay(Human& human);
  int IndexOf(const Human& human) const;
  /// Knocks off the member at `a` and every one below; tilts or fails.
  void KnockOff(int a);
  void StartTilt();
  void Fail();
  void PlayRecruitFeedback();

  std::vector<Ref<Human>> _humans;
  Ref<Node> _topOnGround;
  Ref<ParticleSystem> _getEff;
  Ref<AudioSource> _seAddHuman;
  /// Played when an obstruction or an enemy knocks members off (optional).
  Ref<AudioSource> _seHit;
  /// Burst where a member is knocked off (optional).
  Ref<ParticleSystem> _hitEff;
  /// The shirt colour a recruit takes on joining (alpha 0: it keeps its own).
  Color _memberColor{0, 0, 0, 0};
  PlayerMode _mode = PlayerMode::Rail;
  std::vector<Ref<Human>> _deads;
  /// Relays that already report to this group (members, former members, the dead).
  std::vector<Ref<CollisionChecker>> _relayed;
  float _stackAngle = 0;
  float _angleSpeed = START_ANGLE_SPEED;
};

}  // namespace sky
