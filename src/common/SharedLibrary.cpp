#include "common/SharedLibrary.h"

#include <string>
#include <vector>

namespace rudiv {

void* OpenProgramModule(const char* fileName) {
  void* program = dlopen(nullptr, RTLD_NOW);
  if (program == nullptr) return nullptr;
  Dl_serinfo size{};
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) {
    return nullptr;
  }
  // Dl_serinfo ends in a flexible array: the buffer is sized as dlinfo asks, aligned for it.
  std::vector<Dl_serinfo> buffer(size.dls_size / sizeof(Dl_serinfo) + 1);
  Dl_serinfo* paths = buffer.data();
  paths->dls_size = size.dls_size;
  paths->dls_cnt = size.dls_cnt;
  if (dlinfo(program, RTLD_DI_SERINFO, paths) != 0) return nullptr;
  for (unsigned int i = 0; i < paths->dls_cnt; ++i) {
    std::string file = paths->dls_serpath[i].dls_name;
    if (file.empty()) continue;  // an empty entry would mean the current folder
    if (file.back() != '/') file += '/';
    file += fileName;
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

}  // namespace rudiv
