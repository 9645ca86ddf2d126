// Serial ports. CreateFileA of "COM1" to "COM4" (also "\\.\COMn", any
// letter case) opens the host device that the environment variable
// Q5W_COM<n> names, by default /dev/ttyS0 to /dev/ttyS3. The open leaves
// the device's line settings as they are (GetCommState and GetCommTimeouts
// read them); SetCommState puts the device in raw mode with the settings
// given, SetCommTimeouts sets the read timeouts. A port is held alone:
// a second open while a handle to it is open, in this or another process,
// fails with ERROR_ALREADY_EXISTS. ReadFile and WriteFile work on the handle
// (overlapped structures are accepted and ignored: every call completes
// before it returns); ReadFile returns what arrived within the timeouts.
#pragma once

#include "win/types.h"

namespace win {

struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;  // 5 to 8
  BYTE Parity;    // NOPARITY, ODDPARITY, EVENPARITY
  BYTE StopBits;  // ONESTOPBIT, TWOSTOPBITS
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE TWOSTOPBITS = 2;

// In milliseconds. ReadIntervalTimeout MAXDWORD with both read totals 0:
// ReadFile returns at once with what has arrived. Interval and multiplier
// MAXDWORD with a constant C between them: ReadFile returns at once with
// what has arrived, or else waits up to C for the first byte and returns
// with it. An interval alone: ReadFile waits for the first byte, then reads
// on until the count has arrived or the line is quiet for the interval. All
// 0: ReadFile waits until the count has arrived. Otherwise ReadFile waits up
// to the read constant plus the multiplier, rounded up to tenths of a second
// (at most 25.5 seconds), for each byte, and returns what came before a wait
// ran out.
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
  DWORD flags;
  DWORD cbInQue;   // bytes waiting to be read
  DWORD cbOutQue;  // bytes not yet sent
};

// Accepted by CreateFileA; every call on the handle completes before it
// returns.
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

// Every function fails with ERROR_INVALID_HANDLE on a handle that is not an
// open serial port.
// The queue sizes are advisory on this host: checked to be non-zero.
WINAPI_EXPORT BOOL SetupComm(HANDLE port, DWORD in_queue, DWORD out_queue);
WINAPI_EXPORT BOOL GetCommState(HANDLE port, DCB* dcb);
// Baud rates the host lacks, and byte sizes outside 5 to 8, fail with
// ERROR_INVALID_PARAMETER.
WINAPI_EXPORT BOOL SetCommState(HANDLE port, const DCB* dcb);
WINAPI_EXPORT BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
WINAPI_EXPORT BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
WINAPI_EXPORT BOOL PurgeComm(HANDLE port, DWORD flags);
// No line errors are told on this host: *errors is 0.
WINAPI_EXPORT BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status);

}  // namespace win
