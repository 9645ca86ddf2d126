// Wave output: devices opened with a PCM format, fed prepared buffers and
// polled through their done flags. Every open device is converted to the
// output format (44,100 Hz, 16-bit stereo) and mixed into one stream, played
// through the window backend's audio device when it has one; without one a
// null device driven by the platform's clock takes the mixed stream and
// keeps it for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace win {

struct WaveOutTag {};
using HWAVEOUT = Handle<WaveOutTag>;
using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD CALLBACK_NULL = 0;
constexpr DWORD WAVE_FORMAT_QUERY = 1;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr UINT TIME_MS = 1;
constexpr UINT TIME_SAMPLES = 2;
constexpr UINT TIME_BYTES = 4;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  uintptr_t dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  uintptr_t reserved;
};

struct MMTIME {
  UINT wType;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
  } u;
};

// The output stream's format.
constexpr DWORD WAVE_OUT_RATE = 44100;
constexpr WORD WAVE_OUT_CHANNELS = 2;
// Highest and lowest source sample rates a device takes.
constexpr DWORD WAVE_MAX_RATE = 384000;
constexpr DWORD WAVE_MIN_RATE = 100;

WINAPI_EXPORT UINT waveOutGetNumDevs();
// Plain PCM only: 1 or 2 channels of 8 or 16 bits, a rate within the bounds
// above and a block alignment and byte rate that agree with them; only
// CALLBACK_NULL (buffers are polled). WAVE_FORMAT_QUERY checks the format.
WINAPI_EXPORT MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, uintptr_t callback,
                                   uintptr_t instance, DWORD flags);
// Returns the buffers still queued as done first.
WINAPI_EXPORT MMRESULT waveOutClose(HWAVEOUT h);
WINAPI_EXPORT MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* header, UINT size);
WINAPI_EXPORT MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* header, UINT size);
// Queues a prepared buffer; its done flag is set once it has been played.
WINAPI_EXPORT MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* header, UINT size);
WINAPI_EXPORT MMRESULT waveOutPause(HWAVEOUT h);
WINAPI_EXPORT MMRESULT waveOutRestart(HWAVEOUT h);
// Stops, marks every queued buffer done and sets the position back to 0.
WINAPI_EXPORT MMRESULT waveOutReset(HWAVEOUT h);
// Bytes (or samples, or milliseconds) of the source played since the open
// or the last reset.
WINAPI_EXPORT MMRESULT waveOutGetPosition(HWAVEOUT h, MMTIME* time, UINT size);

namespace wave {
// Converts and mixes what the open devices have queued into `frames`
// stereo frames of the output format, advancing the devices (the backend's
// audio callback and the null device call it).
WINAPI_EXPORT void mix(int16_t* out, int frames);
// Converts one device's worth of PCM into the output format and adds it
// into `out` with saturation: `step` is the source rate over the output
// rate in 32.32 fixed point. Answers the source frames consumed.
WINAPI_EXPORT uint32_t mix_pcm(int32_t* acc, int frames, const uint8_t* data, uint32_t source_frames,
                               int channels, int bits, uint64_t step, uint64_t* phase);
}  // namespace wave

namespace test {
// The null device: brings the output stream up to the platform clock.
WINAPI_EXPORT void wave_pump();
// The null device keeps what it takes while recording is on (off at start).
WINAPI_EXPORT void wave_record(bool on);
// Interleaved stereo frames the null device has taken while recording, since
// the last clear (only while some device was open).
WINAPI_EXPORT const std::vector<int16_t>& wave_recording();
WINAPI_EXPORT void wave_clear_recording();
// Devices open now.
WINAPI_EXPORT int wave_open_count();
}  // namespace test

}  // namespace win
