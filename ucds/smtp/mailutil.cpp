// The temporary file stream and the line reader.
#include "ucds/smtp/mailutil.h"

#include <random>

#include "ucds/smtp/mailcode.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/user.h"

namespace smtp {

TTempFileStream::TTempFileStream() {
  char folder[win::MAX_PATH] = {};
  const win::DWORD n = win::GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder)
    throw Exception(text_or(SMTP_TEMP_FILE_FAILED, "Cannot create temporary file"));
  static std::mt19937 gen{std::random_device{}()};
  const win::UINT start = std::uniform_int_distribution<win::UINT>(1, 0xFFFF)(gen);
  win::SECURITY_ATTRIBUTES owner_only{sizeof(win::SECURITY_ATTRIBUTES), win::OwnerOnlySecurityDescriptor(),
                                      0};
  // The name is claimed by creating the file, so two streams made at the
  // same time (in one process or two) never share one.
  for (win::UINT i = 0; i < 0xFFFF; ++i) {
    const win::UINT unique = (start + i - 1) % 0xFFFF + 1;
    char name[win::MAX_PATH] = {};
    if (!win::GetTempFileNameA(folder, "px", unique, name)) break;
    win::HANDLE h = win::CreateFileA(name, win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                     &owner_only, win::CREATE_NEW, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
    if (h != win::INVALID_HANDLE_VALUE) {
      name_ = name;
      file_ = h;
      return;
    }
    if (win::GetLastError() != win::ERROR_FILE_EXISTS) break;
  }
  throw Exception(text_or(SMTP_TEMP_FILE_FAILED, "Cannot create temporary file"));
}

TTempFileStream::~TTempFileStream() {
  win::CloseHandle(file_);
  win::DeleteFileA(name_.c_str());
}

int64_t TTempFileStream::Size() {
  win::DWORD high = 0;
  const win::DWORD low = win::GetFileSize(file_, &high);
  return (static_cast<int64_t>(high) << 32) | low;
}

int64_t TTempFileStream::Position() {
  win::LONG high = 0;
  const win::DWORD low = win::SetFilePointer(file_, 0, &high, win::FILE_CURRENT);
  return (static_cast<int64_t>(high) << 32) | low;
}

void TTempFileStream::Seek(int64_t pos) {
  win::LONG high = static_cast<win::LONG>(pos >> 32);
  win::SetFilePointer(file_, static_cast<win::LONG>(pos & 0xFFFFFFFF), &high, win::FILE_BEGIN);
}

long TTempFileStream::Read(char* buf, long n) {
  win::DWORD got = 0;
  if (n <= 0 || !win::ReadFile(file_, buf, static_cast<win::DWORD>(n), &got, nullptr)) return 0;
  return static_cast<long>(got);
}

long TTempFileStream::Write(const char* buf, long n) {
  win::DWORD put = 0;
  if (n <= 0) return 0;
  if (!win::WriteFile(file_, buf, static_cast<win::DWORD>(n), &put, nullptr) ||
      put != static_cast<win::DWORD>(n))
    throw Exception(text_or(SMTP_TEMP_FILE_FAILED, "Cannot create temporary file"));
  return static_cast<long>(put);
}

const std::string TLineStream::kEndMarker(4, '\xFF');

void TLineStream::Rewind() {
  index_ = -1;
  lines_.clear();
  end_ = false;
  last_block_ = false;
  piece_ = false;
  Seek(0);
}

std::string TLineStream::NextLine() {
  while (index_ + 1 >= static_cast<int>(lines_.size())) {
    if (last_block_) {
      end_ = true;
      return kEndMarker;
    }
    FillBlock();
  }
  return lines_[static_cast<size_t>(++index_)];
}

void TLineStream::FillBlock() {
  std::string buf(kBlock, '\0');
  const int64_t at = Position();
  const long got = Read(&buf[0], static_cast<long>(kBlock));
  buf.resize(static_cast<size_t>(got > 0 ? got : 0));
  last_block_ = buf.size() < kBlock;
  const bool after_piece = piece_;
  piece_ = false;
  if (!last_block_) {
    // The block ends after its last line break; the part line after it
    // begins the next block. A block with no break is a piece of a longer
    // line, and a CR at its very end waits for the LF that may follow.
    size_t cut = buf.find_last_of('\n');
    if (cut != std::string::npos) {
      ++cut;
    } else {
      cut = buf.find_last_of('\r');
      if (cut != std::string::npos && cut + 1 < buf.size()) {
        ++cut;
      } else {
        cut = cut == std::string::npos ? buf.size() : cut;
        piece_ = true;
      }
    }
    buf.resize(cut);
    Seek(at + static_cast<int64_t>(cut));
  }
  lines_.clear();
  index_ = -1;
  size_t i = 0;
  while (i < buf.size()) {
    size_t e = i;
    while (e < buf.size() && buf[e] != '\r' && buf[e] != '\n') ++e;
    // The break that ends a line given in pieces starts no line of its own.
    if (!(after_piece && i == 0 && e == 0)) lines_.push_back(buf.substr(i, e - i));
    if (e < buf.size() && buf[e] == '\r' && e + 1 < buf.size() && buf[e + 1] == '\n') ++e;
    i = e + 1;
  }
}

bool TMailAddressDlg::ShowModal(win::HWND owner) {
  return win::DialogBoxParamA(text_module(), win::MAKEINTRESOURCE(kDialog), owner, &TMailAddressDlg::proc,
                              reinterpret_cast<win::LPARAM>(this)) == win::IDOK;
}

intptr_t TMailAddressDlg::proc(win::HWND dialog, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_INITDIALOG) {
    win::SetWindowLongPtrA(dialog, win::DWLP_USER, lp);
    auto* self = reinterpret_cast<TMailAddressDlg*>(lp);
    win::SetDlgItemTextA(dialog, kNameEdit, self->address_.Name().c_str());
    win::SetDlgItemTextA(dialog, kAddressEdit, self->address_.Address().c_str());
    return win::TRUE;
  }
  if (msg != win::WM_COMMAND) return win::FALSE;
  auto* self = reinterpret_cast<TMailAddressDlg*>(win::GetWindowLongPtrA(dialog, win::DWLP_USER));
  const int id = static_cast<int>(wp & 0xFFFF);
  if (id == win::IDOK && self) {
    char buf[1024] = {};
    win::GetDlgItemTextA(dialog, kNameEdit, buf, sizeof buf);
    self->address_.SetName(buf);
    win::GetDlgItemTextA(dialog, kAddressEdit, buf, sizeof buf);
    self->address_.SetAddress(buf);
    win::EndDialog(dialog, win::IDOK);
    return win::TRUE;
  }
  if (id == win::IDCANCEL) {
    win::EndDialog(dialog, win::IDCANCEL);
    return win::TRUE;
  }
  return win::FALSE;
}

}  // namespace smtp
