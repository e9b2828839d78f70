/*
 * Gives chosen controls a screen-reader name by subclassing them. SetAccessibleName puts the name
 * on the heap as the subclass's data. NamedProc answers WM_GETOBJECT for the client object with a
 * NamedAccessible that wraps the system's standard object, and frees the name when the control is
 * destroyed. NamedAccessible answers the control's own name itself and passes every other question
 * to the wrapped object. AccessibleNameOf picks the name from the window description: a label
 * placed just before the control, else the caption of an enclosing group box.
 */
#include "win32/accessible_names.h"

#include <commctrl.h>
#include <oleacc.h>

namespace quorrin::win32 {
namespace {

using ui::ControlKind;

// Subclass id that pairs SetWindowSubclass with the RemoveWindowSubclass in NamedProc; both must
// use this value with NamedProc for the removal to find the subclass.
constexpr UINT_PTR kNameSubclass = 0x4e41;
// IAccessible's id is taken with __uuidof: MinGW's import library of oleacc
// links IID_IAccessible to the DLL's export stub, not to the id.

bool IsSelf(const VARIANT& child) {
  // An MSAA child id arrives as a VARIANT of type VT_I4; CHILDID_SELF asks about the control
  // itself rather than one of its items.
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's object of a control, with the control's own name; everything
// else is the system object's answer. Other interfaces (the children's
// enumeration, the window) come from the system object itself.
class NamedAccessible final : public IAccessible {
 public:
  // Takes its own reference to `standard`, released in the destructor, so the caller may drop the
  // one it holds; the name is copied.
  NamedAccessible(IAccessible* standard, const std::wstring& name)
      : standard_(standard), name_(name) {
    standard_->AddRef();
  }
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    // Hands out itself for the three interfaces it implements, so a reader asking again for
    // IAccessible still gets the overridden name; any other id gets the wrapped object's answer.
    if (id == IID_IUnknown || id == IID_IDispatch || id == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    return standard_->QueryInterface(id, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* error,
                                   UINT* wrong) override {
    return standard_->Invoke(member, id, locale, flags, params, result, error, wrong);
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    // Items of the control, meaning child ids other than CHILDID_SELF, keep the names the standard
    // object gives them.
    if (!IsSelf(child)) return standard_->get_accName(child, name);
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    // The caller owns the returned BSTR; a failed allocation leaves *name null and reports
    // E_OUTOFMEMORY.
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return standard_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG how, VARIANT child) override {
    return standard_->accSelect(how, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, so only Release deletes the object once the count reaches zero.
  ~NamedAccessible() { standard_->Release(); }

  IAccessible* standard_;
  std::wstring name_;
  // Starts at one for the creator's reference, which NamedProc drops after handing the object
  // over.
  LONG references_ = 1;
};

LRESULT CALLBACK NamedProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
  // The heap string that SetAccessibleName attached as this subclass's data.
  auto* name = reinterpret_cast<std::wstring*>(data);
  switch (message) {
    case WM_GETOBJECT:
      // Only the client-area object is replaced; other object ids, such as the window's, take the
      // default path. The lParam is compared as a 32-bit LONG because OBJID_CLIENT is a negative
      // id.
      if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
          auto* named = new NamedAccessible(standard, *name);
          standard->Release();
          const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, named);
          // LresultFromObject keeps a reference of its own for the asking client, so the creator's
          // reference is dropped here.
          named->Release();
          return result;
        }
      }
      break;
    case WM_NCDESTROY:
      // Removed before the name is freed, so that no later message reaches NamedProc with a
      // pointer to freed memory.
      RemoveWindowSubclass(control, NamedProc, kNameSubclass);
      delete name;
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

std::string_view AccessibleNameOf(const ui::ControlEntry& entry) {
  // Only these kinds get a name; every other kind returns empty at once.
  switch (entry.kind) {
    case ControlKind::kEditBox:
    case ControlKind::kMultiLineEditBox:
    case ControlKind::kListView:
    case ControlKind::kPictureBox:
    case ControlKind::kAboutView:
      break;
    default:
      return {};
  }
  const auto all = ui::Controls();
  // Starts at one because a label must come before the entry. Only the first entry with this name
  // is examined, and the loop ends there whether or not a label matched. An entry at index 0 goes
  // straight to the frame check.
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i].name != entry.name) continue;
    const ui::ControlEntry& before = all[i - 1];
    if (before.kind == ControlKind::kTransparentLabel && before.parent == entry.parent &&
        !before.text.empty())
      return before.text;
    break;
  }
  // Only the direct parent is tried, not the parent's own parents.
  const ui::ControlEntry* frame = ui::FindControl(entry.parent);
  if (frame && frame->kind == ControlKind::kGroupBox) return frame->text;
  return {};
}

void SetAccessibleName(HWND control, std::wstring name) {
  // The name lives on the heap for as long as the subclass does. NamedProc deletes it at
  // WM_NCDESTROY, and it is deleted here if the subclass could not be set.
  auto* kept = new std::wstring(std::move(name));
  if (!SetWindowSubclass(control, NamedProc, kNameSubclass, reinterpret_cast<DWORD_PTR>(kept)))
    delete kept;
}

}  // namespace quorrin::win32
