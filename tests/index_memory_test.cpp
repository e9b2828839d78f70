// How much memory reading a folder's index takes, counted exactly: every
// allocation of this program goes through the counting operator new below.
// A test of its own program, so that nothing else counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "download/saved_index.h"
#include "support/temp_folder.h"

namespace {

std::atomic<size_t> live{0}, peak{0};
constexpr size_t kHeader = 16;  // keeps the alignment operator new promises

// Out of line, so that the compiler sees no pairing of malloc and delete.
[[gnu::noinline]] void* Counted(size_t n) {
  auto* block = static_cast<char*>(std::malloc(n + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<size_t*>(block) = n;
  const size_t now = live += n;
  for (size_t most = peak.load(); now > most && !peak.compare_exchange_weak(most, now);) {
  }
  return block + kHeader;
}

[[gnu::noinline]] void Uncounted(void* p) {
  char* block = static_cast<char*>(p) - kHeader;
  live -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t n) {
  void* p = Counted(n);
  if (!p) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept {
  if (p) Uncounted(p);
}

void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

namespace quorrin {
namespace {

// 200000 distinct short lines, the hardest case for a table per line: the
// index may take a small multiple of the file, never the many times that a
// node per line costs.
TEST(SavedIndexMemory, ASmallMultipleOfTheFile) {
  test::TempFolder folder("quorrin-index-");
  size_t fileBytes = 0;
  {
    std::ofstream out(folder.path / std::string(kSavedIndexName), std::ios::binary);
    char line[64];
    for (int i = 0; i < 200000; ++i) {
      const int n = std::snprintf(line, sizeof line, "%d\t%d.mp4\n", 1000000 + i, i);
      out.write(line, n);
      fileBytes += static_cast<size_t>(n);
    }
  }
  const size_t before = live.load();
  peak = before;
  {
    const SavedIndex index(folder.path);
    ASSERT_TRUE(index.SavedFile(Utf8(std::string("1199999"))));
    ASSERT_TRUE(index.HeldByOtherWork(folder.path / "7.mp4", Utf8(std::string("1000008"))));
  }
  const size_t taken = peak.load() - before;
  RecordProperty("file_bytes", static_cast<int>(fileBytes));
  RecordProperty("peak_bytes", static_cast<int>(taken));
  EXPECT_LE(taken, 3 * fileBytes) << "peak " << taken << " for " << fileBytes << " bytes";
}

}  // namespace
}  // namespace quorrin
