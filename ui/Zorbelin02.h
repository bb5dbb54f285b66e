#pragma once
// The About box.

#include "zorbelin/forms/forms.h"

using namespace zorbelin::forms;

class TVersionFormF : public TForm {
  public:
    TLabel* Label2;
    TLabel* Label3;
    TButton* Button1;
    TLabel* Label4;

    void Button1Click(TObject* Sender);

    explicit TVersionFormF(TComponent* AOwner);
};

extern TVersionFormF* VersionFormF;
