// The addresses a command line names: a site to take the platform's pages
// from, and the work a "get" operand stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorrin::cli {

// Whether `text` is one or more ASCII digits.
bool AllDigits(std::string_view text);

// A host name or address, optionally with ":port" (1 to 65535); nothing that
// would change the meaning of "http://" + site + path.
bool ValidSite(std::string_view site);

// The longest work ID taken, well above any the platform gives.
inline constexpr size_t kMaxWorkIdLength = 64;

// A work ID as a command line gives it: 1 to kMaxWorkIdLength ASCII letters,
// digits, '_' or '-', so that it stays one path segment of its play address.
bool ValidWorkId(std::string_view id);

// The work ID an operand names: the ID itself, or a play address
// "http://HOST/play/id_ID.html" ("https://" too, the scheme in any case);
// nothing for any other text.
std::optional<std::string> WorkIdOfOperand(std::string_view operand);

}  // namespace quorrin::cli
