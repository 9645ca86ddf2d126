// What the host and the internet transport component share: the
// transport's class and interfaces, its idle interface, and the download
// callback through which it reports. The transport writes the bytes it
// receives into the host's memory stream through IVokStream2.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

inline constexpr VokIID CLSID_VokInternetTransport = {
    0xA7BC0117, 0x0B36, 0x11D0, {0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70}};
inline constexpr VokIID IID_IVokInternetTransport = {
    0xA7BC0105, 0x0B36, 0x11D0, {0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70}};
inline constexpr VokIID IID_IVokIdle = {
    0xB22D3324, 0xC88C, 0x11D0, {0xA3, 0xD0, 0x00, 0xA0, 0x24, 0x6E, 0x22, 0xB3}};
inline constexpr VokIID IID_IVokDownloadCallback = {
    0xA7BC0111, 0x0B36, 0x11D0, {0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70}};

// The transfer failed, was cancelled or timed out.
constexpr VokResult VOK_E_TRANSFER = static_cast<VokResult>(0x80040053u);

// The transport: 3 StartDownload(URL, the stream to write into (an
// IVokStream2, opened for writing by the transport), the callback); 4 and 5
// are not used by the host; 6 Cancel(status): ends a running transfer, and
// a non-zero status is reported to the callback's OnStop. The transport
// holds the stream while the transfer runs but not the callback: the host
// keeps the callback alive until the transfer has stopped, been cancelled
// or the transport released.
struct VokInternetTransportOps {
  VokUnknownOps unk;
  VokResult (*start_download)(VokInterface* self, const char* url, VokInterface* stream,
                              VokInterface* callback);
  VokResult (*reserved4)(VokInterface* self);
  VokResult (*reserved5)(VokInterface* self);
  VokResult (*cancel)(VokInterface* self, VokResult status);
};
// The idle interface: 4 Idle() lets the transfer make progress without
// blocking; 3 is not used by the host.
struct VokIdleOps {
  VokUnknownOps unk;
  VokResult (*reserved3)(VokInterface* self);
  VokResult (*idle)(VokInterface* self);
};
// The callback. The key is the stream the transfer writes into. A total of
// 0xFFFFFFFF means unknown.
struct VokDownloadCallbackOps {
  VokUnknownOps unk;
  VokResult (*on_start)(VokInterface* self, VokResult status, void* key);
  VokResult (*on_stop)(VokInterface* self, VokResult status, void* key);
  VokResult (*on_data)(VokInterface* self, VokResult status, void* key, uint32_t unused1, uint32_t total,
                       uint32_t unused2, uint32_t count);
  VokResult (*on_status)(VokInterface* self, VokResult status, uint32_t unused);
};
