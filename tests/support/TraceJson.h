#pragma once
// A captured trace record as a JSON object ({"frame", "t", "type", fields...}), built from its
// values, for tests that compare or index many fields at once.
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/core/Trace.h"

namespace sky::test {

inline nlohmann::json AsJson(const TraceRecord& r) {
  nlohmann::json j = {{"frame", r.frame}, {"t", r.t}, {"type", r.type}};
  for (const auto& field : r.fields) std::visit([&](const auto& v) { j[field.first] = v; }, field.second);
  return j;
}

}  // namespace sky::test
