// The picture engine's start-up and shut-down.
#include "display/pigengine.h"

#include "display/pigchange.h"
#include "display/pigdisp.h"
#include "display/pigdraw.h"
#include "display/pighit.h"
#include "display/pigswap.h"
#include "display/pigutil.h"
#include "engine/xv.h"
#include "frame/swap.h"
#include "store/iconprop.h"
#include "store/ndhooks.h"

// Plugs the picture code into the modules that call it, by handing them function pointers and
// building the lookup tables. pig_init sets the store hooks and then starts the engine;
// pig_shutdown stops the engine first and then clears the hooks. The tables stay built across a
// stop.
int pig_engine_start() {
  pig_set_retry_callback(ex_free_memory);
  pig_draw_tables_build();
  pig_hit_tables_build();
  pig_display_tables_build();
  swap_register_type(PIG_RECORD_TYPE, pig_swap_picture_record);
  return 1;
}

void pig_engine_stop() {
  swap_register_type(PIG_RECORD_TYPE, nullptr);
  pig_set_retry_callback(nullptr);
}

void pig_init() {
  nd_file_hooks().play_stored_picture = pig_play_stored_picture;
  nd_file_hooks().copy_picture_items = pig_copy_picture_items;
  iprop_list_hooks().change_display = pig_change_display;
  pig_engine_start();
}

void pig_shutdown() {
  pig_engine_stop();
  nd_file_hooks().play_stored_picture = nullptr;
  nd_file_hooks().copy_picture_items = nullptr;
  iprop_list_hooks().change_display = nullptr;
}
