// What the back ends' menus share that needs no toolkit: the menu tree, which
// each back end's item and main menu keep in their cores and show in their own
// way.
#include "platform/vcl/VclShared.h"

#include <algorithm>

namespace VclShared {

namespace {

// Takes out every occurrence of the item; one that is not in the list changes nothing.
void Erase(std::vector<TMenuItem*>& Items, TMenuItem* Item) {
  Items.erase(std::remove(Items.begin(), Items.end(), Item), Items.end());
}

// The item at Index, or null outside the list.
TMenuItem* ItemAt(const std::vector<TMenuItem*>& Items, int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Items.size()) {
    return nullptr;
  }
  return Items[static_cast<size_t>(Index)];
}

}  // namespace

// Climbs from this item through its parent items and stops at the first disabled one, so an
// enabled item under a disabled submenu counts as disabled.
bool KMenuItemCore::EnabledWithMenusAbove() const {
  for (const KMenuItemCore* item = this; item != nullptr;
       item = item->ParentItem != nullptr ? &CoreOf(*item->ParentItem) : nullptr) {
    if (!item->Enabled) {
      return false;
    }
  }
  return true;
}

// Cuts the links in both directions, so that neither children, parent item nor main menu keeps a
// pointer to an item that goes away. The children are not deleted but left without a parent.
// ItemLeft comes after the removal, when the list is already right.
void LeaveTree(TMenuItem& Item) {
  KMenuItemCore& core = CoreOf(Item);
  for (TMenuItem* child : core.Children) {
    CoreOf(*child).ParentItem = nullptr;
  }
  if (core.ParentItem != nullptr) {
    KMenuItemCore& parent = CoreOf(*core.ParentItem);
    Erase(parent.Children, &Item);
    parent.ItemLeft();
  }
  if (core.MainMenu != nullptr) {
    KMainMenuCore& menu = CoreOf(*core.MainMenu);
    Erase(menu.Items, &Item);
    menu.ItemLeft();
  }
}

// The items live on; they only lose their pointer to the menu.
void LeaveTree(TMainMenu& Menu) {
  for (TMenuItem* item : CoreOf(Menu).Items) {
    CoreOf(*item).MainMenu = nullptr;
  }
}

}  // namespace VclShared

// ---- Menus -------------------------------------------------------------------

std::string TMenuItem::Caption() const { return VclShared::CoreOf(*this).Caption; }

TShortCut TMenuItem::ShortCut() const { return VclShared::CoreOf(*this).ShortCut; }

bool TMenuItem::Enabled() const { return VclShared::CoreOf(*this).Enabled; }

void TMenuItem::Add(TMenuItem* Item) {
  if (Item == nullptr || Item == this) {
    return;
  }
  VclShared::KMenuItemCore& child = VclShared::CoreOf(*Item);
  // An item has one parent item at a time: it leaves the previous one first. Adding it again to
  // the same parent moves it to the end.
  if (child.ParentItem != nullptr) {
    VclShared::KMenuItemCore& previous = VclShared::CoreOf(*child.ParentItem);
    VclShared::Erase(previous.Children, Item);
    previous.ItemLeft();
  }
  VclShared::KMenuItemCore& core = VclShared::CoreOf(*this);
  core.Children.push_back(Item);
  child.ParentItem = this;
  // Called last, so the back end finds the child list and the parent pointer already set.
  core.Adopted(Item);
}

int TMenuItem::Count() const { return static_cast<int>(VclShared::CoreOf(*this).Children.size()); }

TMenuItem* TMenuItem::Items(int Index) const {
  return VclShared::ItemAt(VclShared::CoreOf(*this).Children, Index);
}

void TMenuItem::Click() {
  // A click on an item that is disabled, itself or through a menu above, does nothing.
  if (VclShared::CoreOf(*this).EnabledWithMenusAbove() && OnClick) {
    OnClick(this);
  }
}

void TMainMenu::Add(TMenuItem* Item) {
  if (Item == nullptr) {
    return;
  }
  VclShared::KMainMenuCore& core = VclShared::CoreOf(*this);
  core.Items.push_back(Item);
  // This pointer is how LeaveTree later finds the menu to take the item out of.
  VclShared::CoreOf(*Item).MainMenu = this;
  core.Adopted(Item);
}

int TMainMenu::Count() const { return static_cast<int>(VclShared::CoreOf(*this).Items.size()); }

TMenuItem* TMainMenu::Items(int Index) const {
  return VclShared::ItemAt(VclShared::CoreOf(*this).Items, Index);
}
