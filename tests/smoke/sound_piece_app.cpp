// The sound piece of the engine's sound tests in a program of its own: a
// sound icon plays half a second of a 440 Hz tone (wait until done), then a
// calculation runs. It runs on the real clock so that the window backend's
// audio device takes the samples as it would play them; when the
// calculation has run it prints "finished" and the milliseconds it took.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/engine_test_util.h"
#include "engine/exsound.h"
#include "engine/extask.h"
#include "frame/mem32_w.h"
#include "host/running_host.h"
#include "media/sndhead.h"
#include "store/ndchunk.h"
#include "win/kernel_testing.h"

namespace {

struct Piece : engine_test::EngineTest {
  // The sound plays through the viewer services' channel.
  host_test::RunningHost host_run;
  void TestBody() override {}
};

}  // namespace

int main() {
  Piece p;
  p.SetUp();
  p.host_run.start();
  p.host_run.start_viewer(Q5_VIEWER_P32);
  ex_task_set_function(EXT_SOUND, ex_sound_task);
  ex_sound_init();
  win::test::use_real_clock();
  Piece::declare("heard");
  const IconId sound = Piece::add(Piece::root(), ND_SOUND, "tone");
  const uint32_t rate = 22050, n = rate / 2;
  std::vector<uint8_t> samples(n * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const auto s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440 * i / rate)));
    samples[i * 2] = static_cast<uint8_t>(s);
    samples[i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
  }
  uint8_t header[SND_HEADER_SIZE];
  snd_write_header(header, 1, 16, rate, n * 2);
  nd_put_block(sound, SND_TAG_HEADER, header, SND_HEADER_SIZE);
  win::HGLOBAL data = mem_new_copy(samples.data(), static_cast<uint32_t>(samples.size()));
  nd_chunks_store_data(sound, 55, data, 0, static_cast<uint32_t>(samples.size()), CHUNK_MAX_SIZE, 1, 1);
  mem_free(data);
  Piece::add(Piece::root(), ND_CALC, "after", "heard := 1");
  p.start();
  const auto begun = std::chrono::steady_clock::now();
  while (Piece::value("heard") != "1" && std::chrono::steady_clock::now() - begun < std::chrono::seconds(5)) {
    ex_idle_pass(TASK_ALL_KINDS);
    p.steps(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
  const bool heard = Piece::value("heard") == "1";
  exsound_shutdown();
  p.host_run.stop();
  p.TearDown();
  if (!heard) {
    std::fprintf(stderr, "the calculation after the sound did not run\n");
    return 1;
  }
  std::printf("finished %lld\n", static_cast<long long>(took));
  return 0;
}
