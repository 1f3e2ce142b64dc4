#include "app/StagePreview.h"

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
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"
#include "services/GDPRManager.h"

namespace sky {

bool PrepareStagePreview(Engine& engine, int stage, std::string& error) {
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
  // The level's extent along the track, the staircase included.
  float z0 = 1e9f, z1 = -1e9f, top = -1e9f;
  auto extend = [&](const Ref<StageBlock>& block) {
    if (!block || !block->StartTr() || !block->EndTr()) return;
    for (const Node* n : {block->StartTr(), block->EndTr()}) {
      const Vec3 p = n->Position();
      z0 = std::min(z0, p.z);
      z1 = std::max(z1, p.z);
      top = std::max(top, p.y);
    }
  };
  for (const Ref<StageBlock>& b : driver->Blocks()) extend(b);
  for (const Ref<StageBlock>& b : driver->EndRewardBlocks().run) extend(b);

  const float fov = 50;
  const float half = 0.5f * (z1 - z0) + 4;
  const float height = half / std::tan(glm::radians(fov * 0.5f));
  if (RenderSettings* settings = engine.scene.FindObjectOfType<RenderSettings>())
    settings->SetFog(settings->FogColor(), height * 4, height * 8);  // no haze over the whole level
  Node& node = engine.scene.CreateNode("StagePreviewCamera");
  // From above and to the side, so that the heights of rails and roofs read as well as the track.
  const Vec3 centre{0, top - 6, 0.5f * (z0 + z1)};
  const Vec3 toward = glm::normalize(Vec3(-1, -0.45f, 0));
  node.SetPosition(centre - toward * height);
  node.SetRotation(LookRotation(toward, {0, 1, 0}));
  VirtualCamera& camera = node.AddComponent<VirtualCamera>();
  camera.SetPriority(1000);
  camera.SetFieldOfView(fov);
  // Let the brain cut and blend to it.
  engine.RunFrames(60);
  // The interface goes last: the ad network builds its banner some frames into the scene.
  for (const char* overlay : {"Canvas", "AdNetwork"})
    if (Node* node = engine.scene.Find(overlay)) node->SetActive(false);
  return true;
}

}  // namespace sky
