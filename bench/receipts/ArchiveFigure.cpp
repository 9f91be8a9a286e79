// The receipt archive of a large folder: list it, open the newest receipt, step once back,
// against a bare readdir + sort of the same folder and the two reads. Then the growth of the
// same at 1,000 to 1,000,000 receipts.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/Files.h"
#include "receipts/ReceiptArchive.h"
#include "receipts/ReceiptFiles.h"
#include "support/Figure.h"

namespace {

using rudiv::LocalDateTime;

// A folder of n receipts named like real ones, one a second. The names are links to a few
// files: a million receipts cost directory entries, not a million data blocks.
class ReceiptFolder {
 public:
  explicit ReceiptFolder(int count) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rudiv-bench-receipts-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern + "/";
    // A file system allows some tens of thousands of links to one file: a new one every 50,000.
    const std::string source = pattern + ".source";
    const std::int64_t start = rudiv::LocalMilliseconds(LocalDateTime{2008, 3, 15, 0, 0, 0, 0});
    for (int i = 0; i < count; ++i) {
      const LocalDateTime at = rudiv::LocalDateTimeFromMilliseconds(start + i * 1000LL);
      if (i % 50000 == 0) {
        ::unlink(source.c_str());
        if (!rudiv::WriteFileBytes(source, std::string(600, 'r'))) std::abort();
      }
      const std::string name = path_ + rudiv::ReceiptFileName(at);
      if (::link(source.c_str(), name.c_str()) != 0) {
        std::perror(name.c_str());
        std::abort();
      }
    }
    ::unlink(source.c_str());
  }
  ~ReceiptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void Ours(const std::string& dir, int count) {
  rudiv::ReceiptArchive archive;
  archive.OpenLast(dir);
  archive.Step(-1);
  if (archive.Position() != count - 1 || archive.Text().size() != 600) std::abort();
}

bool ReadBare(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.resize(4096);
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return n > 0;
}

// The least the job needs: the names, sorted, and the two newest files read.
void Bare(const std::string& dir, int count) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(dir.c_str());
  while (const dirent* entry = ::readdir(handle)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  std::string text;
  if (static_cast<int>(names.size()) != count || !ReadBare(dir + names[names.size() - 1], text) ||
      !ReadBare(dir + names[names.size() - 2], text)) {
    std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool growth = !(argc > 1 && std::string(argv[1]) == "--no-growth");
  {
    const ReceiptFolder folder(100000);
    const rudiv::bench::Medians m = rudiv::bench::Interleaved(
        21, [&] { Ours(folder.Path(), 100000); }, [&] { Bare(folder.Path(), 100000); });
    rudiv::bench::PrintFigure("receipt archive of 100,000: list, open newest, step once", m, 1.50);
  }
  if (!growth) return 0;
  std::vector<double> sizes;
  std::vector<double> times;
  std::string line = "archive growth (list, open newest, step once):";
  for (int count : {1000, 10000, 100000, 1000000}) {
    const ReceiptFolder folder(count);
    const int rounds = count >= 1000000 ? 5 : 11;
    const rudiv::bench::Medians m = rudiv::bench::Interleaved(
        rounds, [&] { Ours(folder.Path(), count); }, [&] { Bare(folder.Path(), count); }, 1, 1);
    sizes.push_back(count);
    times.push_back(m.ours);
    char part[96];
    std::snprintf(part, sizeof part, " %d: %.2f ms (bare %.2f ms);", count, m.ours / 1000,
                  m.base / 1000);
    line += part;
  }
  rudiv::bench::PrintNote(line + " fitted " + rudiv::bench::FittedComplexity(sizes, times));
}
