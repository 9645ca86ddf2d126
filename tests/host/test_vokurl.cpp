// URL streams over the loopback HTTP server: whole reads, reads at the end,
// waits that time out or are given up with Escape, the data taken out, and
// the profiling records of their transfers and connections.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "frame/mem32_w.h"
#include "host/netprof.h"
#include "host/vokfdata.h"
#include "host/vokinet.h"
#include "host/vokmstrm.h"
#include "host/vokurl.h"
#include "host/xtoolreg.h"
#include "net_test_util.h"

namespace {

using net_test::NetTest;

// The cast is unchecked, so the interface must really be one queried as a stream. Each operation
// takes that same interface as its first argument, which is why a call names it twice.
const VokByteStreamOps& sops(VokInterface* s) {
  return *reinterpret_cast<const VokByteStreamOps*>(s->ops);
}
const VokUrlTransferOps& tops(VokInterface* t) {
  return *reinterpret_cast<const VokUrlTransferOps*>(t->ops);
}

// A stream of a URL, not yet opened, with its transfer interface.
struct Stream {
  VokInterface *transfer = nullptr, *stream = nullptr;
  explicit Stream(const std::string& url) {
    // Both interfaces come from one call and are two references, each with its own release in the
    // destructor. An EXPECT lets the constructor go on after a failure, hence the null test before
    // the URL is set.
    EXPECT_EQ(vok_create_and_query(&CLSID_VokUrlStream, &IID_IVokUrlTransfer, &transfer, &IID_IVokHostStream,
                                   &stream),
              VOK_OK);
    if (transfer) {
      EXPECT_EQ(tops(transfer).set_url(transfer, url.c_str()), VOK_OK);
    }
  }
  ~Stream() {
    // The abort comes while the transfer reference is still held, so a test may leave its transfer
    // unfinished, as those on stalled or slow paths do.
    if (transfer) tops(transfer).abort(transfer);
    if (stream) vok_unk_release(stream);
    if (transfer) vok_unk_release(transfer);
  }
};

// Bytes are appended before the result is looked at, so what arrives together with an end or an
// error is kept. The count is reset each round, and a read of zero bytes ends the loop even when
// it answers VOK_OK.
std::string read_all(VokInterface* s) {
  std::string out;
  char buffer[5000];
  for (;;) {
    uint32_t got = 0;
    const VokResult r = sops(s).read(s, buffer, sizeof buffer, &got);
    out.append(buffer, got);
    if (r != VOK_OK || got == 0) break;
  }
  return out;
}

TEST_F(NetTest, OpenStreamGivesACompleteClosedStream) {
  // The counters add up across transfers, so they are emptied here for the totals at the end to be
  // those of this one stream.
  netprof_clear();
  VokInterface* s = nullptr;
  ASSERT_EQ(url_open_stream(url("/files/a.txt").c_str(), &s), VOK_OK);
  ASSERT_TRUE(s);
  uint32_t end = 0;
  EXPECT_EQ(sops(s).get_end(s, &end), VOK_OK);
  EXPECT_EQ(end, text.size());
  EXPECT_EQ(sops(s).read(s, nullptr, 0, nullptr), VOK_S_NOTOPEN) << "handed over closed";
  ASSERT_EQ(sops(s).open(s, 0, 2), VOK_OK);
  EXPECT_EQ(sops(s).open(s, 0, 2), VOK_S_ALREADY);
  EXPECT_TRUE(read_all(s) == text);
  // At the end: none read.
  char c = 0;
  uint32_t got = 7;
  // The count starts at 7 to show that the read itself writes the zero. The count pointer may also
  // be null, as the next read has it.
  EXPECT_EQ(sops(s).read(s, &c, 1, &got), VOK_S_END);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(sops(s).read(s, &c, 1, nullptr), VOK_S_END);
  EXPECT_EQ(sops(s).set_position(s, uint32_t(text.size()) + 1), VOK_S_BADPOSITION);
  EXPECT_EQ(sops(s).set_position(s, 5), VOK_OK);
  char five[5];
  // Five bytes from position 5 are the text's characters 5 to 9. The position asked for afterwards
  // is still 5, not 10.
  EXPECT_EQ(sops(s).peek(s, five, 5, nullptr), VOK_OK);
  EXPECT_EQ(std::string(five, 5), text.substr(5, 5));
  uint32_t at = 0;
  EXPECT_EQ(sops(s).get_position(s, &at), VOK_OK);
  EXPECT_EQ(at, 5u) << "a peek puts the position back";
  EXPECT_EQ(sops(s).write(s, "x", 1, nullptr), VOK_S_NOTALLOWED);
  vok_unk_release(s);
  // One connection and the whole body were counted.
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 1), int32_t(text.size()));
  EXPECT_EQ(netprof_query(NETPROF_URL_CONNECT, 1), 1);
}

TEST_F(NetTest, OpenStreamOfOtherTextsAndFailures) {
  // A made-up pointer shows that the call writes the null. A plain path answers VOK_OK with no
  // stream, so a caller has to test the pointer as well as the result.
  VokInterface* s = reinterpret_cast<VokInterface*>(1);
  EXPECT_EQ(url_open_stream("C:\\plain\\path.txt", &s), VOK_OK);
  EXPECT_EQ(s, nullptr) << "a file name is the caller's";
  EXPECT_EQ(url_open_stream(url("/x").c_str(), nullptr), VOK_E_BADARG);
  for (const char* path : {"/404", "/short", "/redirect-ftp"}) {
    s = reinterpret_cast<VokInterface*>(1);
    EXPECT_EQ(url_open_stream(url(path).c_str(), &s), VOK_E_TRANSFER) << path;
    EXPECT_EQ(s, nullptr) << path;
  }
  EXPECT_EQ(url_open_stream("rtsp://127.0.0.1:1/x", &s), VOK_E_TRANSFER);
}

TEST_F(NetTest, StreamStatesAndTheDataTakenOut) {
  Stream u(url("/files/media.bin"));
  VokInterface* s = u.stream;
  // The refused open leaves the stream unopened, which is why the close after it finds nothing to
  // close.
  EXPECT_EQ(sops(s).open(s, 1, 2), VOK_S_NOTALLOWED);
  EXPECT_EQ(sops(s).close(s), VOK_S_NOTOPEN);
  ASSERT_EQ(sops(s).open(s, 0, 2), VOK_OK);
  uint32_t end = 0;
  ASSERT_EQ(sops(s).get_end(s, &end), VOK_OK);
  EXPECT_EQ(end, media.size());
  EXPECT_EQ(sops(s).get_end(s, nullptr), VOK_S_BADMODE);
  EXPECT_TRUE(read_all(s) == media);
  uint32_t handle = 1, size = 1;
  // A complete transfer is not enough: the stream must be closed before its data can leave. The
  // refusal also sets the handle to 0.
  EXPECT_EQ(tops(u.transfer).take_data(u.transfer, &handle, &size), VOK_E_TRANSFER) << "still open";
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(tops(u.transfer).is_complete(u.transfer), 1);
  ASSERT_EQ(sops(s).close(s), VOK_OK);
  // Closing keeps the data, and taking it makes the memory block the caller's, who has to free it.
  // A later take finds nothing left to give.
  ASSERT_EQ(tops(u.transfer).take_data(u.transfer, &handle, &size), VOK_OK);
  EXPECT_EQ(size, media.size());
  const win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
  EXPECT_EQ(std::memcmp(mem_lock(h), media.data(), size), 0);
  mem_unlock(h);
  mem_free(h);
  EXPECT_EQ(tops(u.transfer).take_data(u.transfer, &handle, &size), VOK_E_TRANSFER) << "given once";
  EXPECT_EQ(tops(u.transfer).take_data(u.transfer, nullptr, &size), VOK_S_BADMODE);
}

TEST_F(NetTest, AReadAfterTheTransferCompletedGivesWhatCame) {
  // The transfer is let run to its end through the availability interface
  // before anything is read.
  Stream u(url("/files/media.bin"));
  VokInterface* s = u.stream;
  ASSERT_EQ(sops(s).open(s, 0, 2), VOK_OK);
  VokInterface* a = nullptr;
  ASSERT_EQ(vok_unk_query(s, &IID_IVokStreamAvailability, &a), VOK_OK);
  const auto& av = *reinterpret_cast<const VokStreamAvailabilityOps*>(a->ops);
  // More bytes are asked for than the body holds, so the loop does not stop just because some have
  // come. The limit on turns makes a stuck transfer fail the test instead of hanging it.
  for (int i = 0; i < 100000 && !av.is_data_available(a, 0xFFFFFFF0u); ++i) av.wait_idle(a);
  vok_unk_release(a);
  std::string buffer(media.size() + 1000, '\0');
  uint32_t got = 0;
  // The request is 1000 bytes longer than the body, and a short read still answers VOK_OK.
  // VOK_S_END comes only from the next read, which finds nothing.
  EXPECT_EQ(sops(s).read(s, buffer.data(), uint32_t(buffer.size()), &got), VOK_OK);
  ASSERT_EQ(got, media.size());
  EXPECT_TRUE(buffer.compare(0, got, media) == 0);
  EXPECT_EQ(sops(s).read(s, buffer.data(), 1, &got), VOK_S_END);
  EXPECT_EQ(got, 0u);
}

TEST_F(NetTest, ASilentServerTimesTheWaitOutAndLaterWaitsFailAtOnce) {
  // The clock is set by the test, so the wait can be measured: from 1000, ten seconds end at 11000
  // or later.
  win::test::set_tick(1000);
  Stream u(url("/stall"));
  VokInterface* s = u.stream;
  ASSERT_EQ(sops(s).open(s, 0, 2), VOK_OK);
  uint32_t end = 0;
  EXPECT_EQ(sops(s).get_end(s, &end), VOK_E_TRANSFER);
  EXPECT_GE(win::GetTickCount(), 11000u) << "ten seconds without data";
  // The time is noted after the first failure. The two calls that follow must leave it unchanged,
  // which shows that the time-out is remembered by the stream and not waited for again.
  const uint32_t then = win::GetTickCount();
  char c;
  EXPECT_EQ(sops(s).read(s, &c, 1, nullptr), VOK_E_TRANSFER);
  EXPECT_EQ(tops(u.transfer).wait_for_bytes(u.transfer, 0), VOK_E_TRANSFER);
  EXPECT_EQ(win::GetTickCount(), then) << "no second wait";
  // Starting again clears the time-out and waits anew.
  EXPECT_EQ(tops(u.transfer).start(u.transfer), VOK_OK);
  EXPECT_EQ(tops(u.transfer).wait_for_bytes(u.transfer, 0), VOK_E_TRANSFER);
  EXPECT_GE(win::GetTickCount(), then + 10000);
}

TEST_F(NetTest, EscapeGivesUpAWait) {
  Stream u(url("/slow"));
  VokInterface* s = u.stream;
  ASSERT_EQ(sops(s).open(s, 0, 2), VOK_OK);
  // The key is pressed before the read, so it is already there when the read starts to wait for
  // its 4000 bytes.
  press_escape();
  char buffer[4000];
  EXPECT_EQ(sops(s).read(s, buffer, sizeof buffer, nullptr), VOK_E_TRANSFER);
  uint32_t received = 0;
  EXPECT_EQ(tops(u.transfer).get_status(u.transfer, &received), VOK_E_TRANSFER);
  EXPECT_LT(received, 4000u);
}

TEST_F(NetTest, TheLogGetsTransferAndConnectLinesOnlyWithTheSwitchFile) {
  netprof_clear();
  const std::string folder = host_test::win_path(dir);
  netprof_start(folder.c_str());
  EXPECT_STREQ(netprof_log_path(), "");
  // The address passed to begin and end pairs the two calls, and the 10 given at the end is what
  // the query returns.
  netprof_begin(NETPROF_URL_TRANSFER, this);
  netprof_end(NETPROF_URL_TRANSFER, this, 10);
  netprof_report();
  EXPECT_FALSE(std::filesystem::exists(dir / "NETPROF.txt")) << "no switch file, no log";
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 1), 10) << "counted all the same";

  // Without this the 10 bytes counted above would be added to the media file's size, and the log
  // line looked for below would not match.
  netprof_clear();
  // An empty file is enough, since its presence is the switch. The temporary stream closes at the
  // end of the statement, so the file exists before profiling starts.
  std::ofstream(dir / "NETPROF.on") << "";
  netprof_start(folder.c_str());
  EXPECT_EQ(std::string(netprof_log_path()), folder + "\\NETPROF.txt");
  VokInterface* s = nullptr;
  ASSERT_EQ(url_open_stream(url("/files/media.bin").c_str(), &s), VOK_OK);
  vok_unk_release(s);
  netprof_report();
  netprof_start(nullptr);
  std::ifstream in(dir / "NETPROF.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("INET_URL_TRANSFER     BytesRead = " + std::to_string(media.size()) + "    Seconds = "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("INET_URL_CONNECT      Connections = 1  Seconds = "), std::string::npos) << log;
}

}  // namespace
