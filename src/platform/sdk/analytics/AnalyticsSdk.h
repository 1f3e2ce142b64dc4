#pragma once
// The two analytics SDK stand-ins: a progression-analytics SDK (progression events with a status
// and two names) and an event-analytics SDK (named events with at most one integer parameter).
// Each event is one JSON line in `<user dir>/analytics/<sdk>.jsonl`, in the file before the call
// returns, and an "sdk" trace event; with a collector URL configured, the log is uploaded in
// the background (AnalyticsUploader) once the player has agreed (Consent): events logged before
// go out then. Failures never reach the caller. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/Engine.h"
#include "platform/sdk/analytics/AnalyticsLog.h"
#include "platform/sdk/analytics/AnalyticsUploader.h"

namespace sky {

/// What the SDKs share: the log, the trace, the uploader.
class AnalyticsSdk : public Service {
 public:
  /// Where the logs live inside the user dir.
  static constexpr const char* kFolder = "analytics";

  AnalyticsSdk(Engine& engine, std::string name);
  ~AnalyticsSdk() override;

  /// Starts uploading to `settings.url` (replacing an earlier uploader); an empty URL stops it.
  void SetUpload(const AnalyticsUploadSettings& settings);
  const AnalyticsLog& EventLog() const { return _log; }
  /// The running uploader, or nullptr.
  const AnalyticsUploader* Uploader() const { return _uploader.get(); }

 protected:
  /// Appends `fields` (the event's own JSON members) to the log; returns the event's number.
  std::int64_t Record(std::string_view fields);
  Engine& _engine;

 private:
  AnalyticsLog _log;
  std::unique_ptr<AnalyticsUploader> _uploader;
};

enum class ProgressionStatus { Start, Complete, Fail };

class ProgressionAnalytics : public AnalyticsSdk {
 public:
  explicit ProgressionAnalytics(Engine& engine);
  void Initialize();
  bool Initialized() const { return _initialized; }
  void NewProgressionEvent(ProgressionStatus status, std::string_view progression01, std::string_view progression02);

 private:
  bool _initialized = false;
};

class EventAnalytics : public AnalyticsSdk {
 public:
  explicit EventAnalytics(Engine& engine);
  void LogEvent(std::string_view name);
  void LogEvent(std::string_view name, std::string_view parameterName, std::int64_t parameterValue);
};

}  // namespace sky
