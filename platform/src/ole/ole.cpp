// OLE without a runtime: initialising fails as when the service is not
// installed, and the clipboard's data object copies memory formats out of
// the clipboard when asked.
#include "win/ole.h"

#include <cstring>
#include <new>

#include "win/clipboard.h"
#include "win/kernel.h"

namespace win {

namespace {

bool memory_format(const FORMATETC* f) {
  return f && (f->tymed & TYMED_HGLOBAL) && f->dwAspect == DVASPECT_CONTENT && f->cfFormat != 0 &&
         f->cfFormat != CF_BITMAP && f->cfFormat != CF_METAFILEPICT && f->cfFormat != CF_PALETTE;
}

class ClipboardData final : public IDataObject {
 public:
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG n = --count_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT QueryGetData(const FORMATETC* f) override {
    if (!memory_format(f)) return DV_E_FORMATETC;
    return IsClipboardFormatAvailable(f->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
    if (!m) return E_POINTER;
    *m = STGMEDIUM{};
    if (!memory_format(f)) return DV_E_FORMATETC;
    if (!OpenClipboard(HWND{})) return E_FAIL;
    HRESULT r = DV_E_FORMATETC;
    HGLOBAL h = clipboard_block(GetClipboardData(f->cfFormat));
    const SIZE_T n = h ? GlobalSize(h) : 0;
    const void* p = n ? GlobalLock(h) : nullptr;
    if (p) {
      HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, n);
      void* q = copy ? GlobalLock(copy) : nullptr;
      if (q) {
        std::memcpy(q, p, n);
        GlobalUnlock(copy);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = copy;
        r = S_OK;
      } else {
        if (copy) GlobalFree(copy);
        r = E_FAIL;
      }
      GlobalUnlock(h);
    }
    CloseClipboard();
    return r;
  }

 private:
  ~ClipboardData() = default;
  ULONG count_ = 1;
};

}  // namespace

HRESULT OleInitialize(void*) {
  return REGDB_E_CLASSNOTREG;
}
void OleUninitialize() {}

HRESULT OleGetClipboard(IDataObject** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) ClipboardData();
  return *out ? S_OK : E_FAIL;
}

void ReleaseStgMedium(STGMEDIUM* m) {
  if (!m) return;
  if (m->tymed == TYMED_HGLOBAL && m->hGlobal) GlobalFree(m->hGlobal);
  *m = STGMEDIUM{};
}

}  // namespace win
