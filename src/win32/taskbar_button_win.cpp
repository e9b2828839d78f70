// The system's taskbar button: ITaskbarList3 for the progress, FlashWindowEx
// for the flash. Without the taskbar's interface (an old system, a shell
// without one) the progress shows nothing; the flash still works.
#include <windows.h>

#include <shobjidl.h>

#include "win32/taskbar.h"

namespace quorrin::win32 {
namespace {

class SystemButton : public TaskbarButton {
 public:
  explicit SystemButton(HWND window) : window_(window) {
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list_))) ||
        FAILED(list_->HrInit())) {
      if (list_) list_->Release();
      list_ = nullptr;
    }
  }
  ~SystemButton() override {
    if (list_) list_->Release();
  }
  SystemButton(const SystemButton&) = delete;
  SystemButton& operator=(const SystemButton&) = delete;

  void ShowProgress(uint64_t done, uint64_t total) override {
    if (!list_) return;
    if (total == 0) {
      list_->SetProgressState(window_, TBPF_INDETERMINATE);
      return;
    }
    list_->SetProgressState(window_, TBPF_NORMAL);
    list_->SetProgressValue(window_, done, total);
  }
  void ClearProgress() override {
    if (list_) list_->SetProgressState(window_, TBPF_NOPROGRESS);
  }
  void FlashIfBehind() override {
    if (GetForegroundWindow() == window_) return;
    FLASHWINFO flash{sizeof flash, window_, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
  }

 private:
  HWND window_;
  ITaskbarList3* list_ = nullptr;
};

}  // namespace

std::unique_ptr<TaskbarButton> SystemTaskbarButton(HWND window) {
  return std::make_unique<SystemButton>(window);
}

}  // namespace quorrin::win32
