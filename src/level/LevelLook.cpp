/*
 * Picks a sky and fog entry from the stage index and writes its colours to the render settings.
 */
#include "level/LevelLook.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/render/RenderSettings.h"

namespace sky {

void LevelLook::Describe(TypeBuilder<LevelLook>& t) {
  t.Field("_renderSettings", &LevelLook::_renderSettings)
      .Field("_looks", &LevelLook::_looks)
      .Field("_levelsPerLook", &LevelLook::_levelsPerLook, Range(1, 1000));
}

const LevelLookEntry* LevelLook::For(int stageIndex) const {
  if (_looks.empty()) return nullptr;
  // Keeps the division below valid for a group size of zero or less.
  const int per = std::max(1, _levelsPerLook);
  const int count = static_cast<int>(_looks.size());
  // With 3 levels per look and 2 looks, stage 7 gives 7 / 3 = 2, then 2 % 2 = 0, the first look. A
  // negative stage counts as 0.
  const int at = ((std::max(0, stageIndex) / per) % count + count) % count;
  return &_looks[static_cast<std::size_t>(at)];
}

void LevelLook::Apply(int stageIndex) {
  const LevelLookEntry* look = For(stageIndex);
  if (!look) return;
  RenderSettings* settings = _renderSettings.Get();
  if (!settings) {
    Log::Warning("LevelLook: no _renderSettings to give the look of stage " + std::to_string(stageIndex));
    return;
  }
  settings->SetSky(look->_skyTop, look->_skyHorizon, look->_skyBottom);
  // Only the fog colour changes; its distances are passed back as they were.
  settings->SetFog(look->_fogColor, settings->FogStart(), settings->FogEnd());
}

}  // namespace sky
