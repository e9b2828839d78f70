#include <gtest/gtest.h>

#include "support/local_text.h"
#include "webtext/codepage.h"
#include "webtext/text.h"

namespace quorrin {
namespace {

using test::L;
using test::T;

struct FindCase {
  std::string text, sought;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, SteppingByCharacters) {
  const FindCase cases[] = {
      {"abc", "b", 0, false, 2},
      {"abc", "b", 1, false, 2},
      {"abc", "b", 2, false, 2},
      {"abc", "b", -5, false, 2},
      {"abc", "b", 3, false, -1},
      {"abc", "b", 4, false, -1},
      {"\x81\x41\x41", "A", 1, false, 3},  // "丄A": 0x41 is the second byte of 丄 first
      {"aBc", "b", 1, true, 2},
      {"aBc", "b", 1, false, -1},
      {"abc", "", 3, false, 1},
      {"abc", "", 4, false, -1},
      {"", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"ab", "abc", 1, false, -1},                     // the sought text must lie inside the text
      {"\xC9\xF1\xC7\xFA", "\xF1\xC7", 1, false, -1},  // never inside a character
      {"x\xC9\xF1", "\xC9\xF1", 1, false, 2},
      {"\xC9\xF1"
       "ab",
       "\xC9", 2, false, -1},           // a start on a second byte still steps on
      {"x\x80", "\x80", 1, false, -1},  // a lone lead byte at the end is no character
      {"x\xC9\xF1\xFF", "\xFF", 1, false, -1},
      {"x\x80", "", 2, false, 1},  // the searched part is not empty
      // A four-byte character (한: 83 36 84 33) steps as two pairs: its digit
      // bytes are never a step's start, nor the start of a match.
      {"\x83\x36\x84\x33"
       "3",
       "3", 1, false, 5},
      {"\x83\x36\x84\x33"
       "6",
       "6", 1, false, 5},
      {"\x83\x36\x84\x33\x83\x36\x84\x33", "\x83\x36\x84\x33", 2, false, 5},
      {"a\x83\x36\x84\x33", "\x83\x36\x84\x33", 1, false, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(T(c.text), T(c.sought), c.start, c.ignoreCase), c.expected)
        << "text=" << c.text << " sought=" << c.sought << " start=" << c.start;
  }
}

// No code page 936 text can match inside a four-byte character: a two-byte
// character's trail byte is never a digit, and a step lands only on the
// character's first or third byte. Every two-byte character is sought in a
// text of four-byte ones (BMP ones and ones beyond it).
TEST(FindText, NoTwoByteCharacterMatchesInsideAFourByteOne) {
  std::string four;
  for (const char* title : {"사랑해요", "สวัสดี", "🎵😀👍🏽", "नमस्ते", "ÀÉ¦²"}) {
    four += Utf8ToLocal(Utf8(std::string(title))).value;
  }
  four += ".";
  const Text text(four);
  ASSERT_EQ(text.size(), 24u * 4 + 1) << "every character above is a four-byte one";
  int found = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char pair[] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
      if (FindText(text, Text(std::string(pair)), 1, false) != -1) ++found;
      if (FindText(text, Text(std::string(pair) + "."), 1, true) != -1) ++found;
    }
  }
  EXPECT_EQ(found, 0);
  EXPECT_EQ(TextBetween(text, Utf8ToLocal("사랑"_u8), "."_t),
            Utf8ToLocal("해요สวัสดี🎵😀👍🏽नमस्तेÀÉ¦²"_u8));
}

TEST(TextBetween, Cases) {
  struct Case {
    Text text, head, tail, expected;
  };
  const Case cases[] = {
      {L("<title>歌名-在线播放-</title>"), T("<title>"), L("-在线播放-"), L("歌名")},
      {T("[a][b]"), T("["), T("]"), T("a")},
      {T("x[a[b]c]"), T("["), T("]"), T("a[b")},
      {T("a]b[c"), T("["), T("]"), T("")},
      {T("[]"), T("["), T("]"), T("")},
      {T("abc]"), T(""), T("]"), T("abc")},
      {T("abc"), T("a"), T(""), T("")},
      {T(""), T("["), T("]"), T("")},
      {T(""), T(""), T(""), T("")},
      {T("no markers"), T("["), T("]"), T("")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.head, c.tail), c.expected) << c.text.value;
  }
}

TEST(TextBetween, QuotePlaceholderInMarkers) {
  const Text page = T("var x={worksUrl:\"http://v/1.mp4\",worksName:\"n\"}");
  const Text placeholder = T(QuotePlaceholder);
  EXPECT_EQ(TextBetween(page, T("worksUrl:") + placeholder, T("\",worksName")),
            T("http://v/1.mp4"));
  EXPECT_EQ(TextBetween(page, T("worksUrl:\""), placeholder + T(",worksName")),
            T("http://v/1.mp4"));
  EXPECT_EQ(L("#引号"), placeholder);
  // Without the placeholder a marker is used unchanged.
  EXPECT_EQ(ReplaceQuotePlaceholder(T("a#b")), T("a#b"));
  EXPECT_EQ(ReplaceQuotePlaceholder(L("#引号#引号x")), T("\"\"x"));
}

TEST(BytesToText, StopsAtZero) {
  EXPECT_EQ(BytesToText(Bytes(std::string("ab\0c", 4))), "ab"_u8);
  EXPECT_EQ(BytesToText(Bytes()), Utf8());
  EXPECT_EQ(BytesToText(Bytes(std::string("abc"))), "abc"_u8);
}

TEST(Utf8ToLocal, Conversions) {
  struct Case {
    std::string in, expected;
  };
  const Case cases[] = {
      {"\xE7\xA5\x9E\xE6\x9B\xB2", "\xC9\xF1\xC7\xFA"},  // 神曲
      {"", ""},
      {"plain ascii\r\n", "plain ascii\r\n"},
      {"\xE2\x82\xAC", "\xA2\xE3"},  // euro sign: two bytes, not code page 936's 0x80
      {"a\xF0\x9F\x98\x80z", "a\x94\x39\xFC\x36z"},  // an emoji: four bytes
      {"\xE3\x81\x82", "\xA4\xA2"},                  // hiragana a, as in code page 936
      {"\xED\x95\x9C", "\x83\x36\x84\x33"},          // hangul: four bytes
      {"\xC3\x80", "\x81\x30\x86\x38"},              // A with grave: four bytes, no best fit
      {"\xE0\xB8\x81", "\x81\x32\xCE\x39"},          // Thai ko kai
      {"\xEE\x80\x80", "\xAA\xA1"},                  // private use U+E000: user-defined area
      {"\xEE\x9E\x8D", "?"},                         // U+E78D: GB18030 has no code for it
      {"a\xFFz", "a?z"},                             // invalid byte
      {"a\xE7\xA5z", "a?z"},                         // truncated sequence: one "?"
      {"a\xC0\xAFz", "a??z"},                        // overlong: each byte is bad
      {"a\xED\xA0\x80z", "a???z"},                   // encoded surrogate
      {std::string("ab\0cd", 5), "ab"},              // ends at the first zero
      {"\xEF\xBB\xBFx", "\x84\x31\x95\x33x"},        // a byte-order mark is kept
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToLocal(Utf8(c.in)), T(c.expected)) << c.in;
}

// Local bytes that are no character: each byte that starts none is one "?",
// and the bytes after it are read anew.
TEST(LocalToUtf8, BytesThatAreNoCharacter) {
  struct Case {
    std::string in, expected;
  };
  const Case cases[] = {
      {"\x80", "?"},  // code page 936's euro byte is none in GB18030
      {"\xFF", "?"},
      {"a\x81", "a?"},                           // a lone lead byte at the end
      {"\x81\x30", "?0"},                        // half a four-byte code
      {"\x81\x30\x81", "?0?"},                   // three quarters
      {"\x84\x31\xA5\x30", "?1?0"},              // past the BMP's four-byte codes
      {"\xE3\x32\x9A\x36", "?2?6"},              // past U+10FFFF
      {"\x90\x30\x81\x30", "\xF0\x90\x80\x80"},  // U+10000, the first beyond the BMP
      {"\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last
      {"\xFE\x51", "\xF0\xA0\x82\x87"},          // a two-byte code beyond the BMP: U+20087
  };
  for (const auto& c : cases) EXPECT_EQ(LocalToUtf8(T(c.in)), Utf8(c.expected)) << c.in;
}

TEST(Utf8ToLocal, LargeInputIsComplete) {
  std::string in;
  for (int i = 0; i < 200000; ++i)
    in +=
        "\xE7\xA5\x9E"
        "a";
  const std::string out = Utf8ToLocal(Utf8(in)).value;
  ASSERT_EQ(out.size(), 200000u * 3);
  EXPECT_EQ(out.substr(out.size() - 3),
            "\xC9\xF1"
            "a");
}

TEST(LocalText, RoundTripsThroughUtf8AndUtf16) {
  const Utf8 utf8 = "神曲 abc 《歌名》"_u8;
  const Text local = Utf8ToLocal(utf8);
  EXPECT_EQ(LocalToUtf8(local), utf8);
  EXPECT_EQ(Utf16ToLocal(LocalToUtf16(local)), local);
  EXPECT_EQ(LocalToUtf16(L("ab中cd")).size(), 5u);
}

// Every script a title may come in keeps every character on the way through
// the local text, and characters beyond the BMP are surrogate pairs in UTF-16.
TEST(LocalText, TitlesOfEveryScriptRoundTrip) {
  const Utf8 titles[] = {
      "사랑해요"_u8,
      "ひらがな・カタカナ・漢字"_u8,
      "สวัสดี"_u8,
      "\xE2\x80\x8F\xD8\xAD\xD8\xA8"_u8,  // right-to-left mark, Arabic
      "नमस्ते"_u8,
      "Привет"_u8,
      "👍🏽 👨‍👩‍👧 🇨🇳🇰🇷"_u8,  // skin tone, ZWJ sequence, flags
      "❤ ★ € ™ ©"_u8,
      "🎵小苹果🎵"_u8,
  };
  for (const Utf8& title : titles) {
    const Text local = Utf8ToLocal(title);
    EXPECT_EQ(LocalToUtf8(local), title) << title.value;
    EXPECT_EQ(Utf16ToLocal(LocalToUtf16(local)), local) << title.value;
  }
  EXPECT_EQ(LocalToUtf16(Utf8ToLocal("a🎵b"_u8)), u"a🎵b");
  EXPECT_EQ(LocalToUtf16(Utf8ToLocal("한"_u8)), u"한");
  EXPECT_EQ(Utf16ToLocal(std::u16string{u'a', 0xD800, u'b'}), T("a?b"));  // a lone surrogate
}

}  // namespace
}  // namespace quorrin
