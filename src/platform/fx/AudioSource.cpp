/*
 * Lets a node play a clip by name, passing its fields on to the engine's Audio service, which does
 * the mixing.
 */
#include "platform/fx/AudioSource.h"

#include "platform/core/Log.h"
#include "platform/fx/Audio.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  // PlaySound clamps the pitch more tightly than this range: a value of 10 plays at 4.
  t.Field("_clip", &AudioSource::_clip)
      .Field("_volume", &AudioSource::_volume, Range(0, 1))
      .Field("_pitch", &AudioSource::_pitch, Range(0.01, 100))
      .Field("_playOnAwake", &AudioSource::_playOnAwake)
      .Operation("Play", &AudioSource::Play);
}

void AudioSource::Awake() {
  const Audio& audio = GetEngine().Get<Audio>();
  // Reports a wrong name at start-up, even if Play is not called until later.
  if (!audio.Clip(_clip))
    Log::Error("AudioSource on " + GetNode().Path() + ": unknown clip \"" + _clip + "\" (known: " + audio.ClipNames() +
               ")");
  if (_playOnAwake) Play();
}

void AudioSource::Play() { GetEngine().Get<Audio>().PlaySound(_clip, _volume, _pitch); }

}  // namespace sky
