#pragma once
// A sound a node can play: one of the built-in clips at a volume.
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

  /// "pop", "ding" or "whoosh".
  std::string _clip = "pop";
  float _volume = 1;
  bool _playOnAwake = false;
};

}  // namespace sky
