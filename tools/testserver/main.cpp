#include <string>
#include <vector>

#include "testserver/Cli.h"

int main(int argc, char** argv) {
  return rudiv::testserver::TestServerMain(std::vector<std::string>(argv + 1, argv + argc));
}
