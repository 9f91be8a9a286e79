#pragma once
// The simulated server on HTTP, on the loopback interface only:
//
//   GET  /operation?<request>                 the operation link (request and answer in hex)
//   GET  <any path>/<8 hex digits>.rudiv?ClientAccountRequest | ?ClientLoadingRequest
//                                             an issuer's account or loading document
//   POST /merchant/order                      a merchant registers an order: form fields
//                                             number, amount, description, text1, text2, url
//                                             (UTF-8); the answer is the order document
//   GET  /_admin/operations | accounts | entries | notices | exchanges | scenario
//                                             the books and the scenario, one record a line
//                                             of name=value fields
//   POST /_admin/scenario                     body: scenario text (replaces settings, rules
//                                             and faults; sets the accounts it names)
//   POST /_admin/settings | rule | fault | account
//                                             fields as the scenario names them
//   POST /_admin/clear                        removes every rule and fault
//   POST /_admin/clock?advance=SECONDS        moves the server's clock forward
//
// A dropped connection is closed under the running request, so the client sees the
// connection end without any answer. The process ignores SIGPIPE from then on, as a server
// that writes to sockets its peers may close must.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "testserver/PaymentServer.h"

namespace httplib {
class Server;
}

namespace rudiv::testserver {

class HttpServer {
 public:
  explicit HttpServer(PaymentServer& core);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and serves on a thread of its own; false with a
  // reason when the port cannot be had. Also tells the core its operation URL.
  bool Start(int port, std::string& error);
  // Ends the serving thread; delayed answers are cut short.
  void Stop();
  // Waits until the server stops.
  void Wait();

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string BaseUrl() const;

 private:
  void Routes();
  // Sleeps for the delay unless the server stops first; false when it stopped.
  bool Pause(std::chrono::milliseconds delay);

  PaymentServer& core_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
};

// Closes the connection between these loopback ports under its owner's feet; false when no such
// connection is open in this process.
bool DropConnection(int localPort, int remotePort);

}  // namespace rudiv::testserver
