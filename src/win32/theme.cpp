/*
 * Reads the system's high-contrast flag and, from the answer passed in, picks the text colour and
 * background brush for page texts and the status line, gives the song list the system's window
 * colours and switches a control's visual style off or on.
 */
#include "win32/theme.h"

#include <commctrl.h>
#include <uxtheme.h>

namespace quorrin::win32 {

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  // A failed query counts as high contrast off, the same as a cleared flag.
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

TextLook PageTextLook(bool highContrast) {
  if (highContrast) return {GetSysColor(COLOR_BTNTEXT), GetSysColorBrush(COLOR_BTNFACE)};
  // The null brush tells the caller to paint the page's own brush behind the black text.
  return {RGB(0, 0, 0), nullptr};
}

TextLook StatusLineLook(bool highContrast, COLORREF timerColour) {
  return {highContrast ? GetSysColor(COLOR_BTNTEXT) : timerColour, GetSysColorBrush(COLOR_BTNFACE)};
}

void UseSystemListColours(HWND list) {
  SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOWTEXT)));
}

void UseClassicLook(HWND control, bool classic) {
  if (classic) {
    SetWindowTheme(control, L" ", L" ");  // a style of no name: none
  } else {
    SetWindowTheme(control, nullptr, nullptr);
  }
}

}  // namespace quorrin::win32
