#include "platform/sdk/analytics/AnalyticsSdk.h"

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/sdk/http/HttpRequest.h"

namespace sky {
namespace {

std::string Folder(const Engine& engine) {
  return engine.userDir.empty() ? std::string() : engine.userDir + "/" + AnalyticsSdk::kFolder;
}

const char* StatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start:
      return "start";
    case ProgressionStatus::Complete:
      return "complete";
    case ProgressionStatus::Fail:
      return "fail";
  }
  return "complete";
}

}  // namespace

AnalyticsSdk::AnalyticsSdk(Engine& engine, std::string name)
    : _engine(engine), _log(Folder(engine), std::move(name), AnalyticsInstallationId(Folder(engine))) {}

AnalyticsSdk::~AnalyticsSdk() = default;

std::int64_t AnalyticsSdk::Record(std::string_view fields) {
  const std::int64_t seq = _log.NextSeq();
  _log.Append(fields, _engine.time.GameTime());
  return seq;
}

ProgressionAnalytics::ProgressionAnalytics(Engine& engine) : AnalyticsSdk(engine, "progression") {}

void ProgressionAnalytics::Initialize() {
  _initialized = true;
  _engine.trace.Emit("analytics", {{"sdk", "progression"}, {"call", "initialize"}});
}

void ProgressionAnalytics::NewProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                               std::string_view progression02) {
  std::string fields = "\"event\":\"progression\",\"status\":\"";
  fields += StatusName(status);
  fields += "\",\"names\":[";
  AppendJsonString(fields, progression01);
  fields += ',';
  AppendJsonString(fields, progression02);
  fields += ']';
  const std::int64_t seq = Record(fields);
  _engine.trace.Emit("analytics", {{"sdk", "progression"},
                                   {"call", "progression"},
                                   {"status", StatusName(status)},
                                   {"name1", progression01},
                                   {"name2", progression02},
                                   {"seq", seq}});
}

EventAnalytics::EventAnalytics(Engine& engine) : AnalyticsSdk(engine, "events") {}

void EventAnalytics::LogEvent(std::string_view name) {
  std::string fields = "\"event\":";
  AppendJsonString(fields, name);
  const std::int64_t seq = Record(fields);
  _engine.trace.Emit("analytics", {{"sdk", "events"}, {"call", "event"}, {"name", name}, {"seq", seq}});
}

void EventAnalytics::LogEvent(std::string_view name, std::string_view parameterName, std::int64_t parameterValue) {
  std::string fields = "\"event\":";
  AppendJsonString(fields, name);
  fields += ",\"param\":";
  AppendJsonString(fields, parameterName);
  fields += ",\"value\":";
  fields += std::to_string(parameterValue);
  const std::int64_t seq = Record(fields);
  _engine.trace.Emit("analytics", {{"sdk", "events"},
                                   {"call", "event"},
                                   {"name", name},
                                   {"param", parameterName},
                                   {"value", parameterValue},
                                   {"seq", seq}});
}

}  // namespace sky
