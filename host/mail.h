// Sending the current piece, or the library in front, by the system's
// simple mail: the mail library is bound at run time, and only when the
// system says simple mail is set up.
#pragma once

#include <cstdint>

#include "win/kernel.h"

class FilePath;

// Why a message was not sent (besides the mail call's own codes).
constexpr int MAIL_NOT_SET_UP = 256;
constexpr int MAIL_NO_LIBRARY = 258;
constexpr int MAIL_NO_FUNCTION = 260;

class MailSender {
 public:
  MailSender() = default;
  MailSender(const MailSender&) = delete;
  MailSender& operator=(const MailSender&) = delete;
  // Message 234 with the reason of a code that is neither success (0) nor
  // the learner's cancel (1).
  virtual void ReportError(int code);
  virtual ~MailSender();
  // Reads the setting ([MAIL] MAPI of WIN.INI) and, when it is on, loads
  // the mail library; the library or null.
  virtual win::HMODULE Open();
  // Opens a new message with the file attached: 0, or a code.
  virtual int Send();

  // The file to attach (the object takes the path over when `owned`).
  void SetFile(FilePath* path, int file, bool owned);

 protected:
  uint32_t mapi_setting_ = 0;
  win::HMODULE module_{};
  FilePath* path_ = nullptr;
  bool owns_path_ = false;
  int file_ = 0;
};

// The sender of the File menu's Send Mail: the library window in front,
// else the current piece, offered for saving first when it has changes.
class CurrentFileMailSender : public MailSender {
 public:
  // Chooses the file, then opens the mail library.
  virtual void Prepare();
  // Asks for unsaved changes to be saved (Cancel or a failed save ends
  // it), then sends and reports a failure. The code sent, or 1 when it
  // ended before.
  virtual int SendFile();
};

// The command: prepare, send, done.
int mail_send_command();
