// TApplication: the process's application object. It owns the forms it
// creates; the first becomes the main form, whose closing ends Run.
//
// Exactly one TApplication exists at a time; `Application` points to it
// (null when there is none).
#ifndef TALLYVAR_APP_FORMS_TAPPLICATION_H_
#define TALLYVAR_APP_FORMS_TAPPLICATION_H_

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/tform.h"
#include "app/forms/tobject.h"

class TApplication : public TObject {
 public:
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Registers the common controls (version 6 when the manifest asks for it).
  void Initialize();

  // The main form gets its own task bar button (set before CreateForm).
  bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
  void SetMainFormOnTaskBar(bool value) { mainFormOnTaskBar_ = value; }

  // The caption of the exception display.
  const std::string& Title() const { return title_; }
  void SetTitle(const char* title) { title_ = title != nullptr ? title : ""; }

  // Constructs a T (a TForm) owned by the application, sets `reference` to
  // it, and raises its OnCreate. The first form created is the main form.
  template <typename T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    Adopt(std::move(form));
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until the main form is
  // closed (or Terminate is called). Returns at once without a main form.
  void Run();
  // Ends the message loop.
  void Terminate();

  // The standard exception display: a message box with the exception's
  // message, titled with Title().
  void ShowException(const std::exception& error);
  // For the window procedure's catch: passes the exception in flight to
  // OnException if set, else to ShowException. An object that is not a
  // std::exception is shown as an exception with an empty message. Never
  // throws.
  void HandleException() noexcept;
  std::function<void(const std::exception&)> OnException;

 private:
  void Adopt(std::unique_ptr<TForm> form);

  bool mainFormOnTaskBar_ = false;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

#endif  // TALLYVAR_APP_FORMS_TAPPLICATION_H_
