/*
 * Builds the about box once, in its constructor, from fixed positions and texts; the main window's
 * About1Click later shows it modally through AboutBox, which main resets to null after destroying
 * the forms.
 */
#include "app/Unit2.h"

#include "app/ProgramIcon.h"

TAboutBox* AboutBox = nullptr;

namespace {

TLabel* NewLabel(TComponent* Owner, TWinControl* Parent, int Left, int Top, const char* Caption) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  // Only the position changes here: the label's present width and height are passed back as they
  // are.
  label->SetBounds(Left, Top, label->Width(), label->Height());
  label->SetCaption(Caption);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(TComponent* Owner) : TForm(Owner) {
  SetBounds(200, 108, Width(), Height());
  SetClientWidth(298);
  SetClientHeight(213);
  SetCaption("ﾊﾞｰｼﾞｮﾝ情報");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetFont("ＭＳ Ｐゴシック", 12);

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBounds(8, 8, 281, 161);
  Panel1->SetBevelInner(bvRaised);
  Panel1->SetBevelOuter(bvLowered);
  Panel1->SetCaption("");

  ProgramIcon = new TImage(this);
  ProgramIcon->SetParent(Panel1);
  ProgramIcon->SetBounds(8, 8, 65, 57);
  // Scales the 32 x 32 icon to the 65 x 57 bounds.
  ProgramIcon->SetStretch(true);
  DrawProgramIcon(ProgramIcon->Picture()->Bitmap());

  ProductName = NewLabel(this, Panel1, 88, 16, "Quorrelフィルタ");
  Version = NewLabel(this, Panel1, 88, 40, "Version 1.05");
  Copyright = NewLabel(this, Panel1, 28, 84, "Copyright (C) 2026 Quorrel project");

  OKButton = new TButton(this);
  OKButton->SetParent(this);
  // Centred in the client width: 111 on the left, 298 - 111 - 75 = 112 on the right.
  OKButton->SetBounds(111, 180, 75, 25);
  OKButton->SetCaption("OK");
  OKButton->SetDefault(true);
  // A nonzero modal result ends ShowModal on a click, so no OnClick handler is needed.
  OKButton->SetModalResult(mrOk);

  Label1 = NewLabel(this, Panel1, 29, 103, "quorrel@example.org");
  Label2 = NewLabel(this, Panel1, 28, 118, "https://example.org/quorrel/");
}
