#include "platform/sdk/analytics/AnalyticsUploader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/UserDir.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/http/HttpRequest.h"

namespace sky {
namespace {

// Keeps one POST well below what collectors commonly accept.
constexpr std::size_t kMaxBatchBytes = 512 * 1024;

std::uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

bool KeepAcknowledged(const std::string& ackPath, std::uint64_t position, std::string& error) {
  // Written aside and renamed, so a kill leaves the old position or the new one, never half.
  const std::string tmp = ackPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << position << "\n";
    if (!out.flush()) {
      error = "cannot write " + tmp;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, ackPath, ec);
  if (ec) {
    error = "cannot keep " + ackPath + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

std::uint64_t ReadAcknowledged(const std::string& ackPath, const std::string& logPath) {
  std::string text, error;
  if (!ReadRegularFile(ackPath, 4096, text, error)) return 0;
  std::istringstream in(text);
  unsigned long long position = 0;
  if (!(in >> position)) return 0;
  // A log shorter than the position was replaced: everything in it is new.
  if (position > FileSize(logPath)) return 0;
  return position;
}

UploadOutcome UploadNextBatch(const AnalyticsUploadSettings& settings, const std::string& logPath,
                              const std::string& ackPath, const std::function<bool()>& stopRequested) {
  UploadOutcome out;
  out.acked = ReadAcknowledged(ackPath, logPath);
  std::ifstream log(logPath, std::ios::binary);
  if (!log) return out;
  log.seekg(static_cast<std::streamoff>(out.acked));

  std::string body = "[";
  std::uint64_t consumed = 0;
  int events = 0;
  std::string line;
  const int limit = std::max(1, settings.batchSize);
  while (events < limit && std::getline(log, line)) {
    // A line still being written has no newline yet; it goes in a later batch.
    if (log.eof()) break;
    consumed += line.size() + 1;
    if (line.empty()) continue;
    if (events > 0 && body.size() + line.size() + 2 > kMaxBatchBytes) {
      consumed -= line.size() + 1;
      break;
    }
    if (events > 0) body += ',';
    body += line;
    ++events;
  }
  body += ']';
  if (events == 0) {
    // Blank lines only: step over them.
    if (consumed > 0) KeepAcknowledged(ackPath, out.acked + consumed, out.error);
    if (out.error.empty()) out.acked += consumed;
    return out;
  }

  HttpRequest request;
  request.url = settings.url;
  request.method = "POST";
  request.body = std::move(body);
  request.timeoutSeconds = settings.timeoutSeconds;
  request.maxBodyBytes = 64 * 1024;
  request.stopRequested = stopRequested;
  const HttpResponse response = PerformHttp(request);
  // The status is the acknowledgement and the body is never read: a 2xx with a long body took the
  // batch, and treating it as a failure would send the same batch for ever.
  const bool acknowledgedLong = response.tooLarge && response.status >= 200 && response.status <= 299;
  if (!response.completed && !acknowledgedLong) {
    out.error = response.error;
    return out;
  }
  if (response.status < 200 || response.status > 299) {
    out.error = "the collector answered " + std::to_string(response.status);
    out.retryAfterSeconds = response.retryAfterSeconds;
    return out;
  }
  if (!KeepAcknowledged(ackPath, out.acked + consumed, out.error)) return out;
  out.acked += consumed;
  out.events = events;
  return out;
}

double AnalyticsUploader::BackoffSeconds(const AnalyticsUploadSettings& s, int failures, std::mt19937& rng) {
  const double base = std::max(0.001, s.retryInitialSeconds);
  const double cap = std::max(base, s.retryMaxSeconds);
  const double delay = std::min(cap, base * std::pow(2.0, std::min(failures, 62) - 1));
  // Half fixed, half random: clients that failed together do not all come back at once.
  return delay * std::uniform_real_distribution<double>(0.5, 1.0)(rng);
}

AnalyticsUploader::AnalyticsUploader(Engine& engine, AnalyticsUploadSettings settings, std::string logPath,
                                     std::string ackPath)
    : _engine(engine),
      _settings(std::move(settings)),
      _logPath(std::move(logPath)),
      _ackPath(std::move(ackPath)),
      _rng(static_cast<std::mt19937::result_type>(std::hash<std::string>{}(_logPath))) {}

void AnalyticsUploader::Tick() {
  if (_call.Active() || !_waiting) return;
  if (_engine.time.RealTime() < _notBefore) return;
  Start();
}

void AnalyticsUploader::Start() {
  _waiting = false;
  CallOptions options;
  // What the collector answers changes nothing in the game: no frame waits for it.
  options.bookkeeping = true;
  options.timeout =
      std::chrono::milliseconds(static_cast<long long>(std::max(0.1, _settings.timeoutSeconds) * 1000) + 1000);
  _call = PendingCall<UploadOutcome>::Start(
      _engine.calls,
      [settings = _settings, log = _logPath, ack = _ackPath](const CallStop& stop) {
        return CallResult<UploadOutcome>::Success(
            UploadNextBatch(settings, log, ack, [&stop] { return stop.Requested(); }));
      },
      [this](CallResult<UploadOutcome> r) { Done(std::move(r)); }, options);
}

void AnalyticsUploader::Done(CallResult<UploadOutcome> result) {
  // Lands at whatever frame the network allows: kept out of the trace, which must repeat.
  const LogOutsideTrace bookkeeping;
  const std::string error = !result.Ok() ? result.error : result.value->error;
  if (error.empty()) {
    const int events = result.value->events;
    if (events > 0) {
      ++_delivered;
      if (_failuresInRow > 0) Log::Info("analytics: " + LoggableUrl(_settings.url) + " takes events again");
      _failuresInRow = 0;
      // A full batch may have left more behind.
      _waiting = true;
    }
    return;
  }
  ++_failuresInRow;
  ++_failuresTotal;
  double delay = BackoffSeconds(_settings, _failuresInRow, _rng);
  if (result.Ok() && result.value->retryAfterSeconds >= 0)
    delay = std::max(delay, std::min(result.value->retryAfterSeconds, _settings.retryMaxSeconds));
  _notBefore = _engine.time.RealTime() + delay;
  _waiting = true;
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.1f", delay);
  Log::Warning("analytics: upload to " + LoggableUrl(_settings.url) + " failed (" + error + "); retrying in " + secs +
               " s");
}

}  // namespace sky
