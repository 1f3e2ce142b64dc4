// The poses of the human and the enemy, authored as key poses in Euler degrees per bone.
//
// Reading the numbers (rig bind pose: standing, arms hanging):
//   arms and legs hang along -y: about z, a negative angle swings a left limb out to the side
//   (-x) and -180 raises it straight up; about x, a negative angle swings a limb forward (+z).
//   Knees bend with a positive x angle on the lower leg, elbows with a negative one.
//   Spine, chest and head point along +y: a positive x angle leans them forward.
// Poses of a cycle are often the mirror image of another (left and right swapped), see Mirror.
#include "player/HumanPoses.h"

#include <cmath>
#include <utility>

#include "player/Enemy.h"
#include "player/Human.h"

namespace sky {
namespace {

using B = HumanBone;

struct BoneEuler {
  HumanBone bone;
  Vec3 euler;
};
using Bones = std::vector<BoneEuler>;

Bones operator+(Bones a, const Bones& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct KeySpec {
  float time = 0;
  Bones bones;
  /// Whole-body rotation about `pivot` (hanging figures swing about their hands).
  Vec3 body{0};
  Vec3 pivot{0, HumanRig::kPelvisHeight, 0};
  /// Extra offset of the pelvis in model space (crouching, bobbing).
  Vec3 shift{0};
};

HumanBone Opposite(HumanBone b) {
  switch (b) {
    case B::LeftUpperArm:
      return B::RightUpperArm;
    case B::LeftLowerArm:
      return B::RightLowerArm;
    case B::LeftHand:
      return B::RightHand;
    case B::RightUpperArm:
      return B::LeftUpperArm;
    case B::RightLowerArm:
      return B::LeftLowerArm;
    case B::RightHand:
      return B::LeftHand;
    case B::LeftUpperLeg:
      return B::RightUpperLeg;
    case B::LeftLowerLeg:
      return B::RightLowerLeg;
    case B::LeftFoot:
      return B::RightFoot;
    case B::RightUpperLeg:
      return B::LeftUpperLeg;
    case B::RightLowerLeg:
      return B::LeftLowerLeg;
    case B::RightFoot:
      return B::LeftFoot;
    default:
      return b;
  }
}

Vec3 MirrorEuler(const Vec3& e) { return {e.x, -e.y, -e.z}; }

// The key mirrored across the figure's median plane, at another time.
KeySpec Mirror(const KeySpec& k, float time) {
  KeySpec m = k;
  m.time = time;
  for (auto& be : m.bones) {
    be.bone = Opposite(be.bone);
    be.euler = MirrorEuler(be.euler);
  }
  m.body = MirrorEuler(k.body);
  m.pivot.x = -k.pivot.x;
  m.shift.x = -k.shift.x;
  return m;
}

Pose Compile(const KeySpec& k) {
  Pose p = Pose::Bind();
  for (const auto& be : k.bones) p.rotation[BoneIndex(be.bone)] = EulerToQuat(be.euler);
  const Quat body = EulerToQuat(k.body);
  p.rotation[0] = glm::normalize(body * p.rotation[0]);
  const Vec3 bind(0, HumanRig::kPelvisHeight, 0);
  p.pelvis = k.pivot + body * (bind - k.pivot) - bind + k.shift;
  return p;
}

AnimState MakeState(std::string_view name, float length, bool loop, const std::vector<KeySpec>& keys,
                    RootCurve root = nullptr) {
  AnimState s;
  s.name = std::string(name);
  s.length = length;
  s.loop = loop;
  s.root = root;
  for (const auto& k : keys) {
    s.keyTimes.push_back(k.time);
    s.keys.push_back(Compile(k));
  }
  return s;
}

float Smooth(float x) {
  x = x < 0 ? 0 : (x > 1 ? 1 : x);
  return x * x * (3 - 2 * x);
}

// A dismount: one full backward turn about the body's centre while travelling up and forward,
// landing 1.2 m ahead at the height it left from.
RootSample FlipRoot(float u) {
  const float turn = Smooth((u - 0.1f) / 0.75f);
  const Quat rotation = AngleAxis(-360.0f * turn, Vec3(1, 0, 0));
  const Vec3 centre(0, 1.1f, 0);
  const float travel = Smooth(u);
  const Vec3 lift(0, 1.0f * std::sin(glm::pi<float>() * travel), 1.2f * travel);
  return {centre - rotation * centre + lift, rotation};
}

// Hanging figures usually have their feet pinned to fixed foot points (the grips of the one
// below), so their poses lower the pelvis a little: swinging about the hands then never pulls
// the legs beyond their reach, the knees just bend.
const Vec3 kIdleSlack{0, -0.02f, 0};

// Arms straight up, a little apart: the hanging grip.
const Bones kArmsUp{{B::LeftUpperArm, {0, 0, -175}}, {B::RightUpperArm, {0, 0, 175}}};
const Vec3 kHandPivot{0, HumanRig::kWristReach, 0};

}  // namespace

AnimatorController BuildHumanController() {
  AnimatorController c;
  c.name = "Human";

  // Top of the chain on a moving pole: the body trails behind the bar and the legs flutter.
  const KeySpec moverA{0.0f,
                       kArmsUp + Bones{{B::LeftUpperLeg, {-12, 0, 0}},
                                       {B::RightUpperLeg, {-2, 0, 0}},
                                       {B::LeftLowerLeg, {18, 0, 0}},
                                       {B::RightLowerLeg, {6, 0, 0}},
                                       {B::LeftFoot, {20, 0, 0}},
                                       {B::RightFoot, {15, 0, 0}},
                                       {B::Head, {-8, 0, 0}}},
                       {6, 0, 2},
                       kHandPivot,
                       {0, -0.05f, 0}};
  const KeySpec moverB{0.25f,
                       kArmsUp + Bones{{B::LeftUpperLeg, {-6, 0, 0}},
                                       {B::RightUpperLeg, {-6, 0, 0}},
                                       {B::LeftLowerLeg, {10, 0, 0}},
                                       {B::RightLowerLeg, {10, 0, 0}},
                                       {B::Spine, {-4, 0, 0}},
                                       {B::Head, {-10, 0, 0}}},
                       {9, 0, 0},
                       kHandPivot,
                       {0, -0.05f, 0}};
  c.states.push_back(
      MakeState(Human::HANG_IDLE_MOVER, 1.2f, true, {moverA, moverB, Mirror(moverA, 0.5f), Mirror(moverB, 0.75f)}));

  // Hanging below someone, or from a bar while waiting: a slow pendulum, legs relaxed.
  const Bones relaxedLegs{{B::LeftUpperLeg, {-6, 0, -2}}, {B::RightUpperLeg, {-4, 0, 2}}, {B::LeftLowerLeg, {12, 0, 0}},
                          {B::RightLowerLeg, {8, 0, 0}},  {B::LeftFoot, {25, 0, 0}},      {B::RightFoot, {25, 0, 0}}};
  const KeySpec idleA{0.0f, kArmsUp + relaxedLegs + Bones{{B::Head, {4, 0, 0}}}, {3, 0, 0}, kHandPivot, kIdleSlack};
  const KeySpec idleB{0.25f,
                      kArmsUp + relaxedLegs + Bones{{B::Head, {2, 6, 0}}, {B::Spine, {0, 4, 0}}},
                      {0, 3, 2},
                      kHandPivot,
                      kIdleSlack};
  const KeySpec idleC{0.5f, kArmsUp + relaxedLegs + Bones{{B::Head, {0, 0, 0}}}, {-3, 0, 0}, kHandPivot, kIdleSlack};
  c.states.push_back(MakeState(Human::HANG_IDLE, 2.4f, true, {idleA, idleB, idleC, Mirror(idleB, 0.75f)}));

  // Steering: the group slides sideways, so the top human's body swings out the other way and
  // the legs kick. MOVE_RIGHT is the mirror image.
  const KeySpec leftA{0.0f,
                      kArmsUp + Bones{{B::LeftUpperLeg, {-20, 0, 8}},
                                      {B::RightUpperLeg, {10, 0, 14}},
                                      {B::LeftLowerLeg, {30, 0, 0}},
                                      {B::RightLowerLeg, {10, 0, 0}},
                                      {B::Head, {0, 0, -10}},
                                      {B::Chest, {0, 0, -4}}},
                      {0, 0, 10},
                      kHandPivot,
                      {0, -0.09f, 0}};
  const KeySpec leftB{0.5f,
                      kArmsUp + Bones{{B::LeftUpperLeg, {10, 0, 14}},
                                      {B::RightUpperLeg, {-20, 0, 8}},
                                      {B::LeftLowerLeg, {10, 0, 0}},
                                      {B::RightLowerLeg, {30, 0, 0}},
                                      {B::Head, {0, 0, -12}},
                                      {B::Chest, {0, 0, -4}}},
                      {0, 0, 12},
                      kHandPivot,
                      {0, -0.09f, 0}};
  c.states.push_back(MakeState(Human::MOVE_LEFT, 0.8f, true, {leftA, leftB}));
  c.states.push_back(MakeState(Human::MOVE_RIGHT, 0.8f, true, {Mirror(leftA, 0.0f), Mirror(leftB, 0.5f)}));

  // Falling: arms windmill above the head, legs pedal.
  const KeySpec fallA{0.0f,
                      Bones{{B::LeftUpperArm, {-40, 0, -150}},
                            {B::RightUpperArm, {20, 0, 115}},
                            {B::LeftLowerArm, {-30, 0, 0}},
                            {B::RightLowerArm, {-55, 0, 0}},
                            {B::LeftUpperLeg, {-50, 0, -6}},
                            {B::RightUpperLeg, {-10, 0, 6}},
                            {B::LeftLowerLeg, {65, 0, 0}},
                            {B::RightLowerLeg, {20, 0, 0}},
                            {B::Spine, {-10, 0, 0}},
                            {B::Head, {-18, 0, 0}}},
                      {-6, 0, 0}};
  const KeySpec fallB{0.25f,
                      Bones{{B::LeftUpperArm, {15, 0, -115}},
                            {B::RightUpperArm, {-35, 0, 150}},
                            {B::LeftLowerArm, {-50, 0, 0}},
                            {B::RightLowerArm, {-25, 0, 0}},
                            {B::LeftUpperLeg, {-30, 0, -6}},
                            {B::RightUpperLeg, {-35, 0, 6}},
                            {B::LeftLowerLeg, {40, 0, 0}},
                            {B::RightLowerLeg, {45, 0, 0}},
                            {B::Spine, {-6, 0, 0}},
                            {B::Head, {-12, 0, 4}}},
                      {-4, 0, 3}};
  c.states.push_back(MakeState(Human::FALL, 0.6f, true, {fallA, fallB, Mirror(fallA, 0.5f), Mirror(fallB, 0.75f)}));

  // Running: contact and passing poses of the left step; the right step mirrors them.
  const KeySpec runContact{0.0f,
                           Bones{{B::LeftUpperLeg, {-35, 0, 0}},
                                 {B::RightUpperLeg, {25, 0, 0}},
                                 {B::LeftLowerLeg, {10, 0, 0}},
                                 {B::RightLowerLeg, {45, 0, 0}},
                                 {B::LeftFoot, {-10, 0, 0}},
                                 {B::RightFoot, {20, 0, 0}},
                                 {B::LeftUpperArm, {35, 0, -6}},
                                 {B::RightUpperArm, {-40, 0, 6}},
                                 {B::LeftLowerArm, {-60, 0, 0}},
                                 {B::RightLowerArm, {-85, 0, 0}},
                                 {B::Pelvis, {0, 8, 0}},
                                 {B::Spine, {10, 0, 0}},
                                 {B::Chest, {0, -14, 0}},
                                 {B::Head, {-6, 6, 0}}},
                           {},
                           {0, HumanRig::kPelvisHeight, 0},
                           {0, -0.04f, 0}};
  const KeySpec runPass{0.25f,
                        Bones{{B::LeftUpperLeg, {-2, 0, 0}},
                              {B::RightUpperLeg, {-40, 0, 0}},
                              {B::LeftLowerLeg, {15, 0, 0}},
                              {B::RightLowerLeg, {95, 0, 0}},
                              {B::RightFoot, {25, 0, 0}},
                              {B::LeftUpperArm, {5, 0, -6}},
                              {B::RightUpperArm, {-10, 0, 6}},
                              {B::LeftLowerArm, {-70, 0, 0}},
                              {B::RightLowerArm, {-75, 0, 0}},
                              {B::Spine, {12, 0, 0}},
                              {B::Head, {-8, 0, 0}}},
                        {},
                        {0, HumanRig::kPelvisHeight, 0},
                        {0, -0.09f, 0}};
  c.states.push_back(
      MakeState(Human::RUN, 0.5f, true, {runContact, runPass, Mirror(runContact, 0.5f), Mirror(runPass, 0.75f)}));

  // Taking on the tower after a fall: absorb the landing in a crouch, then rise with the arms up
  // to hold the one above.
  const KeySpec takeStand{0.0f, Bones{{B::LeftUpperLeg, {-8, 0, 0}},
                                      {B::RightUpperLeg, {-8, 0, 0}},
                                      {B::LeftLowerLeg, {15, 0, 0}},
                                      {B::RightLowerLeg, {15, 0, 0}},
                                      {B::LeftUpperArm, {0, 0, -60}},
                                      {B::RightUpperArm, {0, 0, 60}}}};
  const KeySpec takeCrouch{0.35f,
                           Bones{{B::LeftUpperLeg, {-60, 0, -6}},
                                 {B::RightUpperLeg, {-60, 0, 6}},
                                 {B::LeftLowerLeg, {100, 0, 0}},
                                 {B::RightLowerLeg, {100, 0, 0}},
                                 {B::LeftFoot, {-40, 0, 0}},
                                 {B::RightFoot, {-40, 0, 0}},
                                 {B::Spine, {25, 0, 0}},
                                 {B::Head, {-20, 0, 0}},
                                 {B::LeftUpperArm, {-50, 0, -30}},
                                 {B::RightUpperArm, {-50, 0, 30}},
                                 {B::LeftLowerArm, {-20, 0, 0}},
                                 {B::RightLowerArm, {-20, 0, 0}}},
                           {},
                           {0, HumanRig::kPelvisHeight, 0},
                           {0, -0.32f, -0.1f}};
  const KeySpec takeRise{1.0f, Bones{{B::LeftUpperLeg, {-6, 0, 0}},
                                     {B::RightUpperLeg, {-6, 0, 0}},
                                     {B::LeftLowerLeg, {10, 0, 0}},
                                     {B::RightLowerLeg, {10, 0, 0}},
                                     {B::LeftUpperArm, {0, 0, -165}},
                                     {B::RightUpperArm, {0, 0, 165}},
                                     {B::LeftLowerArm, {-15, 0, 0}},
                                     {B::RightLowerArm, {-15, 0, 0}}}};
  c.states.push_back(MakeState(Human::TAKE_ON, 0.5f, false, {takeStand, takeCrouch, takeRise}));

  // Balancing on top of the tower: arms out, the body wobbles from side to side.
  const KeySpec wobA{0.0f,
                     Bones{{B::LeftUpperArm, {0, 0, -70}},
                           {B::RightUpperArm, {0, 0, 100}},
                           {B::LeftLowerArm, {0, 0, -10}},
                           {B::RightLowerArm, {0, 0, 15}},
                           {B::Chest, {0, 0, -4}},
                           {B::Head, {0, 0, -6}},
                           {B::LeftUpperLeg, {0, 0, -3}},
                           {B::RightUpperLeg, {0, 0, 2}}},
                     {0, 0, 6},
                     {0, 0, 0},
                     {0, -0.03f, 0}};
  const KeySpec wobB{0.25f,
                     Bones{{B::LeftUpperArm, {-10, 0, -85}},
                           {B::RightUpperArm, {10, 0, 85}},
                           {B::Spine, {4, 0, 0}},
                           {B::LeftLowerLeg, {8, 0, 0}},
                           {B::RightLowerLeg, {8, 0, 0}}},
                     {3, 0, 0},
                     {0, 0, 0},
                     {0, -0.03f, 0}};
  c.states.push_back(MakeState(Human::WOB, 1.0f, true, {wobA, wobB, Mirror(wobA, 0.5f), Mirror(wobB, 0.75f)}));

  // The back flip off the last pole: let go, tuck, open, land with the arms out. The turn and
  // the travel are root motion (FlipRoot).
  const KeySpec flipRelease{0.0f, kArmsUp + Bones{{B::LeftUpperLeg, {-6, 0, 0}}, {B::RightUpperLeg, {-6, 0, 0}}}};
  const KeySpec flipSwing{0.15f, kArmsUp + Bones{{B::LeftUpperLeg, {-35, 0, 0}},
                                                 {B::RightUpperLeg, {-35, 0, 0}},
                                                 {B::LeftLowerLeg, {10, 0, 0}},
                                                 {B::RightLowerLeg, {10, 0, 0}},
                                                 {B::Spine, {-8, 0, 0}}}};
  const Bones tuck{{B::LeftUpperLeg, {-120, 0, -5}},
                   {B::RightUpperLeg, {-120, 0, 5}},
                   {B::LeftLowerLeg, {130, 0, 0}},
                   {B::RightLowerLeg, {130, 0, 0}},
                   {B::Spine, {25, 0, 0}},
                   {B::Chest, {10, 0, 0}},
                   {B::Head, {20, 0, 0}},
                   {B::LeftUpperArm, {-100, 0, -10}},
                   {B::RightUpperArm, {-100, 0, 10}},
                   {B::LeftLowerArm, {-40, 0, 0}},
                   {B::RightLowerArm, {-40, 0, 0}}};
  const KeySpec flipTuck{0.35f, tuck};
  const KeySpec flipHold{0.65f, tuck};
  const KeySpec flipOpen{0.82f, Bones{{B::LeftUpperLeg, {-25, 0, 0}},
                                      {B::RightUpperLeg, {-25, 0, 0}},
                                      {B::LeftLowerLeg, {25, 0, 0}},
                                      {B::RightLowerLeg, {25, 0, 0}},
                                      {B::LeftUpperArm, {0, 0, -120}},
                                      {B::RightUpperArm, {0, 0, 120}}}};
  const KeySpec flipLand{0.92f,
                         Bones{{B::LeftUpperLeg, {-40, 0, 0}},
                               {B::RightUpperLeg, {-40, 0, 0}},
                               {B::LeftLowerLeg, {70, 0, 0}},
                               {B::RightLowerLeg, {70, 0, 0}},
                               {B::LeftFoot, {-30, 0, 0}},
                               {B::RightFoot, {-30, 0, 0}},
                               {B::Spine, {15, 0, 0}},
                               {B::LeftUpperArm, {-30, 0, -70}},
                               {B::RightUpperArm, {-30, 0, 70}}},
                         {},
                         {0, HumanRig::kPelvisHeight, 0},
                         {0, -0.2f, -0.05f}};
  const KeySpec flipTaDa{
      1.0f, Bones{{B::LeftUpperArm, {0, 0, -135}}, {B::RightUpperArm, {0, 0, 135}}, {B::Head, {-8, 0, 0}}}};
  c.states.push_back(MakeState(Human::FLIP, 1.0f, false,
                               {flipRelease, flipSwing, flipTuck, flipHold, flipOpen, flipLand, flipTaDa}, &FlipRoot));

  // Dancing at the tower: hips sway, one arm up and one on the hip, switching sides each beat.
  const KeySpec danceA{0.0f,
                       Bones{{B::Pelvis, {0, 0, 6}},
                             {B::Chest, {0, 15, -4}},
                             {B::Head, {0, -10, -8}},
                             {B::LeftUpperArm, {0, 0, -160}},
                             {B::RightUpperArm, {-10, 0, 35}},
                             {B::RightLowerArm, {-100, 0, 0}},
                             {B::LeftUpperLeg, {-15, 0, -6}},
                             {B::LeftLowerLeg, {25, 0, 0}},
                             {B::RightUpperLeg, {0, 0, 4}},
                             {B::RightLowerLeg, {5, 0, 0}}},
                       {},
                       {0, HumanRig::kPelvisHeight, 0},
                       {-0.05f, -0.06f, 0}};
  const KeySpec danceB{0.25f,
                       Bones{{B::LeftUpperArm, {-90, 0, -25}},
                             {B::RightUpperArm, {-90, 0, 25}},
                             {B::LeftLowerArm, {-30, 0, 0}},
                             {B::RightLowerArm, {-30, 0, 0}},
                             {B::Head, {-6, 0, 0}},
                             {B::LeftLowerLeg, {6, 0, 0}},
                             {B::RightLowerLeg, {6, 0, 0}}},
                       {},
                       {0, HumanRig::kPelvisHeight, 0},
                       {0, 0.02f, 0}};
  c.states.push_back(
      MakeState(Human::DANCE, 1.2f, true, {danceA, danceB, Mirror(danceA, 0.5f), Mirror(danceB, 0.75f)}));

  c.defaultState = c.Find(Human::HANG_IDLE);
  return c;
}

AnimatorController BuildEnemyController() {
  AnimatorController c;
  c.name = "Enemy";

  // Crouched and breathing, claws out.
  const Bones crouch{{B::LeftUpperLeg, {-35, 0, -8}}, {B::RightUpperLeg, {-35, 0, 8}}, {B::LeftLowerLeg, {60, 0, 0}},
                     {B::RightLowerLeg, {60, 0, 0}},  {B::LeftFoot, {-25, 0, 0}},      {B::RightFoot, {-25, 0, 0}},
                     {B::LeftLowerArm, {-40, 0, 0}},  {B::RightLowerArm, {-40, 0, 0}}};
  const KeySpec inhale{0.0f,
                       crouch + Bones{{B::Spine, {20, 0, 0}},
                                      {B::Head, {-15, 0, 0}},
                                      {B::LeftUpperArm, {-50, 0, -15}},
                                      {B::RightUpperArm, {-50, 0, 15}}},
                       {},
                       {0, HumanRig::kPelvisHeight, 0},
                       {0, -0.12f, -0.05f}};
  const KeySpec exhale{0.5f,
                       crouch + Bones{{B::Spine, {25, 0, 0}},
                                      {B::Head, {-18, 6, 0}},
                                      {B::LeftUpperArm, {-58, 0, -18}},
                                      {B::RightUpperArm, {-56, 0, 12}}},
                       {},
                       {0, HumanRig::kPelvisHeight, 0},
                       {0, -0.14f, -0.05f}};
  c.states.push_back(MakeState(Enemy::IDLE, 2.0f, true, {inhale, exhale}));

  // The pounce: leap with the arms up, then grab forward with the legs drawn in.
  const KeySpec& start = inhale;
  const KeySpec leap{0.3f,
                     Bones{{B::LeftUpperArm, {-150, 0, -15}},
                           {B::RightUpperArm, {-150, 0, 15}},
                           {B::Spine, {30, 0, 0}},
                           {B::Head, {-25, 0, 0}},
                           {B::LeftUpperLeg, {-10, 0, 0}},
                           {B::RightUpperLeg, {5, 0, 0}},
                           {B::LeftLowerLeg, {10, 0, 0}},
                           {B::RightLowerLeg, {20, 0, 0}}},
                     {},
                     {0, HumanRig::kPelvisHeight, 0},
                     {0, 0.1f, 0.2f}};
  const KeySpec grab{1.0f,
                     Bones{{B::LeftUpperArm, {-95, 0, -5}},
                           {B::RightUpperArm, {-95, 0, 5}},
                           {B::LeftLowerArm, {-20, 0, 0}},
                           {B::RightLowerArm, {-20, 0, 0}},
                           {B::Spine, {15, 0, 0}},
                           {B::LeftUpperLeg, {-50, 0, -5}},
                           {B::RightUpperLeg, {-50, 0, 5}},
                           {B::LeftLowerLeg, {70, 0, 0}},
                           {B::RightLowerLeg, {70, 0, 0}}},
                     {},
                     {0, HumanRig::kPelvisHeight, 0},
                     {0, 0.05f, 0.15f}};
  c.states.push_back(MakeState(Enemy::CATCH, 0.6f, false, {start, leap, grab}));

  c.defaultState = c.Find(Enemy::IDLE);
  return c;
}

}  // namespace sky
