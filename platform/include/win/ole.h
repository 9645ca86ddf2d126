// OLE on this host: the system has no OLE runtime, so initialising answers
// that the service is missing, and a data object offers what the clipboard
// holds (formats by number, memory blocks), as pastes and drops query it.
#pragma once

#include "win/shell.h"
#include "win/types.h"

namespace win {

constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_ISTORAGE = 8;
constexpr DWORD TYMED_GDI = 16;
constexpr DWORD TYMED_MFPICT = 32;

struct FORMATETC {
  UINT cfFormat;
  void* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;  // the caller's, freed with ReleaseStgMedium
};

// The data of a paste or drop. Only memory media are offered.
struct IDataObject {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;

 protected:
  ~IDataObject() = default;
};

// No OLE runtime: REGDB_E_CLASSNOTREG; uninitialising then does nothing.
WINAPI_EXPORT HRESULT OleInitialize(void* reserved);
WINAPI_EXPORT void OleUninitialize();
// A data object over the clipboard's present contents: S_OK and the object
// (released by the caller), E_FAIL when the clipboard cannot be opened.
WINAPI_EXPORT HRESULT OleGetClipboard(IDataObject** out);
WINAPI_EXPORT void ReleaseStgMedium(STGMEDIUM* medium);

}  // namespace win
