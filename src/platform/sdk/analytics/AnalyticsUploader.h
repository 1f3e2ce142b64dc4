#pragma once
// Delivery of an analytics event log to a collector. Each batch is the next events after the
// position the collector last acknowledged, POSTed as one JSON array; a 2xx answer acknowledges
// the whole batch and the new position is kept in the user dir before anything else is sent, so
// across outages and restarts every event is sent until acknowledged and none is sent again once
// it was (the collector dedupes by installation id and sequence number should a process die
// between the collector's answer and the position being kept). Failures are retried with
// exponential back-off and jitter.
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "platform/core/PendingCall.h"

namespace sky {

class Engine;

struct AnalyticsUploadSettings {
  /// The collector (http or https).
  std::string url;
  /// Most events in one POST.
  int batchSize = 100;
  /// First retry delay after a failure; doubled per failure in a row, up to `retryMaxSeconds`.
  double retryInitialSeconds = 1;
  double retryMaxSeconds = 300;
  /// Whole-request limit.
  double timeoutSeconds = 10;
};

/// What one batch came to.
struct UploadOutcome {
  /// Events acknowledged by this step (0 with `error` "" : nothing was waiting).
  int events = 0;
  /// The acknowledged position in bytes after this step.
  std::uint64_t acked = 0;
  /// Why the batch was not acknowledged, "" when it was (or nothing was sent).
  std::string error;
  /// The collector's Retry-After in seconds, or -1.
  double retryAfterSeconds = -1;
};

/// One step, on the calling thread: reads the acknowledged position from `ackPath`, sends the
/// next batch of whole lines of `logPath`, and on a 2xx answer keeps the new position.
UploadOutcome UploadNextBatch(const AnalyticsUploadSettings& settings, const std::string& logPath,
                              const std::string& ackPath, const std::function<bool()>& stopRequested);

/// The acknowledged position kept in `ackPath` (0 when absent, unreadable, or past the end of
/// `logPath`, which then was replaced).
std::uint64_t ReadAcknowledged(const std::string& ackPath, const std::string& logPath);

/// Sends a log in the background: one batch call at a time through the engine's asynchronous
/// calls, started from the frame loop when events wait and no back-off is running. Main thread.
class AnalyticsUploader {
 public:
  AnalyticsUploader(Engine& engine, AnalyticsUploadSettings settings, std::string logPath, std::string ackPath);
  /// New events were appended.
  void Notify() { _waiting = true; }
  /// Called once per frame: starts the next batch when one is due.
  void Tick();
  /// Batches acknowledged and failures seen since the start (tests, the trace).
  int Delivered() const { return _delivered; }
  int Failures() const { return _failuresTotal; }
  bool Busy() const { return _call.Active(); }
  /// The delay before the retry after `failures` failures in a row, with jitter in [d/2, d].
  static double BackoffSeconds(const AnalyticsUploadSettings& s, int failures, std::mt19937& rng);

 private:
  void Start();
  void Done(CallResult<UploadOutcome> result);

  Engine& _engine;
  AnalyticsUploadSettings _settings;
  std::string _logPath;
  std::string _ackPath;
  PendingCall<UploadOutcome> _call;
  /// Events may wait: the log is read once at the start, and after every append.
  bool _waiting = true;
  int _failuresInRow = 0;
  int _failuresTotal = 0;
  int _delivered = 0;
  /// Real (unscaled) engine time before which no batch starts.
  double _notBefore = 0;
  std::mt19937 _rng;
};

}  // namespace sky
