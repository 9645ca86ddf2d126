// The node-handler table by icon type and the handlers of the simple icon
// types.
#pragma once

#include <cstdint>

#include "engine/exkernel.h"

using NodeHandler = int (*)(NodeMessage* message);
NodeHandler ex_node_handler(int type);
// Replaces a type's handler (tests); answers the old one.
NodeHandler ex_set_node_handler(int type, NodeHandler handler);

int ex_map_node(NodeMessage* message);
int ex_wait_node(NodeMessage* message);
// Ends a wait icon's wait from outside (its countdown ran out, its button
// was pressed).
void ex_wait_icon_done(uint32_t icon);
int ex_erase_node(NodeMessage* message);
int ex_display_node(NodeMessage* message);
int ex_motion_node(NodeMessage* message);
int ex_movie_node(NodeMessage* message);
int ex_sound_node(NodeMessage* message);
int ex_video_node(NodeMessage* message);
