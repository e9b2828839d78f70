// The window's colours: the program's own look (black text on the tab's
// body, the timer's colour on the status line), or, while a high-contrast
// theme is on, the system's colours for everything.
#pragma once

#include <windows.h>

namespace quorrin::win32 {

// Whether the user has a high-contrast theme on.
bool HighContrastOn();

// How a text without a box of its own (a label, a frame's caption, the
// status line) is drawn.
struct TextLook {
  COLORREF text;
  HBRUSH background;  // the brush behind it; null: the caller's page brush
};

// A label or frame on a tab page.
TextLook PageTextLook(bool highContrast);
// The status line, whose colour the timer sets to `timerColour`.
TextLook StatusLineLook(bool highContrast, COLORREF timerColour);

// Gives the song list the system's window colours (they change with the theme).
void UseSystemListColours(HWND list);

// Draws `control` without the visual style (the system's colours only) while
// `classic`, with it again after. Windows turns the visual styles off in a
// high-contrast theme by itself; this makes sure of it where a style stays
// on (Wine keeps its own), so that frames and buttons take the colours given.
void UseClassicLook(HWND control, bool classic);

}  // namespace quorrin::win32
