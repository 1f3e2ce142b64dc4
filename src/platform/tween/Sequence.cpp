#include "platform/tween/Sequence.h"

#include <algorithm>

#include "platform/scene/Engine.h"
#include "platform/tween/TweenSystem.h"

namespace sky {

enum class SequenceState { Playing, Complete, Killed };

// Frame times summed in floats fall a hair short of the round figures they add up to (54 frames
// of 1/60 s give 0.8999999 s): ends within this much count as reached.
constexpr float kTimeSlack = 1e-5f;

struct Sequence::Data {
  struct Item {
    Tween tween;
    float start = 0;
    bool started = false;
    bool done = false;
  };
  std::vector<Item> items;
  float time = 0;
  float end = 0;
  float lastStart = 0;
  SequenceState state = SequenceState::Playing;
  std::function<void()> onComplete;

  // Starts (reads the start value) and writes eased progress; true once the item is finished.
  static bool Apply(Item& item, float progress) {
    Tween& t = item.tween;
    if (t._link && !t._link->alive) return item.done = true;
    if (!item.started) {
      item.started = true;
      if (t._begin) t._begin();
    }
    if (progress >= 1) {
      if (t._apply) t._apply(1);
      return item.done = true;
    }
    if (t._apply) t._apply(Evaluate(t._ease, progress));
    return false;
  }

  void Finish() {
    state = SequenceState::Complete;
    if (auto fn = std::move(onComplete)) fn();
  }
};

Sequence Sequence::Create(Engine& engine) {
  auto data = std::make_shared<Data>();
  engine.Get<TweenSystem>().Add(data);
  return Sequence(std::move(data));
}

Sequence Sequence::Play(Engine& engine, Tween tween) {
  Sequence s = Create(engine);
  s.Append(std::move(tween));
  return s;
}

Sequence& Sequence::Append(Tween tween) {
  if (!_data || _data->state != SequenceState::Playing) return *this;
  const float start = _data->end;
  _data->end = start + tween.Duration();
  _data->lastStart = start;
  _data->items.push_back({std::move(tween), start});
  return *this;
}

Sequence& Sequence::Join(Tween tween) {
  if (!_data || _data->state != SequenceState::Playing) return *this;
  const float start = _data->lastStart;
  _data->end = std::max(_data->end, start + tween.Duration());
  _data->items.push_back({std::move(tween), start});
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (!_data || _data->state != SequenceState::Playing) return *this;
  _data->end += std::max(seconds, 0.0f);
  return *this;
}

Sequence& Sequence::OnComplete(std::function<void()> fn) {
  if (_data) _data->onComplete = std::move(fn);
  return *this;
}

bool Sequence::Advance(Data& d, float dt) {
  if (d.state != SequenceState::Playing) return false;
  d.time += dt;
  // Items are in start order, so a later one never starts before an earlier one; one that
  // starts when another ends reads the other's end value.
  for (auto& item : d.items) {
    if (item.done) continue;
    if (d.time + kTimeSlack < item.start) break;
    const float duration = item.tween.Duration();
    const float into = d.time - item.start;
    Data::Apply(item, into + kTimeSlack >= duration ? 1.0f : into / duration);
  }
  if (d.time + kTimeSlack < d.end) return true;
  for (const auto& item : d.items)
    if (!item.done) return true;
  d.Finish();
  return false;
}

void Sequence::Complete() {
  if (!_data || _data->state != SequenceState::Playing) return;
  for (auto& item : _data->items)
    if (!item.done) Data::Apply(item, 1);
  _data->time = std::max(_data->time, _data->end);
  _data->Finish();
}

void Sequence::Kill() {
  if (_data && _data->state == SequenceState::Playing) _data->state = SequenceState::Killed;
}

bool Sequence::IsPlaying() const { return _data && _data->state == SequenceState::Playing; }
bool Sequence::IsComplete() const { return _data && _data->state == SequenceState::Complete; }
float Sequence::Duration() const { return _data ? _data->end : 0; }
float Sequence::Elapsed() const { return _data ? std::min(_data->time, _data->end) : 0; }

}  // namespace sky
