// Events: an item's handler and the delivery of one event.

#include "vorn/internal.h"
#include "vorn/vorn.h"

namespace vorn {

std::shared_ptr<EventHandler> newHandler() {
  auto h = std::make_shared<EventHandler>();
  h->Events = std::make_shared<base::Channel<UIEvent>>(8);
  return h;
}

namespace {

bool queueHasRoom(const EventHandler& handler) {
  return handler.Events && handler.Events->size() < handler.Events->capacity();
}

}  // namespace

bool handlerListening(const EventHandler* handler) {
  return handler != nullptr && (handler->Handle || queueHasRoom(*handler));
}

void Emit(EventHandler* handler, const UIEvent& event) {
  if (handler == nullptr) return;
  // Copied only when there is room: an event can carry a long text.
  if (queueHasRoom(*handler)) handler->Events->tryPush(UIEvent(event));
  if (handler->Handle) {
    // A copy, so that a callback that replaces the handler's callback finishes safely.
    const auto handle = handler->Handle;
    handle(event);
  }
}

}  // namespace vorn
