// External events: what components send into the running piece, kept as
// property lists in a queue of at most 100, the senders known by id in a
// table of the host, and the replies a piece sends back to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/vokabi.h"

struct ExprValue;

constexpr int EVENT_QUEUE_MAX = 100;
// The result a sender gets when the queue is full or the event cannot be made.
constexpr VokResult EVENT_E_REFUSED = static_cast<VokResult>(0x80040002u);

// IVokEventTarget, of an event source: 3 GetEventTable (class source), 4 the
// same for a sprite source, 5 GetSourceName, 6 ReceiveReply. Texts go into
// the caller's buffer; the host ends them itself.
struct VokEventTargetOps {
  VokUnknownOps unk;
  VokResult (*get_event_table)(VokInterface* self, char* buffer, uint32_t size);
  VokResult (*get_sprite_event_table)(VokInterface* self, char* buffer, uint32_t size);
  VokResult (*get_source_name)(VokInterface* self, char* buffer, uint32_t size);
  VokResult (*receive_reply)(VokInterface* self, uint32_t event_name, VokValue* reply, uint32_t reference);
};
extern const VokIID IID_IVokEventTarget;

// Builds the property list of an event and appends it to the queue: the
// sender's id (`__Sender`, an entry of the host's sender table, never an
// address), its display name, the sprite icon for a sprite source (0:
// none), the event name (a symbol), the argument count, the arguments keyed
// by their names in the sender's event table (else "arg0", "arg1", ...)
// and, when a reply is wanted, `__ReplyRefcon`. 0, or EVENT_E_REFUSED.
VokResult event_props_build(VokInterface* sender, uint32_t name, const VokValue* args, uint32_t count,
                            uint32_t reply, int reply_wanted, uint32_t sprite_icon);
// IVokEventSender, of the viewer callback a running sprite holds: 3
// GetEngineServices, 4 SendEvent, 5 SendEventWithReply. The sender is the
// attached asset's event-target face and the sprite icon the one whose
// asset it is; without an asset, neither.
struct VokEventSenderOps {
  VokUnknownOps unk;
  VokResult (*get_engine_services)(VokInterface* self, VokInterface** out);
  VokResult (*send_event)(VokInterface* self, uint32_t name, uint32_t count, VokValue* arguments);
  VokResult (*send_event_with_reply)(VokInterface* self, uint32_t name, uint32_t count, VokValue* arguments,
                                     uint32_t reply);
};
const VokEventSenderOps& vok_event_sender_ops();
extern const VokIID IID_IVokEventSender;
// SendEvent and SendEventWithReply of the engine services.
int32_t vok_send_external_event(uint32_t name, void* sender, uint32_t count, void* arguments, uint32_t reply,
                                int with_reply);
int event_queued_count();
// Takes the oldest event out of the queue into `out` (which owns it); false
// when the queue is empty.
bool event_take_first(ExprValue* out);
void event_drop_first();
// SendEventReply: the reply goes to the sender named by the event's
// `__Sender` when the event asked for one and that sender is still in the
// table; otherwise nothing happens.
void event_reply(const ExprValue* event, ExprValue* reply);
// FlushEventQueue.
void event_flush();
// EventQueue: a reference to the queue (the empty value when there is none).
void event_queue_value(ExprValue* out);
// The variables module's reset (and the host's stop): the queue freed,
// every sender and source released, so that no id of this run names a
// sender any longer, and no response waits.
void event_reset();
// The variables module's start, and a restore before the saved state comes
// back: nothing queued, no response waiting, nothing kept of
// EventsSuspended or of the last match. The senders stay known.
void event_init();
// The presentation state: the Event responses waiting now, put back on
// restore (icons no longer valid are left out).
std::vector<uint32_t> event_save_enabled();
void event_restore_enabled(const std::vector<uint32_t>& icons);
// The queue saved with the state takes the place of this one (taken over:
// a linear list, of which at most the first 100 entries are kept).
void event_restore_queue(ExprValue* queue);
// An object value (an event) restored with the state is bound to no
// sender of this run: its `__Sender` becomes 0, so a reply reaches no one.
void script_reattach_object(const ExprValue* cell);
// How many senders the table holds (tests).
int event_sender_count();

// ---- Dispatch to Event responses ----
// The chosen events as a response keeps them: one list per source, its
// display name first, then the names of the events chosen from it.
using EventSelections = std::vector<std::vector<std::string>>;
// Read within the given bytes: a walk stops at an entry that runs past its
// list, and a source without a name is skipped.
// A sprite source's list (`sprite`) has the icon's number as its first
// element, two bytes (event_sprite_identity).
EventSelections event_selections_from_bytes(const uint8_t* bytes, uint16_t size, bool sprite = false);
// The kept form; false when it would not fit one entry of the icon's data.
bool event_selections_to_bytes(const EventSelections& selections, std::string* bytes, bool sprite = false);
std::string event_sprite_identity(uint32_t icon);

// The events a response waits for, chosen by source (its display name) and
// event name, both without case; kept in the response icon's data so they
// are saved with the piece. Selecting with an empty event name makes the
// source's entry only; unselecting with one drops the source's entry
// whole. 1 when written.
int event_select(uint32_t response, const char* source, const char* event, int on);
int event_is_selected(uint32_t response, const char* source, const char* event);
// The same for a sprite source, chosen by its icon (its number within the
// piece), whatever its title.
int event_select_icon(uint32_t response, uint32_t sprite, const char* event, int on);
int event_is_selected_icon(uint32_t response, uint32_t sprite, const char* event);
// Whether the response waits now and chose the event (an event property
// list): the Event response's judging.
int event_matches(uint32_t response, const void* event);
// The Event responses waiting now: armed when their interaction shows them
// (and their active-if condition holds), disarmed when it leaves.
void event_enable_response(uint32_t icon);
void event_disable_response(uint32_t icon);
int event_response_enabled(uint32_t icon);
// EventsSuspended: set to 1 when an Event response whose "suspend other
// events" option is set is matched, back to 0 when its branch is done (or
// whenever forced). While it is above 0 events stay queued.
void event_suspend(uint32_t icon);
void event_resume(uint32_t icon, int force);
// Forgets what was read of EventsSuspended, after the piece assigned it.
void eevt_clear_state();
// The engine's tick: the oldest event, when events can be dispatched (a
// queue, not suspended, the engine not busy), is taken out and given to the
// judge when a waiting response chose it; the matched response's branch is
// started and it is answered. An event that matched nothing is dropped.
uint32_t event_poll();
// EventLastMatched: the event the icon (a response or its interaction)
// matched last, else the last one matched anywhere; the empty value when
// none. The value is the caller's own.
void event_last_matched_value(uint32_t icon, ExprValue* out);
// The engine's idle pass: whether an event can be dispatched now, and the
// dispatch itself (event_poll).
int eevt_events_queued();
void eevt_dispatch_queued();

// ---- Event sources ----
// Numbered from 0: first the sprite icons of the current piece that carry
// a component (in the order of the walk from its root, counted again by
// event_source_count), then the registered component classes that send
// events (their registration names IVokEventTarget), asked of the registry
// once per run. Each one's interface and table are read once and held
// until the reset. A class source's display name is "Morx " and the name
// it gives, a sprite's "Icon " and the icon's title; its events come from
// its event table, where a name written with a leading "/" is hidden.
int event_source_count();
std::string event_source_name(int source);
// A sprite source's icon; 0 for a class source.
uint32_t event_source_icon(int source);
int event_count(int source);
std::string event_name_at(int source, int event);
std::string event_description_at(int source, int event);
bool event_hidden_at(int source, int event);
// Whether the response chose the event of a source, both by position
// (EEVT_EVERY_EVENT: whether it has the source's entry), and choosing it
// (an event outside the source's: the source's entry itself). Choices are
// kept by name or icon, so they stay with their source when positions
// change.
constexpr int EEVT_EVERY_EVENT = -1;
int event_is_selected_at(uint32_t response, int source, int event);
int event_select_at(uint32_t response, int source, int event, int on);
// Tests: a class source of their own after the registry's (null: none
// again); the sources are read again.
void event_add_test_source(VokInterface* target);

// The Event response page's names for the same: a sender is a source.
int eevt_sender_count();
std::string eevt_sender_name(int sender);
int eevt_sender_exists(int sender);
int eevt_event_count(int sender);
std::string eevt_event_name(int sender, int event, bool* hidden);
std::string eevt_event_description(int sender, int event);
int eevt_response_listens(uint32_t response, int sender, int event);
void eevt_response_set(uint32_t response, int sender, int event, int on);
// The requests of the Event response dialog and of BackDoor selector 12,
// with integer arguments: 0 the number of sources; 1 (source) its name; 2
// (source) its number of events; 3 and 4 (source, event) an event's name
// and description; 5 (response, source, event) whether the response chose
// the event; 6 (response, source, event, flag) chooses it or not (an event
// outside the source's: the source's whole entry); 7 (response, flag) arms
// or disarms the response; 8 and 9 (icon) set and clear its "suspend other
// events" option. Anything else answers the empty value.
void event_request(ExprValue* out, int request, int argc, const int32_t* args);
// BackDoor selector 12: the request and its arguments as values.
void eevt_inspect(ExprValue* out, int argc, ExprValue* args);
