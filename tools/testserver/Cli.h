#pragma once
// The command line of rudiv-testserver:
//
//   rudiv-testserver [--port N] [--db FILE] [--scenario FILE] [--master-key HEX]
//       serves until SIGINT or SIGTERM; the first line on stdout is
//       "listening on 127.0.0.1:PORT"
//   rudiv-testserver make-order --url URL --amount KOPECKS --number N --description TEXT
//       [--text1 TEXT] [--text2 TEXT] --out FILE.rudiv
//       registers an order with the server that URL names and writes its document
//   rudiv-testserver --help
#include <cstdint>
#include <string>
#include <vector>

namespace rudiv::testserver {

struct MakeOrderOptions {
  std::string url;  // the operation URL; the server is reached at its scheme, host and port
  std::int64_t amount = -1;
  std::int64_t number = -1;
  std::string description;  // UTF-8
  std::string text1;
  std::string text2;
  std::string out;
};

// Asks the server for the order's document and writes it to the out file; false with a reason.
bool MakeOrder(const MakeOrderOptions& options, std::string& error);

// The whole program; arguments without the program name. Returns the exit status.
int TestServerMain(const std::vector<std::string>& arguments);

}  // namespace rudiv::testserver
