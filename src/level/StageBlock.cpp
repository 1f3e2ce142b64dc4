/*
 * Finds a block's start and end markers by way of the segment list its type selects. Rails and
 * buildings segments are separate classes that both offer StartTr and EndTr, so two small
 * templates serve both lists.
 */
#include "level/StageBlock.h"

#include "level/BuildingsBlock.h"
#include "level/RailsBlock.h"

namespace sky {
namespace {

template <class Segment>
Node* FirstStart(const std::vector<Ref<Segment>>& segments) {
  if (segments.empty() || !segments.front()) return nullptr;
  return segments.front()->StartTr();
}

template <class Segment>
Node* LastEnd(const std::vector<Ref<Segment>>& segments) {
  // Only the last entry is tried: if its reference is empty the result is nullptr, even when
  // earlier segments are set.
  if (segments.empty() || !segments.back()) return nullptr;
  return segments.back()->EndTr();
}

}  // namespace

void StageBlock::Describe(TypeBuilder<StageBlock>& t) {
  t.Field("_Type", &StageBlock::_Type)
      .Field("_rails", &StageBlock::_rails)
      .Field("_buildings", &StageBlock::_buildings);
}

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
