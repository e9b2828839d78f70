/*
 * Recognises the two ways a command line can name a work: a bare work ID, or a play address. For
 * an address, the scheme, the site, the fixed path and the ".html" ending are checked in turn, and
 * only then is the ID between them taken. ValidSite and ValidWorkId are the checks each piece must
 * pass.
 */
#include "cli/addresses.h"

#include <algorithm>

namespace quorrin::cli {
namespace {

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes `prefix` from the front of `text`, letters in any case; false when
// `text` does not begin with it.
bool ConsumeScheme(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidSite(std::string_view site) {
  // rfind takes the last colon. With none, npos makes host the whole text and no port is checked;
  // a leading colon leaves an empty host, which is refused below.
  const size_t colon = site.rfind(':');
  const std::string_view host = site.substr(0, colon);
  if (colon != std::string_view::npos) {
    // A port from 1 to 65535, leading zeros aside.
    std::string_view port = site.substr(colon + 1);
    if (!AllDigits(port)) return false;
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    // Stripping zeros first turns "00080" into "80". Port 0 wraps in the unsigned subtraction, so
    // 0 - 1 lands far above 65534 and is refused, as is anything over 65535.
    if (port.size() > 5 || std::stoul(std::string(port)) - 1 > 65534) return false;
  }
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return IsAsciiLetterOrDigit(c) || c == '.' || c == '-'; });
}

bool ValidWorkId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxWorkIdLength &&
         std::all_of(id.begin(), id.end(),
                     [](char c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '-'; });
}

std::optional<std::string> WorkIdOfOperand(std::string_view operand) {
  if (ValidWorkId(operand)) return std::string(operand);
  std::string_view rest = operand;
  if (!ConsumeScheme(rest, "http://") && !ConsumeScheme(rest, "https://")) return std::nullopt;
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || !ValidSite(rest.substr(0, slash))) return std::nullopt;
  rest.remove_prefix(slash);
  constexpr std::string_view kPath = "/play/id_", kEnd = ".html";
  // The two cannot overlap: one ends in '_', the other begins with '.'.
  if (!rest.starts_with(kPath) || !rest.ends_with(kEnd)) return std::nullopt;
  const std::string_view id = rest.substr(kPath.size(), rest.size() - kPath.size() - kEnd.size());
  if (!ValidWorkId(id)) return std::nullopt;
  return std::string(id);
}

}  // namespace quorrin::cli
