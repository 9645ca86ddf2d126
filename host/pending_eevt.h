// The external-event registry as the Event response page reads it, before
// the external-event layer is built: the components that send events
// (senders) and their events, each known by its position, and the
// sender-event pairs each response answers to. No component registers
// yet: the registry holds what tests add. See docs/placeholders.md.
#pragma once

#include <cstdint>

// Every event of a sender, as an event position.
constexpr int EEVT_EVERY_EVENT = -1;

int eevt_sender_count();
// The sender's name; null when the registry has no such position.
const char* eevt_sender_name(int sender);
int eevt_event_count(int sender);
// The event's name (null when the registry has no such position) and
// whether the sender hides it.
const char* eevt_event_name(int sender, int event, bool* hidden);
const char* eevt_event_description(int sender, int event);
// Whether the response answers to the pair, and turning it on or off.
int eevt_response_listens(uint32_t response, int sender, int event);
void eevt_response_set(uint32_t response, int sender, int event, int on);
// The response's pairs kept while its dialog is open, put back on Cancel
// and dropped when the dialog ends.
void eevt_response_keep(uint32_t response);
void eevt_response_put_back(uint32_t response);
void eevt_response_forget(uint32_t response);

// Filling the registry in tests: answers the new sender's or event's
// position.
int eevt_add_sender(const char* name);
int eevt_add_event(int sender, const char* name, const char* description, bool hidden);
// The senders after it move down one position, and the pairs (kept ones
// too) move with them.
void eevt_remove_sender(int sender);
void eevt_registry_clear();
