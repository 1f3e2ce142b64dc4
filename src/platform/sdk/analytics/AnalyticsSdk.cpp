/*
 * Turns game calls into JSON members and passes them to one log per SDK, each with its own
 * optional uploader. An event call builds its members, Record appends them and notifies the
 * uploader, and the number it returns goes into the trace event. Uploading runs apart from this:
 * an end-of-frame hook ticks the uploader once consent is given, and batches are read from the log
 * file, so earlier events are still found.
 */
#include "platform/sdk/analytics/AnalyticsSdk.h"

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/http/HttpRequest.h"

namespace sky {
namespace {

// An empty user dir stays empty instead of becoming "/analytics", which tells the log to keep
// nothing.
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

// Both SDKs use the same folder, so they share one installation id while their logs stay apart by
// name.
AnalyticsSdk::AnalyticsSdk(Engine& engine, std::string name)
    : _engine(engine), _log(Folder(engine), std::move(name), AnalyticsInstallationId(Folder(engine))) {
  const AnalyticsConfig& c = engine.Config().analytics;
  SetUpload({c.url, static_cast<int>(c.batch_size), c.retry_initial_seconds, c.retry_max_seconds, c.timeout_seconds});
  // Events are kept from the start; they leave the device only once the player has agreed.
  engine.AddHook(FrameStage::EndOfFrame, [this, &consent = engine.Get<Consent>()] {
    // Tested each frame, since SetUpload can replace or remove the uploader after the hook is
    // added.
    if (_uploader && consent.Given()) _uploader->Tick();
  });
}

void AnalyticsSdk::SetUpload(const AnalyticsUploadSettings& settings) {
  // Dropped first, so an empty or rejected URL also leaves no earlier uploader running.
  _uploader.reset();
  if (settings.url.empty()) return;
  if (_log.Path().empty()) {
    Log::Warning("analytics: no user dir, so " + _log.Name() + " events are not uploaded");
    return;
  }
  if (!HttpSchemeAllowed(settings.url, false)) {
    Log::Error("analytics: the collector URL " + LoggableUrl(settings.url) +
               " is not http or https; events are kept, not uploaded");
    return;
  }
  // The position already delivered is kept beside the log, as in events.jsonl.ack, so a new
  // uploader goes on from there.
  _uploader = std::make_unique<AnalyticsUploader>(_engine, settings, _log.Path(), _log.Path() + ".ack");
}

AnalyticsSdk::~AnalyticsSdk() = default;

std::int64_t AnalyticsSdk::Record(std::string_view fields) {
  // Read first, because Append moves the counter on: with 7 next, the event gets 7 and NextSeq
  // then gives 8.
  const std::int64_t seq = _log.NextSeq();
  _log.Append(fields, _engine.time.GameTime());
  if (_uploader) _uploader->Notify();
  return seq;
}

ProgressionAnalytics::ProgressionAnalytics(Engine& engine) : AnalyticsSdk(engine, "progression") {}

void ProgressionAnalytics::Initialize() {
  _initialized = true;
  _engine.trace.Emit("sdk", {{"sdk", "progression"}, {"call", "initialize"}});
}

// The names are escaped as JSON strings; the status words are fixed and need no escaping. Events
// are recorded whether or not Initialize was called.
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
  _engine.trace.Emit("sdk", {{"sdk", "progression"},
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
  _engine.trace.Emit("sdk", {{"sdk", "events"}, {"call", "event"}, {"name", name}, {"seq", seq}});
}

// The value is written as a bare number: name "a", parameter "b" and 5 give
// "event":"a","param":"b","value":5.
void EventAnalytics::LogEvent(std::string_view name, std::string_view parameterName, std::int64_t parameterValue) {
  std::string fields = "\"event\":";
  AppendJsonString(fields, name);
  fields += ",\"param\":";
  AppendJsonString(fields, parameterName);
  fields += ",\"value\":";
  fields += std::to_string(parameterValue);
  const std::int64_t seq = Record(fields);
  _engine.trace.Emit("sdk", {{"sdk", "events"},
                             {"call", "event"},
                             {"name", name},
                             {"param", parameterName},
                             {"value", parameterValue},
                             {"seq", seq}});
}

}  // namespace sky
