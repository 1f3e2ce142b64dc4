#pragma once
// One blocking HTTP(S) request (libcurl on the desktop, the browser's fetch in the page), for the SDK stand-ins' worker
// threads (never the main thread). TLS peers and host names are always verified; redirects are not followed.
#include <functional>
#include <string>
#include <string_view>

namespace sky {

struct HttpRequest {
  std::string url;
  /// "GET" or "POST".
  std::string method = "GET";
  /// The body of a POST, sent as application/json.
  std::string body;
  /// Whole-request limit in seconds (connecting included).
  double timeoutSeconds = 5;
  /// A longer response body fails the request with `tooLarge` (0: no limit).
  std::size_t maxBodyBytes = 0;
  /// Also accept file:// URLs (local configuration); otherwise only http and https.
  bool allowFile = false;
  /// Polled during the transfer (from the calling thread); true abandons the request.
  std::function<bool()> stopRequested;
};

struct HttpResponse {
  /// The request reached a server and got a whole answer (any status), or a file was read.
  bool completed = false;
  /// HTTP status; 200 for a file read. Also set when an answer was cut off after its status
  /// line (`tooLarge`), 0 when none arrived.
  long status = 0;
  std::string body;
  /// The Retry-After header in seconds, or -1 when absent or not understood.
  double retryAfterSeconds = -1;
  bool timedOut = false;
  bool tooLarge = false;
  bool cancelled = false;
  /// Why the request did not complete (one line), "" when it did.
  std::string error;
};

/// Performs the request on the calling thread.
HttpResponse PerformHttp(const HttpRequest& request);

/// The URL as a log line may show it: scheme, host and path, without user info or query, which
/// may carry credentials.
std::string LoggableUrl(std::string_view url);

/// True when `url` names a scheme the request accepts (http, https; file when allowed).
bool HttpSchemeAllowed(std::string_view url, bool allowFile);
/// Whether this platform's transport speaks `scheme` (lower case: "https", "file"...).
bool HttpTransportSupports(std::string_view scheme);
/// True for a file:// URL (any letter case).
bool IsFileUrl(std::string_view url);

}  // namespace sky
