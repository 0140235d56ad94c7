// TMainWindow: the fingerprint window. When first shown it posts itself
// WM_COLLECT; handling that message gathers the host facts (strict), seals
// them into the fingerprint text and shows the text in the memo between the
// lines "FINGERPRINT:[" and "]", or names the fact that failed in the label.
#ifndef TALLYVAR_APP_KMAINWINDOW_H_
#define TALLYVAR_APP_KMAINWINDOW_H_

#include "app/forms/tbutton.h"
#include "app/forms/tform.h"
#include "app/forms/timage.h"
#include "app/forms/tlabel.h"
#include "app/forms/tmemo.h"

// The private message that runs the collect flow; both parameters are 0.
const unsigned WM_COLLECT = WM_USER + 1;  // 1025

class TMainWindow : public TForm {
 public:
  TMainWindow();

  // Controls, owned by the form.
  TMemo* MMemo;
  TButton* BCollect;  // hidden; reruns the flow
  TButton* BDone;
  TImage* Image1;
  TLabel* LMessage;

  // Empties the memo, then runs the flow.
  void BCollectClick(TObject* Sender);
  // Closes the form, which as the main form ends the application.
  void BDoneClick(TObject* Sender);
  // Shows the gathering message in the label.
  void FormCreate(TObject* Sender);
  // Posts WM_COLLECT so that the flow runs after showing has finished.
  void HandleShow(TObject* Sender);

 protected:
  // Runs the flow for WM_COLLECT, then passes every message on.
  void WndProc(TMessage& Message) override;

 private:
  // Builds the form and its controls in creation order, as designed at 96
  // DPI, then scales them to the window's display.
  void LoadFormResource();
  void CollectFingerprint();
};

extern TMainWindow* MainWindow;

#endif  // TALLYVAR_APP_KMAINWINDOW_H_
