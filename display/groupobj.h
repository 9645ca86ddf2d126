// Group display objects: a nested display list whose members get the
// group's messages, its resizing with mirroring, and the saving and
// restoring of its members with the engine's state.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

#pragma pack(push, 2)
struct GroupObject {
  DisplayObject head;
  DisplayList members;
};
#pragma pack(pop)

int32_t grp_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
void grp_update_bounds(DisplayObject* group);
void grp_save_members(DisplayObject* group, DisplayMessageArgs* args);
void grp_restore_members(DisplayObject* group, DisplayMessageArgs* args);
// Positions of the message functions that saved members carry.
int grp_function_index(DisplayMessageFn fn);
DisplayMessageFn grp_function_at(int position);

// Drops the redraw lists that a group's members, at any depth, took while
// the group gathered its invalid areas (they live in the update pool of
// one screen pass).
void grp_forget_redraw_lists(DisplayObject* group);

// For a group whose members change only through its own messages (a
// calculation's drawing): the screen's walks and purges pass over the
// settled run of its members (display/shapeidx.h), and every other
// message forgets that run before grp_message takes it.
int32_t grp_settled_message(DisplayObject* group, int32_t code, DisplayMessageArgs* args);
// Whether a message leaves the members as they were (the walks of an
// update and questions); any other forgets the settled run.
bool grp_keeps_settled_run(int32_t code);
void grp_forget_settled_run(DisplayObject* group);

// Fills a group record (not yet in a list) with an empty member list.
void grp_init(GroupObject* group, uint16_t flags);

// A group record in plain storage, for building one before it enters a
// list: the member list's handle sits at an offset that is not a multiple
// of its alignment, so the record is never constructed as an object.
struct GroupRecord {
  alignas(8) uint8_t bytes[sizeof(GroupObject)];
  GroupObject& init(uint16_t flags) {
    grp_init(get(), flags);
    return *get();
  }
  GroupObject* get() { return reinterpret_cast<GroupObject*>(bytes); }
};
