#include "platform/servers/Detail/HttpsHost.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace VORN::Platform::Servers::Detail {

HttpsHost::HttpsHost(const LocalCertificates& certificates, std::string service, RequestObserver observer)
    : server_(certificates.serverCertificate.c_str(), certificates.serverKey.c_str()),
      service_(std::move(service)),
      observer_(std::move(observer)) {
  if (!server_.is_valid()) throw std::runtime_error(service_ + " stand-in: cannot load its certificate or key");
  // An idle kept-alive connection holds one of the pool's threads: keep them short, and the pool
  // large enough for a test's burst of parallel downloads and a stalled answer or two.
  server_.set_keep_alive_timeout(1);
  server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // No stand-in takes large uploads; a bigger body is refused (413) before it fills memory.
  server_.set_payload_max_length(4 * 1024 * 1024);
  server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    if (!observer_) return;
    RequestRecord record{service_, request.method, request.path, response.status, 0};
    const std::string length = response.get_header_value("Content-Length");
    record.bytes = length.empty() ? response.body.size() : std::strtoull(length.c_str(), nullptr, 10);
    observer_(record);
  });
}

HttpsHost::~HttpsHost() { Stop(); }

void HttpsHost::Start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error(service_ + " stand-in: cannot bind 127.0.0.1");
  listener_ = std::thread([this] { server_.listen_after_bind(); });
  // Stop() only reaches a listener that runs, so wait for it (it starts in microseconds).
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpsHost::Stop() {
  if (!listener_.joinable()) return;
  server_.stop();
  listener_.join();
}

std::string HttpsHost::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace VORN::Platform::Servers::Detail
