#pragma once
// The look of a level: sky gradient and fog, chosen by the level's stage so that the world
// changes every few levels and a stage always looks the same. The level driver applies it each
// time it builds a level.
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Reflection.h"

namespace sky {

class RenderSettings;

/// One look: the three stops of the sky gradient and the fog that matches its horizon.
struct LevelLookEntry {
  Color _skyTop{0.33f, 0.62f, 0.95f, 1};
  Color _skyHorizon{0.8f, 0.91f, 1.0f, 1};
  Color _skyBottom{0.6f, 0.72f, 0.86f, 1};
  Color _fogColor{0.8f, 0.91f, 1.0f, 1};

  static void Describe(RecordBuilder<LevelLookEntry>& r) {
    r.Field("_skyTop", &LevelLookEntry::_skyTop)
        .Field("_skyHorizon", &LevelLookEntry::_skyHorizon)
        .Field("_skyBottom", &LevelLookEntry::_skyBottom)
        .Field("_fogColor", &LevelLookEntry::_fogColor);
  }
};

class LevelLook : public Component {
 public:
  static void Describe(TypeBuilder<LevelLook>& t);

  /// Gives the scene the look of stage `stageIndex`: entry (stageIndex / _levelsPerLook) modulo
  /// the number of looks. With no looks nothing changes.
  void Apply(int stageIndex);
  /// The entry `Apply(stageIndex)` uses, or nullptr with no looks.
  const LevelLookEntry* For(int stageIndex) const;

  // Authored fields (scene data).
  Ref<RenderSettings> _renderSettings;
  std::vector<LevelLookEntry> _looks;
  int _levelsPerLook = 3;
};

}  // namespace sky
