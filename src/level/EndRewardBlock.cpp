/*
 * Passes label, colour, effect and pitch requests on to the components wired to the block in scene
 * data. Only the StageBlock reference is required, so an unset text, renderer, particle system or
 * sound is skipped and the rest still take effect.
 */
#include "level/EndRewardBlock.h"

#include "level/StageBlock.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextMesh.h"

namespace sky {

void EndRewardBlock::Describe(TypeBuilder<EndRewardBlock>& t) {
  // Without its block the run could not be placed, and the level would have no end.
  t.Field("StageBlock", &EndRewardBlock::_stageBlock, Required())
      .Field("_text", &EndRewardBlock::_text)
      .Field("_renderers", &EndRewardBlock::_renderers)
      .Field("_particles", &EndRewardBlock::_particles)
      .Field("_se", &EndRewardBlock::_se)
      .Operation("PlayEffect", &EndRewardBlock::PlayEffect);
}

void EndRewardBlock::SetText(const std::string& text) {
  if (_text) _text->SetText(text);
}

void EndRewardBlock::SetColor(const Color& color) {
  for (const Ref<MeshRenderer>& renderer : _renderers)
    if (renderer) renderer->SetColor(color);
}

void EndRewardBlock::PlayEffect() {
  for (const Ref<ParticleSystem>& particles : _particles)
    if (particles) particles->Play();
  if (AudioSource* sound = _se.Get()) sound->Play();
}

// Stores the rate without starting the sound; PlayEffect does that, so set the pitch before it for
// the sound to start at that rate.
void EndRewardBlock::SetSoundPitch(float pitch) {
  if (AudioSource* sound = _se.Get()) sound->_pitch = pitch;
}

}  // namespace sky
