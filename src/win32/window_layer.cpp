/*
 * Runs the window-layer calls on the window thread through a hidden message-only window, and shows
 * each job's message box on a thread of its own. gate_ either runs a call at once or sends it to
 * calls_ as kRunCall, while Post queues it as kRunPosted and returns. Each Box is shared by the
 * window thread, its own box thread and a CBT hook on that thread, always under the box's mutex.
 * boxes_ keeps boxes by id until JoinClosedBoxes or the destructor joins their threads.
 */
#include "win32/window_layer.h"

#include <commctrl.h>

#include <thread>

#include "win32/wide_text.h"

namespace quorrin::win32 {
namespace {

// The sender waits for the result, so the function can live on the sender's stack and is not freed
// here.
constexpr UINT kRunCall = WM_APP + 1;    // lParam: const std::function<void()>*, run and wait
// The poster returns before the call runs, so the function is on the heap and CallsProc deletes it
// after running it.
constexpr UINT kRunPosted = WM_APP + 2;  // lParam: std::function<void()>*, owned by the call
constexpr wchar_t kCallsClass[] = L"QuorrinWindowCalls";

size_t ListRows(HWND list) {
  return static_cast<size_t>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

LRESULT CALLBACK CallsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunCall) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  if (message == kRunPosted) {
    // The unique_ptr frees the payload even when the call throws.
    std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
    (*call)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterCallsClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Registers the class once per module; a later layer finds it and reuses it.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kCallsClass, &wc)) return;
  wc.lpfnWndProc = CallsProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kCallsClass;
  RegisterClassExW(&wc);
}

std::wstring WindowText(HWND hwnd) {
  if (!hwnd) return std::wstring();
  // One more than the length leaves room for the terminator; the string is then cut to what
  // GetWindowTextW actually copied, so a text that shrank in between keeps no trailing nulls.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

// One job box: the thread that shows it and, once it is on screen, its window.
struct Win32WindowLayer::Box {
  std::mutex mutex;
  // Set by the hook when the box's dialog appears, and cleared once MessageBoxW has returned.
  HWND hwnd = nullptr;
  bool closing = false;  // closed by the program: `closed` does not run
  // Set once MessageBoxW has returned; the box's thread can be joined after that.
  bool done = false;
  std::thread thread;
};

namespace {

// The box being shown on this thread, for the hook; each box thread sets it before hooking and
// clears it after unhooking.
thread_local Win32WindowLayer::Box* tShowing = nullptr;

// Notes the box's window as soon as it exists, so that it can be closed.
LRESULT CALLBACK BoxCreated(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && tShowing) {
    const HWND hwnd = reinterpret_cast<HWND>(wParam);
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    // Only the message box's dialog window is recorded, not its child controls, and only the first
    // such window.
    if (std::wstring_view(cls) == L"#32770") {
      std::lock_guard<std::mutex> lock(tShowing->mutex);
      if (!tShowing->hwnd) {
        tShowing->hwnd = hwnd;
        // The box was closed before its window existed; posting IDOK now closes it as soon as its
        // message loop runs.
        if (tShowing->closing) PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ShowBox(Win32WindowLayer::Box& box, const std::wstring& text, const std::wstring& title,
             const std::function<void()>& closed) {
  tShowing = &box;
  // The hook covers this thread only and is set before MessageBoxW, so it sees the box's window
  // being created.
  HHOOK hook = SetWindowsHookExW(WH_CBT, BoxCreated, nullptr, GetCurrentThreadId());
  bool show;
  {
    std::lock_guard<std::mutex> lock(box.mutex);
    // A box closed before it could be shown is never shown.
    show = !box.closing;
  }
  if (show) MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND);
  if (hook) UnhookWindowsHookEx(hook);
  tShowing = nullptr;
  bool byUser;
  {
    std::lock_guard<std::mutex> lock(box.mutex);
    // closing is set only by CloseMessage or the destructor, so closed runs only when the user
    // dismissed the box.
    byUser = !box.closing;
    box.hwnd = nullptr;
    box.done = true;
  }
  // closed runs on the box's thread, outside the lock.
  if (byUser && closed) closed();
}

}  // namespace

Win32WindowLayer::Win32WindowLayer()
    : thread_(GetCurrentThreadId()),
      gate_([this] { return GetCurrentThreadId() == thread_; },
            [this](const std::function<void()>& call) {
              // Returns once the window thread has run the call; at once
              // when the window is gone.
              if (calls_) SendMessageW(calls_, kRunCall, 0, reinterpret_cast<LPARAM>(&call));
            }) {
  RegisterCallsClass();
  // HWND_MESSAGE makes a window that is never shown and only receives messages.
  calls_ = CreateWindowExW(0, kCallsClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

Win32WindowLayer::~Win32WindowLayer() {
  if (calls_) {
    // Calls queued and never run are dropped with their payload.
    MSG m;
    while (PeekMessageW(&m, calls_, kRunPosted, kRunPosted, PM_REMOVE))
      delete reinterpret_cast<std::function<void()>*>(m.lParam);
    DestroyWindow(calls_);
  }
  std::map<MessageId, std::shared_ptr<Box>> boxes;
  {
    std::lock_guard<std::mutex> lock(boxesMutex_);
    // The map is taken out under the lock, so the boxes are closed and joined without holding
    // boxesMutex_.
    boxes.swap(boxes_);
  }
  for (auto& [id, box] : boxes) {
    std::lock_guard<std::mutex> lock(box->mutex);
    box->closing = true;
    // A box with no window yet is either not shown or closed by the hook when it appears, because
    // closing is now set.
    if (box->hwnd) PostMessageW(box->hwnd, WM_COMMAND, IDOK, 0);
  }
  for (auto& [id, box] : boxes) {
    if (box->thread.joinable()) box->thread.join();
  }
}

void Win32WindowLayer::Attach(const LayerControls& controls) {
  c_ = controls;
}

void Win32WindowLayer::Post(std::function<void()> call) {
  auto* payload = new std::function<void()>(std::move(call));
  // With no window, or a failed post, CallsProc never gets the call, so it is freed here.
  if (!calls_ || !PostMessageW(calls_, kRunPosted, 0, reinterpret_cast<LPARAM>(payload)))
    delete payload;
}

Text Win32WindowLayer::GetText(ControlRole control, JobToken* job) {
  return gate_.Run(job, [&] {
    // The ID box is read from the kept copy rather than from the control, so its local bytes come
    // back unchanged.
    if (control == controls::kIdBuffer) return idBuffer_;
    if (control == controls::kAnchorNumber) return LocalFromWide(WindowText(c_.anchorNumber));
    if (control == controls::kDownloadFolder) return LocalFromWide(WindowText(c_.downloadFolder));
    return Text();
  });
}

std::filesystem::path Win32WindowLayer::GetPath(ControlRole control, JobToken* job) {
  return gate_.Run(job, [&] {
    // The path comes straight from the UTF-16 text, without the local conversion.
    if (control == controls::kDownloadFolder)
      return std::filesystem::path(WindowText(c_.downloadFolder));
    return std::filesystem::path();
  });
}

void Win32WindowLayer::SetPath(ControlRole control, const std::filesystem::path& path,
                               JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kDownloadFolder && c_.downloadFolder)
      SetWindowTextW(c_.downloadFolder, path.wstring().c_str());
    return 0;
  });
}

void Win32WindowLayer::SetText(ControlRole control, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    HWND target = nullptr;
    if (control == controls::kIdBuffer) {
      idBuffer_ = text;
      target = c_.idBuffer;
    }
    if (control == controls::kDownloadFolder) target = c_.downloadFolder;
    if (control == controls::kAnchorNumber) target = c_.anchorNumber;
    if (control == controls::kStatusLine) target = c_.statusLine;
    // A role with no attached control changes nothing on screen; for kIdBuffer the kept copy is
    // updated even then.
    if (target) SetWindowTextW(target, WideLocal(text).c_str());
    return 0;
  });
}

void Win32WindowLayer::AppendText(ControlRole control, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    if (control != controls::kIdBuffer) return 0;
    idBuffer_ += text;
    if (c_.idBuffer) {
      // Moving the caret to the end and replacing the empty selection there appends the text
      // without setting the control's whole text again.
      const LRESULT end = SendMessageW(c_.idBuffer, WM_GETTEXTLENGTH, 0, 0);
      SendMessageW(c_.idBuffer, EM_SETSEL, static_cast<WPARAM>(end), end);
      SendMessageW(c_.idBuffer, EM_REPLACESEL, FALSE,
                   reinterpret_cast<LPARAM>(WideLocal(text).c_str()));
    }
    return 0;
  });
}

void Win32WindowLayer::SetCaption(ControlRole control, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kSongGroup && c_.songGroup)
      SetWindowTextW(c_.songGroup, WideLocal(text).c_str());
    return 0;
  });
}

void Win32WindowLayer::SetTextColour(ControlRole control, Colour colour, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kStatusLine) {
      // red + 256 * green + 65536 * blue is a COLORREF already.
      statusColour_ = static_cast<COLORREF>(colour & 0xFFFFFF);
      if (c_.statusLine) InvalidateRect(c_.statusLine, nullptr, TRUE);
    }
    return 0;
  });
}

void Win32WindowLayer::ClearRows(JobToken* job) {
  gate_.Run(job, [&] {
    if (c_.songList) SendMessageW(c_.songList, LVM_DELETEALLITEMS, 0, 0);
    return 0;
  });
}

void Win32WindowLayer::AppendRow(JobToken* job) {
  gate_.Run(job, [&] {
    if (!c_.songList) return 0;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Inserted at an index equal to the count, that is after the last row, with empty text.
    item.iItem = static_cast<int>(SendMessageW(c_.songList, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(c_.songList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return 0;
  });
}

void Win32WindowLayer::SetCell(int row, int column, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    // A cell outside the current rows and columns is ignored, as CellInTable decides from the row
    // count.
    if (!c_.songList || !CellInTable(row, column, ListRows(c_.songList))) return 0;
    std::wstring shown = WideLocal(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = shown.data();
    SendMessageW(c_.songList, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return 0;
  });
}

Text Win32WindowLayer::CellText(int row, int column, JobToken* job) {
  return gate_.Run(job, [&] {
    if (!c_.songList || !CellInTable(row, column, ListRows(c_.songList))) return Text();
    // The list copies at most the buffer less one; a full buffer may mean more.
    for (size_t size = 256;; size *= 4) {
      std::wstring buffer(size, L'\0');
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = buffer.data();
      item.cchTextMax = static_cast<int>(size);
      const auto n =
          static_cast<size_t>(SendMessageW(c_.songList, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                           reinterpret_cast<LPARAM>(&item)));
      if (n + 1 < size || size > (1u << 24))
        return LocalFromWide(std::wstring_view(buffer.data(), n));
    }
  });
}

int Win32WindowLayer::RowCount(JobToken* job) {
  return gate_.Run(job, [&] {
    return c_.songList ? static_cast<int>(SendMessageW(c_.songList, LVM_GETITEMCOUNT, 0, 0)) : 0;
  });
}

std::vector<int> Win32WindowLayer::SelectedRows(JobToken* job) {
  return gate_.Run(job, [&] {
    std::vector<int> rows;
    if (!c_.songList) return rows;
    const int count = static_cast<int>(SendMessageW(c_.songList, LVM_GETITEMCOUNT, 0, 0));
    int row = -1;
    // Bounded by the row count: each step finds a later row or none.
    for (int k = 0; k < count; ++k) {
      row = static_cast<int>(
          SendMessageW(c_.songList, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
      // -1 means there is no later selected row.
      if (row < 0) break;
      rows.push_back(row);
    }
    return rows;
  });
}

// Finished boxes are taken out under boxesMutex_ and joined after it is released, so a join never
// waits while holding it.
void Win32WindowLayer::JoinClosedBoxes() {
  std::vector<std::shared_ptr<Box>> closed;
  {
    std::lock_guard<std::mutex> lock(boxesMutex_);
    for (auto it = boxes_.begin(); it != boxes_.end();) {
      bool done;
      {
        // The lock order is always boxesMutex_ before a box's mutex, as in OpenBoxes and the
        // destructor.
        std::lock_guard<std::mutex> boxLock(it->second->mutex);
        done = it->second->done;
      }
      if (done) {
        closed.push_back(it->second);
        it = boxes_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& box : closed) {
    if (box->thread.joinable()) box->thread.join();
  }
}

MessageId Win32WindowLayer::OpenMessage(const Text& text, const Text& title,
                                        std::function<void()> closed, JobToken* job) {
  return gate_.Run(job, [&]() -> MessageId {
    // Each new box first reaps the finished ones, so closed boxes do not pile up in boxes_.
    JoinClosedBoxes();
    auto box = std::make_shared<Box>();
    const std::wstring shownTitle = WideLocal(ShownMessageTitle(title));
    std::lock_guard<std::mutex> lock(boxesMutex_);
    const MessageId id = nextBox_++;
    try {
      // The thread holds its own reference to the box, so the box lives as long as the thread
      // does, even after it has left boxes_.
      box->thread = std::thread([box, shown = WideLocal(text), shownTitle, closed] {
        ShowBox(*box, shown, shownTitle, closed);
      });
    } catch (const std::system_error&) {
      // A thread that cannot start yields 0, while nextBox_ has still moved on; the ids handed out
      // start at 1.
      return 0;
    }
    // The box is registered only once its thread is running.
    boxes_[id] = box;
    return id;
  });
}

void Win32WindowLayer::CloseMessage(MessageId id) {
  std::shared_ptr<Box> box;
  {
    std::lock_guard<std::mutex> lock(boxesMutex_);
    auto it = boxes_.find(id);
    // An unknown or already reaped id does nothing.
    if (it == boxes_.end()) return;
    box = it->second;
  }
  std::lock_guard<std::mutex> lock(box->mutex);
  // A box that has already finished, or is already being closed, is left alone.
  if (box->done || box->closing) return;
  box->closing = true;
  // With no window yet, setting closing is enough: ShowBox either skips the box or the hook closes
  // it once it is created.
  if (box->hwnd) PostMessageW(box->hwnd, WM_COMMAND, IDOK, 0);
}

std::vector<HWND> Win32WindowLayer::OpenBoxes() const {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> lock(boxesMutex_);
  for (const auto& [id, box] : boxes_) {
    std::lock_guard<std::mutex> boxLock(box->mutex);
    // Only boxes that are visible, not closing and not finished count, so a box on its way down is
    // not reported.
    if (box->hwnd && !box->closing && !box->done && IsWindowVisible(box->hwnd))
      out.push_back(box->hwnd);
  }
  return out;
}

}  // namespace quorrin::win32
