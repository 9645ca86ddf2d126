// The application's blocking URL reads through the internet transport
// component: whole downloads into a memory block with a busy cursor, a
// time-out or (without one) a prompt after 30 seconds without progress,
// probes that only ask whether a URL answers, and the host class
// VokNetServices that receives the transport's reports for them.
#pragma once

#include <cstdint>

#include "host/vokabi.h"
#include "win/kernel.h"

// Application error numbers of the reads.
enum : int {
  INET_OK = 0,
  INET_FAILED = 2,  // could not be read, cancelled or skipped
  INET_NO_MEMORY = 8,
  INET_BAD_ARGUMENT = 8004,
};

// Downloads a URL. timeout_ms 0: no time-out, a stall of 30 seconds asks
// the user (message 252, or 251 once bytes and the size are known):
// Continue waits again, Skip gives up. With a data output the block (the
// caller's) and the bytes received; with a name buffer the URL's last path
// part. *cancelled is set when the user or the time-out cancelled. A probe
// (no data output) stops as soon as any byte or the size is known. "file:"
// URLs are read only inside the allowed folders.
int inet_fetch_url(const char* url, uint32_t timeout_ms, win::HGLOBAL* data, char* name, int name_size,
                   uint32_t* size, int32_t* cancelled);
// state: 1 cancelled by the user or the time-out (answer 0), 2 the URL
// answered (answer 0), else 0 with the fetch's answer.
int inet_probe_url(const char* url, uint32_t timeout_ms, int32_t* state);
// The part after the last slash or backslash (the whole text when there is
// none), cut to the size.
void inet_file_name_of(const char* text, char* buffer, int size);

// The network reader of ReadURL and ReadExtFile: a URL's data in a new
// block with its byte count; 0 on success, else *failed is set and no
// block is given.
int inet_read_url(const char* url, win::HGLOBAL* block, uint32_t* count, int* failed);

// Start-up phase 2 and shut-down.
void inet_init();
void inet_shutdown();

// ---- The host class ----
// IVokDownloadStatus: 3 SetStallInterval(ms) re-arms; 4 GetStatus(out
// status, bytes received, total size, stalled, done), each optional.
struct VokDownloadStatusOps {
  VokUnknownOps unk;
  VokResult (*set_stall_interval)(VokInterface* self, uint32_t ms);
  VokResult (*get_status)(VokInterface* self, VokResult* status, uint32_t* received, uint32_t* total,
                          int32_t* stalled, int32_t* done);
};
uint32_t vok_net_services_own_size();
VokResult vok_net_services_create(VokInterface* object);
const VokOp* vok_net_services_callback_ops(int* count);
const VokDownloadStatusOps& vok_download_status_ops();
