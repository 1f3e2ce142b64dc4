#include "services/LoadSceneScript.h"

#include <algorithm>

#include "platform/scene/Engine.h"

namespace sky {

void LoadSceneScript::Describe(TypeBuilder<LoadSceneScript>& t) {
  t.Field("_progressBar", &LoadSceneScript::_progressBar)
      .Field("_firstGameSceneName", &LoadSceneScript::_firstGameSceneName);
}

void LoadSceneScript::Update() {
  if (ProgressBar* bar = _progressBar.Get()) bar->SetValue(std::min(_amount, 1.0f));
  if (_amount >= 1) GetScene().RequestLoad(_firstGameSceneName);
  // The stage is chosen by the level before the step, so each stage's last step overshoots.
  const float dt = GetEngine().time.DeltaTime();
  if (_amount < _period1) {
    _amount += dt * speed1;
  } else if (_amount < _period2) {
    _amount += dt * speed2;
  } else if (_amount < 1) {
    _amount += dt * speed3;
  }
}

}  // namespace sky
