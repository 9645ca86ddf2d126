// A piece in slot 1 with the extension host running, and byte streams for
// media data tests: host memory streams over given bytes, and a stream of
// the test's own that fails a read on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "host/running_host.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/xtoolreg.h"
#include "media/meddata.h"
#include "store/ndchunk.h"
#include "store/test_icon_util.h"

namespace media_test {

using Bytes = std::vector<uint8_t>;

inline const VokByteStreamOps& sops(VokInterface* s) {
  return *reinterpret_cast<const VokByteStreamOps*>(s->ops);
}

inline Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 7;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = uint8_t(x >> 16);
  }
  return b;
}

// A host memory stream holding the bytes (the caller releases it).
inline VokInterface* memory_stream(const Bytes& bytes) {
  VokInterface *stream = nullptr, *setup = nullptr;
  EXPECT_EQ(vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                                 &IID_IVokHostMemoryStreamSetup, &setup),
            VOK_OK);
  if (!stream) return nullptr;
  win::HGLOBAL h = mem_alloc(uint32_t(bytes.size() ? bytes.size() : 1), MEM_MOVABLE);
  if (!bytes.empty()) std::memcpy(mem_lock(h), bytes.data(), bytes.size()), mem_unlock(h);
  const auto& u = *reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
  EXPECT_EQ(u.set_buffer(setup, 0, 1, h.v, uint32_t(bytes.size()), 1024), VOK_OK);
  vok_unk_release(setup);
  return stream;
}

// Every byte a stream gives from its start.
inline Bytes read_all(VokInterface* s) {
  Bytes out;
  VokResult r = sops(s).open(s, 0, 1);
  if (r != VOK_OK && r != VOK_S_ALREADY) return out;
  sops(s).set_position(s, 0);
  uint8_t buffer[5000];
  for (;;) {
    uint32_t done = 0;
    r = sops(s).read(s, buffer, sizeof buffer, &done);
    out.insert(out.end(), buffer, buffer + done);
    if (r != VOK_OK || done == 0) break;
  }
  sops(s).close(s);
  return out;
}

// A stream of `size` patterned bytes whose read number `fail_at` (from 1)
// fails; it lives on the test's stack and ignores references.
struct FailingStream {
  VokInterface face{};
  uint32_t size = 0, position = 0;
  int reads = 0, fail_at = 0;
  Bytes bytes;
  static FailingStream* self(VokInterface* i) { return reinterpret_cast<FailingStream*>(i); }
  static VokResult query(VokInterface*, const VokIID*, VokInterface**) { return VOK_E_NOIFACE; }
  static uint32_t ref(VokInterface*) { return 1; }
  static VokResult open(VokInterface* i, uint32_t, uint32_t) { return self(i)->position = 0, VOK_OK; }
  static VokResult close(VokInterface*) { return VOK_OK; }
  static VokResult read(VokInterface* i, void* out, uint32_t count, uint32_t* done) {
    FailingStream* f = self(i);
    *done = 0;
    if (++f->reads == f->fail_at) return static_cast<VokResult>(0x80040002u);
    const uint32_t n = std::min(count, f->size - f->position);
    std::memcpy(out, f->bytes.data() + f->position, n);
    f->position += n;
    *done = n;
    return n == count ? VOK_OK : VOK_S_END;
  }
  static VokResult get_end(VokInterface* i, uint32_t* out) { return *out = self(i)->size, VOK_OK; }
  static VokResult none(VokInterface*) { return VOK_OK; }
  inline static const VokByteStreamOps kOps = {{query, ref, ref}, open,    close,   read, nullptr, nullptr,
                                               nullptr,           nullptr, get_end, none, nullptr};
  FailingStream(uint32_t n, int fail) : size(n), fail_at(fail), bytes(pattern(n, 3)) {
    face.ops = reinterpret_cast<const VokOp*>(&kOps);
  }
  VokInterface* stream() { return &face; }
};
static_assert(offsetof(FailingStream, face) == 0);

struct MediaTest : icon_test::IconStoreTest, host_test::RunningHost {
  IconId icon = 0;
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    start();
    ASSERT_EQ(create(1, "piece.q5p"), 0);
    icon = nd_create_icon(1, ND_SOUND, "Sound", 0);
    ASSERT_NE(icon, 0u);
  }
  void TearDown() override {
    stop();
    icon_test::IconStoreTest::TearDown();
  }
  // The bytes of the icon's chunks, read straight from its records.
  static Bytes chunk_bytes(IconId icon) {
    Bytes out;
    ChunkList list = nd_chunks_get(icon);
    if (!list) return out;
    for (int c = 1; c <= nd_chunk_list_count(list); ++c) {
      win::HGLOBAL h = nd_chunk_get(list, c);
      const uint32_t n = nd_chunk_size(list, c);
      if (h) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(h));
        out.insert(out.end(), p, p + n);
        mem_unlock(h);
      }
      nd_chunk_release(list, c);
    }
    chunk_list_free(list);
    return out;
  }
};

}  // namespace media_test
