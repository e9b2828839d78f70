#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "webtext/path_text.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

// UTF-8 as its definition reads, apart from the code under test: the one
// shortest form of a scalar value (no surrogate, nothing past U+10FFFF).
std::string Encoded(char32_t c, size_t length) {
  std::string out;
  if (length == 1) return std::string(1, static_cast<char>(c));
  const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(lead[length] | (c >> (6 * (length - 1))));
  for (size_t k = length - 1; k > 0; --k)
    out += static_cast<char>(0x80 | ((c >> (6 * (k - 1))) & 0x3F));
  return out;
}

size_t ShortestLength(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

bool IsScalar(char32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The scalar value `bytes` encode as one whole sequence, if they do.
std::optional<char32_t> Reference(const std::string& bytes) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  const size_t n = b < 0x80             ? 1
                   : (b & 0xE0) == 0xC0 ? 2
                   : (b & 0xF0) == 0xE0 ? 3
                   : (b & 0xF8) == 0xF0 ? 4
                                        : 0;
  if (n == 0 || n != bytes.size()) return std::nullopt;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (!IsScalar(c) || ShortestLength(c) != n) return std::nullopt;
  return c;
}

TEST(Utf8, EveryScalarValueIsTakenInItsShortestForm) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!IsScalar(c)) continue;
    const std::string bytes = Encoded(c, ShortestLength(c));
    const utf8::Step step = utf8::At(bytes, 0);
    ASSERT_TRUE(step.valid && step.code == c && step.length == bytes.size())
        << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Utf8, EveryOverlongSurrogateAndOutOfRangeFormIsRefused) {
  auto refused = [](const std::string& bytes) {
    const utf8::Step step = utf8::At(bytes, 0);
    return !step.valid && step.length == 1 && !utf8::IsValid(bytes);
  };
  // Every value in every longer form than its shortest.
  for (char32_t c = 0; c < 0x10000; ++c)
    for (size_t length = ShortestLength(c) + 1; length <= 4; ++length)
      ASSERT_TRUE(refused(Encoded(c, length)))
          << std::hex << static_cast<unsigned>(c) << " in " << length;
  for (char32_t c = 0xD800; c <= 0xDFFF; ++c)
    ASSERT_TRUE(refused(Encoded(c, 3))) << std::hex << static_cast<unsigned>(c);
  for (char32_t c = 0x110000; c <= 0x1FFFFF; ++c)
    ASSERT_TRUE(refused(Encoded(c, 4))) << std::hex << static_cast<unsigned>(c);
  for (int b = 0xF5; b <= 0xFF; ++b)
    EXPECT_TRUE(refused(std::string(1, static_cast<char>(b)) + "\x80\x80\x80")) << b;
}

// Random sequences of one to four bytes, drawn from the bytes where the
// rules change, against the definition: seeded, so a failure repeats.
TEST(Utf8, ASeededRandomTableAgreesWithTheDefinition) {
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
  std::mt19937 random(20261213);
  std::uniform_int_distribution<size_t> length(1, 4), edge(0, sizeof edges - 1), any(0, 255);
  size_t taken = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string bytes;
    for (size_t k = length(random); k > 0; --k)
      bytes += static_cast<char>(random() % 2 ? edges[edge(random)] : any(random));
    const std::optional<char32_t> expected = Reference(bytes);
    const utf8::Step step = utf8::At(bytes, 0);
    const bool whole = step.valid && step.length == bytes.size();
    ASSERT_EQ(whole, expected.has_value()) << testing::PrintToString(bytes);
    if (expected) {
      ASSERT_EQ(step.code, *expected);
      ++taken;
    }
  }
  EXPECT_GT(taken, 10000u);  // the table holds valid sequences too
}

// A name that no system can have gives no path, rather than an error that
// ends the program (Windows); Linux takes a name's bytes as they are.
TEST(PathText, ANameThatIsNoStrictUtf8NeverThrows) {
  for (const char* name : {"\xC0\xAF.mp4", "\xE0\x80\xAF.mp4", "\xED\xA0\x80.mp4",
                           "\xF4\x90\x80\x80.mp4", "\xFF.mp4"}) {
    const std::filesystem::path path = PathFromUtf8(Utf8(std::string(name)));
#ifdef _WIN32
    EXPECT_TRUE(path.empty()) << testing::PrintToString(std::string(name));
#else
    EXPECT_EQ(path.native(), name);
#endif
  }
  const Utf8 song = "歌 🎵.mp4"_u8;
  EXPECT_EQ(PathToUtf8(PathFromUtf8(song)), song);
}

}  // namespace
}  // namespace quorrin
