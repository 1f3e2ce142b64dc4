#include "tools/StagePreview.h"

#include <algorithm>
#include <cmath>

#include "level/ClearedLevel.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "level/StageInitializer.h"
#include "platform/core/Math.h"
#include "platform/data/SceneLoader.h"
#include "platform/prefs/PrefsService.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSettings.h"
#include "platform/scene/Engine.h"
#include "services/GDPRManager.h"

namespace sky {

bool PrepareStagePreview(Engine& engine, int stage, StagePreviewPlan& plan, std::string& error) {
  InstallSceneLoader(engine);
  engine.Get<PrefsService>().Store().SetInt(GDPRManager::KEY, 0);
  if (!engine.scene.LoadNow("GameScene")) {
    error = "cannot load scene GameScene from " + engine.dataDir;
    return false;
  }
  const StageDataListM* list = StageDataListM::Singleton.Get();
  const int count = list ? static_cast<int>(list->CreateDatas.size()) : 0;
  if (stage < 0 || stage >= count) {
    error = "stage " + std::to_string(stage) + " is outside 0 to " + std::to_string(count - 1);
    return false;
  }
  ClearedLevel::SetValue(stage);
  engine.RunFrames(2);
  const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  if (!driver || driver->Blocks().empty()) {
    error = "stage " + std::to_string(stage) + " built no level";
    return false;
  }
  // The ends of the blocks, the staircase included, mark the track's course.
  plan.track.clear();
  auto extend = [&](const Ref<StageBlock>& block) {
    if (!block || !block->StartTr() || !block->EndTr()) return;
    for (const Node* n : {block->StartTr(), block->EndTr()}) plan.track.emplace_back(n->Position().z, n->Position().y);
  };
  for (const Ref<StageBlock>& b : driver->Blocks()) extend(b);
  for (const Ref<StageBlock>& b : driver->EndRewardBlocks().run) extend(b);
  if (plan.track.empty()) {
    error = "stage " + std::to_string(stage) + " has no block with both ends";
    return false;
  }
  std::sort(plan.track.begin(), plan.track.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x; });
  // Let the level settle (waiting humans, the first routines) before it is drawn.
  engine.RunFrames(60);
  for (const char* overlay : {"Canvas", "AdNetwork"})
    if (Node* node = engine.scene.Find(overlay)) node->SetActive(false);
  if (RenderSettings* settings = engine.scene.FindObjectOfType<RenderSettings>())
    settings->SetFog(settings->FogColor(), 400, 800);  // no haze over a strip
  return true;
}

void AimStagePreview(Engine& engine, const StagePreviewPlan& plan, int band, int bands) {
  Camera* camera = engine.scene.FindObjectOfType<Camera>();
  if (!camera || plan.track.empty()) return;
  const float z0 = plan.track.front().x, z1 = plan.track.back().x;
  const float length = (z1 - z0) / static_cast<float>(bands);
  const float from = z0 + static_cast<float>(band) * length, to = from + length;
  // The track's height at `z`, between the block ends on either side.
  const auto heightAt = [&](float z) {
    for (std::size_t i = 1; i < plan.track.size(); ++i)
      if (plan.track[i].x >= z) {
        const Vec2 a = plan.track[i - 1], b = plan.track[i];
        return b.x > a.x ? a.y + (b.y - a.y) * (z - a.x) / (b.x - a.x) : b.y;
      }
    return plan.track.back().y;
  };
  // The strip holds the track's highest and lowest points over its length.
  float low = std::min(heightAt(from), heightAt(to)), high = std::max(heightAt(from), heightAt(to));
  for (const Vec2& p : plan.track)
    if (p.x > from && p.x < to) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  const float z = 0.5f * (from + to), y = 0.5f * (low + high);
  // A narrow view, so a strip four times as wide as tall is not bent at its ends.
  const float fov = 16;
  const float aspect = static_cast<float>(bands);
  const float halfAcross = std::atan(std::tan(glm::radians(fov * 0.5f)) * aspect);
  const float distance = 0.5f * (length + 6) / std::tan(halfAcross);
  // From above and to the side, so that the heights of rails and roofs read as well as the track;
  // a little below the rails, where the humans hang and the roofs lie.
  const Vec3 centre{0, y - 3, z};
  const Vec3 toward = glm::normalize(Vec3(-1, -0.75f, 0));
  camera->SetFieldOfView(fov);
  camera->GetNode().SetPosition(centre - toward * distance);
  camera->GetNode().SetRotation(LookRotation(toward, {0, 1, 0}));
}

}  // namespace sky
