// The mail library's SMTP client: the protocol base over the socket
// component and the client that delivers one message (greeting, envelope,
// message text, goodbye). The exchange has no EHLO, no TLS and no
// authentication: mail goes over the connection in the clear.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ucds/smtp/mailcode.h"
#include "ucds/smtp/mailmsg.h"

namespace smtp {

enum : win::UINT { SMTP_NO_MESSAGE = 57102 };

// The longest command line the envelope may send.
constexpr size_t kMaxCommand = 255;

// True when `text` holds CR, LF or NUL, which would end a command line or
// a header early and let the rest be read as commands or headers of its own.
bool HasLineBreak(const std::string& text);

// The envelope's addresses in the order they are sent: each recipient,
// then CC, then BCC, or the explicit list when it has entries.
std::vector<std::string> EnvelopeRecipients(const TpxMessage& message,
                                            const std::vector<std::string>& explicit_list);

// Empty when the message's envelope and subject can be sent as they are;
// else why not (a line break in an address or the subject, or an address
// whose command would pass kMaxCommand characters).
std::string EnvelopeProblem(const TpxMessage& message, const std::vector<std::string>& explicit_list);

class TpxMailBase : public TkwSocket {
 public:
  // When no socket is open: Open, then Login.
  void Connect();
  // When a socket is open: Logout, then Close.
  void Disconnect();
  virtual void Login() = 0;
  virtual void Logout() = 0;

 protected:
  // The reply's class (its code divided by 100); -1 for a line without one.
  static int ClassOf(int code) { return code < 0 ? -1 : code / 100; }
  [[noreturn]] void RaiseServerError();
  // Sends the command and raises a server error unless its reply is of
  // class `expected`.
  void Command(const std::string& line, int expected);
};

class TpxSMTP : public TpxMailBase {
 public:
  TpxSMTP();

  std::function<void(TpxSMTP*)> OnPrepare, OnSending, OnMailSent;
  std::function<void(TpxSMTP*, const std::string& address, const std::string& reply, bool& proceed)>
      OnAddressRejected;
  // Not owned; see MessageRemoved.
  TpxMessage* MailMessage = nullptr;
  // When it holds entries, they replace the message's lists in the envelope.
  std::vector<std::string> ExplicitRecipients;

  // Connect, SendMail, and Disconnect in every case; raises the first
  // failure.
  void Send();
  void Open() override;
  void Login() override;
  void Logout() override;
  // Validates, encodes and transfers the message.
  void SendMail();
  // The referenced message is going away.
  void MessageRemoved(const TpxMessage* message) {
    if (MailMessage == message) MailMessage = nullptr;
  }

 private:
  void SendEnvelope();
  void SendData(TStream& stream);
};

// Reads a message's lines with every line that begins with "." given one
// more, as the transfer of message text requires. Only Seek(0) is
// supported.
class TDotStuffedStream : public TStream {
 public:
  explicit TDotStuffedStream(TStream& source);
  int64_t Size() override { return size_; }
  int64_t Position() override { return pos_; }
  void Seek(int64_t pos) override;
  long Read(char* buf, long n) override;
  long Write(const char*, long) override { return 0; }

 private:
  bool fill();
  TStream& src_;
  int64_t size_ = 0, pos_ = 0;
  bool line_start_ = true, src_end_ = false;
  std::string out_;
  size_t out_at_ = 0;
};

}  // namespace smtp
