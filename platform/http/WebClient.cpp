/*
 * Runs libcurl transfers on one worker thread. `Send` wraps the request and its options in a
 * `Transfer` and queues it under the mutex; the worker takes the queue, starts the transfers on
 * its multi handle, and drives them until they complete, fail or are disposed. Body bytes reach
 * the request through `WriteBody`, and `Finish` is the last call on a request, since it publishes
 * the outcome to the polling side. Curl handles are used on the worker thread alone, apart from
 * creating, waking and cleaning up the multi handle.
 */
#include "platform/http/WebClient.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VORN::Platform::Http {
namespace {

// Several clients may be constructed, even at the same time; the flag makes the global set-up run
// once and the others wait for it.
void InitialiseTransportOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<WebRequest*>(user);
  // Returning less than given makes the transport abort this transfer.
  if (request->IsDisposeRequested()) return 0;
  return request->Append(data, size * count) ? size * count : 0;
}

// One transfer the worker runs: the easy handle with what it points into.
struct Transfer {
  std::shared_ptr<WebRequest> request;
  WebRequestOptions options;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // Curl writes here while the transfer runs, so the `Transfer` must stay at one address until its
  // handle is cleaned up.
  char errorText[CURL_ERROR_SIZE] = {};
};

}  // namespace

struct WebClient::Worker {
  explicit Worker(WebClientOptions clientOptions) : options(std::move(clientOptions)) {
    InitialiseTransportOnce();
    // The multi handle must exist before the thread starts, because `Run` uses it without a check.
    multi = curl_multi_init();
    thread = std::thread([this] { Run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    // The worker may be sleeping in its poll; waking it makes it see `stopping` at once.
    curl_multi_wakeup(multi);
    // Joining comes first: afterwards `queued` can be read without the lock, and `Run` has already
    // detached the running transfers from the multi handle freed below.
    thread.join();
    // Requests queued but never started end as cancelled too.
    for (auto& transfer : queued) transfer->request->Finish(WebRequestState::Cancelled, 0, "cancelled");
    curl_multi_cleanup(multi);
  }

  bool Queue(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex);
      // Checked under the same lock that sets `stopping`, so a transfer is either refused here or
      // left where the worker or the destructor will finish it.
      if (stopping) return false;
      queued.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi);
    return true;
  }

  void Start(std::unique_ptr<Transfer> transfer) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
      transfer->request->Finish(WebRequestState::NetworkError, 0, "could not set up the transfer");
      return;
    }
    transfer->easy = easy;
    const WebRequestOptions& o = transfer->options;
    curl_easy_setopt(easy, CURLOPT_URL, o.url.c_str());
    // Keeps other schemes curl may support, such as file, out of reach of the given address.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops curl from using signals for time-outs, which does not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caCertificatePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caCertificatePath.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    // A raw pointer is enough because the `Transfer` holds a share of the request, even if the
    // caller has dropped its own.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer->request.get());
    // Lets the completion loop find the `Transfer` from the easy handle. Moving the `unique_ptr`
    // into `running` does not move the object, so the pointer stays valid.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (o.timeoutSeconds > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(o.timeoutSeconds));
    if (o.rangeStart) {
      // An offset of 1000 becomes "1000-", meaning from byte 1000 to the end.
      const std::string range = std::to_string(*o.rangeStart) + "-";
      curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // copied by the transport
    }
    if (o.method == HttpMethod::Post) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // Curl keeps this pointer without copying the body, so `options.body` must stay unchanged
      // until the transfer is released.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, o.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
      const std::string type = "Content-Type: " + o.contentType;
      if (!o.contentType.empty()) transfer->headers = curl_slist_append(transfer->headers, type.c_str());
      // Without a content type the POST carries none: the transport would otherwise add a form one.
      if (o.contentType.empty()) transfer->headers = curl_slist_append(transfer->headers, "Content-Type:");
      // Bodies go at once, without waiting for a "100 Continue".
      transfer->headers = curl_slist_append(transfer->headers, "Expect:");
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      Release(*transfer);
      transfer->request->Finish(WebRequestState::NetworkError, 0, "could not start the transfer");
      return;
    }
    running.push_back(std::move(transfer));
  }

  // Detaches the easy handle before freeing it, and frees the header list only after the handle
  // that refers to it. Cleared pointers make a second call harmless.
  void Release(Transfer& transfer) {
    if (transfer.easy != nullptr) {
      curl_multi_remove_handle(multi, transfer.easy);
      curl_easy_cleanup(transfer.easy);
      transfer.easy = nullptr;
    }
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
  }

  void Complete(Transfer& transfer, CURLcode code) {
    long status = 0;
    // The status, error text and headers are read before `Release`, which frees the handle they
    // come from.
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    std::string error = transfer.errorText[0] != '\0' ? transfer.errorText : curl_easy_strerror(code);
    // The headers asked for, from the last response the transfer received.
    if (!transfer.options.keepHeaders.empty()) {
      std::map<std::string, std::string> kept;
      for (const std::string& name : transfer.options.keepHeaders) {
        curl_header* header = nullptr;
        if (curl_easy_header(transfer.easy, name.c_str(), 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) {
          continue;
        }
        // A header sent more than once keeps its last value.
        curl_header* last = nullptr;
        // Indexes start at 0, so a header received three times is read again at index 2.
        if (header->amount > 1 &&
            curl_easy_header(transfer.easy, name.c_str(), header->amount - 1, CURLH_HEADER, -1, &last) == CURLHE_OK && last != nullptr) {
          header = last;
        }
        kept[name] = header->value;
      }
      // Set before `Finish`, so that a reader who sees the request done also sees its headers.
      transfer.request->SetHeaders(std::move(kept));
    }
    Release(transfer);
    // The order matters: a dispose or a full cap makes `WriteBody` return 0, which curl reports as
    // a write error, so both are tested before `code`. A dispose seen here wins even over a
    // complete answer. Redirects are not followed, so a 302 ends as `Succeeded`.
    if (transfer.request->IsDisposeRequested()) {
      transfer.request->Finish(WebRequestState::Cancelled, status, "cancelled");
    } else if (transfer.request->IsOverCap()) {
      transfer.request->Finish(WebRequestState::NetworkError, status,
                               "the answer is longer than " + std::to_string(transfer.request->BodyCap()) + " bytes");
    } else if (code != CURLE_OK) {
      transfer.request->Finish(WebRequestState::NetworkError, status, std::move(error));
    } else if (status >= 400) {
      transfer.request->Finish(WebRequestState::HttpError, status, "HTTP " + std::to_string(status));
    } else {
      transfer.request->Finish(WebRequestState::Succeeded, status, {});
    }
  }

  // Destroys the transfer, so the caller's pointer is dangling afterwards.
  void EraseTransfer(const Transfer* done) {
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->get() == done) {
        running.erase(it);
        return;
      }
    }
  }

  void Run() {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> starting;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        // Taking the whole queue in one swap keeps the lock short; curl calls and `Finish` then
        // run without holding up `Queue`.
        starting.swap(queued);
      }
      for (auto& transfer : starting) Start(std::move(transfer));
      // Disposed transfers stop here even when no data flows (a stalled server).
      for (std::size_t i = 0; i < running.size();) {
        if (running[i]->request->IsDisposeRequested()) {
          Release(*running[i]);
          running[i]->request->Finish(WebRequestState::Cancelled, 0, "cancelled");
          // `i` stays put, because the next transfer slides into this place.
          running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // Copied out first, because `message` does not survive the removal of its handle inside
        // `Complete`.
        const CURLcode code = message->data.result;
        Complete(*transfer, code);
        EraseTransfer(transfer);
      }
      // Short waits so that a dispose request is seen promptly.
      curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // Reached only on shutdown. Transfers still in `queued` are left to the destructor.
    for (auto& transfer : running) {
      Release(*transfer);
      transfer->request->Finish(WebRequestState::Cancelled, 0, "cancelled");
    }
    running.clear();
  }

  WebClientOptions options;
  CURLM* multi = nullptr;
  std::mutex mutex;
  bool stopping = false;                          // guarded by mutex
  std::deque<std::unique_ptr<Transfer>> queued;   // guarded by mutex
  std::vector<std::unique_ptr<Transfer>> running;  // worker thread only
  std::thread thread;
};

WebClient::WebClient(WebClientOptions options) : worker_(std::make_unique<Worker>(std::move(options))) {}

WebClient::~WebClient() = default;

std::shared_ptr<WebRequest> WebClient::Send(WebRequestOptions options) {
  auto request = std::make_shared<WebRequest>();
  // The cap is a plain member, so it is set before the queue hands the request to the worker.
  request->SetBodyCap(options.maxBodyBytes);
  if (options.url.empty()) {
    request->Finish(WebRequestState::NetworkError, 0, "no address given");
    return request;
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->request = request;
  transfer->options = std::move(options);
  if (!worker_->Queue(std::move(transfer))) request->Finish(WebRequestState::NetworkError, 0, "the web client is shutting down");
  return request;
}

std::shared_ptr<WebRequest> WebClient::Get(std::string url, int timeoutSeconds) {
  WebRequestOptions options;
  options.url = std::move(url);
  options.timeoutSeconds = timeoutSeconds;
  return Send(std::move(options));
}

std::shared_ptr<WebRequest> WebClient::Post(std::string url, std::string body, std::string contentType, int timeoutSeconds) {
  WebRequestOptions options;
  options.method = HttpMethod::Post;
  options.url = std::move(url);
  options.body = std::move(body);
  options.contentType = std::move(contentType);
  options.timeoutSeconds = timeoutSeconds;
  return Send(std::move(options));
}

}  // namespace VORN::Platform::Http
