#pragma once
// The About box.

#include "zorbelin/forms/forms.h"

class TVersionFormF : public zorbelin::forms::TForm {
    // The form code reads like the library it is written for.
    using TButton = zorbelin::forms::TButton;
    using TComponent = zorbelin::forms::TComponent;
    using TLabel = zorbelin::forms::TLabel;
    using TObject = zorbelin::forms::TObject;

  public:
    TLabel* Label2;
    TLabel* Label3;
    TButton* Button1;
    TLabel* Label4;

    void Button1Click(TObject* Sender);

    explicit TVersionFormF(TComponent* AOwner);
};

extern TVersionFormF* VersionFormF;
