// Drawing: metafiles in the Windows metafile layout, their DCs, playback
// and the METAFILEPICT block that the clipboard carries them in.
#pragma once

#include "win/types.h"

namespace win {

struct MetaFileTag {};
using HMETAFILE = Handle<MetaFileTag, GdiTag>;

#pragma pack(push, 2)
struct METAHEADER {
  WORD mtType;        // 1 memory, 2 disk
  WORD mtHeaderSize;  // 9 (words)
  WORD mtVersion;     // 0x0300
  DWORD mtSize;       // whole metafile in words
  WORD mtNoObjects;
  DWORD mtMaxRecord;  // largest record in words
  WORD mtNoParameters;
};
struct METARECORD {
  DWORD rdSize;  // in words, the header included
  WORD rdFunction;
  WORD rdParm[1];
};
#pragma pack(pop)
static_assert(sizeof(METAHEADER) == 18);

struct METAFILEPICT {
  LONG mm = 0;
  LONG xExt = 0;
  LONG yExt = 0;
  HMETAFILE hMF;
};

// Record numbers of the calls the recorder keeps.
constexpr WORD META_SETBKCOLOR = 0x0201;
constexpr WORD META_SETBKMODE = 0x0102;
constexpr WORD META_SETMAPMODE = 0x0103;
constexpr WORD META_SETROP2 = 0x0104;
constexpr WORD META_SETPOLYFILLMODE = 0x0106;
constexpr WORD META_SETSTRETCHBLTMODE = 0x0107;
constexpr WORD META_SETTEXTCHAREXTRA = 0x0108;
constexpr WORD META_SETTEXTCOLOR = 0x0209;
constexpr WORD META_SETWINDOWORG = 0x020B;
constexpr WORD META_SETWINDOWEXT = 0x020C;
constexpr WORD META_SETVIEWPORTORG = 0x020D;
constexpr WORD META_SETVIEWPORTEXT = 0x020E;
constexpr WORD META_OFFSETWINDOWORG = 0x020F;
constexpr WORD META_OFFSETVIEWPORTORG = 0x0211;
constexpr WORD META_LINETO = 0x0213;
constexpr WORD META_MOVETO = 0x0214;
constexpr WORD META_EXCLUDECLIPRECT = 0x0415;
constexpr WORD META_INTERSECTCLIPRECT = 0x0416;
constexpr WORD META_ARC = 0x0817;
constexpr WORD META_ELLIPSE = 0x0418;
constexpr WORD META_PIE = 0x081A;
constexpr WORD META_RECTANGLE = 0x041B;
constexpr WORD META_ROUNDRECT = 0x061C;
constexpr WORD META_PATBLT = 0x061D;
constexpr WORD META_SAVEDC = 0x001E;
constexpr WORD META_SETPIXEL = 0x041F;
constexpr WORD META_TEXTOUT = 0x0521;
constexpr WORD META_POLYGON = 0x0324;
constexpr WORD META_POLYLINE = 0x0325;
constexpr WORD META_RESTOREDC = 0x0127;
constexpr WORD META_SELECTOBJECT = 0x012D;
constexpr WORD META_SETTEXTALIGN = 0x012E;
constexpr WORD META_CHORD = 0x0830;
constexpr WORD META_EXTTEXTOUT = 0x0A32;
constexpr WORD META_SELECTPALETTE = 0x0234;
constexpr WORD META_REALIZEPALETTE = 0x0035;
constexpr WORD META_STRETCHDIB = 0x0F43;
constexpr WORD META_DELETEOBJECT = 0x01F0;
constexpr WORD META_CREATEPALETTE = 0x00F7;
constexpr WORD META_CREATEPENINDIRECT = 0x02FA;
constexpr WORD META_CREATEFONTINDIRECT = 0x02FB;
constexpr WORD META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr WORD META_DIBCREATEPATTERNBRUSH = 0x0142;
constexpr WORD META_EOF = 0x0000;

// A DC that records the drawing calls; null file name for memory.
WINAPI_EXPORT HDC CreateMetaFileA(LPCSTR file);
WINAPI_EXPORT HMETAFILE CloseMetaFile(HDC dc);
WINAPI_EXPORT BOOL DeleteMetaFile(HMETAFILE mf);
WINAPI_EXPORT HMETAFILE GetMetaFileA(LPCSTR file);
WINAPI_EXPORT HMETAFILE CopyMetaFileA(HMETAFILE mf, LPCSTR file);
// The metafile's bytes (header and records); with a null buffer the size.
WINAPI_EXPORT UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, void* out);
// Checks every record's size against the bytes; a null handle when damaged.
WINAPI_EXPORT HMETAFILE SetMetaFileBitsEx(UINT size, const void* bits);
WINAPI_EXPORT BOOL PlayMetaFile(HDC dc, HMETAFILE mf);

struct HANDLETABLE {
  HGDIOBJ objectHandle[1];
};
using MFENUMPROC = int (*)(HDC dc, HANDLETABLE* table, METARECORD* rec, int objects, LPARAM data);
// Calls proc for each record until it answers 0.
WINAPI_EXPORT BOOL EnumMetaFile(HDC dc, HMETAFILE mf, MFENUMPROC proc, LPARAM data);
WINAPI_EXPORT BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* rec, UINT objects);

}  // namespace win
