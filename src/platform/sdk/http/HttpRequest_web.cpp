// Requests in the browser: the page's fetch, run synchronously on the calling worker thread
// (the browser's own TLS checks apply). file:// URLs read the packed data folder.
#include <emscripten/fetch.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/sdk/http/HttpRequest.h"

namespace sky {

// Answers from a local file or through one blocking fetch, and fills the same response fields in
// both cases.
HttpResponse PerformHttp(const HttpRequest& request) {
  HttpResponse response;
  if (!HttpSchemeAllowed(request.url, request.allowFile)) {
    response.error =
        request.allowFile ? "only http, https and file URLs are accepted" : "only http and https URLs are accepted";
    return response;
  }
  if (IsFileUrl(request.url)) {
    std::ifstream in(request.url.substr(7), std::ios::binary);
    if (!in) {
      response.error = "cannot read " + request.url.substr(7);
      return response;
    }
    response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file of exactly the limit passes; a longer one is dropped whole and leaves status at 0.
    if (request.maxBodyBytes && response.body.size() > request.maxBodyBytes) {
      response.body.clear();
      response.tooLarge = true;
      response.error = "the answer is larger than " + std::to_string(request.maxBodyBytes) + " bytes";
      return response;
    }
    response.completed = true;
    response.status = 200;
    return response;
  }
  // The last point to stop before the fetch, which blocks this thread until it ends.
  if (request.stopRequested && request.stopRequested()) {
    response.cancelled = true;
    response.error = "cancelled";
    return response;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  // The init call zeroed the struct, so copying at most one byte less than the array keeps the
  // method name terminated.
  std::strncpy(attr.requestMethod, request.method.c_str(), sizeof(attr.requestMethod) - 1);
  // SYNCHRONOUS makes the result ready as soon as emscripten_fetch returns, and LOAD_TO_MEMORY
  // puts the body in fetch->data; the code below relies on both.
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
  attr.timeoutMSecs = request.timeoutSeconds > 0 ? static_cast<unsigned long>(request.timeoutSeconds * 1000) : 0;
  // Names and values alternate up to the null. The array stands outside the if because attr keeps
  // only a pointer to it, which the fetch reads later.
  const char* headers[] = {"Content-Type", "application/json", nullptr};
  if (request.method == "POST") {
    attr.requestHeaders = headers;
    attr.requestData = request.body.data();
    attr.requestDataSize = request.body.size();
  }
  emscripten_fetch_t* fetch = emscripten_fetch(&attr, request.url.c_str());
  if (!fetch) {
    response.error = "cannot start a transfer";
    return response;
  }
  response.status = fetch->status;
  if (fetch->status == 0) {
    // No answer at all: refused, unreachable, blocked, or past the timeout.
    response.timedOut = fetch->readyState < 4;
    // A readyState of 4 means the request ended; status 0 in a lower state is taken as a timeout.
    response.error = response.timedOut ? "timed out" : "no answer from the server";
  } else if (request.maxBodyBytes && fetch->numBytes > request.maxBodyBytes) {
    // The status set above stays, so UploadNextBatch can still count a 2xx with a long body as
    // acknowledged.
    response.tooLarge = true;
    response.error = "the answer is larger than " + std::to_string(request.maxBodyBytes) + " bytes";
  } else {
    response.completed = true;
    response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    char retry[32] = {};
    if (emscripten_fetch_get_response_headers_length(fetch) > 0) {
      // The reported length leaves out the terminating zero, hence the extra byte.
      const std::size_t n = emscripten_fetch_get_response_headers_length(fetch) + 1;
      std::string all(n, '\0');
      emscripten_fetch_get_response_headers(fetch, all.data(), n);
      // Unpacked as name, value, name, value up to a null, so the loop steps by two.
      char** pairs = emscripten_fetch_unpack_response_headers(all.c_str());
      for (char** p = pairs; p && p[0]; p += 2)
        if (strcasecmp(p[0], "retry-after") == 0) std::strncpy(retry, p[1], sizeof retry - 1);
      emscripten_fetch_free_unpacked_response_headers(pairs);
    }
    if (retry[0]) {
      char* end = nullptr;
      const double seconds = std::strtod(retry, &end);
      // "120" gives 120. An HTTP date starts with a weekday, so strtod consumes nothing and the
      // result is -1, as for a negative number.
      response.retryAfterSeconds = end != retry && seconds >= 0 ? seconds : -1;
    }
  }
  // Frees the fetch and its data, so the body and headers have to be copied out before this.
  emscripten_fetch_close(fetch);
  return response;
}

// A fixed list matched exactly, so the scheme must be in lower case.
bool HttpTransportSupports(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file";
}

}  // namespace sky
