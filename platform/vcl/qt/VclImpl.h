// Private to the component layer's Qt back end: what its source files know
// about a control. Only forward declarations of Qt appear here, so this header
// never pulls Qt into anything that includes it.
#ifndef QUORREL_PLATFORM_VCL_QT_VCLIMPL_H
#define QUORREL_PLATFORM_VCL_QT_VCLIMPL_H

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclShared.h"

class QWidget;

struct TControlImpl : VclShared::KControlCore {
  // Takes the widget over; it goes with the control, or earlier with its Qt
  // parent, in which case Widget becomes null.
  explicit TControlImpl(QWidget* ControlWidget);
  ~TControlImpl() override;

  // Where the control's children are placed: the widget itself, or below a
  // form's menu bar.
  virtual QWidget* Container() const;
  // Where this child goes: a form's scrolled view moves its pictures and
  // keeps the controls over them in view.
  virtual QWidget* ContainerFor(const TControlImpl& /*Child*/) const { return Container(); }
  void GetBounds(int& Left, int& Top, int& Width, int& Height) const override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  bool IsVisible() const override;
  void SetVisible(bool Visible) override;
  void Repaint() override;
  // Windowed controls always lie above the pictures of their parent; labels
  // keep their place.
  enum class KLayer { Picture, Graphic, Windowed };
  virtual KLayer Layer() const { return KLayer::Windowed; }

  // Shows or hides the widget as Visible asks, and only once it has a parent:
  // a control without one is no window of its own.
  void ApplyVisibility();
  void Restack();

  QWidget* Widget;
};

#endif
