#include "app/kmainwindow.h"

#include "app/bench/startupphases.h"
#include "app/forms/tscreen.h"
#include "collector/fingerprintframe.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"
#include "foundation/kstring.h"

TMainWindow* MainWindow = nullptr;

namespace {
// Shows the hourglass for its lifetime. Restore() returns to the default
// cursor at the point the flow chooses; the destructor covers an exception.
class BusyCursor {
 public:
  BusyCursor() { Screen->SetCursor(crHourGlass); }
  ~BusyCursor() { Restore(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  void Restore() {
    if (busy_) Screen->SetCursor(crDefault);
    busy_ = false;
  }

 private:
  bool busy_ = true;
};
}  // namespace

TMainWindow::TMainWindow() { LoadFormResource(); }

void TMainWindow::LoadFormResource() {
  SetCaption("Host Finger Print");
  SetClientSize(490, 364);
  SetFont("Tahoma", -11);
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnShow = [this](TObject* sender) { HandleShow(sender); };

  Image1 = Add<TImage>();
  Image1->SetBounds(8, 8, 32, 32);
  Image1->LoadIconResource(L"MAINICON");

  LMessage = Add<TLabel>();
  LMessage->SetBounds(46, 27, 270, 13);
  LMessage->SetCaption("Copy the content below to provide the host finger print.");

  MMemo = Add<TMemo>();
  MMemo->SetBounds(8, 46, 474, 275);
  MMemo->SetAnchors(akLeft | akTop | akRight | akBottom);
  MMemo->SetTabOrder(0);

  BCollect = Add<TButton>();
  BCollect->SetBounds(8, 327, 170, 25);
  BCollect->SetCaption("Collect");
  BCollect->SetTabOrder(1);
  BCollect->SetVisible(false);
  BCollect->OnClick = [this](TObject* sender) { BCollectClick(sender); };

  BDone = Add<TButton>();
  BDone->SetBounds(407, 331, 75, 25);
  BDone->SetCaption("Done");
  BDone->SetTabOrder(2);
  BDone->OnClick = [this](TObject* sender) { BDoneClick(sender); };

  // Designed at 96 DPI: scaled to the display the window opens on.
  ScaleForMonitor();
}

void TMainWindow::FormCreate(TObject* /*Sender*/) {
  LMessage->SetCaption("Gathering fingerprint...");
}

void TMainWindow::HandleShow(TObject* /*Sender*/) {
  PostMessageW(Handle(), WM_COLLECT, 0, 0);
}

void TMainWindow::WndProc(TMessage& Message) {
  if (Message.Msg == WM_COLLECT) CollectFingerprint();
  TForm::WndProc(Message);
}

void TMainWindow::BCollectClick(TObject* /*Sender*/) {
  MMemo->Lines->Clear();
  CollectFingerprint();
}

void TMainWindow::BDoneClick(TObject* /*Sender*/) { Close(); }

void TMainWindow::CollectFingerprint() {
  TALLYVAR_PHASE("window-shown");
  BusyCursor cursor;
  KTallyvar collector;
  const int gathered = collector.Gather(KTallyvar::kGatherStrict);
  TALLYVAR_PHASE("gathered");
  if (gathered != KTallyvar::kGathered) {
    LMessage->SetCaption(GatherFailedText(collector.GetFailedKey()).c_str());
    cursor.Restore();
    return;
  }
  KHostFingerPrint builder;
  KString result;
  if (builder.Build(collector, result)) {
    TALLYVAR_PHASE("sealed");
    LMessage->SetCaption("Copy the content below to provide the host fingerprint:");
    MMemo->Lines->AddLines({kFingerprintOpening, result.CStr(), kFingerprintClosing});
    TALLYVAR_PHASE("memo-filled");
    TALLYVAR_PHASES_WRITE();
  } else {
    LMessage->SetCaption(KTallyvar::kPackagingFailedText);
  }
  cursor.Restore();
}
