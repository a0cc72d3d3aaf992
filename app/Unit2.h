// The about box: the program's name, version and where to reach the project.
#ifndef QUORREL_APP_UNIT2_H
#define QUORREL_APP_UNIT2_H

#include "platform/vcl/Vcl.h"

class TAboutBox : public TForm {
 public:
  TPanel* Panel1;
  TImage* ProgramIcon;
  TLabel* ProductName;
  TLabel* Version;
  TLabel* Copyright;
  TButton* OKButton;
  TLabel* Label1;
  TLabel* Label2;

  explicit TAboutBox(TComponent* Owner);
};

extern TAboutBox* AboutBox;

#endif
