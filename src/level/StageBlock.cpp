/*
 * Finds a block's start and end markers in the segment list its type selects. The check in
 * Describe refuses data whose selected list is missing or has no segments, and the lookups still
 * return nullptr for an absent list, so callers must test the result.
 */
#include "level/StageBlock.h"

#include "level/BuildingsBlock.h"
#include "level/RailsBlock.h"

namespace sky {
namespace {

// Looks at the front entry only: if that reference is unset the result is nullptr, even when later
// segments have markers.
template <class Segment>
Node* FirstStart(const std::vector<Ref<Segment>>& segments) {
  if (segments.empty() || !segments.front()) return nullptr;
  return segments.front()->StartTr();
}

// The same rule at the back: for segments A, B, C this is C's end marker, and an unset C does not
// fall back to B.
template <class Segment>
Node* LastEnd(const std::vector<Ref<Segment>>& segments) {
  if (segments.empty() || !segments.back()) return nullptr;
  return segments.back()->EndTr();
}

}  // namespace

void StageBlock::Describe(TypeBuilder<StageBlock>& t) {
  t.Field("_Type", &StageBlock::_Type)
      .Field("_rails", &StageBlock::_rails)
      .Field("_buildings", &StageBlock::_buildings)
      // The block is placed by, and run over, the segment list of its type: without one it could
      // be neither, and the level would never reach its end.
      .Check([](const DataView& v) {
        const bool rails = static_cast<Type>(v.Number("_Type")) == Type::Rails;
        const char* field = rails ? "_rails" : "_buildings";
        const char* kind = rails ? "a rails block" : "a buildings block";
        // A missing target is refused before its segments are counted, so each case gets its own
        // message.
        const auto segments = v.Target(field);
        if (!segments)
          v.Refuse(field, std::string(kind) + " needs " + field + ": without its segments the track leads nowhere");
        else if (segments->Count("_objects") == 0)
          v.Refuse(field, std::string(kind) + " whose " + field + " has no segments (_objects) leads nowhere");
      });
}

// A Rails block with only _buildings wired has no start: the other list is never a fallback.
Node* StageBlock::StartTr() const {
  switch (_Type) {
    case Type::Rails:
      return _rails ? FirstStart(_rails->Objects()) : nullptr;
    case Type::Buildings:
      return _buildings ? FirstStart(_buildings->Objects()) : nullptr;
  }
  return nullptr;
}

Node* StageBlock::EndTr() const {
  switch (_Type) {
    case Type::Rails:
      return _rails ? LastEnd(_rails->Objects()) : nullptr;
    case Type::Buildings:
      return _buildings ? LastEnd(_buildings->Objects()) : nullptr;
  }
  return nullptr;
}

}  // namespace sky
