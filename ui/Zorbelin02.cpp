/*
 * Builds a small dialog entirely in code: the constructor creates three labels and an OK button,
 * whose click handler closes the form.
 */
#include "Zorbelin02.h"

using namespace zorbelin::forms;

// The constructor does not set this pointer, so it stays null until something assigns it.
TVersionFormF* VersionFormF = nullptr;

TVersionFormF::TVersionFormF(TComponent* AOwner) : TForm(AOwner) {
    Name = "VersionFormF";
    DesignLeft = 200;
    DesignTop = 107;
    DesignWidth = 250;  // frame included
    DesignHeight = 125;
    BorderStyle = bsSizeable;
    Caption = "关于       ";
    Font = TFont{SHIFTJIS_CHARSET, clWindowText, -15, "ＭＳ ゴシック", 0};
    PixelsPerInch = 96;

    Label2 = new TLabel(this);
    Label2->Name = "Label2";
    Label2->Left = 8;
    Label2->Top = 8;
    Label2->Width = 155;
    Label2->Height = 21;
    Label2->Caption = "Zorbelinツール";
    // Drops the form's font so this label can have its own: height -21 against -15, bold and
    // italic.
    Label2->ParentFont = false;
    Label2->Font = TFont{SHIFTJIS_CHARSET, clWindowText, -21, "ＭＳ ゴシック", fsBold | fsItalic};

    Label3 = new TLabel(this);
    Label3->Name = "Label3";
    Label3->Left = 172;
    Label3->Top = 16;
    Label3->Width = 56;
    Label3->Height = 15;
    Label3->Caption = "2.00 版";

    Button1 = new TButton(this);
    Button1->Name = "Button1";
    Button1->Left = 84;
    Button1->Top = 64;
    Button1->Width = 75;
    Button1->Height = 25;
    Button1->Caption = "OK";
    Button1->TabOrder = 0;
    // Captures the raw form pointer, so the handler must not run once the form is destroyed.
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };

    Label4 = new TLabel(this);
    Label4->Name = "Label4";
    Label4->Left = 8;
    Label4->Top = 40;
    Label4->Width = 185;
    Label4->Height = 15;
    Label4->Caption = "フリーソフトウェアです";
}

// Neither deletes the form nor resets VersionFormF.
void TVersionFormF::Button1Click(TObject* /*Sender*/) { Close(); }
