#include "ui/wizard/UDataConvertView.h"

#include "ui/common/UGuiErrors.h"

namespace qm::ui {

TDataConvertView::TDataConvertView() : FContext(std::make_unique<QObject>()) {}

TDataConvertView::~TDataConvertView() = default;

std::string TDataConvertView::RegisterEvent(QObject* control, const std::string& eventName,
                                            THandler handler) {
  std::string key = control->objectName().toStdString() + "." + eventName;
  FRegistered.push_back(key);
  FHandlers[key] = std::move(handler);
  return key;
}

void TDataConvertView::DisableEvents() {
  // The handler kept is the one in place at the first switching off, so that
  // switching off twice and on once restores the live handlers, not empty ones.
  for (const std::string& key : FRegistered) {
    FEventMap.emplace(key, FHandlers[key]);
    FHandlers[key] = nullptr;
  }
  FEventsOff = true;
}

void TDataConvertView::EnableEvents() {
  for (const std::string& key : FRegistered) {
    auto saved = FEventMap.find(key);
    if (saved != FEventMap.end()) FHandlers[key] = saved->second;
  }
  FEventsOff = false;
}

void TDataConvertView::RaiseChange() {
  if (FEventsOff || !OnChange) return;
  OnChange(this);
}

std::vector<std::string> TDataConvertView::RegisteredEvents() const {
  return FRegistered;
}

bool TDataConvertView::HasHandler(const std::string& key) const {
  auto it = FHandlers.find(key);
  return it != FHandlers.end() && static_cast<bool>(it->second);
}

void TDataConvertView::Fire(const std::string& key) {
  auto it = FHandlers.find(key);
  if (it == FHandlers.end() || !it->second) return;
  THandler handler = it->second;  // a handler may replace itself
  Guard(handler);
}

}  // namespace qm::ui
