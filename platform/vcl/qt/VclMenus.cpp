// Menus: every item is one QAction; an item with items of its own, and every
// top-level item, carries a QMenu as well.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>

#include "platform/vcl/qt/VclQt.h"

using VclInternal::ToQString;

struct TMenuItem::Impl : VclShared::KMenuItemCore {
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

  ~Impl() override {
    delete Menu.data();
    delete Action;
  }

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
    PlaceMenu();
  }

  // A QAction's shortcut fires while the action is enabled, whatever its menu
  // says; so every action carries the state of the menus above it too.
  void Refresh() {
    Action->setEnabled(EnabledWithMenusAbove());
    for (TMenuItem* child : Children) {
      child->Pimpl->Refresh();
    }
  }

  void Adopted(TMenuItem* Child) override {
    Impl* child = Child->Pimpl.get();
    child->SetHost(EnsureMenu());
    child->Refresh();
  }

  TMenuItem* Item;
  QAction* Action;
  QPointer<QMenu> Menu;
  QPointer<QWidget> Host;
};

struct TMainMenu::Impl : VclShared::KMainMenuCore {
  void Adopted(TMenuItem* Item) override {
    TMenuItem::Impl* item = Item->MenuImpl();
    item->EnsureMenu();
    item->SetHost(Bar.data());
    item->Refresh();
  }

  QPointer<QMenuBar> Bar;
};

VclShared::KMenuItemCore& VclShared::CoreOf(const TMenuItem& Item) { return *Item.MenuImpl(); }

VclShared::KMainMenuCore& VclShared::CoreOf(const TMainMenu& Menu) { return *Menu.MenuImpl(); }

TShortCut TextToShortCut(const std::string& text) {
  const QKeySequence sequence = QKeySequence::fromString(ToQString(text), QKeySequence::PortableText);
  if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
    return 0;
  }
  return sequence[0].toCombined();
}

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), Pimpl(std::make_unique<Impl>(this)) {}

TMenuItem::~TMenuItem() { VclShared::LeaveTree(*this); }

void TMenuItem::SetCaption(const std::string& Caption) {
  Pimpl->Caption = Caption;
  Pimpl->Action->setText(ToQString(Caption));
}

void TMenuItem::SetShortCut(TShortCut ShortCut) {
  Pimpl->ShortCut = ShortCut;
  Pimpl->Action->setShortcut(ShortCut != 0 ? QKeySequence(QKeyCombination::fromCombined(ShortCut))
                                           : QKeySequence());
}

void TMenuItem::SetEnabled(bool Enabled) {
  Pimpl->Enabled = Enabled;
  Pimpl->Refresh();
}

TMainMenu::TMainMenu(TComponent* Owner) : TComponent(Owner), Pimpl(std::make_unique<Impl>()) {}

TMainMenu::~TMainMenu() { VclShared::LeaveTree(*this); }

namespace VclInternal {

void AttachMainMenu(TMainMenu* Menu, QMenuBar* Bar) {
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
