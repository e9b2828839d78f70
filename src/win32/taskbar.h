// The window's taskbar button as the system gives it.
#pragma once

#include <windows.h>

#include <memory>

#include "win32/taskbar_progress.h"

namespace quorrin::win32 {

// Window thread, with COM initialised on it.
std::unique_ptr<TaskbarButton> SystemTaskbarButton(HWND window);

}  // namespace quorrin::win32
