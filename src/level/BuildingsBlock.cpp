/*
 * Sets waiting stacks on their roofs: Start passes a stack's world z to RoofHeightAt, which
 * interpolates between roof markers, and only y changes.
 */
#include "level/BuildingsBlock.h"

#include "level/WaitingTower.h"

namespace sky {

void BuildingsBlock::Describe(TypeBuilder<BuildingsBlock>& t) {
  t.Field("_objects", &BuildingsBlock::_objects, Required()).Field("_waitings", &BuildingsBlock::_waitings);
}

bool BuildingsBlock::RoofHeightAt(float z, float& y) const {
  for (const Ref<BuildingObject>& roof : _objects) {
    if (!roof || !roof->StartTr() || !roof->EndTr()) continue;
    const Vec3 s = roof->StartTr()->Position();
    const Vec3 e = roof->EndTr()->Position();
    if (!(s.z <= z && z <= e.z)) continue;
    // Markers at z 10 and 20 with heights 4 and 6 give 5 at z 15; markers at equal z take the
    // start height, which avoids dividing by zero.
    y = e.z > s.z ? s.y + (e.y - s.y) * (z - s.z) / (e.z - s.z) : s.y;
    return true;
  }
  return false;
}

void BuildingsBlock::Start() {
  // A stack beside every roof keeps where the template put it.
  for (const Ref<WaitingTower>& waiting : _waitings) {
    if (!waiting) continue;
    Node& rig = waiting->Transform();
    Vec3 p = rig.Position();
    if (RoofHeightAt(p.z, p.y)) rig.SetPosition(p);
  }
}

}  // namespace sky
