#include <gtest/gtest.h>

#include <string>

#include "ui/qr_code.h"

namespace quorrin::ui {
namespace {

// The sponsor texts are build options of any length: a text gives its code,
// or no code when no QR version holds it, never an exception out of the
// library. Version 40 at level M holds 2331 bytes; the ECI that marks UTF-8
// takes the room of about one and a half more.
TEST(QrCode, EncodesWhatTheLargestVersionHoldsAndNothingBeyond) {
  const std::string chinese = "赞助";  // 6 bytes of UTF-8
  struct Case {
    const char* name;
    std::string text;
    int size;  // modules a side; 0: no code
  } cases[] = {
      {"empty", "", 21},
      {"short ASCII: version 1", "Quorrin", 21},
      {"ASCII, as long as fits", std::string(2331, 'a'), 177},
      {"ASCII, one byte too long", std::string(2332, 'a'), 0},
      {"UTF-8, as long as fits", chinese + std::string(2330 - 6, 'a'), 177},
      {"UTF-8, one byte too long", chinese + std::string(2331 - 6, 'a'), 0},
      // Every byte counts, also after a zero byte.
      {"zero byte inside, too long", std::string("a\0", 2) + std::string(2330, 'a'), 0},
  };
  for (const Case& c : cases) {
    const QrModules code = EncodeQr(Utf8(c.text));
    EXPECT_EQ(code.size, c.size) << c.name;
    EXPECT_EQ(code.dark.size(), static_cast<size_t>(c.size) * c.size) << c.name;
  }
}

}  // namespace
}  // namespace quorrin::ui
