// The root of the forms layer's objects and its event type. Event handlers
// receive the object that raised the event, as the handlers of the window
// expect (`void Handler(TObject* Sender)`).
#ifndef TALLYVAR_APP_FORMS_TOBJECT_H_
#define TALLYVAR_APP_FORMS_TOBJECT_H_

#include <functional>

class TObject {
 public:
  virtual ~TObject() = default;
};

// An empty event does nothing when raised.
using TNotifyEvent = std::function<void(TObject* sender)>;

#endif  // TALLYVAR_APP_FORMS_TOBJECT_H_
