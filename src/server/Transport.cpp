#include "server/Transport.h"

#include <curl/curl.h>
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

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Everything the worker needs, copied so that it never looks at the transport's fields.
struct Request {
  std::string url;
  ProxySettings proxy;
  std::chrono::milliseconds timeout{};
  CURLSH* share = nullptr;
};

// What the worker and the waiting thread share for one request. The worker writes the body,
// then sets done; the waiting thread reads the body only after joining the worker.
struct Slot {
  std::string body;
  std::size_t limit = 0;
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable doneSignal;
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
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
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

// The worker: one GET, driven through the multi interface so that a wake-up from the waiting
// thread ends the poll at once when the request is cancelled.
void Perform(const Request& request, CURLM* multi, Slot& slot) {
  // A peer that closes early must give a write error here, not a SIGPIPE for the process.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  bool success = false;
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, kContentType);
  if (headers != nullptr) {
    curl_slist* more = curl_slist_append(headers, kAccept);
    if (more == nullptr) {
      curl_slist_free_all(headers);
      headers = nullptr;
    }
  }
  if (easy != nullptr && headers != nullptr && Configure(easy, request, slot, headers) &&
      curl_multi_add_handle(multi, easy) == CURLM_OK) {
    int running = 1;
    while (running != 0 && !slot.cancel.load()) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running == 0) break;
      if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy &&
          message->data.result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        success = status >= 200 && status <= 299;
      }
    }
    curl_multi_remove_handle(multi, easy);
  }
  if (easy != nullptr) curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  if (!success || slot.cancel.load()) slot.body.clear();

  std::lock_guard lock(slot.mutex);
  slot.done = true;
  slot.doneSignal.notify_all();
}

}  // namespace

// Cookies live in a libcurl share so that every request's own handle sees the cookies of the
// earlier ones.
struct ServerTransport::CookieJar {
  CURLSH* share = nullptr;
  std::mutex mutex;

  CookieJar() {
    share = curl_share_init();
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  }
  ~CookieJar() {
    if (share != nullptr) curl_share_cleanup(share);
  }

  static void Lock(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<CookieJar*>(user)->mutex.lock();
  }
  static void Unlock(CURL*, curl_lock_data, void* user) {
    static_cast<CookieJar*>(user)->mutex.unlock();
  }
};

ServerTransport::ServerTransport(TransportSettings settings, TransportHooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)) {
  InitCurlOnce();
  cookies_ = std::make_unique<CookieJar>();
}

ServerTransport::~ServerTransport() = default;

bool ServerTransport::ServerGet(const std::string& url, const std::string& query, bool longTimeout,
                                bool replyRequired, std::string& reply, bool& cancelled) {
  reply.clear();
  cancelled = false;
  // An idle hook that runs timers must not start a second exchange inside the first.
  if (busy_) return false;

  Request request;
  request.url = url + "?" + query;
  request.proxy = settings_.proxy;
  request.timeout = longTimeout ? settings_.longTimeout : settings_.shortTimeout;
  request.share = cookies_->share;

  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return false;
  Slot slot;
  slot.limit = settings_.maxReply;
  std::thread worker;
  try {
    worker = std::thread(Perform, std::cref(request), multi, std::ref(slot));
  } catch (const std::system_error&) {
    curl_multi_cleanup(multi);
    return false;
  }
  busy_ = true;
  if (hooks_.waitStarted) hooks_.waitStarted();

  for (;;) {
    {
      std::unique_lock lock(slot.mutex);
      if (slot.doneSignal.wait_for(lock, settings_.idleInterval, [&] { return slot.done; })) break;
    }
    if (hooks_.idle && hooks_.idle()) {
      // The worker sees the flag in its poll loop or in the transfer callback and returns.
      slot.cancel.store(true);
      curl_multi_wakeup(multi);
      cancelled = true;
      break;
    }
  }
  worker.join();
  curl_multi_cleanup(multi);
  busy_ = false;

  if (cancelled) return false;
  reply = std::move(slot.body);
  return !reply.empty() || !replyRequired;
}

}  // namespace rudiv
