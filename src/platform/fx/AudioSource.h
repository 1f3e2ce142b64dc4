#pragma once
// A sound a node can play: one of the engine's clips at a volume and a pitch.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class AudioSource : public Component {
 public:
  static void Describe(TypeBuilder<AudioSource>& t);
  void Awake() override;

  /// Plays the clip (silently without a device, not at all while muted).
  void Play();

  /// A built-in clip ("pop", "ding", "whoosh") or a sound file of the data dir.
  std::string _clip = "pop";
  float _volume = 1;
  /// Playback rate: 2 plays an octave higher (and twice as fast).
  float _pitch = 1;
  bool _playOnAwake = false;
};

}  // namespace sky
