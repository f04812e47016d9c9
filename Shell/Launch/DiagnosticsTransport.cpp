/*
 * Keeps posted requests in memory and answers with one that has already ended, so a polling caller
 * finishes without a network.
 */
#include "Shell/Launch/DiagnosticsTransport.h"

namespace VORN::BrackMoor {

namespace {

class EndedRequest final : public DiagnosticsRequest {
 public:
  explicit EndedRequest(bool delivered) : m_delivered(delivered) {}
  bool IsDone() const override { return true; }
  bool Succeeded() const override { return m_delivered; }

 private:
  bool m_delivered;
};

}  // namespace

std::unique_ptr<DiagnosticsRequest> RecordingDiagnosticsTransport::Post(std::string_view url, std::string body,
                                                                        std::string_view contentType, int timeoutSeconds) {
  // The failing flag is read once per post, for the record and the returned request alike; a later
  // SetFailing affects only later posts.
  m_requests.push_back({std::string(url), std::move(body), std::string(contentType), timeoutSeconds, !m_failing});
  return std::make_unique<EndedRequest>(!m_failing);
}

std::vector<std::string> RecordingDiagnosticsTransport::DeliveredBodies() const {
  std::vector<std::string> bodies;
  for (const Posted& request : m_requests) {
    if (request.Delivered) bodies.push_back(request.Body);
  }
  return bodies;
}

}  // namespace VORN::BrackMoor
