// Private to the component layer: what its source files know about a control.
// Only forward declarations of Qt appear here, so this header never pulls Qt
// into anything that includes it.
#ifndef QUORREL_PLATFORM_VCL_VCLIMPL_H
#define QUORREL_PLATFORM_VCL_VCLIMPL_H

#include "platform/vcl/Vcl.h"

class QWidget;

struct TControlImpl {
  // Takes the widget over; it goes with the control, or earlier with its Qt
  // parent, in which case Widget becomes null.
  explicit TControlImpl(QWidget* ControlWidget);
  virtual ~TControlImpl();
  TControlImpl(const TControlImpl&) = delete;
  TControlImpl& operator=(const TControlImpl&) = delete;

  // Where the control's children are placed: the widget itself, or below a
  // form's menu bar.
  virtual QWidget* Container() const;
  // Where this child goes: a form's scrolled view moves its pictures and
  // keeps the controls over them in view.
  virtual QWidget* ContainerFor(const TControlImpl& /*Child*/) const { return Container(); }
  virtual void GetBounds(int& Left, int& Top, int& Width, int& Height) const;
  virtual void SetBounds(int Left, int Top, int Width, int Height);
  virtual bool IsVisible() const;
  virtual void SetVisible(bool Visible);
  // Windowed controls always lie above the pictures of their parent; labels
  // keep their place.
  enum class KLayer { Picture, Graphic, Windowed };
  virtual KLayer Layer() const { return KLayer::Windowed; }

  // Shows or hides the widget as Visible asks, and only once it has a parent:
  // a control without one is no window of its own.
  void ApplyVisibility();
  void Restack();

  QWidget* Widget;
  TWinControl* ParentControl = nullptr;
  bool VisibleWanted = true;
  bool EnabledWanted = true;
};

#endif
