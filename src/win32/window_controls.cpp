// Builds the window's controls from the description: each control's class
// and style, its first text, the tab pages and the song list's menu.
#include "win32/main_window.h"

#include <commctrl.h>

#include "ui/about_text.h"
#include "ui/startup.h"
#include "ui/window_description.h"
#include "win32/accessible_names.h"
#include "win32/keyboard.h"
#include "win32/wide_text.h"
#include "win32/window_ids.h"

namespace quorrin::win32 {
namespace {

using ui::ControlKind;

// The window class, style and extended style that one control is created with; Build adds the
// child and visible styles.
struct Made {
  const wchar_t* cls;
  DWORD style;
  DWORD exStyle;
};

Made WindowKind(const ui::ControlEntry& entry) {
  switch (entry.kind) {
    case ControlKind::kTabControl:
      return {WC_TABCONTROLW, WS_TABSTOP | WS_CLIPSIBLINGS, 0};
    case ControlKind::kGroupBox:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::kPushButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::kEditBox:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::kMultiLineEditBox:
      // Out of the focus order; keeps its line breaks; no scroll bars.
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
              WS_EX_CLIENTEDGE};
    case ControlKind::kListView:
      return {WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    // A label whose text holds CR LF wraps as paragraphs; any other label stays on one line,
    // centred vertically.
    case ControlKind::kTransparentLabel:
      if (entry.text.find("\r\n") != std::string_view::npos)  // paragraphs
        return {L"STATIC", SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX, 0};
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kStatusLine:
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kPictureBox:
      return {L"STATIC", SS_BITMAP | SS_REALSIZECONTROL, 0};
    case ControlKind::kAboutView:
      return {L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
  }
  // Reached only for a kind value outside the listed cases: a plain static with no style.
  return {L"STATIC", 0, 0};
}

// The download box starts with the start folder, the about view with the built-in about page, and
// every other control with the description's text.
std::wstring InitialText(const ui::ControlEntry& entry) {
  if (entry.role == controls::kDownloadFolder)
    return ui::StartFolder(DefaultDownloadFolder()).wstring();
  if (entry.kind == ControlKind::kAboutView)
    return Wide(ui::AboutPageText(Utf8(ui::BuiltInAboutHtml())));
  return Wide(entry.text);
}

}  // namespace

// The id is the control's index in the description plus kFirstControlId, the same number Build
// gives the child; the third entry gets 102, for example. An unknown name gives -1.
int ControlId(std::string_view name) {
  const auto all = ui::Controls();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return kFirstControlId + static_cast<int>(i);
  return -1;
}

// Makes every control of the description in creation order, which is also
// the focus order; Layout then places them at the window's scale.
void MainWindow::Build() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  LayerControls bound;
  const auto all = ui::Controls();
  for (size_t i = 0; i < all.size(); ++i) {
    const ui::ControlEntry& entry = all[i];
    const Made made = WindowKind(entry);
    HWND parent = hwnd_;
    // A page's controls are children of that page window, and the tab control and controls with a
    // negative page belong to the main window. pages_ must already hold the page, so the tab
    // control has to come before its pages' controls in the description; at() throws otherwise.
    if (entry.page >= 0 && entry.kind != ControlKind::kTabControl)
      parent = pages_.at(static_cast<size_t>(entry.page));
    HWND control = CreateWindowExW(
        made.exStyle, made.cls, InitialText(entry).c_str(), WS_CHILD | WS_VISIBLE | made.style, 0,
        0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
        instance, nullptr);
    // A control that could not be created gets no entry in controls_, so Control returns null for
    // it, and the roles it would fill stay null in the layer.
    if (!control) continue;
    controls_[entry.name] = control;
    if (const std::string_view name = AccessibleNameOf(entry); !name.empty())
      SetAccessibleName(control, Wide(name));

    switch (entry.kind) {
      case ControlKind::kTabControl: {
        tabs_ = control;
        // Each tab text gets a tab item and a page window of kPageClass with the same text, owned
        // by the main window; only the first page starts visible.
        const auto texts = ui::TabTexts();
        for (size_t t = 0; t < texts.size(); ++t) {
          std::wstring text = Wide(texts[t]);
          TCITEMW item{};
          item.mask = TCIF_TEXT;
          item.pszText = text.data();
          SendMessageW(tabs_, TCM_INSERTITEMW, t, reinterpret_cast<LPARAM>(&item));
          HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, text.c_str(),
                                      WS_CHILD | (t == 0 ? WS_VISIBLE : 0), 0, 0, 0, 0, hwnd_,
                                      nullptr, instance, this);
          // Above the tab control, which then leaves their area to them.
          SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          // Pages are pushed in tab order, so a tab's index is also its page's index in pages_.
          pages_.push_back(page);
        }
        break;
      }
      case ControlKind::kGroupBox:
        // A frame lies below the controls it holds, which keep the focus order.
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (entry.role == controls::kSongGroup) bound.songGroup = control;
        break;
      case ControlKind::kEditBox:
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no length limit
        if (entry.role == controls::kDownloadFolder) bound.downloadFolder = control;
        if (entry.role == controls::kAnchorNumber) bound.anchorNumber = control;
        // The follow tab's number box is kept by the window rather than the layer, for the Enter
        // key and the follow view.
        if (entry.role == controls::kFollowNumber) followNumber_ = control;
        break;
      case ControlKind::kMultiLineEditBox:
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
        bound.idBuffer = control;
        break;
      case ControlKind::kListView:
        if (entry.role == controls::kFollowList) {
          MakeFollowList(control);
        } else {
          MakeSongList(control);
          bound.songList = list_;
        }
        break;
      case ControlKind::kStatusLine:
        bound.statusLine = control;
        break;
      case ControlKind::kAboutView:
        about_ = control;
        LetTabLeave(about_);
        break;
      case ControlKind::kPushButton:
      case ControlKind::kPictureBox:
      case ControlKind::kTransparentLabel:
        break;
    }
  }
  // The layer gets its controls only once the loop is done, all at once; a role missing from the
  // description stays null, and the layer's calls for it change nothing.
  layer_.Attach(bound);
  followView_.Attach(hwnd_, followNumber_, followList_);
  ui::LoadFollowTab(follow_);

  menu_ = CreatePopupMenu();
  for (const ui::MenuEntry& item : ui::SongMenu()) {
    // Separators take no id; each command gets kFirstMenuId plus its index in menuItems_, so the
    // ids stay consecutive across separators and a selected id maps back to its entry.
    if (!item.command) {
      AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu_, MF_STRING, kFirstMenuId + menuItems_.size(), Wide(item.text).c_str());
      menuItems_.push_back(item);
    }
  }
  // Focus starts on the song list.
  lastFocus_ = list_;
  // Layout has to run before ApplyColours: MakePageBrush, called from it, reads the sizes of the
  // tab control and the first page, and makes no brush while they are still zero.
  Layout();
  ApplyColours();
}

// Null for a name that is not in the description or whose control failed to be created.
HWND MainWindow::Control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

// The id of the first command with this text; 0 when none matches, which no item has because the
// ids start at kFirstMenuId.
UINT MainWindow::MenuItemId(std::string_view text) const {
  for (size_t i = 0; i < menuItems_.size(); ++i)
    if (menuItems_[i].text == text) return kFirstMenuId + static_cast<UINT>(i);
  return 0;
}

}  // namespace quorrin::win32
