// Names that screen readers read for the controls whose own text names
// nothing: an edit box's text is what was typed, the list and the pictures
// have none. Each such control answers the accessibility query (MSAA's
// WM_GETOBJECT) with the system's own object for it, named.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/window_description.h"

namespace quorrin::win32 {

// The name of `entry` for a screen reader: the label just before it in the
// description when there is one, else the caption of the frame it lies in.
// Empty for the controls whose own text is their name (buttons, frames,
// labels, the tab control).
std::string_view AccessibleNameOf(const ui::ControlEntry& entry);

// From now on until it is destroyed, `control` tells screen readers `name`.
void SetAccessibleName(HWND control, std::wstring name);

}  // namespace quorrin::win32
