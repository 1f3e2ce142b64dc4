// HTTP(S) and file requests with libcurl.
#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/sdk/http/HttpRequest.h"

namespace sky {
namespace {

// State the curl callbacks share for one request. It lives on PerformHttp's stack and must outlast
// the transfer, since curl holds plain pointers to it.
struct Transfer {
  const HttpRequest* request;
  HttpResponse* response;
  bool overLimit = false;
};

// The body arrives in pieces, so the limit is tested on the stored bytes plus this piece: with a
// limit of 10 and 8 stored, a piece of 2 fits and a piece of 3 stops the transfer with none of
// that piece stored.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.request->maxBodyBytes && t.response->body.size() + n > t.request->maxBodyBytes) {
    // Noted separately because curl reports only a general write error, from which PerformHttp
    // could not tell that the limit was the cause.
    t.overLimit = true;
    return 0;  // makes curl stop with a write error
  }
  t.response->body.append(data, n);
  return n;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Retry-After is either delay seconds or an HTTP date.
double ParseRetryAfter(std::string_view value) {
  value = Trim(value);
  if (value.empty()) return -1;
  bool digits = true;
  for (char c : value) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  // Values of more than nine digits are capped without parsing: "120" gives 120, "99999999999"
  // gives 1e9.
  if (digits) return value.size() > 9 ? 1e9 : std::strtod(std::string(value).c_str(), nullptr);
  const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when < 0) return -1;
  const double delta = std::difftime(when, std::time(nullptr));
  // A date already past gives 0, retry at once, which stays distinct from -1, no usable header.
  return delta < 0 ? 0 : delta;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // curl passes one header line per call, not null-terminated and with its line ending, so it is
  // read by length and the value is trimmed in ParseRetryAfter.
  std::string_view line(data, n);
  // A new status line starts the headers of another response (after a 100 Continue).
  if (line.starts_with("HTTP/")) t.response->retryAfterSeconds = -1;
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && IEquals(Trim(line.substr(0, colon)), "Retry-After"))
    t.response->retryAfterSeconds = ParseRetryAfter(line.substr(colon + 1));
  return n;
}

// A non-zero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, the code Perform also sets on
// its own stop check, so both routes end as cancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  return t.request->stopRequested && t.request->stopRequested() ? 1 : 0;
}

// Between two looks at the request's stop flag: a stop waits at most this long, even while the
// peer sends nothing (curl calls the progress function only about once a second then).
constexpr int kStopPollMs = 50;

// The transfer, driven so that a stop is seen within kStopPollMs.
CURLcode Perform(CURL* curl, const HttpRequest& request) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode rc = CURLE_OK;
  bool done = false;
  for (int running = 1; !done;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The transfer's own result comes only through these messages; the return value of
    // curl_multi_perform speaks for the multi handle alone.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE) {
        rc = msg->data.result;
        done = true;
      }
    if (done || running == 0) break;
    if (request.stopRequested && request.stopRequested()) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Returns early on socket activity, so the interval delays only the stop check, not incoming
    // data.
    curl_multi_poll(multi, nullptr, 0, kStopPollMs, nullptr);
  }
  // The easy handle has to leave the multi handle before either is cleaned up. It stays usable
  // afterwards, and PerformHttp still reads the status from it.
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  return rc;
}

void GlobalInit() {
  // Several workers may make their first request together; call_once lets one initialise curl
  // while the others wait for it to finish.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse PerformHttp(const HttpRequest& request) {
  HttpResponse response;
  const bool isFile = request.url.size() >= 7 && IEquals(std::string_view(request.url).substr(0, 7), "file://");
  // Refused before curl is touched, so the response keeps completed false and status 0.
  if (!HttpSchemeAllowed(request.url, request.allowFile)) {
    response.error =
        request.allowFile ? "only http, https and file URLs are accepted" : "only http and https URLs are accepted";
    return response;
  }
  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "cannot start a transfer";
    return response;
  }
  Transfer transfer{&request, &response};
  const char* protocols = request.allowFile ? "http,https,file" : "http,https";
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Gives curl the same scheme limit as the check above, so the library enforces it too.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Worker threads: no signals for DNS timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // 1.5 seconds becomes 1500 ms. Zero or less becomes 0, which for curl means no limit on the
  // whole request and its default limit on connecting.
  const long timeoutMs = request.timeoutSeconds > 0 ? static_cast<long>(request.timeoutSeconds * 1000) : 0;
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // Despite its name this must be 0, or curl never calls OnProgress.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Lets curl refuse an answer whose announced length is already too large; OnBody catches those
  // that announce none.
  if (request.maxBodyBytes)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  curl_slist* headers = nullptr;
  if (request.method == "POST") {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body, so the request must outlive the transfer. The explicit size
    // sends a body containing zero bytes whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  const CURLcode rc = Perform(curl, request);
  // An error status still counts as completed: a 503 arrives here with its body and Retry-After,
  // and judging it is left to the caller.
  if (rc == CURLE_OK) {
    response.completed = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // A file transfer has no status line, so curl would report 0.
    if (isFile) response.status = 200;
  } else {
    // The status line may have arrived before the body was cut off.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // A partial body is dropped so that nobody parses half an answer.
    response.body.clear();
    response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    response.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
    response.tooLarge = transfer.overLimit || rc == CURLE_FILESIZE_EXCEEDED;
    if (response.tooLarge)
      response.error = "the answer is larger than " + std::to_string(request.maxBodyBytes) + " bytes";
    else
      response.error = curl_easy_strerror(rc);
  }
  // Freed only now because curl reads the list during the transfer; for a request that is not a
  // POST it is null, which curl accepts.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

bool HttpTransportSupports(std::string_view scheme) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // The protocol list ends with a null pointer. Names are compared exactly, hence the lower-case
  // requirement.
  for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p)
    if (scheme == *p) return true;
  return false;
}

}  // namespace sky
