#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 at a free port, run on its own thread for the test's
// lifetime.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sky::test {

/// A fresh key and a certificate for 127.0.0.1 signed by that key itself: a TLS server no
/// client trusts.
struct SelfSignedCert {
  SelfSignedCert() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSignedCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  SelfSignedCert(const SelfSignedCert&) = delete;
  SelfSignedCert& operator=(const SelfSignedCert&) = delete;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  enum class Scheme { Http, HttpsSelfSigned };

  /// Serves `handler` for GET and POST on every path; `port` 0 picks a free one. HttpsSelfSigned
  /// speaks TLS with a certificate of its own, which verification must refuse.
  explicit LoopbackServer(Handler handler, int port = 0, Scheme scheme = Scheme::Http) : _handler(std::move(handler)) {
    if (scheme == Scheme::HttpsSelfSigned) {
      _cert = std::make_unique<SelfSignedCert>();
      _server = std::make_unique<httplib::SSLServer>(_cert->cert, _cert->key);
      _scheme = "https";
    } else {
      _server = std::make_unique<httplib::Server>();
    }
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      ++_requests;
      _handler(req, res);
    };
    _server->Get(".*", serve);
    _server->Post(".*", serve);
    _port = port ? (_server->bind_to_port("127.0.0.1", port) ? port : -1) : _server->bind_to_any_port("127.0.0.1");
    if (_port > 0) {
      _thread = std::thread([this] { _server->listen_after_bind(); });
      while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  LoopbackServer(Handler handler, Scheme scheme) : LoopbackServer(std::move(handler), 0, scheme) {}
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Closes the port; requests in progress finish first.
  void Stop() {
    _server->stop();
    if (_thread.joinable()) _thread.join();
  }
  bool Listening() const { return _port > 0; }
  int Port() const { return _port; }
  std::string Url(const std::string& path = "/") const {
    return _scheme + "://127.0.0.1:" + std::to_string(_port) + path;
  }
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
  std::unique_ptr<SelfSignedCert> _cert;
  std::unique_ptr<httplib::Server> _server;
  std::string _scheme = "http";
  std::thread _thread;
  int _port = -1;
  std::atomic<int> _requests{0};
};

}  // namespace sky::test
