#pragma once
// A real HTTP server on 127.0.0.1 at a free port, run on its own thread for the test's lifetime.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace sky::test {

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  /// Serves `handler` for GET and POST on every path; `port` 0 picks a free one.
  explicit LoopbackServer(Handler handler, int port = 0) : _handler(std::move(handler)) {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      ++_requests;
      _handler(req, res);
    };
    _server.Get(".*", serve);
    _server.Post(".*", serve);
    _port = port ? (_server.bind_to_port("127.0.0.1", port) ? port : -1) : _server.bind_to_any_port("127.0.0.1");
    if (_port > 0) {
      _thread = std::thread([this] { _server.listen_after_bind(); });
      while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Closes the port; requests in progress finish first.
  void Stop() {
    _server.stop();
    if (_thread.joinable()) _thread.join();
  }
  bool Listening() const { return _port > 0; }
  int Port() const { return _port; }
  std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
  int Requests() const { return _requests.load(); }

  /// A URL on which nothing listens (connections are refused).
  static std::string RefusedUrl() {
    // A port the kernel just handed out and that is closed again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  }

 private:
  Handler _handler;
  httplib::Server _server;
  std::thread _thread;
  int _port = -1;
  std::atomic<int> _requests{0};
};

}  // namespace sky::test
