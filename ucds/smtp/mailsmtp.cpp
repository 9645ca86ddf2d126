// The SMTP client's conversation. Each command is one line; a reply is
// accepted by its class alone.
#include "ucds/smtp/mailsmtp.h"

#include <algorithm>
#include <memory>

#include "ucds/smtp/mailcode.h"
#include "ucds/smtp/mailenc.h"
#include "ucds/smtp/mailutil.h"

namespace smtp {

bool HasLineBreak(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::vector<std::string> EnvelopeRecipients(const TpxMessage& message,
                                            const std::vector<std::string>& explicit_list) {
  if (!explicit_list.empty()) return explicit_list;
  std::vector<std::string> out;
  for (const TpxAddressList* list : {&message.Recipients, &message.CC, &message.BCC})
    for (int i = 0; i < list->Count(); ++i) out.push_back(list->Items(i).Address());
  return out;
}

namespace {

const char kRcpt[] = "RCPT TO:<";
const char kMailFrom[] = "MAIL FROM:<";

std::string envelope_problem(const std::string& prefix, const std::string& address) {
  if (HasLineBreak(address)) return text_or(SMTP_INVALID_CHARACTER, "Invalid Character");
  if (prefix.size() + address.size() + 1 > kMaxCommand)
    return "Address is too long: " + address.substr(0, 64);
  return std::string();
}

}  // namespace

std::string EnvelopeProblem(const TpxMessage& message, const std::vector<std::string>& explicit_list) {
  std::string p = envelope_problem(kMailFrom, message.Sender.Address());
  for (const std::string& a : EnvelopeRecipients(message, explicit_list)) {
    if (!p.empty()) break;
    p = envelope_problem(kRcpt, a);
  }
  if (p.empty() && HasLineBreak(message.Subject())) p = text_or(SMTP_INVALID_CHARACTER, "Invalid Character");
  return p;
}

// ---- TpxMailBase ----

void TpxMailBase::Connect() {
  if (Connected()) return;
  Open();
  Login();
}

void TpxMailBase::Disconnect() {
  if (!Connected()) return;
  Logout();
  Close();
}

void TpxMailBase::RaiseServerError() {
  throw EServerError(LastReply());
}

void TpxMailBase::Command(const std::string& line, int expected) {
  SendLine(line);
  if (ClassOf(ReadReply()) != expected) RaiseServerError();
}

// ---- TpxSMTP ----

TpxSMTP::TpxSMTP() {
  ServiceName = "smtp";
  DefaultPort = 25;
}

void TpxSMTP::Send() {
  try {
    Connect();
    SendMail();
  } catch (...) {
    try {
      Disconnect();
    } catch (const Exception&) {
      // The first failure is the one reported.
    }
    throw;
  }
  Disconnect();
}

void TpxSMTP::Open() {
  if (Server.empty()) RaiseSocketError(SMTP_SERVER_REQUIRED);
  // The name goes to the resolver and, as the host part, into HELO.
  if (HasLineBreak(Server)) RaiseSocketError(SMTP_INVALID_CHARACTER);
  ResetState();
  TkwSocket::Open();
}

void TpxSMTP::Login() {
  ConnectSocket();
  if (ClassOf(ReadReply()) != 2) RaiseServerError();
  SendLine("HELO " + LocalName());
  if (ClassOf(ReadReply()) != 2) Command("HELO", 2);
}

void TpxSMTP::Logout() {
  Pump();
  Command("QUIT", 2);
}

void TpxSMTP::SendMail() {
  if (!MailMessage) RaiseSocketError(SMTP_NO_MESSAGE);
  MailMessage->Validate();
  // Checked before anything is sent: a line break would end the command
  // and make the rest a command of the piece's choosing.
  std::string problem = EnvelopeProblem(*MailMessage, ExplicitRecipients);
  if (!problem.empty()) throw EMessageError(problem);
  TTempFileStream stream;
  if (OnPrepare) OnPrepare(this);
  MailMessage->EncodeTo(stream);
  SendEnvelope();
  SendData(stream);
  if (OnMailSent) OnMailSent(this);
}

void TpxSMTP::SendEnvelope() {
  if (OnSending) OnSending(this);
  const std::string& from = MailMessage->Sender.Address();
  if (!from.empty()) Command(kMailFrom + from + ">", 2);
  for (const std::string& address : EnvelopeRecipients(*MailMessage, ExplicitRecipients)) {
    SendLine(kRcpt + address + ">");
    if (ClassOf(ReadReply()) == 2) continue;
    bool proceed = false;
    if (OnAddressRejected) OnAddressRejected(this, address, LastReply(), proceed);
    if (!proceed) RaiseServerError();
  }
  Command("DATA", 3);
}

void TpxSMTP::SendData(TStream& stream) {
  TDotStuffedStream stuffed(stream);
  SendStream(stuffed);
  SendLine("");
  Command(".", 2);
}

// ---- TDotStuffedStream ----

TDotStuffedStream::TDotStuffedStream(TStream& source) : src_(source) {
  // The stuffed size, for the progress: one more byte a line that begins
  // with a period.
  src_.Seek(0);
  char b[16384];
  bool start = true;
  for (;;) {
    long n = src_.Read(b, sizeof b);
    if (n <= 0) break;
    size_ += n;
    for (long i = 0; i < n; ++i) {
      if (start && b[i] == '.') ++size_;
      start = b[i] == '\n';
    }
  }
  Seek(0);
}

void TDotStuffedStream::Seek(int64_t) {
  src_.Seek(0);
  pos_ = 0;
  line_start_ = true;
  src_end_ = false;
  out_.clear();
  out_at_ = 0;
}

bool TDotStuffedStream::fill() {
  if (src_end_) return false;
  char b[16384];
  long n = src_.Read(b, sizeof b);
  if (n <= 0) {
    src_end_ = true;
    return false;
  }
  out_.erase(0, out_at_);
  out_at_ = 0;
  for (long i = 0; i < n; ++i) {
    if (line_start_ && b[i] == '.') out_ += '.';
    out_ += b[i];
    line_start_ = b[i] == '\n';
  }
  return true;
}

long TDotStuffedStream::Read(char* buf, long n) {
  long got = 0;
  while (got < n) {
    if (out_at_ == out_.size() && !fill()) break;
    size_t k = std::min(out_.size() - out_at_, static_cast<size_t>(n - got));
    out_.copy(buf + got, k, out_at_);
    out_at_ += k;
    got += static_cast<long>(k);
  }
  pos_ += got;
  return got;
}

}  // namespace smtp
