// The stand-in external-event registry.
#include "host/pending_eevt.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Keeps senders with their events in g_senders, and apart from them the set g_pairs of (response,
// sender, event) positions that are switched on. Senders are known by position, so removing one
// renumbers the pairs, including the copies in g_kept. A dialog calls eevt_response_keep first,
// may then change pairs, and calls eevt_response_put_back to undo before eevt_response_forget
// drops the copy.
struct Event {
  std::string name, description;
  bool hidden = false;
};
struct Sender {
  std::string name;
  std::vector<Event> events;
};
std::vector<Sender> g_senders;
using Pairs = std::set<std::tuple<uint32_t, int, int>>;
Pairs g_pairs;
std::map<uint32_t, Pairs> g_kept;

// The pairs of the removed sender go; those after it move down with it.
void drop_sender(Pairs* pairs, int sender) {
  // A set's elements cannot be changed in place, so a new set is built. With sender 1 removed, {7,
  // 0, 2} stays, {7, 1, 0} goes and {7, 2, 3} becomes {7, 1, 3}.
  Pairs moved;
  for (const auto& [response, s, event] : *pairs) {
    if (s == sender) continue;
    moved.insert({response, s > sender ? s - 1 : s, event});
  }
  *pairs = std::move(moved);
}

// Returns a copy, so the caller can erase from the source set while walking the result.
Pairs pairs_of(const Pairs& pairs, uint32_t response) {
  Pairs out;
  for (const auto& p : pairs)
    if (std::get<0>(p) == response) out.insert(p);
  return out;
}

const Event* event_at(int sender, int event) {
  if (sender < 0 || sender >= static_cast<int>(g_senders.size())) return nullptr;
  const auto& events = g_senders[static_cast<size_t>(sender)].events;
  if (event < 0 || event >= static_cast<int>(events.size())) return nullptr;
  return &events[static_cast<size_t>(event)];
}

}  // namespace

int eevt_sender_count() {
  return static_cast<int>(g_senders.size());
}

const char* eevt_sender_name(int sender) {
  if (sender < 0 || sender >= eevt_sender_count()) return nullptr;
  return g_senders[static_cast<size_t>(sender)].name.c_str();
}

int eevt_event_count(int sender) {
  if (sender < 0 || sender >= eevt_sender_count()) return 0;
  return static_cast<int>(g_senders[static_cast<size_t>(sender)].events.size());
}

const char* eevt_event_name(int sender, int event, bool* hidden) {
  const Event* e = event_at(sender, event);
  // An unknown position reports hidden as false, so the flag is set either way.
  if (hidden) *hidden = e && e->hidden;
  return e ? e->name.c_str() : nullptr;
}

const char* eevt_event_description(int sender, int event) {
  const Event* e = event_at(sender, event);
  return e ? e->description.c_str() : nullptr;
}

// Looks for the exact triple: a pair stored with EEVT_EVERY_EVENT does not make a query for a
// single event answer 1.
int eevt_response_listens(uint32_t response, int sender, int event) {
  return g_pairs.count({response, sender, event}) ? 1 : 0;
}

void eevt_response_set(uint32_t response, int sender, int event, int on) {
  if (on)
    g_pairs.insert({response, sender, event});
  else
    g_pairs.erase({response, sender, event});
}

void eevt_response_keep(uint32_t response) {
  // Replaces an earlier copy. An empty set is stored too, so putting it back removes all pairs
  // added since.
  g_kept[response] = pairs_of(g_pairs, response);
}

void eevt_response_put_back(uint32_t response) {
  const auto kept = g_kept.find(response);
  if (kept == g_kept.end()) return;
  // The present pairs go first; inserting alone would leave the ones added since the copy was
  // made.
  for (const auto& p : pairs_of(g_pairs, response)) g_pairs.erase(p);
  g_pairs.insert(kept->second.begin(), kept->second.end());
}

void eevt_response_forget(uint32_t response) {
  g_kept.erase(response);
}

int eevt_add_sender(const char* name) {
  g_senders.push_back(Sender{name ? name : "", {}});
  return eevt_sender_count() - 1;
}

int eevt_add_event(int sender, const char* name, const char* description, bool hidden) {
  if (sender < 0 || sender >= eevt_sender_count()) return -1;
  auto& events = g_senders[static_cast<size_t>(sender)].events;
  events.push_back(Event{name ? name : "", description ? description : "", hidden});
  return static_cast<int>(events.size()) - 1;
}

void eevt_remove_sender(int sender) {
  if (sender < 0 || sender >= eevt_sender_count()) return;
  g_senders.erase(g_senders.begin() + sender);
  drop_sender(&g_pairs, sender);
  // Without this, a later put-back would attach the response to the wrong senders.
  for (auto& [response, kept] : g_kept) drop_sender(&kept, sender);
}

void eevt_registry_clear() {
  g_senders.clear();
  g_pairs.clear();
  g_kept.clear();
}
