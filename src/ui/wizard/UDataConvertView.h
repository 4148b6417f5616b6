// Base of the views of the wizard's page parts. A view holds references to
// controls it does not own and the event plumbing around them: each control
// event it listens to is registered under "<control name>.<event name>" with a
// handler that can be switched off (DisableEvents) and back on (EnableEvents),
// so that a controller writing values into the controls never hears its own
// writes. While events are off the view's own change event is silent too.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/UClassRegistry.h"

namespace qm::ui {

using TNotifyEvent = std::function<void(TObject* sender)>;

class TDataConvertView : public TObject {
 public:
  using THandler = std::function<void()>;

  TDataConvertView();
  ~TDataConvertView() override;
  TDataConvertView(const TDataConvertView&) = delete;
  TDataConvertView& operator=(const TDataConvertView&) = delete;

  // Set by the controller; raised by the view's control handlers.
  TNotifyEvent OnChange;

  // Checks the view's controls; shows the first failure and focuses its control.
  virtual bool Validate() { return true; }

  void DisableEvents();
  void EnableEvents();
  bool EventsOff() const { return FEventsOff; }
  // Runs f with the events off (unless they are off already), switching them back on also
  // when f raises.
  template <class F>
  void WithEventsOff(F&& f) {
    const bool wasOff = FEventsOff;
    if (!wasOff) DisableEvents();
    try {
      f();
    } catch (...) {
      if (!wasOff) EnableEvents();
      throw;
    }
    if (!wasOff) EnableEvents();
  }

  // Raises OnChange with this view as sender; nothing while events are off.
  void RaiseChange();

  // Registers eventName of control with its handler and connects signal to it.
  template <class Control, class Signal>
  void Listen(Control* control, Signal signal, const std::string& eventName, THandler handler) {
    std::string key = RegisterEvent(control, eventName, std::move(handler));
    QObject::connect(control, signal, FContext.get(), [this, key] { Fire(key); });
  }

  // "name.event" keys in registration order.
  std::vector<std::string> RegisteredEvents() const;
  // Whether the handler currently in place for key is set.
  bool HasHandler(const std::string& key) const;

 protected:
  // Appends the entry and installs handler; returns its key.
  std::string RegisterEvent(QObject* control, const std::string& eventName, THandler handler);
  // Runs the handler in place for key (guarded), if any.
  void Fire(const std::string& key);

 private:
  std::vector<std::string> FRegistered;
  std::map<std::string, THandler> FHandlers;  // the handlers in place
  std::map<std::string, THandler> FEventMap;  // saved by the first DisableEvents of each key
  bool FEventsOff = false;
  std::unique_ptr<QObject> FContext;  // connections end with the view
};

}  // namespace qm::ui
