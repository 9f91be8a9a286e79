// The receipt archive of a large folder: listing it, opening the newest receipt and stepping
// through all of it. Listing sorts, so it may grow as n log n; stepping reads one file a step.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/Clock.h"
#include "common/Files.h"
#include "receipts/ReceiptArchive.h"
#include "receipts/ReceiptFiles.h"

namespace {

using rudiv::LocalDateTime;

// A folder of n receipts named like real ones, one a second, made once per size.
class ReceiptFolder {
 public:
  explicit ReceiptFolder(int count) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rudiv-bench-receipts-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern + "/";
    const std::string text(600, 'r');
    const std::int64_t start = rudiv::LocalMilliseconds(LocalDateTime{2008, 3, 15, 0, 0, 0, 0});
    for (int i = 0; i < count; ++i) {
      const LocalDateTime at = rudiv::LocalDateTimeFromMilliseconds(start + i * 1000LL);
      rudiv::WriteFileBytes(path_ + rudiv::ReceiptFileName(at), text);
    }
  }
  ~ReceiptFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const ReceiptFolder& FolderOf(int count) {
  static std::map<int, std::unique_ptr<ReceiptFolder>> folders;
  auto& folder = folders[count];
  if (!folder) folder = std::make_unique<ReceiptFolder>(count);
  return *folder;
}

void BM_ListReceipts(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const ReceiptFolder& folder = FolderOf(count);
  for (auto _ : state) {
    const std::vector<std::string> list = rudiv::ListReceipts(folder.Path());
    if (static_cast<int>(list.size()) != count) state.SkipWithError("wrong receipt count");
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(count);
}

void BM_OpenNewestReceipt(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const ReceiptFolder& folder = FolderOf(count);
  for (auto _ : state) {
    rudiv::ReceiptArchive archive;
    const rudiv::ReceiptAction action = archive.OpenLast(folder.Path());
    if (action.message || archive.Position() != count) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(archive.Text().data());
  }
  state.SetComplexityN(count);
}

void BM_StepThroughArchive(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const ReceiptFolder& folder = FolderOf(count);
  for (auto _ : state) {
    rudiv::ReceiptArchive archive;
    archive.OpenLast(folder.Path());
    while (archive.PreviousEnabled()) archive.Step(-1);
    if (archive.Position() != 1) state.SkipWithError("did not reach the first receipt");
    benchmark::DoNotOptimize(archive.Text().data());
  }
  state.SetComplexityN(count);
}

BENCHMARK(BM_ListReceipts)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenNewestReceipt)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepThroughArchive)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
