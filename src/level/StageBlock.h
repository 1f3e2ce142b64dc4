#pragma once
// The root component of every block template: a rails block or a buildings block, whose start and
// end points are the first segment's start marker and the last segment's end marker.
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"

namespace sky {

class RailsBlock;
class BuildingsBlock;

class StageBlock : public Component {
 public:
  enum class Type { Rails = 0, Buildings = 1 };
  /// The kind a block has when its data names none.
  static constexpr Type kDefaultType = Type::Rails;

  static void Describe(TypeBuilder<StageBlock>& t);

  Type BlockType() const { return _Type; }
  RailsBlock* Rails() const { return _rails.Get(); }
  BuildingsBlock* Buildings() const { return _buildings.Get(); }
  /// The block's start point, read from the segment list of its own type only; nullptr when that
  /// list is missing or empty, or for a type value outside the enum.
  Node* StartTr() const;
  /// The block's end point, as StartTr.
  Node* EndTr() const;

  // Authored fields (scene data).
  Type _Type = kDefaultType;
  Ref<RailsBlock> _rails;
  Ref<BuildingsBlock> _buildings;
};

}  // namespace sky
