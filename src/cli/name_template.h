// --name TEMPLATE: a download's file name made of the row's fields. The
// result goes through the same safe-name and uniqueness rules as a title.
#pragma once

#include <string>
#include <string_view>

#include "webtext/text.h"

namespace quorrin::cli {

inline constexpr std::string_view kDefaultNameTemplate = "{title}";

// Empty when `name` is a template: text with the fields {title}, {id} and
// {number}; otherwise what is wrong with it, one line.
std::string NameTemplateProblem(const std::string& name);

// The template with each field replaced by the row's value.
Utf8 ExpandNameTemplate(const Utf8& name, const Utf8& title, const Utf8& id, const Utf8& number);

}  // namespace quorrin::cli
