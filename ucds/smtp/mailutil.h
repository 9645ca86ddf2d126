// The mail library's small shared classes: the temporary file that holds
// an encoded message until it is sent, the line reader over a received
// message's bytes, and the dialog that edits one address.
#pragma once

#include <string>
#include <vector>

#include "ucds/smtp/kwsocket.h"
#include "ucds/smtp/mailmsg.h"

namespace smtp {

enum : win::UINT { SMTP_TEMP_FILE_FAILED = 57020 };

// A new file "px<number>.TMP" in the temporary folder, readable and
// writable by its owner only; closed and deleted when the stream goes,
// whatever happened meanwhile.
class TTempFileStream : public TStream {
 public:
  TTempFileStream();  // raises Exception when no file can be made
  ~TTempFileStream() override;
  TTempFileStream(const TTempFileStream&) = delete;
  TTempFileStream& operator=(const TTempFileStream&) = delete;

  const std::string& FileName() const { return name_; }
  int64_t Size() override;
  int64_t Position() override;
  void Seek(int64_t pos) override;
  long Read(char* buf, long n) override;
  long Write(const char* buf, long n) override;

 private:
  std::string name_;
  win::HANDLE file_{};
};

// Lines of a memory copy of a message, read a block of 16,384 bytes at a
// time; a line that spans two blocks is returned whole, and one longer than
// a block in pieces of at most a block.
class TLineStream : public TMemoryStream {
 public:
  static constexpr size_t kBlock = 16384;
  // The text NextLine gives when nothing is left.
  static const std::string kEndMarker;

  void Rewind();
  std::string NextLine();
  bool AtEnd() const { return end_; }

 private:
  void FillBlock();

  std::vector<std::string> lines_;
  int index_ = -1;
  bool end_ = false;
  bool last_block_ = false;
  bool piece_ = false;  // the last block ended inside a line
};

// The "Address" dialog of the library's resources over a working copy of
// one address; OK takes the two edits back, each cut to 255 characters.
class TMailAddressDlg {
 public:
  static constexpr int kDialog = 1000, kNameEdit = 101, kAddressEdit = 102;
  void SetAddress(const TpxMailAddress& a) { address_.Assign(a); }
  const TpxMailAddress& Address() const { return address_; }
  // Shows the dialog modally; true when it ended with OK.
  bool ShowModal(win::HWND owner = win::HWND());

 private:
  static intptr_t proc(win::HWND dialog, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  TpxMailAddress address_;
};

}  // namespace smtp
