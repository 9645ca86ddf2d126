// The viewer-services component loaded from the component folder as the
// program loads it: format names, media read from the host's memory
// streams, their data and formats handed back, unreadable media refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/viewer/vwcom.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/pending_vok.h"
#include "host/viewer.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokstart.h"
#include "media/medfmt.h"
#include "media/sndhead.h"
#include "running_host.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"
#include "win/wave.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 1 x 1 GIF of one white pixel.
const Bytes kGif = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0,   0,
                    0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0,    0x3B};

// A wave file of 16-bit samples, mono unless asked.
Bytes wave(uint32_t frames, uint32_t channels = 1) {
  // Forty-four header bytes, then two bytes for each sample of each channel. wave(400) is thus 844
  // bytes, 800 of them samples, and its RIFF size field holds 836. Tests rely on these sums:
  // wave(300) must answer 644 as its "size" property.
  Bytes w(44 + frames * 2 * channels);
  // Writes the low n bytes of v, lowest first, since the fields of a wave file are little-endian
  // whatever machine runs the test. There is no bounds check, so at + n has to stay within the 44
  // header bytes plus the samples allotted above.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(&w[0], "RIFF", 4);
  put(4, uint32_t(w.size() - 8), 4);
  std::memcpy(&w[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, channels, 2);
  put(24, 8000, 4);
  // Bytes per second are 8000 frames times 2 bytes times the channels: 16000 for mono, which the
  // sound property test expects back as "dataRate". The block size that follows has to agree with
  // it.
  put(28, 16000 * channels, 4);
  put(32, 2 * channels, 2);
  put(34, 16, 2);
  std::memcpy(&w[36], "data", 4);
  put(40, frames * 2 * channels, 4);
  // A ramp that wraps at 16 bits, so neighbouring samples differ and a lost or shifted byte shows
  // in a comparison. Sample 0 is silent and the next zero would be sample 8192, so wave(4000) has
  // a single zero, at its start. The playing test finds the ends of the sound by looking for
  // non-zero samples and depends on this.
  for (uint32_t i = 0; i < frames * channels; ++i) put(44 + i * 2, (i * 1000) & 0xFFFF, 2);
  return w;
}

// Runs a host with the component in a folder of its own and keeps two interfaces of its media
// services. Interfaces put in `held` are borrowed by the test body and released together in
// TearDown, so a test must not also release one it has pushed there. The helpers that return a
// value use EXPECT rather than ASSERT, because a fatal assertion can only return from a void
// function.
struct ViewerComponent : ::testing::Test, host_test::RunningHost {
  VokInterface* translate = nullptr;
  VokInterface* names = nullptr;
  std::vector<VokInterface*> held;
  void SetUp() override {
    // The test's name and the suffix keep tests from sharing a folder. Whatever an earlier run
    // left under that name is removed first, so that stale components or media files cannot change
    // the result.
    host_dir = std::filesystem::temp_directory_path() /
               ("q5-viewer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                test_folder_suffix());
    std::filesystem::remove_all(host_dir);
    std::filesystem::create_directories(host_dir / "MORXS");
    std::filesystem::create_directories(host_dir / "win");
    std::filesystem::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
    // Both folders are named before the host starts, so that this start looks in the test's own
    // folders and finds the copied component. The component folder is passed with its closing
    // backslash.
    win::test::set_windows_folder((host_dir / "win").string().c_str());
    vok_set_component_folder((host_test::win_path(host_dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    // One object is made and two of its interfaces are asked for in the same call. They count as
    // two references, which is why TearDown releases `translate` and `names` separately.
    ASSERT_EQ(vok_create_and_query(&CLSID_VokMediaServices, &IID_IVokMediaTranslate, &translate,
                                   &IID_IVokFormatNames, &names),
              VOK_OK);
  }
  // Interfaces go before the host stops, because stopping unloads the component whose code their
  // release calls run. The null checks serve two cases: a fatal failure in SetUp, after which
  // TearDown still runs, and tests that release both interfaces themselves and set them to null to
  // stop the host early.
  void TearDown() override {
    for (VokInterface* i : held) vok_unk_release(i);
    if (names) vok_unk_release(names);
    if (translate) vok_unk_release(translate);
    stop();
  }
  // An interface begins with a pointer to its table of functions, and the table type is chosen by
  // the interface that was asked for. The cast is only right for that same interface, and the
  // calls pass the interface itself as their first argument.
  const VwMediaTranslateOps& tr() { return *reinterpret_cast<const VwMediaTranslateOps*>(translate->ops); }
  const VwFormatNamesOps& nm() { return *reinterpret_cast<const VwFormatNamesOps*>(names->ops); }
  // A host memory stream holding the bytes, open for reading.
  VokInterface* stream_of(const Bytes& bytes) {
    // Made in two steps: the object is created through its setup interface, which takes the memory
    // block, then asked for its stream interface. The bytes are copied into a global block first,
    // so the caller's vector may be a temporary.
    VokInterface* setup = nullptr;
    VokInterface* stream = nullptr;
    EXPECT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokHostMemoryStream,
                                     &IID_IVokHostMemoryStreamSetup, &setup),
              VOK_OK);
    if (!setup) return nullptr;
    const win::HGLOBAL h = mem_new_copy(bytes.data(), uint32_t(bytes.size()));
    const auto* s = reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
    EXPECT_EQ(s->set_buffer(setup, 0, 1, h.v, uint32_t(bytes.size()), 0), VOK_OK);
    EXPECT_EQ(vok_unk_query(setup, &IID_IVokHostStream, &stream), VOK_OK);
    // The stream interface holds a reference of its own, so the object outlives the setup
    // interface. If the query failed, this was the last reference and the object goes here.
    vok_unk_release(setup);
    if (stream) {
      // Opened before it is handed out, so callers can pass the result straight to read_media or
      // identify_format. It joins `held`, and a null return means that creating or querying failed
      // and was already reported.
      reinterpret_cast<const VokByteStreamOps*>(stream->ops)->open(stream, 0, 1);
      held.push_back(stream);
    }
    return stream;
  }
  // Format ids are looked up by name at run time instead of being written into the tests. On an
  // unknown name the failure is reported with that name and the record comes back as the lookup
  // left it, having started zeroed.
  VwFormatRecord record(const char* name) {
    VwFormatRecord r{};
    EXPECT_EQ(nm().format_id(names, name, &r), VOK_OK) << name;
    return r;
  }
  // An empty medium, which read_media may fill later. Some tests use it while still empty, to see
  // how the services answer a medium that holds nothing.
  VokInterface* new_media() {
    VokInterface* m = nullptr;
    EXPECT_EQ(tr().new_media(translate, &m), VOK_OK);
    if (m) held.push_back(m);
    return m;
  }
};

// Looks a name up as a format record, turns the id back into the name, then checks short buffers
// and unknown names and ids. The last part gives the identifying call the content of a GIF in
// place of a name and expects the id that the name lookup gives.
TEST_F(ViewerComponent, FormatNamesAndIdsRoundTripInTheSystemsRecord) {
  const VwFormatRecord png = record("kVokCfFormat_PNG");
  EXPECT_NE(png.format_id, 0);
  EXPECT_EQ(png.zero, 0);
  EXPECT_EQ(png.one, 1u);
  EXPECT_EQ(png.minus_one, -1);
  EXPECT_EQ(png.largest, 2147483647);
  char name[32];
  ASSERT_EQ(nm().name_of_format(names, png.format_id, sizeof name, name), VOK_OK);
  EXPECT_STREQ(name, "kVokCfFormat_PNG");
  // The name and its end must fit.
  EXPECT_NE(nm().name_of_format(names, png.format_id, 16, name), VOK_OK);
  EXPECT_EQ(std::strlen(name), 0u);
  VwFormatRecord none{};
  EXPECT_EQ(vok_error_code(nm().format_id(names, "kVokCfFormat_XYZ", &none)), 8013);
  EXPECT_EQ(vok_error_code(nm().name_of_format(names, 9999, sizeof name, name)), 8013);
  // Identified by content through a stream.
  uint32_t count = 0;
  // Room for one id, matching the capacity of 1 passed to the call. No path is given, so the
  // stream's bytes are all there is to go by.
  uint16_t ids[1] = {};
  ASSERT_EQ(nm().identify_format(names, nullptr, stream_of(kGif), 1, &count, ids), VOK_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ids[0], record("kVokCfFormat_GIF").format_id);
}

// For each format the bytes go in through a stream, come out as a global block and must match
// exactly. The medium's list of formats is then walked to its end and again after a reset.
TEST_F(ViewerComponent, MediaReadFromStreamsGiveTheirDataAndFormatBack) {
  struct Case {
    const char* format;
    Bytes bytes;
  } cases[] = {{"kVokCfFormat_GIF", kGif}, {"kVokCfFormat_WAVE", wave(400)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    VokInterface* m = new_media();
    const VwFormatRecord rec = record(c.format);
    ASSERT_EQ(tr().read_media(translate, m, &rec, stream_of(c.bytes)), VOK_OK);
    const auto& mo = *reinterpret_cast<const VwMediaObjectOps*>(m->ops);
    uint32_t handle = 0;
    ASSERT_EQ(mo.get_format_data(m, &rec, &handle), VOK_OK);
    const win::HGLOBAL h(handle);
    ASSERT_EQ(win::GlobalSize(h), c.bytes.size());
    // The size was required to match just before, so this comparison cannot run past either
    // buffer.
    EXPECT_EQ(std::memcmp(win::GlobalLock(h), c.bytes.data(), c.bytes.size()), 0);
    win::GlobalUnlock(h);
    // The block came from the component and is given back through its own call. For some formats
    // freeing means more than releasing memory: a metafile picture's metafile is deleted along
    // with the block.
    EXPECT_EQ(tr().free_data(translate, handle), VOK_OK);
    // Its one format, then the end; again after a reset.
    VokInterface* e = nullptr;
    ASSERT_EQ(mo.enum_formats(m, 1, &e), VOK_OK);
    held.push_back(e);
    const auto& eo = *reinterpret_cast<const VwFormatEnumOps*>(e->ops);
    VwFormatRecord got[2] = {};
    uint32_t fetched = 0;
    // Two are asked for and one exists, so the answer is the "false" result with a count of 1 and
    // the one record filled in. Callers have to read the count as well as the result, since a
    // short answer still carries data.
    EXPECT_EQ(eo.next(e, 2, got, &fetched), VW_RESULT_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].format_id, rec.format_id);
    EXPECT_EQ(eo.next(e, 1, got, &fetched), VW_RESULT_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(eo.reset(e), VOK_OK);
    // After the reset one is asked for and one is there, so the request is met in full and the
    // answer is plain success.
    EXPECT_EQ(eo.next(e, 1, got, &fetched), VOK_OK);
    // Another format's data is not there.
    const VwFormatRecord other = record("kVokCfFormat_PNG");
    // `handle` still holds the number of the block freed above. It must come back as 0, so that a
    // caller which ignores the result does not use or free an old block.
    EXPECT_EQ(vok_error_code(mo.get_format_data(m, &other, &handle)), 8013);
    EXPECT_EQ(handle, 0u);
  }
}

// A sound of another format is also given as the stored sound a piece
// keeps: its samples at 16 bits behind a header the stored-sound check
// takes; a medium's own format as it was read; nothing else.
TEST_F(ViewerComponent, SoundsAreAlsoGivenAsStoredSounds) {
  const Bytes w = wave(400);
  VokInterface* m = new_media();
  const VwFormatRecord rec = record("kVokCfFormat_WAVE");
  ASSERT_EQ(tr().read_media(translate, m, &rec, stream_of(w)), VOK_OK);
  // Reads a medium as the given format in one go: the stream's end gives the size, the buffer is
  // made that long, and one read has to fill it. A refusal is returned to the caller after
  // checking that no stream was handed out, and `out` is then left as it was.
  auto whole = [&](VokInterface* media, const VwFormatRecord& as, Bytes* out) {
    VokInterface* s = nullptr;
    const VokResult r = tr().data_stream(translate, media, &as, &s);
    if (r != VOK_OK) {
      EXPECT_EQ(s, nullptr);
      return r;
    }
    held.push_back(s);
    const auto& so = *reinterpret_cast<const VokByteStreamOps*>(s->ops);
    uint32_t end = 0;
    EXPECT_EQ(so.get_end(s, &end), VOK_OK);
    out->assign(end, 0);
    uint32_t done = 0;
    so.read(s, out->data(), end, &done);
    EXPECT_EQ(done, end);
    return r;
  };
  Bytes stored;
  ASSERT_EQ(whole(m, record("kVokCfFormat_Q3Snd"), &stored), VOK_OK);
  // Checked before the subtraction below, which would wrap to a huge length if the data were
  // shorter than a header.
  ASSERT_GE(stored.size(), SND_HEADER_SIZE);
  SoundFormat f;
  ASSERT_EQ(snd_read_header(stored.data(), SND_HEADER_SIZE, uint32_t(stored.size() - SND_HEADER_SIZE), &f),
            SND_OK);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.bits, 16);
  EXPECT_EQ(f.rate_hz, 8000u);
  // 400 mono frames of 2 bytes make 800. The header is thus read as counting bytes, not frames,
  // and the length excludes the header itself.
  EXPECT_EQ(f.length, 800u);
  // Past their headers both hold the same samples: the wave file's start at byte 44, the stored
  // sound's at SND_HEADER_SIZE. The source is already 16-bit, so no sample may change.
  EXPECT_EQ(Bytes(stored.begin() + SND_HEADER_SIZE, stored.end()), Bytes(w.begin() + 44, w.end()));
  Bytes own;
  ASSERT_EQ(whole(m, rec, &own), VOK_OK);
  EXPECT_EQ(own, w);
  EXPECT_EQ(vok_error_code(whole(m, record("kVokCfFormat_PNG"), &own)), 8013);
  VokInterface* gif = new_media();
  const VwFormatRecord g = record("kVokCfFormat_GIF");
  ASSERT_EQ(tr().read_media(translate, gif, &g, stream_of(kGif)), VOK_OK);
  // A picture has no samples to give, so asking for it as a stored sound is refused in the same
  // way as an unrelated format.
  EXPECT_EQ(vok_error_code(whole(gif, record("kVokCfFormat_Q3Snd"), &own)), 8013);
  // More channels than a stored sound holds are refused rather than given
  // behind a header the stored-sound check would not take.
  VokInterface* quad = new_media();
  // The four-channel file itself reads without error. The refusal comes later, when it is asked
  // for as a stored sound, so a medium can be good in its own format and still have no stored
  // form.
  ASSERT_EQ(tr().read_media(translate, quad, &rec, stream_of(wave(100, 4))), VOK_OK);
  EXPECT_EQ(vok_error_code(whole(quad, record("kVokCfFormat_Q3Snd"), &own)), 8013);
}

// Media that are cut short, inconsistent, of another format or of a format that can be named but
// not read. Each must be refused with 8013, and the medium must then hold no data, not the part
// that was read before the trouble was found.
TEST_F(ViewerComponent, UnreadableMediaAnswer8013AndKeepNothing) {
  // The header still announces 800 bytes of samples while 256 remain after it, so the reader has
  // to compare the announced length with what the stream really holds.
  Bytes cut_wave = wave(400);
  cut_wave.resize(300);
  Bytes wide_gif = kGif;
  wide_gif[23] = 2;  // the frame two pixels wide on a screen of one
  struct Case {
    const char* what;
    const char* format;
    Bytes bytes;
  } cases[] = {
      {"cut short", "kVokCfFormat_WAVE", cut_wave},
      {"frame outside its screen", "kVokCfFormat_GIF", wide_gif},
      {"another format's bytes", "kVokCfFormat_PNG", kGif},
      {"known by name only", "kVokCfFormat_PICT", kGif},
      {"known by name only", "kVokCfFormat_VOX", wave(400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VokInterface* m = new_media();
    // The lookup must succeed for these formats too, including the ones known by name only. What
    // is refused is the reading, and for those the bytes are a good GIF and a good wave file, so
    // the refusal does not come from damaged data.
    const VwFormatRecord rec = record(c.format);
    EXPECT_EQ(vok_error_code(tr().read_media(translate, m, &rec, stream_of(c.bytes))), 8013);
    // Started at a value that is not 0, so the check below proves that the failing call wrote the
    // 0 itself.
    uint32_t handle = 7;
    EXPECT_EQ(
        vok_error_code(reinterpret_cast<const VwMediaObjectOps*>(m->ops)->get_format_data(m, &rec, &handle)),
        8013);
    EXPECT_EQ(handle, 0u);
  }
}

// Adds the services object to the running component. It has to be started before use, and stopped
// and released before the base class tears down, since that unloads the code the object runs. Test
// bodies share it through `services` and reach its functions through sv().
struct ViewerServicesObject : ViewerComponent {
  VokInterface* services = nullptr;
  void SetUp() override {
    ViewerComponent::SetUp();
    ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokViewerServices, &IID_IVokViewerServices,
                                     &services),
              VOK_OK);
    ASSERT_EQ(sv().start(services), VOK_OK);
  }
  void TearDown() override {
    if (services) {
      // A non-fatal check, so that a failing stop still lets the release and the base teardown
      // run.
      EXPECT_EQ(sv().stop(services), VOK_OK);
      vok_unk_release(services);
    }
    ViewerComponent::TearDown();
  }
  const VwViewerServicesOps& sv() { return *reinterpret_cast<const VwViewerServicesOps*>(services->ops); }
  std::string put_file(const char* name, const Bytes& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is returned. An existing file of that name is replaced. The path comes back
    // in the Windows form that the component's calls take.
    std::ofstream(host_dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return host_test::win_path(host_dir / name);
  }
};

// The extensions are chosen to mislead or to say nothing: a GIF named .pic and a wave file named
// .snd. Only a look at the content can give the expected formats. The second half goes through
// files that give no medium.
TEST_F(ViewerServicesObject, MediaFromFileFindsTheFormatByContent) {
  struct Case {
    const char* file;
    Bytes bytes;
    const char* format;
  } cases[] = {{"white.pic", kGif, "kVokCfFormat_GIF"}, {"tone.snd", wave(300), "kVokCfFormat_WAVE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    VokInterface* m = nullptr;
    ASSERT_EQ(sv().media_from_file(services, put_file(c.file, c.bytes).c_str(), &m), VOK_OK);
    held.push_back(m);
    VokInterface* e = nullptr;
    ASSERT_EQ(reinterpret_cast<const VwMediaObjectOps*>(m->ops)->enum_formats(m, 1, &e), VOK_OK);
    held.push_back(e);
    VwFormatRecord got{};
    // The count may be left out here: one record is asked for, and plain success means that one
    // was given.
    ASSERT_EQ(reinterpret_cast<const VwFormatEnumOps*>(e->ops)->next(e, 1, &got, nullptr), VOK_OK);
    EXPECT_EQ(got.format_id, record(c.format).format_id);
  }
  Bytes cut = kGif;
  cut.resize(cut.size() - 6);
  // Pointing the variable at itself gives it a value that is certainly not null without inventing
  // an address. The check after the call then proves that a failure clears the result.
  VokInterface* m = reinterpret_cast<VokInterface*>(&m);
  EXPECT_EQ(vok_error_code(sv().media_from_file(services, put_file("cut.gif", cut).c_str(), &m)), 8013);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(vok_error_code(sv().media_from_file(services, put_file("text.txt", Bytes(40, 'a')).c_str(), &m)),
            8013);
  EXPECT_EQ(vok_error_code(sv().media_from_file(services, put_file("none", {}).c_str(), &m)), 8013);
  // A missing file answers 2 where unreadable content answers 8013, so a caller can tell the two
  // apart. The empty file before it counts as unreadable, not as missing.
  EXPECT_EQ(vok_error_code(
                sv().media_from_file(services, (host_test::win_path(host_dir) + "\\gone.gif").c_str(), &m)),
            2);
}

// A stored sound is read into a medium and converted, and the stream that comes out must hold the
// samples alone. The header of SND_HEADER_SIZE bytes is not part of it, so its end is at 800, the
// length of the samples.
TEST_F(ViewerServicesObject, ConvertMediaGivesAStoredSoundsWaveData) {
  Bytes pcm(800);
  // 13 is odd, so the pattern runs through all 256 byte values before it repeats. A stream that
  // started inside the header or a few bytes late would not match.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 13);
  Bytes stored(SND_HEADER_SIZE);
  snd_write_header(stored.data(), 2, 16, 22050, uint32_t(pcm.size()));
  stored.insert(stored.end(), pcm.begin(), pcm.end());
  VokInterface* m = new_media();
  const VwFormatRecord rec = record("kVokCfFormat_Q3Snd");
  ASSERT_EQ(tr().read_media(translate, m, &rec, stream_of(stored)), VOK_OK);
  VokInterface* out = nullptr;
  ASSERT_EQ(sv().convert_media(services, m, &out, 0), VOK_OK);
  held.push_back(out);
  const auto& so = *reinterpret_cast<const VokByteStreamOps*>(out->ops);
  uint32_t end = 0;
  ASSERT_EQ(so.get_end(out, &end), VOK_OK);
  EXPECT_EQ(end, pcm.size());
  Bytes got(1000);
  uint32_t done = 0;
  // Asking for 1000 bytes where 800 exist gives the 800 and a result that says the end was
  // reached. `got` is cut to the count before comparing, because the rest of the buffer is not
  // sound.
  EXPECT_EQ(so.read(out, got.data(), 1000, &done), VOK_S_END);
  got.resize(done);
  EXPECT_EQ(got, pcm);
  uint32_t wrote = 9;
  // The converted stream is for reading. A refused write must also report that 0 bytes went in,
  // which the starting value of 9 makes visible.
  EXPECT_NE(so.write(out, pcm.data(), 4, &wrote), VOK_OK);
  EXPECT_EQ(wrote, 0u);
  // Pictures are not converted.
  VokInterface* gif = new_media();
  const VwFormatRecord g = record("kVokCfFormat_GIF");
  ASSERT_EQ(tr().read_media(translate, gif, &g, stream_of(kGif)), VOK_OK);
  VokInterface* none = reinterpret_cast<VokInterface*>(&none);
  EXPECT_EQ(vok_error_code(sv().convert_media(services, gif, &none, 0)), 8013);
  EXPECT_EQ(none, nullptr);
}

// Every registration's dictionary, walked as the import side walks them.
TEST_F(ViewerServicesObject, RegistrationsNameEachFormatWithItsDictionary) {
  // No medium is passed, so the list covers the registered formats as a whole. Later the same call
  // is made with a medium and narrows the list to what can read it.
  VokInterface* e = nullptr;
  ASSERT_EQ(sv().enum_registrations(services, nullptr, &IID_IVokMediaFormat, 1, &e), VOK_OK);
  held.push_back(e);
  const auto& eo = *reinterpret_cast<const VwRegEnumOps*>(e->ops);
  std::vector<std::string> formats;
  bool saw_png = false;
  for (;;) {
    VokInterface* r = nullptr;
    uint32_t fetched = 0;
    // One at a time until the answer is no longer plain success. At the end the count must be 0,
    // so no registration is lost by leaving the loop here.
    if (eo.next(e, 1, &r, &fetched) != VOK_OK) {
      EXPECT_EQ(fetched, 0u);
      break;
    }
    held.push_back(r);
    const auto& ro = *reinterpret_cast<const VwRegistrationOps*>(r->ops);
    VokInterface* d = nullptr;
    ASSERT_EQ(ro.get_dictionary(r, &d, nullptr), VOK_OK);
    held.push_back(d);
    const auto& dict = *reinterpret_cast<const VwRegDictionaryOps*>(d->ops);
    char format[256], category[256], exts[256];
    ASSERT_EQ(dict.get_value(d, REG_TEXT, format, sizeof format, "Format"), VOK_OK);
    ASSERT_EQ(dict.get_value(d, REG_TEXT, category, sizeof category, "FormatCategory"), VOK_OK);
    ASSERT_EQ(dict.get_value(d, REG_TEXT, exts, sizeof exts, "FileExts"), VOK_OK);
    formats.push_back(format);
    uint32_t id = 0;
    VokInterface* info = nullptr;
    ASSERT_EQ(ro.get_format(r, &id, &info), VOK_OK);
    held.push_back(info);
    // The same format is reached by two routes, the registration and the name lookup, and both
    // must give one id. The entry list further down has to repeat it as its single entry.
    EXPECT_EQ(id, record(format).format_id);
    EXPECT_TRUE(std::string(category) == "Image" || std::string(category) == "Sound") << format;
    uint32_t entries[4] = {}, count = 0;
    ASSERT_EQ(ro.get_format_entries(r, 4, &count, entries), VOK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entries[0], id);
    if (std::string(format) == "kVokCfFormat_PNG") {
      saw_png = true;
      EXPECT_STREQ(category, "Image");
      EXPECT_STREQ(exts, ".png");
      char filter[256];
      const auto& io = *reinterpret_cast<const VwFormatInfoOps*>(info->ops);
      ASSERT_EQ(io.get_filter_text(info, sizeof filter, filter), VOK_OK);
      EXPECT_STREQ(filter, "PNG picture");
      // The filter is two strings laid end to end, the description and then the pattern, so the
      // second starts just after the first one's terminator. "PNG picture" takes 12 bytes and
      // "*.png" takes 6, at least 18 together, which is why a buffer of 17 is refused below.
      EXPECT_STREQ(filter + std::strlen(filter) + 1, "*.png");
      // Texts end within their buffers, or are not given.
      EXPECT_NE(io.get_filter_text(info, 17, filter), VOK_OK);
      EXPECT_EQ(filter[0], '\0');
      // The format name needs 17 bytes with its terminator, so 16 cannot hold it and the text must
      // come back empty.
      char small[16];
      EXPECT_NE(dict.get_value(d, REG_TEXT, small, sizeof small, "Format"), VOK_OK);
      EXPECT_EQ(small[0], '\0');
      uint32_t types = 5;
      EXPECT_EQ(io.get_file_types(info, 100, &types, entries), VW_RESULT_FALSE);
      EXPECT_EQ(types, 0u);
    }
  }
  EXPECT_TRUE(saw_png);
  // A lower bound, so that adding a format to the component does not break the test.
  EXPECT_GE(formats.size(), 18u);

  // With a medium: only the registration that reads it, which says so.
  VokInterface* gif = new_media();
  const VwFormatRecord g = record("kVokCfFormat_GIF");
  ASSERT_EQ(tr().read_media(translate, gif, &g, stream_of(kGif)), VOK_OK);
  VokInterface* only = nullptr;
  ASSERT_EQ(sv().enum_registrations(services, gif, &IID_IVokMediaFormat, 1, &only), VOK_OK);
  held.push_back(only);
  VokInterface* regs[3] = {};
  uint32_t fetched = 0;
  // Three are asked for, one is found. Its id must be that of the GIF, which shows that the list
  // was narrowed by the medium's content.
  EXPECT_EQ(reinterpret_cast<const VwRegEnumOps*>(only->ops)->next(only, 3, regs, &fetched), VW_RESULT_FALSE);
  ASSERT_EQ(fetched, 1u);
  held.push_back(regs[0]);
  const auto& ro = *reinterpret_cast<const VwRegistrationOps*>(regs[0]->ops);
  uint32_t id = 0;
  ASSERT_EQ(ro.get_format(regs[0], &id, nullptr), VOK_OK);
  EXPECT_EQ(id, g.format_id);
  VokInterface* reader = nullptr;
  ASSERT_EQ(ro.can_read(regs[0], gif, &reader), VOK_OK);
  held.push_back(reader);
  // An empty medium is read by none, and nothing answers another interface.
  VokInterface* none = nullptr;
  // Listing for an empty medium succeeds and gives a list with nothing in it. Callers therefore
  // learn that there is no reader from the first next call, not from an error here.
  ASSERT_EQ(sv().enum_registrations(services, new_media(), &IID_IVokMediaFormat, 1, &none), VOK_OK);
  held.push_back(none);
  EXPECT_EQ(reinterpret_cast<const VwRegEnumOps*>(none->ops)->next(none, 1, regs, &fetched), VW_RESULT_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The earlier reader is already in `held`, so overwriting the variable loses no reference. The
  // refusal must set it to null.
  EXPECT_EQ(ro.can_read(regs[0], new_media(), &reader), VW_RESULT_FALSE);
  EXPECT_EQ(reader, nullptr);
}

// The file-access class hands out readers and streams over regular files
// only; its streams read through their buffer and past it alike.
TEST_F(ViewerServicesObject, FileAccessReadsRegularFilesThroughStreams) {
  // The file is 44 + 6000 = 6044 bytes, longer than several fills of the 1024-byte buffer the
  // streams below are given.
  const Bytes bytes = wave(3000);
  const std::string path = put_file("tone.snd", bytes);
  VokInterface* fa = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokFileAccess, &IID_IVokFileAccess, &fa),
            VOK_OK);
  held.push_back(fa);
  const auto& ao = *reinterpret_cast<const VwFileAccessOps*>(fa->ops);
  VokInterface* s = reinterpret_cast<VokInterface*>(&s);
  // Nothing has been opened yet, so there is no file to make a stream of. The answer is a result
  // of its own, with the output cleared.
  EXPECT_EQ(ao.stream_from_file(fa, 1024, &s), VOK_S_NOTOPEN);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ao.open_file(fa, path.c_str(), 2), VOK_E_NOTIMPL) << "reading only";
  ASSERT_EQ(ao.open_file(fa, path.c_str(), 1), VOK_OK);
  VokInterface* reader = nullptr;
  ASSERT_EQ(ao.make_reader(fa, 0, nullptr, &reader), VOK_OK);
  held.push_back(reader);
  uint32_t count = 0;
  uint16_t ids[1] = {};
  ASSERT_EQ(nm().identify_format(names, path.c_str(), reader, 1, &count, ids), VOK_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(ids[0], record("kVokCfFormat_WAVE").format_id);
  // Without a reader the file named is read.
  ids[0] = 0;
  ASSERT_EQ(nm().identify_format(names, path.c_str(), nullptr, 1, &count, ids), VOK_OK);
  EXPECT_EQ(ids[0], record("kVokCfFormat_WAVE").format_id);

  ASSERT_EQ(ao.stream_from_file(fa, 1024, &s), VOK_OK);
  held.push_back(s);
  const auto& so = *reinterpret_cast<const VokByteStreamOps*>(s->ops);
  uint32_t end = 0, done = 0;
  ASSERT_EQ(so.get_end(s, &end), VOK_OK);
  EXPECT_EQ(end, bytes.size());
  Bytes got(3000);
  // This read leaves the stream at position 100, so the next one covers bytes 100 to 3099. That
  // span starts inside what may already be buffered and ends well past it, which is where a seam
  // between the two would lose or repeat bytes.
  ASSERT_EQ(so.read(s, got.data(), 100, &done), VOK_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, bytes.begin()));
  ASSERT_EQ(so.read(s, got.data(), 3000, &done), VOK_OK);  // more than the buffer holds
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 100));
  ASSERT_EQ(so.set_position(s, 5000), VOK_OK);
  // From 5000 there are 1044 bytes left of the 6044. The read gives those and reports the end,
  // although 2000 were asked for.
  EXPECT_EQ(so.read(s, got.data(), 2000, &done), VOK_S_END);
  ASSERT_EQ(done, bytes.size() - 5000);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + done, bytes.begin() + 5000));
  // One past the end is refused. Reading and positioning thus differ: a read may ask for more than
  // there is, a position may not lie beyond the last byte's end.
  EXPECT_EQ(so.set_position(s, uint32_t(bytes.size()) + 1), VOK_S_BADPOSITION);
  uint32_t wrote = 9;
  EXPECT_NE(so.write(s, got.data(), 4, &wrote), VOK_OK);
  EXPECT_EQ(wrote, 0u);

  // Missing files, folders and FIFOs (whose opening would wait forever).
  ASSERT_TRUE(win::test::make_host_fifo((host_dir / "pipe").string().c_str()));
  const std::string fifo = host_test::win_path(host_dir / "pipe");
  EXPECT_EQ(vok_error_code(ao.open_file(fa, (host_test::win_path(host_dir) + "\\gone.snd").c_str(), 1)), 2);
  EXPECT_EQ(ao.open_file(fa, host_test::win_path(host_dir).c_str(), 1), VOK_E_BADARG);
  EXPECT_EQ(ao.open_file(fa, fifo.c_str(), 1), VOK_E_BADARG);
  // The good open made earlier is gone as well: once a later open_file has failed, the object has
  // no current file. The stream taken from it before is in `held`, so reusing the variable is
  // harmless.
  EXPECT_EQ(ao.stream_from_file(fa, 1024, &s), VOK_S_NOTOPEN) << "a failed open leaves nothing open";
  VokInterface* m = reinterpret_cast<VokInterface*>(&m);
  // The services answer 8013 for a pipe while the file-access class answers a bad argument for the
  // same path. Both have to refuse before opening it, or the test would hang here instead of
  // failing.
  EXPECT_EQ(vok_error_code(sv().media_from_file(services, fifo.c_str(), &m)), 8013);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(nm().identify_format(names, fifo.c_str(), nullptr, 1, &count, ids), VOK_E_BADARG);
  EXPECT_EQ(count, 0u);
}

// Positions past 2 GB are reached too (a sparse file: nothing is written
// before its last bytes).
TEST_F(ViewerServicesObject, FileStreamsReadPastTwoGigabytes) {
  const std::filesystem::path big = host_dir / "big.snd";
  // 3 GB is above the largest signed 32-bit number, 2147483647, and still fits an unsigned one. A
  // position kept as a signed int on its way to the file would turn negative.
  const uint32_t tail_at = 0xC0000000u;
  {
    // The block closes the stream before the component opens the file, so that the last bytes are
    // written and the size is final.
    std::ofstream out(big, std::ios::binary);
    out.seekp(std::streamoff(tail_at));
    out.write("tail", 4);
    ASSERT_TRUE(out.good());
  }
  VokInterface* fa = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokFileAccess, &IID_IVokFileAccess, &fa),
            VOK_OK);
  held.push_back(fa);
  const auto& ao = *reinterpret_cast<const VwFileAccessOps*>(fa->ops);
  ASSERT_EQ(ao.open_file(fa, host_test::win_path(big).c_str(), 1), VOK_OK);
  VokInterface* s = nullptr;
  ASSERT_EQ(ao.stream_from_file(fa, 1024, &s), VOK_OK);
  held.push_back(s);
  const auto& so = *reinterpret_cast<const VokByteStreamOps*>(s->ops);
  uint32_t end = 0, done = 0;
  ASSERT_EQ(so.get_end(s, &end), VOK_OK);
  EXPECT_EQ(end, tail_at + 4);
  for (uint32_t buffered : {2u, 8u}) {  // through the buffer and past it
    SCOPED_TRACE(buffered);
    // With 2 the read starts inside "tail" and gives "il". With 8 it starts four bytes before it,
    // in the unwritten stretch, and gives four zeros and then "tail". Either way the last two
    // bytes read are "il".
    ASSERT_EQ(so.set_position(s, tail_at + 4 - buffered), VOK_OK);
    char got[8] = {};
    ASSERT_EQ(so.read(s, got, buffered, &done), VOK_OK);
    ASSERT_EQ(done, buffered);
    EXPECT_EQ(std::string(got + buffered - 2, 2), "il");
  }
  std::filesystem::remove(big);
}

// A drop block of names, as the desktop hands one over.
win::HGLOBAL drop_block(const std::vector<std::string>& names, uint32_t offset = 20) {
  // The block starts with 20 header bytes whose first field says where the names begin. Only its
  // low byte is written, so an offset has to be below 256. The names follow, each with its
  // terminator, and one more zero closes the list. The caller frees the block.
  Bytes b(20, 0);
  b[0] = uint8_t(offset);
  for (const std::string& n : names) b.insert(b.end(), n.c_str(), n.c_str() + n.size() + 1);
  b.push_back(0);
  return mem_new_copy(b.data(), uint32_t(b.size()));
}

// Counts and names the files of a drop block made by hand. The limit is 260 characters, which with
// the terminator just fills the caller's 261 bytes; one name lies on the limit and one is a
// character over it.
TEST_F(ViewerComponent, DroppedFilesAreCountedAndNamedWhole) {
  VokInterface* drop = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokDropServices, &drop),
            VOK_OK);
  held.push_back(drop);
  const auto& d = *reinterpret_cast<const VwDropServicesOps*>(drop->ops);
  const std::string longest(260, 'n'), longer(261, 'n');
  const win::HGLOBAL files = drop_block({"C:\\pictures\\a.bmp", "D:\\b c.wav", longest, longer});
  uint32_t count = 0;
  ASSERT_EQ(d.dropped_file_count(drop, files.v, &count), VOK_OK);
  EXPECT_EQ(count, 4u);
  char name[261];
  ASSERT_EQ(d.dropped_file_name(drop, files.v, 1, name), VOK_OK);
  EXPECT_STREQ(name, "D:\\b c.wav");
  ASSERT_EQ(d.dropped_file_name(drop, files.v, 2, name), VOK_OK);
  EXPECT_EQ(std::string(name), longest);
  // A name too long for the buffer is not cut into another file's name.
  EXPECT_EQ(d.dropped_file_name(drop, files.v, 3, name), VOK_E_BADARG);
  EXPECT_STREQ(name, "");
  // Four files have the indexes 0 to 3, so 4 is past the last and gets the same answer as a name
  // that does not fit.
  EXPECT_EQ(d.dropped_file_name(drop, files.v, 4, name), VOK_E_BADARG);
  mem_free(files);
  // A block whose names would start past its end is no drop block.
  const win::HGLOBAL bad = drop_block({"a"}, 200);
  // The block is 23 bytes long and claims that its names start at 200. The offset has to be
  // checked against the block's size before anything is read there, and the count must come back
  // as 0.
  EXPECT_EQ(vok_error_code(d.dropped_file_count(drop, bad.v, &count)), 8013);
  EXPECT_EQ(count, 0u);
  mem_free(bad);
  VwFormatRecord r{};
  EXPECT_EQ(nm().format_id(names, "kVokCfFormat_DraggedFiles", &r), VOK_OK);
}

// A drop target of the test's own: what each drag step was given.
struct RecordingTarget {
  // Has to stay the first member: the address of this object is passed as an interface, and
  // callers find the function table at its start. Reordering the fields would send their calls
  // through something else.
  const VwDropTargetOps* ops;
  // Starts at 1 for the test's own hold. The object lives on the stack and its release function
  // only counts down, so the count shows who holds the target without ever deleting it. `drop` and
  // `names_iface` must be set before a drop arrives, as read() uses both.
  uint32_t refs = 1;
  std::vector<std::string> steps{};
  std::vector<std::string> names{};  // of the data object, read at the drop
  VwPoint at{};
  VokInterface* drop = nullptr;  // the drop services that read the names
  VokInterface* names_iface = nullptr;
  static RecordingTarget* of(VokInterface* i) { return reinterpret_cast<RecordingTarget*>(i); }
  // The data object's dropped files, read as the program reads them.
  void read(VokInterface* data) {
    const auto& mo = *reinterpret_cast<const VwMediaObjectOps*>(data->ops);
    VokInterface* e = nullptr;
    ASSERT_EQ(mo.enum_formats(data, 1, &e), VOK_OK);
    VwFormatRecord r{};
    uint32_t fetched = 0;
    ASSERT_EQ(reinterpret_cast<const VwFormatEnumOps*>(e->ops)->next(e, 1, &r, &fetched), VOK_OK);
    // Released at once, since this object has no list like the fixture's `held` to do it later.
    vok_unk_release(e);
    char format[64] = "";
    ASSERT_EQ(reinterpret_cast<const VwFormatNamesOps*>(names_iface->ops)
                  ->name_of_format(names_iface, r.format_id, sizeof format, format),
              VOK_OK);
    EXPECT_STREQ(format, "kVokCfFormat_DraggedFiles");
    uint32_t medium = 0, count = 0;
    ASSERT_EQ(mo.get_format_data(data, &r, &medium), VOK_OK);
    const auto& d = *reinterpret_cast<const VwDropServicesOps*>(drop->ops);
    ASSERT_EQ(d.dropped_file_count(drop, medium, &count), VOK_OK);
    for (uint32_t i = 0; i < count; ++i) {
      char name[261];
      ASSERT_EQ(d.dropped_file_name(drop, medium, i, name), VOK_OK);
      names.emplace_back(name);
    }
    // The block that came out of the data object belongs to the caller, who has to free it after
    // the names are copied out.
    mem_free(win::HGLOBAL(medium));
  }
};
const VwDropTargetOps kRecordingOps = {
    {[](VokInterface*, const VokIID*, VokInterface** out) {
       *out = nullptr;
       // No other interface is offered, and the output is cleared as a refusal should. The
       // component therefore has to work with the target interface it was given directly.
       return VOK_E_NOIFACE;
     },
     [](VokInterface* self) { return ++RecordingTarget::of(self)->refs; },
     [](VokInterface* self) { return --RecordingTarget::of(self)->refs; }},
    [](VokInterface* self, VokInterface* data, uint32_t keys, VwPoint at, uint32_t* effect) {
      // The step text records whether a data object came with the call, so one string comparison
      // in the test covers the order of steps, the key state and the presence of the data.
      RecordingTarget::of(self)->steps.push_back("enter " + std::to_string(keys) + (data ? " data" : ""));
      RecordingTarget::of(self)->at = at;
      *effect = 1;
      return VOK_OK;
    },
    [](VokInterface* self, uint32_t keys, VwPoint, uint32_t* effect) {
      RecordingTarget::of(self)->steps.push_back("over " + std::to_string(keys));
      *effect = 1;
      return VOK_OK;
    },
    [](VokInterface* self) {
      RecordingTarget::of(self)->steps.push_back("leave");
      return VOK_OK;
    },
    [](VokInterface* self, VokInterface* data, uint32_t, VwPoint, uint32_t* effect) {
      // Noted before the names are read, so that a failed read still leaves the step in the list
      // and the cause is easier to see. The reading is done inside the drop call, while the data
      // object is at hand.
      RecordingTarget::of(self)->steps.push_back("drop");
      RecordingTarget::of(self)->read(data);
      *effect = 1;
      return VOK_OK;
    }};

// Slots 3 and 4: a registered window's dropped files reach its target as
// one drag at the drop point, with a data object offering them as dragged
// files; a second registration is refused; revoked, or with the window
// gone, the target is let go of and the window's drops reach it no more.
TEST_F(ViewerComponent, RegisteredWindowsHandTheirDroppedFilesToTheirTargets) {
  VokInterface* drop = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokDropServices, &drop),
            VOK_OK);
  held.push_back(drop);
  const auto& d = *reinterpret_cast<const VwDropServicesOps*>(drop->ops);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ViewerDropWindow";
  win::RegisterClassA(&wc);
  auto window = [] {
    return win::CreateWindowExA(0, "ViewerDropWindow", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 100, 50, 200,
                                100, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  };
  const win::HWND w = window();
  RecordingTarget target{&kRecordingOps};
  target.drop = drop;
  target.names_iface = names;
  auto* t = reinterpret_cast<VokInterface*>(&target);
  ASSERT_EQ(d.register_target(drop, w.v, t), VOK_OK);
  // One reference is the test's and one the registration's. The refused second registration must
  // not keep another, or the count would not fall back to 1 when the target is revoked.
  EXPECT_EQ(target.refs, 2u) << "held while registered";
  EXPECT_EQ(d.register_target(drop, w.v, t), VOK_E_BUSY);
  std::ofstream(host_dir / "a.png") << "x";
  std::ofstream(host_dir / "b c.wav") << "x";
  win::test::drop_files(w, 130, 70, {(host_dir / "a.png").string(), (host_dir / "b c.wav").string()});
  // The drop arrives as a window message, so nothing reaches the target until the messages are
  // pumped.
  win::test::pump_messages();
  EXPECT_EQ(target.steps, (std::vector<std::string>{"enter 0 data", "over 0", "drop"}));
  // The point is passed on as it was given to the drop, 130 and 70, and not made relative to the
  // window, whose corner is at 100, 50.
  EXPECT_EQ(target.at.x, 130);
  EXPECT_EQ(target.at.y, 70);
  ASSERT_EQ(target.names.size(), 2u);
  EXPECT_NE(target.names[0].find("a.png"), std::string::npos) << target.names[0];
  EXPECT_NE(target.names[1].find("b c.wav"), std::string::npos) << target.names[1];

  ASSERT_EQ(d.revoke_target(drop, w.v), VOK_OK);
  EXPECT_EQ(target.refs, 1u);
  EXPECT_EQ(d.revoke_target(drop, w.v), VOK_E_BADARG);
  // Cleared so that a step arriving after the revocation would stand out. Messages are pumped
  // again, since without that the list would stay empty for the wrong reason.
  target.steps.clear();
  win::test::drop_files(w, 130, 70, {(host_dir / "a.png").string()});
  win::test::pump_messages();
  EXPECT_TRUE(target.steps.empty());
  win::DestroyWindow(w);

  // A window destroyed while registered takes its registration with it.
  const win::HWND gone = window();
  ASSERT_EQ(d.register_target(drop, gone.v, t), VOK_OK);
  win::DestroyWindow(gone);
  // Destroying the window is enough to drop the reference. A revoke afterwards finds no
  // registration and answers a bad argument, as a second revoke does.
  EXPECT_EQ(target.refs, 1u);
  EXPECT_EQ(d.revoke_target(drop, gone.v), VOK_E_BADARG);
  EXPECT_EQ(d.register_target(drop, 0, t), VOK_E_BADARG);
}

// The host stopped with a window still registered unloads the component:
// the window has its own procedure back (no message may reach the
// unloaded file) and the target is let go of.
TEST_F(ViewerComponent, AnUnloadedComponentGivesItsWindowsTheirOwnProceduresBack) {
  // Not put in `held`: the interfaces have to be released by hand below, before the host stops,
  // and TearDown must not release them again.
  VokInterface* drop = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokDropServices, &drop),
            VOK_OK);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ViewerUnloadWindow";
  win::RegisterClassA(&wc);
  const win::HWND w =
      win::CreateWindowExA(0, "ViewerUnloadWindow", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0, 50, 50,
                           win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  // Taken before registering, because registering puts the component's own procedure in front of
  // it. This is the value that has to be back after the unload.
  const win::LONG_PTR own = win::GetWindowLongPtrA(w, win::GWLP_WNDPROC);
  RecordingTarget target{&kRecordingOps};
  ASSERT_EQ(reinterpret_cast<const VwDropServicesOps*>(drop->ops)->register_target(
                drop, w.v, reinterpret_cast<VokInterface*>(&target)),
            VOK_OK);
  vok_unk_release(drop);
  vok_unk_release(names);
  vok_unk_release(translate);
  // Set to null so that TearDown skips them. Their code is gone once the host has stopped, and a
  // second release would call into it.
  names = translate = nullptr;
  vok_host_stop();
  EXPECT_EQ(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC), own);
  EXPECT_EQ(target.refs, 1u);
  std::ofstream(host_dir / "a.png") << "x";
  // A drop after the unload is the real trial: a window still pointing at the component's
  // procedure would run code that is no longer there when this message is pumped.
  win::test::drop_files(w, 10, 10, {(host_dir / "a.png").string()});
  win::test::pump_messages();
  EXPECT_TRUE(target.steps.empty());
  win::DestroyWindow(w);
}

// A 2 x 2 bitmap file of 24 bits: red and green on top, blue and white below.
Bytes four_colours_bmp() {
  // 54 header bytes and two rows of 8 bytes give 70, the figure the property test expects as
  // "size". Two pixels of 3 bytes take 6, and rows of a bitmap file are padded to a multiple of
  // four.
  Bytes b(54 + 16, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, uint32_t(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 2, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  // Rows bottom-up, blue green red, each padded to 8 bytes.
  const uint8_t rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  std::memcpy(&b[54], rows, sizeof rows);
  return b;
}

// A memory device context over a 32-bit section, filled with black.
struct Canvas {
  // The bitmap that was selected at first is kept, because it has to be put back before ours can
  // be deleted. The destructor therefore goes in order: restore, delete the bitmap, delete the
  // context.
  win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  explicit Canvas(int side) : Canvas(side, side) {}
  Canvas(int w, int h) {
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    // A negative height stores the rows from the top down, so y counts downwards in the section as
    // it does in the drawing calls.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    old = win::SelectObject(dc, bitmap);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) win::SetPixel(dc, x, y, 0);
  }
  ~Canvas() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
  // Colours are compared as 0x00BBGGRR, red in the lowest byte, so red reads 0x0000FF and blue
  // 0xFF0000. The mask drops the top byte, which is no part of the colour.
  win::COLORREF at(int x, int y) const { return win::GetPixel(dc, x, y) & 0xFFFFFF; }
};

// The clipboard's metafile picture through ClipboardMedia: the media
// object keeps the picture's mapping mode, extents and metafile, so that
// what it hands out still plays after the clipboard has changed and its
// metafile is gone; FreeData deletes the metafile it made with the block.
TEST_F(ViewerComponent, TheClipboardsMetafilePictureOutlivesTheClipboard) {
  const win::HDC rec = win::CreateMetaFileA(nullptr);
  const win::HBRUSH red = win::CreateSolidBrush(0x0000FF);
  win::SelectObject(rec, red);
  // Without a pen no outline is drawn and the box ends one pixel earlier, so this rectangle fills
  // 10 to 19 across and 0 to 9 down. The pixels checked later, at 15, 5 and 5, 5, lie clearly
  // inside and outside it.
  win::SelectObject(rec, win::GetStockObject(win::NULL_PEN));
  win::Rectangle(rec, 10, 0, 21, 11);
  const win::HMETAFILE mf = win::CloseMetaFile(rec);
  win::DeleteObject(red);
  const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, sizeof(win::METAFILEPICT));
  auto* pict = static_cast<win::METAFILEPICT*>(win::GlobalLock(block));
  pict->mm = 8;  // anisotropic
  pict->xExt = 1200;
  pict->yExt = 800;
  pict->hMF = mf;
  win::GlobalUnlock(block);
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  // A successful call hands the block to the clipboard, so the test does not free it. The metafile
  // inside is known to the block by handle only, which is why copying the block alone would not
  // preserve the picture.
  ASSERT_TRUE(win::SetClipboardData(win::CF_METAFILEPICT, block));
  win::CloseClipboard();

  VokInterface* drop = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokDropServices, &drop),
            VOK_OK);
  held.push_back(drop);
  VokInterface* media = nullptr;
  ASSERT_EQ(reinterpret_cast<const VwDropServicesOps*>(drop->ops)->clipboard_media(drop, &media), VOK_OK);
  held.push_back(media);
  // The clipboard is emptied and the metafile it held deleted.
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  win::CloseClipboard();
  win::DeleteMetaFile(mf);
  // Confirms that the first metafile really is gone. Otherwise a media object that had merely kept
  // the old handle would pass the drawing check below.
  ASSERT_EQ(win::GetMetaFileBitsEx(mf, 0, nullptr), 0u);

  const auto& mo = *reinterpret_cast<const VwMediaObjectOps*>(media->ops);
  VokInterface* formats = nullptr;
  ASSERT_EQ(mo.enum_formats(media, 1, &formats), VOK_OK);
  VwFormatRecord r{};
  uint32_t fetched = 0;
  ASSERT_EQ(reinterpret_cast<const VwFormatEnumOps*>(formats->ops)->next(formats, 1, &r, &fetched), VOK_OK);
  vok_unk_release(formats);
  EXPECT_EQ(r.format_id, record("kVokCfFormat_MetafilePict").format_id);
  uint32_t handle = 0;
  ASSERT_EQ(mo.get_format_data(media, &r, &handle), VOK_OK);
  const auto* got = static_cast<const win::METAFILEPICT*>(win::GlobalLock(win::HGLOBAL(handle)));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->mm, 8);
  EXPECT_EQ(got->xExt, 1200);
  EXPECT_EQ(got->yExt, 800);
  // The handle is read while the block is locked. It stays usable until free_data, which must
  // delete it together with the block.
  const win::HMETAFILE copy = got->hMF;
  win::GlobalUnlock(win::HGLOBAL(handle));
  Canvas canvas(30, 15);
  ASSERT_TRUE(win::PlayMetaFile(canvas.dc, copy));
  EXPECT_EQ(canvas.at(15, 5), 0x0000FFu) << "the box is drawn";
  EXPECT_EQ(canvas.at(5, 5), 0u);
  ASSERT_EQ(tr().free_data(translate, handle), VOK_OK);
  EXPECT_EQ(win::GetMetaFileBitsEx(copy, 0, nullptr), 0u) << "the metafile went with the block";
}

// Adds the symbol dictionary and helpers that bind a viewer to an asset instance. The dictionary
// is started before the component and shut down after it, so property names can be looked up for
// as long as the services run. Shutting it down first clears whatever an earlier test may have
// left.
struct ViewerMedia : ViewerServicesObject {
  // Property names travel as symbols of the program's dictionary.
  void SetUp() override {
    sd_shutdown();
    ASSERT_EQ(sd_init(), 0);
    ViewerServicesObject::SetUp();
  }
  void TearDown() override {
    ViewerServicesObject::TearDown();
    sd_shutdown();
  }
  // The viewer medium of a file, bound to an asset instance as the media
  // elements bind it.
  VokResult viewer_of_file(const char* name, const Bytes& bytes, AssetInstance* instance, char* type) {
    // Goes from file to medium to viewer to asset instance, and each step holds what it needs from
    // the one before: the medium is released once the viewer exists, the viewer once it is
    // attached. `type` must have room for 16 bytes. The first failing result is returned with
    // nothing left to release.
    VokInterface* m = nullptr;
    VokResult r = sv().media_from_file(services, put_file(name, bytes).c_str(), &m);
    if (r != VOK_OK) return r;
    VokInterface* viewer = nullptr;
    r = sv().create_viewer(services, m, type, 16, &viewer);
    vok_unk_release(m);
    if (r != VOK_OK) return r;
    r = viewer_attach_asset(instance, viewer);
    vok_unk_release(viewer);
    return r;
  }
  static std::string prop(AssetInstance& instance, const char* name) {
    // "(none)" stands for a property the medium does not have, so a test can tell that from one
    // whose text is empty. The text is copied out before the value is freed.
    ExprValue v;
    ev_init_value(&v);
    if (instance.get_prop(symdict_intern(name, 1), &v) != VOK_OK) return "(none)";
    std::string text = ev_value_as_text(&v);
    ev_free_value(&v);
    return text;
  }
};

TEST_F(ViewerMedia, PicturesAnswerTheirPropertiesAndDrawScaledThroughContexts) {
  AssetInstance picture;
  char type[16] = "x";
  ASSERT_EQ(viewer_of_file("four.bmp", four_colours_bmp(), &picture, type), VOK_OK);
  EXPECT_STREQ(type, "Image");
  EXPECT_EQ(prop(picture, "format"), "kVokCfFormat_BMP");
  EXPECT_EQ(prop(picture, "size"), "70");
  EXPECT_EQ(prop(picture, "colorDepth"), "24");
  EXPECT_EQ(prop(picture, "sampleRate"), "(none)");
  int32_t natural[4] = {};
  ASSERT_EQ(picture.natural_rect(natural), VOK_OK);
  // A picture's own rectangle runs left, top, right, bottom, as does a thumbnail's. The sprite's
  // place below runs top, left, bottom, right. The squares used here would hide a mix-up, so take
  // care when changing the sizes.
  EXPECT_EQ(std::vector<int32_t>(natural, natural + 4), (std::vector<int32_t>{0, 0, 2, 2}));

  // A sprite actor placed over 4 x 4 pixels draws each pixel twice as large.
  Canvas canvas(4);
  VokInterface* gc = nullptr;
  ASSERT_EQ(vok_create_draw_context(canvas.dc.v, 0, &gc), VOK_OK);
  VokInterface* actor = nullptr;
  ASSERT_EQ(picture.new_actor(&actor), VOK_OK);
  const auto& ao = *reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
  SpriteDrawInfo info{};
  const int32_t place[4] = {0, 0, 4, 4};  // top, left, bottom, right
  std::memcpy(info.rect, place, sizeof place);
  // The actor is given its place before it is asked to draw or to test a point, and the same
  // `info` is passed to all three calls.
  ASSERT_EQ(ao.update_draw_info(actor, &info, nullptr), VOK_OK);
  const SpritePlayState state{1, 1};
  ASSERT_EQ(ao.draw(actor, &info, &state, gc), VOK_OK);
  const win::COLORREF red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF;
  // Each source pixel covers a block of 2 by 2, so 0, 0 and 1, 1 are both the red top left. The
  // others sample the remaining blocks, which would expose a picture drawn upside down or with red
  // and blue exchanged.
  EXPECT_EQ(canvas.at(0, 0), red);
  EXPECT_EQ(canvas.at(1, 1), red);
  EXPECT_EQ(canvas.at(3, 0), green);
  EXPECT_EQ(canvas.at(0, 3), blue);
  EXPECT_EQ(canvas.at(2, 2), white);
  const VokPoint on{3, 3};
  int32_t hit = 0;
  ASSERT_EQ(ao.hit_test(actor, &info, &on, &hit), VOK_OK);
  EXPECT_EQ(hit, 1);
  // The far edges are exclusive: 3 is the last coordinate inside a place of 0 to 4, and 4 is the
  // first one outside.
  const VokPoint off{4, 0};
  ASSERT_EQ(ao.hit_test(actor, &info, &off, &hit), VOK_OK);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(picture.free_actor(actor), 0);

  // A thumbnail at its own size (left, top, right, bottom) in one corner.
  Canvas small(4);
  VokInterface* gc2 = nullptr;
  ASSERT_EQ(vok_create_draw_context(small.dc.v, 0, &gc2), VOK_OK);
  const int32_t corner[4] = {2, 2, 4, 4};
  ASSERT_EQ(picture.draw_thumbnail(gc2, corner), VOK_OK);
  EXPECT_EQ(small.at(1, 1), 0u) << "outside the rectangle nothing is drawn";
  EXPECT_EQ(small.at(2, 2), red);
  EXPECT_EQ(small.at(3, 3), white);
  vok_unk_release(gc2);
  vok_unk_release(gc);
}

// A sprite placed over a span wider than an int holds: the point's place
// in the picture is still found inside it.
TEST_F(ViewerMedia, HitTestsOverTheWidestPlacesStayInsideThePicture) {
  AssetInstance picture;
  char type[16] = "";
  ASSERT_EQ(viewer_of_file("four.bmp", four_colours_bmp(), &picture, type), VOK_OK);
  VokInterface* actor = nullptr;
  ASSERT_EQ(picture.new_actor(&actor), VOK_OK);
  const auto& ao = *reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
  SpriteDrawInfo info{};
  // The span is 4294967295, twice what a signed 32-bit number holds, so subtracting the edges in
  // 32 bits would overflow. The last point tried is 4294967294 from the edge; scaled to a picture
  // two pixels wide it must land in pixel 1, not in a pixel 2 that does not exist.
  const int32_t place[4] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};  // top, left, bottom, right
  std::memcpy(info.rect, place, sizeof place);
  for (const VokPoint& p :
       {VokPoint{0, 0}, VokPoint{INT32_MIN, INT32_MIN}, VokPoint{INT32_MAX - 1, INT32_MAX - 1}}) {
    int32_t hit = 0;
    ASSERT_EQ(ao.hit_test(actor, &info, &p, &hit), VOK_OK);
    EXPECT_EQ(hit, 1);
  }
  EXPECT_EQ(picture.free_actor(actor), 0);
}

TEST_F(ViewerMedia, SoundsAnswerTheirPropertiesAndKeepTheirPlaySettings) {
  AssetInstance sound;
  char type[16] = "x";
  ASSERT_EQ(viewer_of_file("tone.wav", wave(300), &sound, type), VOK_OK);
  EXPECT_STREQ(type, "Sound");
  const std::pair<const char*, const char*> expected[] = {
      {"format", "kVokCfFormat_WAVE"}, {"size", "644"},       {"channelCount", "1"}, {"sampleSize", "16"},
      {"sampleRate", "8000"},          {"dataRate", "16000"}, {"playRate", "100"},   {"playCount", "1"},
      {"colorDepth", "(none)"}};
  // A sound answers for the properties of sounds and has none of a picture's, just as the picture
  // above has no sample rate.
  for (const auto& [name, value] : expected) EXPECT_EQ(prop(sound, name), value) << name;
  ExprValue v;
  ev_set_integer(3, &v);
  ASSERT_EQ(sound.set_prop(symdict_intern("playCount", 1), &v), VOK_OK);
  EXPECT_EQ(prop(sound, "playCount"), "3");
  // A rate of 0 is refused and the old 100 stays, whereas a play count of 0 is accepted elsewhere
  // and means playing until stopped. The sample rate belongs to the data and cannot be set.
  ev_set_integer(0, &v);
  EXPECT_NE(sound.set_prop(symdict_intern("playRate", 1), &v), VOK_OK);
  EXPECT_NE(sound.set_prop(symdict_intern("sampleRate", 1), &v), VOK_OK);
  EXPECT_EQ(prop(sound, "playRate"), "100");
}

// Files as users bring them, made by ImageMagick, read by their content,
// made viewer media and drawn at their own size into a 32-bit bitmap:
// what ImageMagick decodes (laid over white), lossless ones exactly.
TEST_F(ViewerMedia, MadePicturesDrawAsImageMagickDecodesThem) {
  const struct {
    const char* file;
    const char* make;
    const char* format;
    int tolerance;
  } cases[] = {
      {"alpha.png",
       "-size 40x30 gradient:red-blue ( -size 40x30 gradient:white-black ) -alpha off -compose copy_opacity "
       "-composite",
       // Laid over white from 8-bit alpha, against ImageMagick's 16-bit blend.
       "kVokCfFormat_PNG", 2},
      {"photo.jpg", "-size 40x30 gradient:orange-teal -quality 90", "kVokCfFormat_JPEG", 2},
      {"runs.bmp", "-size 40x30 gradient:yellow-navy -colors 60 -type palette -compress RLE",
       "kVokCfFormat_BMP", 0},
      {"circle.gif", "-size 40x30 xc:none -fill red -draw 'circle 20,15 20,3'", "kVokCfFormat_GIF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path file = host_dir / c.file, ref = host_dir / (std::string(c.file) + ".rgb");
    std::string make = std::string(Q5_CONVERT) + " " + c.make + " '" + file.string() + "'";
    // The commands go through a shell, where bare parentheses have a meaning of their own. After a
    // replacement the parenthesis follows a backslash instead of a space, so the pattern no longer
    // matches it and the loop ends.
    for (size_t at; (at = make.find(" ( ")) != std::string::npos;) make.replace(at, 3, " \\( ");
    for (size_t at; (at = make.find(" ) ")) != std::string::npos;) make.replace(at, 3, " \\) ");
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // The first frame is laid over white and written as bare bytes, three to a pixel in red,
    // green, blue order. At 40 by 30 that makes 3600, which is checked before the comparison
    // indexes into them.
    const std::string decode = std::string(Q5_CONVERT) + " '" + file.string() +
                               "[0]' -background white -flatten -depth 8 'rgb:" + ref.string() + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
    std::ifstream in(ref, std::ios::binary);
    const Bytes want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(want.size(), 40u * 30 * 3);

    std::ifstream source(file, std::ios::binary);
    // Read in full before viewer_of_file is called, because that writes the same bytes to the same
    // path again.
    const Bytes bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    AssetInstance picture;
    char type[16] = "";
    ASSERT_EQ(viewer_of_file(c.file, bytes, &picture, type), VOK_OK);
    EXPECT_EQ(prop(picture, "format"), c.format);
    int32_t natural[4] = {};
    ASSERT_EQ(picture.natural_rect(natural), VOK_OK);
    ASSERT_EQ(natural[2], 40);
    ASSERT_EQ(natural[3], 30);
    Canvas canvas(40, 30);
    VokInterface* gc = nullptr;
    ASSERT_EQ(vok_create_draw_context(canvas.dc.v, 0, &gc), VOK_OK);
    EXPECT_EQ(picture.draw_thumbnail(gc, natural), VOK_OK);
    vok_unk_release(gc);
    int worst = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // Red is the lowest byte of the colour and the first of the three reference bytes, so
        // shifting by 8 * k lines channel k up with w[k]. The largest difference over the whole
        // picture is kept and compared once, not pixel by pixel.
        const win::COLORREF got = canvas.at(x, y);
        const uint8_t* w = &want[size_t(y * 40 + x) * 3];
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, std::abs(int((got >> (8 * k)) & 0xFF) - int(w[k])));
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// A placeable metafile of 200 x 100 units (100 x 50 pixels) whose right
// half is red, drawn into 4 x 4 pixels: played at that size.
TEST_F(ViewerMedia, MetafilesAreDrawnAtTheSizeAskedFor) {
  const win::HDC rec = win::CreateMetaFileA(nullptr);
  const win::HBRUSH red = win::CreateSolidBrush(0x0000FF);
  win::SelectObject(rec, red);
  win::SelectObject(rec, win::GetStockObject(win::NULL_PEN));
  // With no pen the box fills 100 to 199 across and 0 to 99 down, the right half of the 200 by 100
  // units.
  win::Rectangle(rec, 100, 0, 201, 101);
  const win::HMETAFILE mf = win::CloseMetaFile(rec);
  win::DeleteObject(red);
  // Called without a buffer, the function answers the size it needs. The 22 bytes in front are
  // room for the header that makes the metafile placeable, of which the test fills the first 16
  // and leaves the rest 0.
  Bytes wmf(22 + win::GetMetaFileBitsEx(mf, 0, nullptr), 0);
  win::GetMetaFileBitsEx(mf, win::UINT(wmf.size() - 22), &wmf[22]);
  win::DeleteMetaFile(mf);
  const uint8_t head[16] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 200, 0, 100, 0, 192, 0};
  std::memcpy(wmf.data(), head, sizeof head);
  AssetInstance picture;
  char type[16] = "x";
  ASSERT_EQ(viewer_of_file("half.wmf", wmf, &picture, type), VOK_OK);
  EXPECT_EQ(prop(picture, "format"), "kVokCfFormat_WMF");
  int32_t natural[4] = {};
  ASSERT_EQ(picture.natural_rect(natural), VOK_OK);
  EXPECT_EQ(std::vector<int32_t>(natural, natural + 4), (std::vector<int32_t>{0, 0, 100, 50}));
  Canvas canvas(4);
  VokInterface* gc = nullptr;
  ASSERT_EQ(vok_create_draw_context(canvas.dc.v, 0, &gc), VOK_OK);
  const int32_t all[4] = {0, 0, 4, 4};
  ASSERT_EQ(picture.draw_thumbnail(gc, all), VOK_OK);
  // The canvas starts black and the metafile draws nothing on its left half, so white here shows
  // that the picture is laid over white. Red starting at column 2 of 4 shows that the playing was
  // scaled to the rectangle.
  EXPECT_EQ(canvas.at(1, 1), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(2, 1), 0x0000FFu);
  EXPECT_EQ(canvas.at(2, 2), 0x0000FFu);
  vok_unk_release(gc);
}

// An empty medium, or one not of this component, makes no viewer.
TEST_F(ViewerMedia, OnlyMediaThatWereReadMakeViewers) {
  char type[16] = "x";
  // Both outputs start with values that are not empty, so the checks prove that a refusal clears
  // the viewer and the type text.
  VokInterface* viewer = reinterpret_cast<VokInterface*>(&viewer);
  EXPECT_EQ(vok_error_code(sv().create_viewer(services, new_media(), type, sizeof type, &viewer)), 8013);
  EXPECT_EQ(viewer, nullptr);
  EXPECT_STREQ(type, "");
  // The services object itself is passed in place of a medium. It is a good interface of another
  // kind, so the call has to find out what it was given before using it.
  EXPECT_NE(sv().create_viewer(services, services, type, sizeof type, &viewer), VOK_OK);
  EXPECT_EQ(viewer, nullptr);
}

// A medium's viewers draw the picture it holds now: each of two viewers of
// one medium draws it whole, and a picture read into the medium since
// replaces the one read before.
TEST_F(ViewerMedia, EachViewerDrawsThePictureItsMediumHolds) {
  VokInterface* m = nullptr;
  ASSERT_EQ(sv().media_from_file(services, put_file("four.bmp", four_colours_bmp()).c_str(), &m), VOK_OK);
  held.push_back(m);
  // The colour at the top left of the picture a new viewer of `m` draws.
  auto drawn = [&](win::COLORREF* corner, win::COLORREF* below) {
    // Each call makes a viewer of its own and lets it go at the end, so nothing drawn for one is
    // kept for the next. If a step fails the outputs keep the caller's 0, black, which matches
    // none of the expected colours.
    char type[16] = "";
    VokInterface* viewer = nullptr;
    ASSERT_EQ(sv().create_viewer(services, m, type, sizeof type, &viewer), VOK_OK);
    AssetInstance picture;
    ASSERT_EQ(viewer_attach_asset(&picture, viewer), VOK_OK);
    vok_unk_release(viewer);
    Canvas canvas(2);
    VokInterface* gc = nullptr;
    ASSERT_EQ(vok_create_draw_context(canvas.dc.v, 0, &gc), VOK_OK);
    const int32_t all[4] = {0, 0, 2, 2};
    EXPECT_EQ(picture.draw_thumbnail(gc, all), VOK_OK);
    vok_unk_release(gc);
    *corner = canvas.at(0, 0);
    *below = canvas.at(0, 1);
  };
  const win::COLORREF red = 0x0000FF, blue = 0xFF0000, white = 0xFFFFFF;
  // The second round would fail if the first viewer had taken the picture out of the medium
  // instead of sharing it.
  for (int i = 0; i < 2; ++i) {
    win::COLORREF corner = 0, below = 0;
    drawn(&corner, &below);
    EXPECT_EQ(corner, red) << "viewer " << i;
    EXPECT_EQ(below, blue) << "viewer " << i;
  }
  const VwFormatRecord gif = record("kVokCfFormat_GIF");
  // A picture of another format goes into the same medium. The GIF is a single white pixel,
  // stretched over the 2 by 2 canvas.
  ASSERT_EQ(tr().read_media(translate, m, &gif, stream_of(kGif)), VOK_OK);
  win::COLORREF corner = 0, below = 0;
  drawn(&corner, &below);
  EXPECT_EQ(corner, white) << "the picture read last";
}

// Slot 20's channel plays sound viewer media: a wave file's samples reach
// the device whole, for each pass of its play count; the play rate set on
// the medium while it plays reaches the device; a picture does not play.
TEST_F(ViewerMedia, SoundViewerMediaPlayThroughTheComponentsChannel) {
  VokInterface* channel = nullptr;
  ASSERT_EQ(sv().sound_channel(services, &channel), VOK_OK);
  ASSERT_NE(channel, nullptr);
  held.push_back(channel);
  const auto& ch = *reinterpret_cast<const VwSoundChannelOps*>(channel->ops);
  // The test drives the clock itself, so playing takes no real time and does not depend on the
  // machine's load. Recording starts empty, so what is measured later comes from this test alone.
  win::test::set_tick(100000);
  win::test::wave_record(true);
  win::test::wave_clear_recording();
  struct Recording {
    // Done in a destructor, so that the real clock and the recorder's normal state return even
    // when a fatal assertion leaves the test early.
    ~Recording() {
      win::test::wave_record(false);
      win::test::wave_clear_recording();
      win::test::use_real_clock();
    }
  } recording;
  // Half a second at 8,000 Hz, played twice: a second at the device's
  // 44,100 frames a second.
  AssetInstance sound;
  char type[16] = "";
  ASSERT_EQ(viewer_of_file("tone.wav", wave(4000), &sound, type), VOK_OK);
  ExprValue v;
  ev_set_integer(2, &v);
  ASSERT_EQ(sound.set_prop(symdict_intern("playCount", 1), &v), VOK_OK);
  ASSERT_EQ(sound.play(), VOK_OK);
  uint32_t rate = 0;
  ASSERT_EQ(ch.device_rate(channel, &rate), VOK_OK);
  EXPECT_EQ(rate, 8000u);
  int32_t playing = 0, attention = 0;
  // Two passes of half a second should end after about 50 steps of 20 ms. The limit of 3 simulated
  // seconds turns a sound that does not end into a failure, not an endless loop. In each step the
  // device is pumped before the channel is polled, so the poll sees what has just been played.
  for (int ms = 0; ms < 3000; ms += 20) {
    win::test::advance_tick(20);
    win::test::wave_pump();
    ASSERT_EQ(ch.poll(channel, &attention), VOK_OK);
    ASSERT_EQ(ch.state(channel, &playing), VOK_OK);
    if (!playing) break;
  }
  EXPECT_EQ(playing, 0);
  const std::vector<int16_t>& r = win::test::wave_recording();
  long first = -1, last = -1;
  // The recording holds two values for each frame, so the frame count is half its size and index i
  // * 2 is the first channel. Only the outer ends of the sound are looked for; the silent sample
  // that opens the second pass does not matter.
  for (long i = 0; i < long(r.size() / 2); ++i)
    if (r[size_t(i) * 2] != 0) {
      if (first < 0) first = i;
      last = i;
    }
  // One source sample lasts 44100 / 8000, about 5.5, device frames. The first sample is silent, so
  // the measured span comes out a few frames short of 44100, and 8 leaves room for that but not
  // for a lost buffer.
  EXPECT_NEAR(last - first + 1, 44100, 8) << "both passes, whole";
  EXPECT_EQ(ch.stop(channel), VOK_OK);
  EXPECT_EQ(win::test::wave_open_count(), 0);
  uint32_t at = 0;
  EXPECT_EQ(ch.position(channel, &at), VW_RESULT_NOT_PLAYING);
  sound.stop(0);

  // Played again, the rate set on the medium plays on at twice the speed.
  ev_set_integer(0, &v);
  ASSERT_EQ(sound.set_prop(symdict_intern("playCount", 1), &v), VOK_OK);
  ASSERT_EQ(sound.play(), VOK_OK);
  ev_set_integer(200, &v);
  ASSERT_EQ(sound.set_prop(symdict_intern("playRate", 1), &v), VOK_OK);
  ASSERT_EQ(ch.device_rate(channel, &rate), VOK_OK);
  // 200 percent of 8000. The rate was set after play(), so it has to reach the sound already
  // running and not wait for the next start.
  EXPECT_EQ(rate, 16000u);
  ASSERT_EQ(ch.state(channel, &playing), VOK_OK);
  EXPECT_EQ(playing, 1) << "a play count of 0 plays until stopped";
  sound.stop(0);
  ASSERT_EQ(ch.state(channel, &playing), VOK_OK);
  EXPECT_EQ(playing, 0) << "stopping the medium stops its sound";

  // A plain stored sound plays its own bytes: half a second into a second
  // of 8-bit samples is half its bytes, not half of a 16-bit copy.
  Bytes stored(SND_HEADER_SIZE + 11025, 0x80);
  snd_write_header(stored.data(), 1, 8, 11025, 11025);
  VokInterface* q3 = new_media();
  const VwFormatRecord q3_record = record("kVokCfFormat_Q3Snd");
  ASSERT_EQ(tr().read_media(translate, q3, &q3_record, stream_of(stored)), VOK_OK);
  VokInterface* plain = nullptr;
  ASSERT_EQ(sv().create_viewer(services, q3, type, sizeof type, &plain), VOK_OK);
  ASSERT_EQ(ch.play(channel, plain, 1, 0x10000), VOK_OK);
  // Released while the sound plays: the channel has to hold what it needs for itself.
  vok_unk_release(plain);
  for (int ms = 0; ms < 500; ms += 20) {
    win::test::advance_tick(20);
    win::test::wave_pump();
    ASSERT_EQ(ch.poll(channel, &attention), VOK_OK);
  }
  ASSERT_EQ(ch.position(channel, &at), VOK_OK);
  // Half a second is 5512 bytes, and 600 allows about 54 ms for buffering. A 16-bit copy would
  // count about 11025 by then, far outside the margin.
  EXPECT_NEAR(double(at), 11025 / 2, 600);
  // An odd position on purpose. With blocks of two bytes it would have to be rounded to an even
  // one, so getting 9001 back shows that a block is one byte.
  ASSERT_EQ(ch.seek(channel, 0, 9001), VOK_OK);
  ASSERT_EQ(ch.position(channel, &at), VOK_OK);
  EXPECT_EQ(at, 9001u) << "one-byte blocks";
  EXPECT_EQ(ch.stop(channel), VOK_OK);

  // Pictures are not sounds.
  VokInterface* m = nullptr;
  ASSERT_EQ(sv().media_from_file(services, put_file("white.gif", kGif).c_str(), &m), VOK_OK);
  VokInterface* picture = nullptr;
  ASSERT_EQ(sv().create_viewer(services, m, type, sizeof type, &picture), VOK_OK);
  vok_unk_release(m);
  EXPECT_EQ(vok_error_code(ch.play(channel, picture, 1, 0x10000)), 8013);
  vok_unk_release(picture);
  EXPECT_EQ(win::test::wave_open_count(), 0);
}

// A medium's picture is made once, when it is read, and its viewers draw
// that: a medium read again makes viewers of what it holds now (a failed
// read leaves the last picture), and a viewer made earlier keeps its own.
TEST_F(ViewerMedia, ViewersDrawWhatTheirMediumHeldWhenMade) {
  Bytes swapped = four_colours_bmp();  // red and blue change places
  // Exchanges the three bytes of the bottom left pixel, at 54, with those of the top left, at 62.
  // The picture keeps its size and format, and its top left turns from red to blue, which is what
  // corner() reads.
  std::swap_ranges(&swapped[54], &swapped[57], &swapped[62]);
  Bytes cut = swapped;
  // Leaves the headers whole and 6 of the 16 pixel bytes, so the reading fails on missing pixels
  // and not on a bad header.
  cut.resize(60);
  VokInterface* m = new_media();
  const VwFormatRecord bmp = record("kVokCfFormat_BMP"), wav = record("kVokCfFormat_WAVE");
  auto corner = [&](AssetInstance& picture) {
    Canvas canvas(2);
    VokInterface* gc = nullptr;
    EXPECT_EQ(vok_create_draw_context(canvas.dc.v, 0, &gc), VOK_OK);
    const int32_t all[4] = {0, 0, 2, 2};
    EXPECT_EQ(picture.draw_thumbnail(gc, all), VOK_OK);
    vok_unk_release(gc);
    return canvas.at(0, 0);
  };
  // Makes a viewer of whatever `m` holds at the moment of the call. The order of the reads and of
  // these calls is therefore what the test is about.
  auto viewer = [&](AssetInstance* instance, char* type) {
    VokInterface* v = nullptr;
    ASSERT_EQ(sv().create_viewer(services, m, type, 16, &v), VOK_OK);
    ASSERT_EQ(viewer_attach_asset(instance, v), VOK_OK);
    vok_unk_release(v);
  };
  char type[16] = "";
  ASSERT_EQ(tr().read_media(translate, m, &bmp, stream_of(four_colours_bmp())), VOK_OK);
  AssetInstance first, second, third, sound;
  viewer(&first, type);
  EXPECT_EQ(corner(first), 0x0000FFu);
  ASSERT_EQ(tr().read_media(translate, m, &bmp, stream_of(swapped)), VOK_OK);
  viewer(&second, type);
  EXPECT_EQ(corner(second), 0xFF0000u);
  // The first viewer still draws red after its medium was read again, so a viewer must not reach
  // back into the medium when it draws.
  EXPECT_EQ(corner(first), 0x0000FFu);
  EXPECT_EQ(vok_error_code(tr().read_media(translate, m, &bmp, stream_of(cut))), 8013);
  viewer(&third, type);
  EXPECT_EQ(corner(third), 0xFF0000u);
  ASSERT_EQ(tr().read_media(translate, m, &wav, stream_of(wave(300))), VOK_OK);
  viewer(&sound, type);
  EXPECT_STREQ(type, "Sound");
  // Set to ones so the zeros below have to be written by the call. For a sound it succeeds with an
  // empty rectangle and does not fail.
  int32_t natural[4] = {1, 1, 1, 1};
  ASSERT_EQ(sound.natural_rect(natural), VOK_OK);
  EXPECT_EQ(std::vector<int32_t>(natural, natural + 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

// The program's start finds the component by its class and shares the one
// object with the media questions; without the component it says so once
// and goes on.
TEST_F(ViewerComponent, TheHostStartsTheServicesItFindsAndSaysWhenTheyAreMissing) {
  win::test::clear_message_boxes();
  // The result is 0 both here and later without the component, so it does not tell whether the
  // services exist. That is learned from viewer_services() being null or not.
  ASSERT_EQ(viewer_start(), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  VokInterface* started = viewer_services();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(med_viewer_services(), started) << "one object for the run";
  EXPECT_EQ(viewer_start(), 0);
  EXPECT_EQ(viewer_services(), started) << "a second start keeps it";
  viewer_stop();
  EXPECT_EQ(viewer_services(), nullptr);
  viewer_stop();  // nothing left to stop

  VokInterface* s = nullptr;
  // Without a place for the result the call is refused as a bad argument, even though the class
  // exists. Asking a known class for an interface it does not offer looks the same as an unknown
  // class.
  EXPECT_EQ(viewer_find_class(&CLSID_VokViewerServices, &IID_IVokViewerServices, nullptr), VOK_E_BADARG);
  EXPECT_EQ(viewer_find_class(&CLSID_VokViewerServices, &IID_IVokFileAccess, &s), VOK_E_NOCLASS)
      << "the class does not offer that interface";
  EXPECT_EQ(s, nullptr);

  // Without the component in the folder.
  vok_unk_release(names);
  vok_unk_release(translate);
  names = translate = nullptr;
  stop();
  // The folders are made again, this time without copying the component into them, and both are
  // named anew before the host starts.
  std::filesystem::create_directories(host_dir / "MORXS");
  std::filesystem::create_directories(host_dir / "win");
  win::test::set_windows_folder((host_dir / "win").string().c_str());
  vok_set_component_folder((host_test::win_path(host_dir / "MORXS") + "\\").c_str());
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  EXPECT_EQ(viewer_find_class(&CLSID_VokViewerServices, &IID_IVokViewerServices, &s), VOK_E_NOCLASS);
  EXPECT_EQ(viewer_start(), 0) << "the start-up goes on";
  EXPECT_EQ(viewer_services(), nullptr);
  // The boxes were cleared at the start of the test, so this one comes from viewer_start. The
  // search just before it also failed to find the class and showed nothing.
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(
      win::test::message_boxes()[0].text,
      "The Viewer Services Morx (Lumisrv.p32) cannot be found.  Sounds will not play and some images will "
      "not display.");
  viewer_stop();
}

// A component that is known but cannot be made (its file no longer loads
// since it was registered) is met like a missing one: one box, and the
// start-up goes on, since the box offers no way to stop it.
TEST_F(ViewerComponent, AServicesComponentThatCannotBeMadeLetsTheStartGoOn) {
  vok_unk_release(names);
  vok_unk_release(translate);
  names = translate = nullptr;
  // Stops the host but keeps the component folder, so the next start can know the classes from the
  // first run. The file is spoilt after that second start: spoilt earlier, its classes might no
  // longer be known and this would become the case of a missing component.
  vok_host_stop();
  ASSERT_EQ(vok_host_start_all(), VOK_OK);  // its classes known from the last run
  std::filesystem::remove(host_dir / "MORXS" / "Lumisrv.p32");
  std::ofstream(host_dir / "MORXS" / "Lumisrv.p32") << "not a library";
  win::test::clear_message_boxes();
  VokInterface* s = nullptr;
  const VokResult made =
      plugin_create_instance(vok_host_object(), &CLSID_VokViewerServices, &IID_IVokViewerServices, &s);
  if (s) vok_unk_release(s);
  // These two checks make sure the test has built the case it is about: the object cannot be made,
  // and the reason is not an unknown class. Without them viewer_start could pass by the other
  // path.
  ASSERT_NE(made, VOK_OK);
  ASSERT_NE(made, VOK_E_NOCLASS) << "known, but not made";
  EXPECT_EQ(viewer_start(), 0) << "the start-up goes on";
  EXPECT_EQ(viewer_services(), nullptr);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  viewer_stop();
}

}  // namespace
