#pragma once
// One step of a stage definition: make one block from a template, or a turn (which makes none).
#include "level/StageBlock.h"
#include "platform/core/Math.h"
#include "platform/scene/Reflection.h"

namespace sky {

struct StageBlockCreateEvent {
  enum class Type { Create = 0, Turn = 1 };
  enum class Direction { Left = 0, Right = 1 };

  Type _Type = Type::Create;
  /// A block template; its root must carry a StageBlock.
  TemplateOf<StageBlock> _Block;
  /// Added to the point where the block's start marker is placed.
  Vec3 _CreateOffset{0};
  /// Carried with the definition; nothing reads it.
  Direction _Direction = Direction::Left;

  static void Describe(RecordBuilder<StageBlockCreateEvent>& r) {
    r.Field("_Type", &StageBlockCreateEvent::_Type)
        .Field("_Block", &StageBlockCreateEvent::_Block)
        .Field("_CreateOffset", &StageBlockCreateEvent::_CreateOffset)
        .Field("_Direction", &StageBlockCreateEvent::_Direction);
  }
};

}  // namespace sky
