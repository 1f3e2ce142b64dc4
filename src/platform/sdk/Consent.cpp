#include "platform/sdk/Consent.h"

namespace sky {

void Consent::Give() {
  if (_given) return;
  _given = true;
  _engine.trace.Emit("consent", {{"given", true}, {"waiting", static_cast<std::int64_t>(_waiting.size())}});
  // A callback may ask for more; it then runs at once, since consent is given.
  std::vector<std::function<void()>> waiting = std::move(_waiting);
  _waiting.clear();
  for (auto& fn : waiting) fn();
}

void Consent::WhenGiven(std::function<void()> fn) {
  if (_given) {
    fn();
    return;
  }
  _waiting.push_back(std::move(fn));
}

}  // namespace sky
