// The video setup's work apart from its window: the list of devices that
// the "*.vdr" drivers of the program's folder offer, the serial ports that
// can be used, and taking the author's choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/vdodrv.h"

struct VideoDriverEntry {
  int16_t device_class = 0;  // VDO_CLASS_PLAYER or VDO_CLASS_OVERLAY
  char name[VDO_NAME_SIZE + 1] = {};
  std::string file;  // the driver's file name in the program's folder; empty for "None"
  int16_t number = 0;
  int32_t keep_out = 0;  // the driver keeps the device out of the lists
};

// The list starts with a "None" player and a "None" overlay, then every
// device of every driver that passes the shared library check and speaks
// our interface version. 0, or 1 when the list could not grow (what was
// found so far stays).
int video_scan_drivers(std::vector<VideoDriverEntry>* list);
// Adds the devices of one driver entry (the file name recorded with them).
int video_add_driver_devices(std::vector<VideoDriverEntry>* list, VdoEntryProc entry, const char* file);

// The ports "COM1" to "COM4" that can be opened (or that are held while the
// configured port names them): their numbers into `ports`, the count.
int video_probe_ports(const char* configured_port, int ports[4]);

// OK of the setup: takes the chosen player and overlay (indexes into the
// list) and port ("Com<n>"), loads and opens them and, when all answer,
// makes them the video state and writes the settings (1). Otherwise tells
// the author why (message 19), leaves both entries on the failing driver and
// answers 0.
int video_setup_take(const std::vector<VideoDriverEntry>& list, int player, int overlay, const char* port);
