// Menus on Win32: the main menu is the window's menu bar, every item with items
// of its own a popup menu. A shortcut is the virtual key with the modifier
// bits above it; the message loop looks keys up in the active form's menu.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/vcl/win32/VclWin32.h"

namespace {

// Mirrors trees of menu items into Win32 menus: a changed item has the menu that shows it emptied
// and filled again from the tree. Each item registers under a number when it is constructed, and
// WM_COMMAND finds its way back to the item's Click through that shared map. Keys take another
// path to the same Click, by a search of the form's item tree for an equal shortcut value. Popup
// handles belong to their items and the bar to its main menu, so a menu is emptied before it is
// refilled or destroyed.
constexpr TShortCut ShiftBit = 0x2000;
constexpr TShortCut CtrlBit = 0x4000;
constexpr TShortCut AltBit = 0x8000;

// Menu item numbers as WM_COMMAND brings them; 0 is none.
std::unordered_map<UINT, TMenuItem*>& ItemsById() {
  static std::unordered_map<UINT, TMenuItem*> items;
  return items;
}

UINT NewId() {
  static UINT next = 100;
  // Matters once the counter has wrapped: 0 and numbers still held by live items are stepped over.
  while (next == 0 || ItemsById().count(next) != 0) {
    ++next;
  }
  return next++;
}

struct KKeyName {
  const char* Name;
  WPARAM Key;
};

// Order counts where a key has two names: KeyText shows the first, so a shortcut written "Enter"
// is displayed as "Return".
constexpr KKeyName KeyNames[] = {
    {"Return", VK_RETURN}, {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE},  {"Esc", VK_ESCAPE},
    {"Tab", VK_TAB},       {"Space", VK_SPACE},   {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
    {"Del", VK_DELETE},    {"Insert", VK_INSERT}, {"Ins", VK_INSERT},     {"Home", VK_HOME},
    {"End", VK_END},       {"PgUp", VK_PRIOR},    {"PageUp", VK_PRIOR},   {"PgDown", VK_NEXT},
    {"PageDown", VK_NEXT}, {"Left", VK_LEFT},     {"Right", VK_RIGHT},    {"Up", VK_UP},
    {"Down", VK_DOWN},     {"+", VK_OEM_PLUS},    {"-", VK_OEM_MINUS},
};

bool SameText(const std::string& A, const char* B) {
  const std::string b = B;
  return A.size() == b.size() && std::equal(A.begin(), A.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The key's virtual key code, or 0.
WPARAM KeyOf(const std::string& Name) {
  // Virtual key codes of letters and digits equal their upper-case ASCII codes. A lone "F" is
  // taken here as the letter, before the function keys are tried.
  if (Name.size() == 1 && std::isalnum(static_cast<unsigned char>(Name[0]))) {
    return static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(Name[0])));
  }
  if (Name.size() >= 2 && (Name[0] == 'F' || Name[0] == 'f') &&
      std::all_of(Name.begin() + 1, Name.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const int number = std::stoi(Name.substr(1));
    // "F5" gives VK_F1 + 4; "F0" and "F25" give 0, no key.
    return number >= 1 && number <= 24 ? static_cast<WPARAM>(VK_F1 + number - 1) : 0;
  }
  for (const KKeyName& key : KeyNames) {
    if (SameText(Name, key.Name)) {
      return key.Key;
    }
  }
  return 0;
}

std::wstring KeyText(WPARAM Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) {
    return std::wstring(1, static_cast<wchar_t>(Key));
  }
  if (Key >= VK_F1 && Key <= VK_F24) {
    return L"F" + std::to_wstring(Key - VK_F1 + 1);
  }
  for (const KKeyName& key : KeyNames) {
    if (key.Key == Key) {
      return VclWin32::Wide(key.Name);
    }
  }
  return std::wstring();
}

// Puts the items into the menu afresh.
void FillMenu(HMENU Menu, const std::vector<TMenuItem*>& Items);

void DestroyEmptied(HMENU Menu) {
  if (Menu == nullptr) {
    return;
  }
  // DestroyMenu also destroys the submenus still attached, and those popups belong to their items.
  // Detaching them first keeps each handle from being destroyed twice.
  while (GetMenuItemCount(Menu) > 0) {
    RemoveMenu(Menu, 0, MF_BYPOSITION);
  }
  DestroyMenu(Menu);
}

}  // namespace

struct TMenuItem::Impl : VclShared::KMenuItemCore {
  explicit Impl(TMenuItem* Owner) : Item(Owner), Id(NewId()) { ItemsById()[Id] = Owner; }

  ~Impl() override {
    ItemsById().erase(Id);
    DestroyEmptied(Popup);
  }

  HMENU EnsurePopup() {
    if (Popup == nullptr) {
      Popup = CreatePopupMenu();
    }
    return Popup;
  }

  void Refill() {
    if (Popup != nullptr) {
      FillMenu(Popup, Children);
    }
  }

  // The menu that shows this item shows it afresh.
  void Changed();

  // An item that gains its first items turns into a popup where it is shown.
  void Adopted(TMenuItem* /*Child*/) override {
    // The first popup changes how the parent menu must list this item, from a command with a
    // number to a submenu handle. Later children only alter the popup's contents, as the handle
    // stays the same.
    const bool hadPopup = Popup != nullptr;
    EnsurePopup();
    Refill();
    if (!hadPopup) {
      Changed();
    }
  }

  // The popup is kept even when its last item leaves, so the handle listed in the parent menu
  // stays valid.
  void ItemLeft() override { Refill(); }

  TMenuItem* Item;
  UINT Id;
  HMENU Popup = nullptr;
};

struct TMainMenu::Impl : VclShared::KMainMenuCore {
  Impl() : Bar(CreateMenu()) {}
  ~Impl() override {
    // Detaches the bar before destroying it, but only if the window still shows this one; another
    // menu's bar is left in place.
    if (Owner != nullptr && IsWindow(Owner) && GetMenu(Owner) == Bar) {
      SetMenu(Owner, nullptr);
    }
    DestroyEmptied(Bar);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Refill() {
    FillMenu(Bar, Items);
    // Windows does not repaint a menu bar by itself when its items change.
    if (Owner != nullptr) {
      DrawMenuBar(Owner);
    }
  }

  void Adopted(TMenuItem* Item) override {
    TMenuItem::Impl* item = Item->MenuImpl();
    // A top-level item gets its popup even without children. It must exist before the bar is
    // refilled, because FillMenu chooses between submenu and command by it.
    item->EnsurePopup();
    item->Refill();
    Refill();
  }

  void ItemLeft() override { Refill(); }

  HMENU Bar;
  HWND Owner = nullptr;
};

VclShared::KMenuItemCore& VclShared::CoreOf(const TMenuItem& Item) { return *Item.MenuImpl(); }

VclShared::KMainMenuCore& VclShared::CoreOf(const TMainMenu& Menu) { return *Menu.MenuImpl(); }

namespace {

// RemoveMenu leaves the popups of items
// alive: each item owns its own.
void FillMenu(HMENU Menu, const std::vector<TMenuItem*>& Items) {
  while (GetMenuItemCount(Menu) > 0) {
    RemoveMenu(Menu, 0, MF_BYPOSITION);
  }
  for (TMenuItem* item : Items) {
    TMenuItem::Impl* impl = item->MenuImpl();
    // A separator ignores the item's shortcut, enabled state and popup.
    if (impl->Caption == "-") {
      AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::wstring text = VclWin32::Wide(impl->Caption);
    if (impl->ShortCut != 0) {
      // The tab makes Windows set the shortcut in a column of its own to the right of the
      // captions.
      text += L"\t" + VclWin32::ShortCutText(impl->ShortCut);
    }
    const UINT state = impl->Enabled ? MF_ENABLED : MF_GRAYED;
    if (impl->Popup != nullptr) {
      AppendMenuW(Menu, MF_STRING | MF_POPUP | state, reinterpret_cast<UINT_PTR>(impl->Popup), text.c_str());
    } else {
      AppendMenuW(Menu, MF_STRING | state, impl->Id, text.c_str());
    }
  }
}

}  // namespace

void TMenuItem::Impl::Changed() {
  // The parent link decides which menu is rebuilt: a nested item's is its parent's popup, a
  // top-level item's the bar. An item in no tree yet has nothing to refresh.
  if (ParentItem != nullptr) {
    ParentItem->Pimpl->Refill();
  } else if (MainMenu != nullptr) {
    MainMenu->MenuImpl()->Refill();
  }
}

TShortCut TextToShortCut(const std::string& text) {
  TShortCut modifiers = 0;
  std::string rest = text;
  while (true) {
    const size_t plus = rest.find('+');
    // A plus at the very end is the key itself, not a divider: "Ctrl++" leaves "+" after the
    // modifier is cut off.
    if (plus == std::string::npos || plus + 1 == rest.size()) {
      break;
    }
    const std::string part = rest.substr(0, plus);
    if (SameText(part, "Ctrl")) {
      modifiers |= CtrlBit;
    } else if (SameText(part, "Shift")) {
      modifiers |= ShiftBit;
    } else if (SameText(part, "Alt")) {
      modifiers |= AltBit;
    } else {
      return 0;
    }
    rest = rest.substr(plus + 1);
  }
  const WPARAM key = KeyOf(rest);
  // "Ctrl+Shift+Z" gives 0x4000 | 0x2000 | 0x5A = 0x605A. An unknown key voids the modifiers too,
  // so 0 always means no shortcut.
  return key == 0 ? 0 : modifiers | static_cast<TShortCut>(key);
}

namespace VclWin32 {

TShortCut KeyShortCut(WPARAM VirtualKey) {
  TShortCut shortCut = static_cast<TShortCut>(VirtualKey & 0xFF);
  // The high bit of GetKeyState means the key is down, as of the message being handled. Every held
  // modifier enters the value, so Ctrl+Shift+S does not match an item set to Ctrl+S.
  if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    shortCut |= ShiftBit;
  }
  if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    shortCut |= CtrlBit;
  }
  if ((GetKeyState(VK_MENU) & 0x8000) != 0) {
    shortCut |= AltBit;
  }
  return shortCut;
}

// Modifiers come out in a fixed order, however they were written: "Shift+Ctrl+Z" is shown as
// "Ctrl+Shift+Z".
std::wstring ShortCutText(TShortCut ShortCut) {
  std::wstring text;
  if ((ShortCut & CtrlBit) != 0) {
    text += L"Ctrl+";
  }
  if ((ShortCut & ShiftBit) != 0) {
    text += L"Shift+";
  }
  if ((ShortCut & AltBit) != 0) {
    text += L"Alt+";
  }
  return text + KeyText(static_cast<WPARAM>(ShortCut & 0xFF));
}

HMENU MenuBarHandle(TMainMenu* Menu) { return Menu->MenuImpl()->Bar; }

// The window is remembered for redrawing the bar and for detaching it on destruction; null ends
// both.
void SetMenuOwner(TMainMenu* Menu, HWND Form) { Menu->MenuImpl()->Owner = Form; }

bool MenuCommand(TForm* Form, UINT Id) {
  const auto found = ItemsById().find(Id);
  if (found == ItemsById().end() || Form->Menu() == nullptr) {
    return false;
  }
  found->second->Click();
  return true;
}

bool MenuShortCut(TForm* Form, TShortCut ShortCut) {
  TMainMenu* menu = Form->Menu();
  if (menu == nullptr || ShortCut == 0) {
    return false;
  }
  // Pushed in reverse so that pop_back yields menu order, each item before its children and those
  // before its next sibling. Of several items with the same shortcut, the first in that order gets
  // the key.
  std::vector<TMenuItem*> pending(menu->MenuImpl()->Items.rbegin(), menu->MenuImpl()->Items.rend());
  while (!pending.empty()) {
    TMenuItem* item = pending.back();
    pending.pop_back();
    if (item->ShortCut() == ShortCut) {
      // A disabled item, or one under a disabled menu, takes the key and does
      // nothing with it.
      item->Click();
      return true;
    }
    for (int i = item->Count() - 1; i >= 0; --i) {
      pending.push_back(item->Items(i));
    }
  }
  return false;
}

}  // namespace VclWin32

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), Pimpl(std::make_unique<Impl>(this)) {}

// Leaves the tree while Pimpl still exists; the popup and the number go afterwards, when the
// members are destroyed.
TMenuItem::~TMenuItem() { VclShared::LeaveTree(*this); }

void TMenuItem::SetCaption(const std::string& Caption) {
  Pimpl->Caption = Caption;
  Pimpl->Changed();
}

void TMenuItem::SetShortCut(TShortCut ShortCut) {
  Pimpl->ShortCut = ShortCut;
  Pimpl->Changed();
}

void TMenuItem::SetEnabled(bool Enabled) {
  // Setting the same state again spares the rebuild of the whole menu that shows the item.
  if (Pimpl->Enabled == Enabled) {
    return;
  }
  Pimpl->Enabled = Enabled;
  Pimpl->Changed();
}

TMainMenu::TMainMenu(TComponent* Owner) : TComponent(Owner), Pimpl(std::make_unique<Impl>()) {}

TMainMenu::~TMainMenu() { VclShared::LeaveTree(*this); }
