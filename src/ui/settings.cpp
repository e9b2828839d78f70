/*
 * Reads and writes the line-based settings text. ParseSettings splits the text into key=value
 * lines and hands each one to TakeLine, which checks the value and either fills a Settings or
 * rejects the line, which is then counted as ignored. FormatSettings writes the same keys back.
 * LoadSettings and SaveSettings carry this to quorrin.ini in a folder, and a save goes through a
 * randomly named part file that is moved onto the name. Each Remember function loads the file
 * afresh, changes one thing and saves it, so changes written meanwhile by the other program are
 * kept.
 */
#include "ui/settings.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "download/download_job.h"
#include "download/file_system.h"
#include "webtext/path_text.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

constexpr size_t kMaxFolderBytes = 4096;
constexpr size_t kMaxYyDigits = 20;
// Counts and times above this are no count or time of ours.
constexpr int64_t kMaxNumber = 1'000'000'000'000'000;

// Valid UTF-8 without a control character (C0, DEL or C1).
bool IsPlainText(std::string_view s) {
  // Walks the text one UTF-8 sequence at a time. An invalid sequence, or a code point below 0x20
  // or from 0x7F to 0x9F, rejects the whole value, so a folder holding a tab is refused.
  for (size_t at = 0; at < s.size();) {
    const utf8::Step step = utf8::At(s, at);
    if (!step.valid || step.code < 0x20 || (step.code >= 0x7F && step.code <= 0x9F)) return false;
    at += step.length;
  }
  return true;
}

// A number of ASCII digits alone, 0 to kMaxNumber.
bool ParseCount(std::string_view s, int64_t& out) {
  // At most 16 digits keeps from_chars within int64. A minus sign fails v < 0, and a trailing
  // blank or letter fails the end check.
  if (s.empty() || s.size() > 16) return false;
  int64_t v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (error != std::errc() || end != s.data() + s.size() || v < 0 || v > kMaxNumber) return false;
  out = v;
  return true;
}

// "YY lastCheck works new", blanks between.
bool ParseFollowed(std::string_view value, FollowedAnchor& out) {
  std::string_view fields[4];
  size_t count = 0;
  // Runs of blanks and tabs separate the fields, and a fifth field rejects the line. Example: "123
  // 100 5 2" gives number 123, last check 100, 5 works and 2 new.
  for (size_t at = 0; at < value.size();) {
    if (value[at] == ' ' || value[at] == '\t') {
      ++at;
      continue;
    }
    const size_t end = std::min(value.find_first_of(" \t", at), value.size());
    if (count == 4) return false;
    fields[count++] = value.substr(at, end - at);
    at = end;
  }
  if (count == 0 || !IsYyNumber(fields[0])) return false;
  out = FollowedAnchor{std::string(fields[0])};
  // A lone number is an anchor that was never checked, with its counts left at 0. Two or three
  // fields reject the line.
  if (count == 1) return true;
  return count == 4 && ParseCount(fields[1], out.lastCheck) && ParseCount(fields[2], out.works) &&
         ParseCount(fields[3], out.newAtLastCheck);
}

bool IsFollowed(const Settings& settings, std::string_view yyNumber) {
  return std::any_of(settings.followed.begin(), settings.followed.end(),
                     [&](const FollowedAnchor& a) { return a.yyNumber == yyNumber; });
}

// The one line a key and value take; false when the line says nothing we know.
bool TakeLine(Settings& s, std::string_view key, std::string_view value) {
  if (key == "folder") {
    // A later folder line replaces an earlier one. A rejected value leaves the earlier one in
    // place.
    if (value.empty() || value.size() > kMaxFolderBytes || !IsPlainText(value)) return false;
    s.downloadFolder = Utf8(value);
    return true;
  }
  if (key == "anchor") {
    if (!IsYyNumber(value)) return false;
    s.anchorNumber = std::string(value);
    return true;
  }
  if (key == "jobs") {
    int64_t n = 0;
    // "jobs=0" is ignored, so transfers stays 0, the program's default.
    if (!ParseCount(value, n) || n < 1 || n > kMaxTransfers) return false;
    s.transfers = static_cast<int>(n);
    return true;
  }
  if (key == "follow") {
    FollowedAnchor anchor;
    // A repeated number, or any follow line beyond kMaxFollowedAnchors, is counted as ignored, so
    // the first occurrence wins.
    if (!ParseFollowed(value, anchor) || IsFollowed(s, anchor.yyNumber) ||
        s.followed.size() >= kMaxFollowedAnchors)
      return false;
    s.followed.push_back(std::move(anchor));
    return true;
  }
  return false;
}

}  // namespace

bool IsYyNumber(std::string_view text) {
  return !text.empty() && text.size() <= kMaxYyDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ParsedSettings ParseSettings(std::string_view text) {
  ParsedSettings out;
  // Lines end at '\n' and a trailing '\r' is dropped, so both line endings read alike. The last
  // line needs no newline.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines, comments starting with '#' or ';', and the section header are skipped without
    // being counted.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line == "[quorrin]") continue;
    // Only the first '=' splits the line, so a value may hold '='. The key is not trimmed, so
    // "jobs = 3" has the key "jobs " and is ignored.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos ||
        !TakeLine(out.settings, line.substr(0, equals), line.substr(equals + 1))) {
      ++out.ignoredLines;
    }
  }
  return out;
}

std::string FormatSettings(const Settings& settings) {
  std::string out = "# Quorrin's settings, written by the program.\n";
  if (!settings.downloadFolder.empty()) out += "folder=" + settings.downloadFolder.value + "\n";
  if (!settings.anchorNumber.empty()) out += "anchor=" + settings.anchorNumber + "\n";
  // Empty and zero values write no line, which reads back as the same default.
  if (settings.transfers > 0) out += "jobs=" + std::to_string(settings.transfers) + "\n";
  for (const FollowedAnchor& a : settings.followed) {
    // Every follow line carries all four fields, the form that ParseFollowed reads back.
    out += "follow=" + a.yyNumber + " " + std::to_string(a.lastCheck) + " " +
           std::to_string(a.works) + " " + std::to_string(a.newAtLastCheck) + "\n";
  }
  return out;
}

bool Follow(Settings& settings, std::string_view yyNumber) {
  if (!IsYyNumber(yyNumber) || IsFollowed(settings, yyNumber) ||
      settings.followed.size() >= kMaxFollowedAnchors)
    return false;
  settings.followed.push_back(FollowedAnchor{std::string(yyNumber)});
  return true;
}

bool Unfollow(Settings& settings, std::string_view yyNumber) {
  // erase_if gives the number of entries removed, so false means the number was not followed.
  return std::erase_if(settings.followed,
                       [&](const FollowedAnchor& a) { return a.yyNumber == yyNumber; }) > 0;
}

LoadedSettings LoadSettings(const std::filesystem::path& folder) {
  LoadedSettings out;
  const std::filesystem::path file = folder / std::string(kSettingsFileName);
  out.found = PathExists(file);
  if (!out.found) return out;
  std::string text;
  // The pieces the reader hands over are joined and parsed as one text, bounded by
  // kMaxSettingsBytes.
  ReadPlainFile(file, kMaxSettingsBytes, [&text](std::string_view piece) { text += piece; });
  ParsedSettings parsed = ParseSettings(text);
  out.settings = std::move(parsed.settings);
  out.ignoredLines = parsed.ignoredLines;
  return out;
}

std::string SaveSettings(const std::filesystem::path& folder, const Settings& settings) {
  const std::string failed = "无法保存设置：" + PathToUtf8(folder).value;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return failed;
  char tag[9];
  // Eight hex digits from random_device make it unlikely that two writers, such as the window and
  // the terminal program, share one part file.
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(std::random_device{}()));
  PartFile part;
  if (!part.Open(folder / ("." + std::string(kSettingsFileName) + "." + tag + ".part"))) {
    return failed;
  }
  // The part file takes the name quorrin.ini only after all of it is written and closed. On any
  // failure it is removed.
  if (!part.Write(FormatSettings(settings)) || !part.Close(true) ||
      !part.MoveTo(folder / std::string(kSettingsFileName))) {
    part.Remove();
    return failed;
  }
  return {};
}

void RecordCheck(Settings& settings, const std::vector<AnchorChecked>& anchors, int64_t checkedAt) {
  // Anchors whose check failed keep their old values, and a checked number that is no longer
  // followed is not added back.
  for (const AnchorChecked& a : anchors) {
    if (a.failed) continue;
    for (FollowedAnchor& f : settings.followed) {
      if (f.yyNumber != a.yyNumber) continue;
      f.lastCheck = checkedAt;
      f.works = a.works;
      f.newAtLastCheck = a.newWorks;
    }
  }
}

std::string RememberCheck(const std::filesystem::path& folder,
                          const std::vector<AnchorChecked>& anchors) {
  // The file is read again, not the settings in memory, so follows added or removed since the
  // check began are kept.
  Settings settings = LoadSettings(folder).settings;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  RecordCheck(settings, anchors, now);
  return SaveSettings(folder, settings);
}

std::string RememberDownloadFolder(const std::filesystem::path& folder,
                                   const std::filesystem::path& downloadFolder) {
  Settings settings = LoadSettings(folder).settings;
  const Utf8 remembered = PathToUtf8(downloadFolder);
  // Comparing first skips the write when nothing changed, and still reports success.
  if (settings.downloadFolder == remembered) return {};
  settings.downloadFolder = remembered;
  return SaveSettings(folder, settings);
}

std::string RememberAnchorNumber(const std::filesystem::path& folder, const std::string& yyNumber) {
  Settings settings = LoadSettings(folder).settings;
  if (settings.anchorNumber == yyNumber) return {};
  settings.anchorNumber = yyNumber;
  return SaveSettings(folder, settings);
}

}  // namespace quorrin
