// Saving and loading a component object's own data through its persist
// interface and a memory stream.
#include "host/vokpersist.h"

#include "frame/mem32_w.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"

// Moves a component's private data between the component and a memory block, using a memory stream
// as the go-between. Both directions query the persist interface, create a stream with its setup
// interface, attach a buffer and then let the component write or read. An object without the
// persist interface counts as success with no data. What needs care is who owns the block: saving
// hands it to the caller, loading takes it from the caller.
const VokIID IID_IVokPersist = {0x18DBCCF2, 0x3671, 0x11D0, {0x82, 0xA3, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};

namespace {

VokResult persist_of(VokInterface* object, VokInterface** out) {
  *out = nullptr;
  if (!object) return VOK_E_BADARG;
  VokResult e = vok_unk_query(object, &IID_IVokPersist, out);
  // A query that succeeds but yields no pointer is treated as no interface, so callers may use the
  // pointer whenever the result is VOK_OK.
  if (e == VOK_OK && !*out) e = VOK_E_NOIFACE;
  return e;
}

const VokPersistOps* ops(VokInterface* persist) {
  return reinterpret_cast<const VokPersistOps*>(persist->ops);
}
const VokMemoryStreamSetupOps* setup_ops(VokInterface* setup) {
  return reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
}

}  // namespace

VokResult vok_persist_save(VokInterface* object, uint32_t* handle, uint32_t* size) {
  // Cleared first, so each early return and each failure leaves the caller with handle 0 and size
  // 0.
  if (handle) *handle = 0;
  if (size) *size = 0;
  VokInterface* persist = nullptr;
  VokResult e = persist_of(object, &persist);
  if (e == VOK_E_NOIFACE) return VOK_OK;  // no data of its own
  if (e != VOK_OK) return e;
  int32_t wanted = 0;
  e = ops(persist)->get_size(persist, &wanted);
  if (e != VOK_OK || wanted == 0) {
    vok_unk_release(persist);
    return e;
  }
  VokInterface* stream = nullptr;
  VokInterface* setup = nullptr;
  e = vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                           &IID_IVokHostMemoryStreamSetup, &setup);
  if (e == VOK_OK) {
    // A size of -1 means unknown: the stream starts at capacity 0 and grows as the component
    // writes, with 1024 as the increment. A known size such as 300 is asked for at once.
    const uint32_t capacity = wanted == -1 ? 0 : uint32_t(wanted);
    e = setup_ops(setup)->set_buffer(setup, capacity, 1, 0, 0, 1024);
  }
  if (e == VOK_OK) e = ops(persist)->save(persist, stream);
  if (e == VOK_OK) {
    uint32_t h = 0, n = 0;
    // Taken while the stream is still held. The block becomes the caller's here, which is why it
    // is freed on the spot when the caller passed no place for the handle.
    e = setup_ops(setup)->get_buffer(setup, &h, &n);
    if (e == VOK_OK) {
      if (handle)
        *handle = h;
      else if (h)
        mem_free(win::handle_from<win::HGLOBAL>(h));
      if (size) *size = n;
    }
  }
  // Each pointer is tested by itself, as a failed creation may leave them null.
  if (stream) vok_unk_release(stream);
  if (setup) vok_unk_release(setup);
  vok_unk_release(persist);
  return e;
}

VokResult vok_persist_load(VokInterface* object, uint32_t handle, uint32_t size) {
  const win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
  VokInterface* persist = nullptr;
  VokResult e = persist_of(object, &persist);
  if (e == VOK_E_NOIFACE) e = VOK_OK;
  // Tells who frees the block: false means this function, true means the stream.
  bool passed_on = false;
  // With no interface, no block or size 0 the component is not called, and the block, if there is
  // one, is freed at the end.
  if (persist && h && size) {
    VokInterface* stream = nullptr;
    VokInterface* setup = nullptr;
    e = vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                             &IID_IVokHostMemoryStreamSetup, &setup);
    // Opened for reading with capacity and length both equal to the block's size, so the whole
    // block counts as data.
    if (e == VOK_OK) e = setup_ops(setup)->set_buffer(setup, size, 0, handle, size, 1024);
    if (e == VOK_OK) {
      // Set before the load, because the stream owns the block from here even if the component's
      // load fails; freeing it again below would be a double free.
      passed_on = true;  // the stream frees it
      e = ops(persist)->load(persist, stream);
    }
    if (stream) vok_unk_release(stream);
    if (setup) vok_unk_release(setup);
  }
  if (persist) vok_unk_release(persist);
  if (!passed_on && h) mem_free(h);
  return e;
}
