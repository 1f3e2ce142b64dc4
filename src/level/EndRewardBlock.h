#pragma once
// The goal block and each multiplier block of the end-reward run: a world label showing its
// multiplier, the renderers that take its colour, and the effects played when the group finishes it.
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"

namespace sky {

class StageBlock;
class TextMesh;
class MeshRenderer;
class ParticleSystem;
class AudioSource;

class EndRewardBlock : public Component {
 public:
  static void Describe(TypeBuilder<EndRewardBlock>& t);

  /// The block's own StageBlock, through which it is placed and run.
  StageBlock* GetStageBlock() const { return _stageBlock.Get(); }
  void SetText(const std::string& text);
  /// Colours each of `_renderers` on its own, so copies of one template can differ.
  void SetColor(const Color& color);
  /// Plays every effect in `_particles` and the block's sound.
  void PlayEffect();
  /// Tunes the block's sound (a playback rate: 2 is an octave up).
  void SetSoundPitch(float pitch);

  // Authored fields (scene data).
  Ref<StageBlock> _stageBlock;  // "StageBlock" in data
  Ref<TextMesh> _text;
  std::vector<Ref<MeshRenderer>> _renderers;
  std::vector<Ref<ParticleSystem>> _particles;
  /// Played when the group finishes the block (optional).
  Ref<AudioSource> _se;
};

}  // namespace sky
