#!/usr/bin/env bash
# Runs a Windows program that makes windows under Wine, on a virtual X display
# of its own: wine-gui-run.sh PREFIX PROGRAM [ARGS...]. The prefix is made on
# first use with a CJK font that Wine's fonts link to, so that the Chinese
# texts are drawn as on a Chinese Windows. The prefix's server goes with the
# display when the program ends. With QUORRIN_DISPLAY set, that display is
# used instead (and kept).
#
# QUORRIN_LOGPIXELS sets the screen's scale for the run (96 = 100 %, 120,
# 144, 192, 240 = 250 %; 96 when unset): the prefix's LogPixels, and a
# virtual screen (Xvfb's and Wine's desktop) large enough for the window at
# that scale.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

logpixels=${QUORRIN_LOGPIXELS:-96}
if ! [[ $logpixels =~ ^[0-9]+$ ]] || [ "$logpixels" -lt 96 ] || [ "$logpixels" -gt 480 ]; then
  echo "wine-gui-run.sh: QUORRIN_LOGPIXELS must be a DPI from 96 to 480" >&2
  exit 2
fi
# The window is 513 x 664 with its frame at 100 %.
width=$((560 * logpixels / 96))
height=$((720 * logpixels / 96))
[ "$width" -ge 1280 ] || width=1280
[ "$height" -ge 1024 ] || height=1024
screen=${width}x${height}

cjk_font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
if [ ! -f "$WINEPREFIX/.quorrin-gui" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quorrin-gui" ]; then
      DISPLAY='' wineboot --init >/dev/null 2>&1 || {
        echo "wine-gui-run.sh: cannot create the Wine prefix $WINEPREFIX" >&2
        exit 1
      }
      # The title bar's button glyphs (Wine's Marlett, from fonts-wine).
      if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
        ln -sf /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
      fi
      if [ -f "$cjk_font" ]; then
        ln -sf "$cjk_font" "$WINEPREFIX/drive_c/windows/Fonts/wqy-microhei.ttc"
        # The fonts of the controls, message boxes and title bars fall back
        # to it for the characters they lack.
        for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
          DISPLAY='' wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
        done
      fi
      # One virtual desktop, in which Wine draws the frames and title bars
      # itself as Windows does (Xvfb has no window manager).
      DISPLAY='' wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      wineserver --wait
      touch "$WINEPREFIX/.quorrin-gui"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# The scale and the desktop's size, written when they change from the last run.
if [ "$(cat "$WINEPREFIX/.quorrin-screen" 2>/dev/null)" != "$logpixels $screen" ]; then
  (
    flock 9
    settings=$(mktemp --suffix=.reg)
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="%s"\r\n' \
      "$logpixels" "$screen" >"$settings"
    DISPLAY='' wine reg import "$(winepath -w "$settings" 2>/dev/null)" >/dev/null 2>&1 || {
      rm -f "$settings"
      echo "wine-gui-run.sh: cannot set the screen's scale in $WINEPREFIX" >&2
      exit 1
    }
    wineserver --wait
    rm -f "$settings"
    echo "$logpixels $screen" >"$WINEPREFIX/.quorrin-screen"
  ) 9>"$WINEPREFIX.lock"
fi

if [ -n "${QUORRIN_DISPLAY:-}" ]; then
  DISPLAY=$QUORRIN_DISPLAY exec wine "$@"
fi
# The server is ended with the program: the next program comes with another
# display, which a server still up would not take.
exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash -c '
  status=0
  wine "$@" || status=$?
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  exit $status' wine-gui-run "$@"
