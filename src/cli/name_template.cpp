/*
 * Checks and expands the --name file-name templates. NameTemplateProblem stops at the first '{'
 * that does not begin {title}, {id} or {number}. ExpandNameTemplate copies the text through, with
 * each field's value in its place. Both use FieldAt, so they agree on what a field is.
 */
#include "cli/name_template.h"

#include <string_view>

namespace quorrin::cli {
namespace {

constexpr std::string_view kFields[] = {"{title}", "{id}", "{number}"};

// The field at `at` of `name`, or an empty view.
std::string_view FieldAt(std::string_view name, size_t at) {
  for (std::string_view field : kFields)
    if (name.substr(at, field.size()) == field) return field;
  return {};
}

}  // namespace

std::string NameTemplateProblem(const std::string& name) {
  if (name.empty()) return "--name needs a template such as \"{number} {title}\"";
  for (size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '{') continue;
    const std::string_view field = FieldAt(name, at);
    if (field.empty()) {
      const size_t close = name.find('}', at);
      const std::string unknown =
          name.substr(at, close == std::string::npos ? std::string::npos : close - at + 1);
      return "--name knows the fields {title}, {id} and {number}, not \"" + unknown + "\"";
    }
    // Skips the rest of the field, so the loop's ++at lands just past its closing brace.
    at += field.size() - 1;
  }
  return {};
}

Utf8 ExpandNameTemplate(const Utf8& name, const Utf8& title, const Utf8& id, const Utf8& number) {
  std::string out;
  const std::string& text = name.value;
  for (size_t at = 0; at < text.size(); ++at) {
    const std::string_view field = FieldAt(text, at);
    if (field.empty()) {
      out += text[at];
      continue;
    }
    // Values are appended, not scanned again, so a title holding "{id}" stays as written.
    out += field == "{title}" ? title.value : field == "{id}" ? id.value : number.value;
    at += field.size() - 1;
  }
  return Utf8(std::move(out));
}

}  // namespace quorrin::cli
