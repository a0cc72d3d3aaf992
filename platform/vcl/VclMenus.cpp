// Menus: every item is one QAction; an item with items of its own, and every
// top-level item, carries a QMenu as well.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>

#include "platform/vcl/VclQt.h"

using VclInternal::ToQString;

// Ties a tree of menu items to Qt. The item's action sits in a host widget, which is the popup of
// the item above it or the form's menu bar. Adding an item records the link, gives the action its
// host and then refreshes the enabled state of the branch; a click on the action runs the item's
// handler under TApplication::Guard. A main menu can be filled before it has a bar, because
// AttachMainMenu hosts the items added so far. Popups, hosts and bars can be destroyed by their Qt
// parents, so they are held in QPointers.
struct TMenuItem::Impl {
  explicit Impl(TMenuItem* Owner) : Item(Owner), Action(new QAction()) {
    Action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(Action, &QAction::triggered, [Owner] {
      TApplication::Guard([Owner] {
        if (Owner->OnClick) {
          Owner->OnClick(Owner);
        }
      });
    });
  }

  ~Impl() {
    // Null when Qt has already destroyed the popup with its host, and then nothing happens. Child
    // popups placed inside this one go with it, while the children's actions have no Qt parent and
    // stay with their items.
    delete Menu.data();
    delete Action;
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The popup of a top-level item or of an item with items; it lives inside
  // the widget the item's action sits in.
  QMenu* EnsureMenu() {
    if (Menu.isNull()) {
      Menu = new QMenu();
      // Popups are windows of their own; they take the form's font anyway.
      Menu->setAttribute(Qt::WA_WindowPropagation);
      Action->setMenu(Menu.data());
      PlaceMenu();
    }
    return Menu.data();
  }

  void PlaceMenu() {
    if (!Menu.isNull()) {
      // The flags are passed again because setParent with the parent alone clears the window
      // flags, and the popup would become an ordinary child widget.
      Menu->setParent(Host.data(), Menu->windowFlags());
    }
  }

  void SetHost(QWidget* Widget) {
    if (!Host.isNull()) {
      Host->removeAction(Action);
    }
    Host = Widget;
    if (!Host.isNull()) {
      Host->addAction(Action);
    }
    // Must follow the change of Host, which PlaceMenu reads; a null host leaves the popup without
    // a parent.
    PlaceMenu();
  }

  bool EnabledWithMenusAbove() const {
    for (const Impl* item = this; item != nullptr;
         item = item->ParentItem != nullptr ? item->ParentItem->Pimpl.get() : nullptr) {
      if (!item->Enabled) {
        return false;
      }
    }
    return true;
  }

  // A QAction's shortcut fires while the action is enabled, whatever its menu
  // says; so every action carries the state of the menus above it too.
  void Refresh() {
    Action->setEnabled(EnabledWithMenusAbove());
    // Only the actions change. Each child's own Enabled flag stays as it was set, so enabling a
    // menu again brings back the former state below it.
    for (TMenuItem* child : Children) {
      child->Pimpl->Refresh();
    }
  }

  TMenuItem* Item;
  QAction* Action;
  QPointer<QMenu> Menu;
  QPointer<QWidget> Host;
  TMenuItem* ParentItem = nullptr;
  TMainMenu* MainMenu = nullptr;
  std::vector<TMenuItem*> Children;
  std::string Caption;
  TShortCut ShortCut = 0;
  bool Enabled = true;
};

struct TMainMenu::Impl {
  std::vector<TMenuItem*> Items;
  QPointer<QMenuBar> Bar;
};

TShortCut TextToShortCut(const std::string& text) {
  const QKeySequence sequence = QKeySequence::fromString(ToQString(text), QKeySequence::PortableText);
  // Only the first key combination counts: "Ctrl+K, Ctrl+C" gives Ctrl+K. 0 stands for no
  // shortcut.
  if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
    return 0;
  }
  return sequence[0].toCombined();
}

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), Pimpl(std::make_unique<Impl>(this)) {}

// The children are unlinked, not deleted. Those owned by this item as components are destroyed
// later by the base class, when Pimpl is gone; their null ParentItem keeps them from reaching into
// it.
TMenuItem::~TMenuItem() {
  for (TMenuItem* child : Pimpl->Children) {
    child->Pimpl->ParentItem = nullptr;
  }
  if (Pimpl->ParentItem != nullptr) {
    auto& siblings = Pimpl->ParentItem->Pimpl->Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  if (Pimpl->MainMenu != nullptr) {
    auto& items = Pimpl->MainMenu->MenuImpl()->Items;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
  }
}

std::string TMenuItem::Caption() const { return Pimpl->Caption; }

void TMenuItem::SetCaption(const std::string& Caption) {
  Pimpl->Caption = Caption;
  Pimpl->Action->setText(ToQString(Caption));
}

TShortCut TMenuItem::ShortCut() const { return Pimpl->ShortCut; }

void TMenuItem::SetShortCut(TShortCut ShortCut) {
  Pimpl->ShortCut = ShortCut;
  Pimpl->Action->setShortcut(ShortCut != 0 ? QKeySequence(QKeyCombination::fromCombined(ShortCut))
                                           : QKeySequence());
}

bool TMenuItem::Enabled() const { return Pimpl->Enabled; }

void TMenuItem::SetEnabled(bool Enabled) {
  Pimpl->Enabled = Enabled;
  Pimpl->Refresh();
}

void TMenuItem::Add(TMenuItem* Item) {
  if (Item == nullptr || Item == this) {
    return;
  }
  Impl* child = Item->Pimpl.get();
  if (child->ParentItem != nullptr) {
    auto& siblings = child->ParentItem->Pimpl->Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), Item), siblings.end());
  }
  Pimpl->Children.push_back(Item);
  child->ParentItem = this;
  child->SetHost(Pimpl->EnsureMenu());
  // Comes after ParentItem is set, since the enabled state is found by walking up from the child.
  child->Refresh();
}

int TMenuItem::Count() const { return static_cast<int>(Pimpl->Children.size()); }

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count()) {
    return nullptr;
  }
  return Pimpl->Children[static_cast<size_t>(Index)];
}

void TMenuItem::Click() {
  if (Pimpl->EnabledWithMenusAbove() && OnClick) {
    OnClick(this);
  }
}

TMainMenu::TMainMenu(TComponent* Owner) : TComponent(Owner), Pimpl(std::make_unique<Impl>()) {}

TMainMenu::~TMainMenu() {
  for (TMenuItem* item : Pimpl->Items) {
    item->MenuImpl()->MainMenu = nullptr;
  }
}

void TMainMenu::Add(TMenuItem* Item) {
  if (Item == nullptr) {
    return;
  }
  TMenuItem::Impl* item = Item->MenuImpl();
  Pimpl->Items.push_back(Item);
  item->MainMenu = this;
  item->EnsureMenu();
  item->SetHost(Pimpl->Bar.data());
  item->Refresh();
}

int TMainMenu::Count() const { return static_cast<int>(Pimpl->Items.size()); }

TMenuItem* TMainMenu::Items(int Index) const {
  if (Index < 0 || Index >= Count()) {
    return nullptr;
  }
  return Pimpl->Items[static_cast<size_t>(Index)];
}

namespace VclInternal {

void AttachMainMenu(TMainMenu* Menu, QMenuBar* Bar) {
  // Set before the loop so that items added later go straight into the bar.
  Menu->MenuImpl()->Bar = Bar;
  for (TMenuItem* item : Menu->MenuImpl()->Items) {
    item->MenuImpl()->SetHost(Bar);
  }
}

void DetachMainMenu(TMainMenu* Menu) {
  // The popups leave the bar before it goes, so that they stay with their
  // items.
  for (TMenuItem* item : Menu->MenuImpl()->Items) {
    item->MenuImpl()->SetHost(nullptr);
  }
  Menu->MenuImpl()->Bar = nullptr;
}

}  // namespace VclInternal
