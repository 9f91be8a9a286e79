#include "server/Transport.h"

#include "server/CurlLibrary.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace rudiv {

namespace {

constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* kContentType = "Content-Type: text/html";
constexpr const char* kAccept = "Accept: text/html, */*";
// A whole request may last this many times its read time-out.
constexpr long kDeadlineFactor = 2;

// Everything the worker needs for one GET, copied so that it never looks at the transport's
// fields.
struct Request {
  std::string url;
  ProxySettings proxy;
  std::chrono::milliseconds timeout{};
  CURLSH* share = nullptr;
};

// What the worker and the waiting thread share for one request. The worker writes the body,
// then sets done under the worker's mutex; the waiting thread reads the body only after that.
struct Slot {
  std::string body;
  std::size_t limit = 0;
  std::atomic<bool> cancel{false};
  bool done = false;
};

// Returning less than was given ends the transfer with a write error.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* slot = static_cast<Slot*>(user);
  const std::size_t length = size * count;
  if (length > slot->limit - slot->body.size()) return 0;
  try {
    slot->body.append(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

bool Configure(CURL* easy, const Request& request, Slot& slot, curl_slist* headers) {
  const long seconds = std::max<long>(1, static_cast<long>((request.timeout.count() + 999) / 1000));
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && Curl()->easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, request.url.c_str());
  // The URL comes from order documents: nothing but HTTP(S), and no redirects to elsewhere.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  set(CURLOPT_QUICK_EXIT, 1L);  // a cancelled name lookup is left behind, not waited for
#endif
  // Every request on a connection of its own: a kept-alive connection that dies under a request
  // makes libcurl send it again, and a payment request must never go twice.
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_HTTPHEADER, headers);
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  if (request.share != nullptr) set(CURLOPT_SHARE, request.share);

  // An explicit proxy (empty for none) and an explicit empty exception list keep libcurl from
  // reading http_proxy, all_proxy or no_proxy of the environment.
  set(CURLOPT_PROXY, request.proxy.host.c_str());
  set(CURLOPT_NOPROXY, "");
  if (!request.proxy.host.empty()) {
    set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (request.proxy.port > 0) set(CURLOPT_PROXYPORT, static_cast<long>(request.proxy.port));
    if (!request.proxy.username.empty()) {
      set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      set(CURLOPT_PROXYUSERNAME, request.proxy.username.c_str());
      set(CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
    }
  }

  // The read time-out: less than one byte a second for that long ends the transfer.
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, seconds);
  // A peer that sends a byte now and then never trips the low-speed limit; this does.
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(kDeadlineFactor * request.timeout.count()));

  set(CURLOPT_WRITEFUNCTION, &AppendBody);
  set(CURLOPT_WRITEDATA, &slot);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &CheckCancel);
  set(CURLOPT_XFERINFODATA, &slot.cancel);
  return ok;
}

curl_slist* RequestHeaders() {
  curl_slist* headers = Curl()->slist_append(nullptr, kContentType);
  if (headers == nullptr) return nullptr;
  curl_slist* more = Curl()->slist_append(headers, kAccept);
  if (more == nullptr) {
    Curl()->slist_free_all(headers);
    return nullptr;
  }
  return more;
}

}  // namespace

// The one thread that performs the GETs. It is started with the first request and kept, with
// its multi handle, for the transport's life: a thread, a multi handle and its wake-up pipe
// per request cost more than the loopback exchange itself.
class ServerTransport::Worker {
 public:
  Worker() = default;
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    signal_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (multi_ != nullptr) Curl()->multi_cleanup(multi_);
    Curl()->slist_free_all(headers_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool Start() {
    if (thread_.joinable()) return true;
    if (Curl() == nullptr) return false;
    if (multi_ == nullptr) multi_ = Curl()->multi_init();
    if (headers_ == nullptr) headers_ = RequestHeaders();
    if (multi_ == nullptr || headers_ == nullptr) return false;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Hands one request to the thread; the caller then waits with WaitDone.
  void Post(const Request& request, Slot& slot) {
    {
      std::lock_guard lock(mutex_);
      request_ = &request;
      slot_ = &slot;
    }
    signal_.notify_all();
  }

  // True once the posted request is done; false when interval passed first.
  bool WaitDone(Slot& slot, std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return signal_.wait_for(lock, interval, [&] { return slot.done; });
  }

  void WaitDone(Slot& slot) {
    std::unique_lock lock(mutex_);
    signal_.wait(lock, [&] { return slot.done; });
  }

  // Ends the poll of a running request at once; the transfer callback sees the flag too.
  void Cancel(Slot& slot) {
    slot.cancel.store(true);
    Curl()->multi_wakeup(multi_);
  }

 private:
  void Run() {
    // A peer that closes early must give a write error here, not a SIGPIPE for the process.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

    for (;;) {
      const Request* request = nullptr;
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        signal_.wait(lock, [&] { return stopping_ || slot_ != nullptr; });
        if (stopping_) return;
        request = request_;
        slot = slot_;
      }
      Perform(*request, *slot);
      {
        std::lock_guard lock(mutex_);
        request_ = nullptr;
        slot_ = nullptr;
        slot->done = true;
      }
      signal_.notify_all();
    }
  }

  // One GET through the multi interface, so that a wake-up ends the poll when it is cancelled.
  void Perform(const Request& request, Slot& slot) {
    bool success = false;
    // A fresh easy handle each time: a reset one keeps parts of the last request's state.
    CURL* easy = Curl()->easy_init();
    if (easy != nullptr && Configure(easy, request, slot, headers_) &&
        Curl()->multi_add_handle(multi_, easy) == CURLM_OK) {
      int running = 1;
      while (running != 0 && !slot.cancel.load()) {
        if (Curl()->multi_perform(multi_, &running) != CURLM_OK) break;
        if (running == 0) break;
        if (Curl()->multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
      }
      int left = 0;
      while (CURLMsg* message = Curl()->multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy &&
            message->data.result == CURLE_OK) {
          long status = 0;
          Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
          success = status >= 200 && status <= 299;
        }
      }
      Curl()->multi_remove_handle(multi_, easy);
    }
    if (easy != nullptr) Curl()->easy_cleanup(easy);
    if (!success || slot.cancel.load()) slot.body.clear();
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable signal_;
  bool stopping_ = false;
  const Request* request_ = nullptr;
  Slot* slot_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// Cookies live in a libcurl share so that every request's own handle sees the cookies of the
// earlier ones.
struct ServerTransport::CookieJar {
  CURLSH* share = nullptr;
  std::mutex mutex;

  CookieJar() {
    share = Curl()->share_init();
    if (share == nullptr) return;
    Curl()->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    Curl()->share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock);
    Curl()->share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock);
    Curl()->share_setopt(share, CURLSHOPT_USERDATA, this);
  }
  ~CookieJar() {
    if (share != nullptr) Curl()->share_cleanup(share);
  }

  static void Lock(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<CookieJar*>(user)->mutex.lock();
  }
  static void Unlock(CURL*, curl_lock_data, void* user) {
    static_cast<CookieJar*>(user)->mutex.unlock();
  }
};

ServerTransport::ServerTransport(TransportSettings settings, TransportHooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)) {}

ServerTransport::~ServerTransport() = default;

bool ServerTransport::ServerGet(const std::string& url, const std::string& query, bool longTimeout,
                                bool replyRequired, std::string& reply, bool& cancelled) {
  reply.clear();
  cancelled = false;
  // An idle hook that runs timers must not start a second exchange inside the first.
  if (busy_) return false;
  const std::function<void()> meanwhile = std::exchange(meanwhile_, nullptr);

  Request request;
  request.url = url + "?" + query;
  request.proxy = settings_.proxy;
  request.timeout = longTimeout ? settings_.longTimeout : settings_.shortTimeout;

  if (!worker_) worker_ = std::make_unique<Worker>();
  if (!worker_->Start()) return false;
  if (!cookies_) cookies_ = std::make_unique<CookieJar>();
  request.share = cookies_->share;
  Slot slot;
  slot.limit = settings_.maxReply;
  worker_->Post(request, slot);
  busy_ = true;
  if (hooks_.waitStarted) hooks_.waitStarted();
  if (meanwhile) {
    // The worker writes into the slot on this stack: nothing may unwind past it before the
    // wait. The job only saves time; when it fails its work is done again later.
    try {
      meanwhile();
    } catch (...) {
    }
  }

  while (!worker_->WaitDone(slot, settings_.idleInterval)) {
    if (hooks_.idle && hooks_.idle()) {
      worker_->Cancel(slot);
      cancelled = true;
      break;
    }
  }
  // The worker returns promptly after a cancel; the slot lives on this stack until then.
  worker_->WaitDone(slot);
  busy_ = false;

  if (cancelled) return false;
  reply = std::move(slot.body);
  return !reply.empty() || !replyRequired;
}

}  // namespace rudiv
