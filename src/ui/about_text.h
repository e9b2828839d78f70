// The about page as plain text for a read-only text box: the tags dropped,
// blocks and line breaks made "\r\n", entities decoded, and a link's address
// kept after its words so that it can be copied.
#pragma once

#include <cstddef>

#include "webtext/text.h"

namespace quorrin::ui {

// Linear in the page's size whatever the page holds, so a hostile page costs
// no more than a long one. With `looked`, adds the number of bytes of the
// page that every scan looked at (the work done), for tests to bound.
Utf8 AboutPageText(const Utf8& html, size_t* looked = nullptr);

}  // namespace quorrin::ui
