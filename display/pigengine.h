// The picture engine's start-up and shut-down: the memory-retry callback of
// drawing, the standard drawing, display, silhouette and hit-test tables,
// and the icon store's hook that deletes a freed picture's bitmap records.
#pragma once

// 1; the tables cannot fail to build (they are kept for the program's life).
int pig_engine_start();
void pig_engine_stop();

// The program's start-up and shut-down entries of the picture engine.
void pig_init();
void pig_shutdown();
