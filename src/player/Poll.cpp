/*
 * Starts and stops a pole's slide effects, skipping unset or destroyed ones; Play can be called
 * every frame without restarting a running effect.
 */
#include "player/Poll.h"

namespace sky {

void Poll::Describe(TypeBuilder<Poll>& t) {
  t.Field("Body", &Poll::Body)
      .Field("_particles", &Poll::_particles)
      .Operation("Play", &Poll::Play)
      .Operation("Stop", &Poll::Stop);
}

void Poll::Play() {
  for (const Ref<ParticleSystem>& p : _particles)
    if (p && !p->IsPlaying()) p->Play();
}

void Poll::Stop() {
  for (const Ref<ParticleSystem>& p : _particles)
    if (p) p->Stop();
}

}  // namespace sky
