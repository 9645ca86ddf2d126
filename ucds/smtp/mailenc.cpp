// The message encoder.
#include "ucds/smtp/mailenc.h"

#include <cctype>
#include <random>

#include "win/kernel.h"

namespace smtp {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_alt(const TpxAttItem& a) {
  return lower(a.ShortName()).rfind("_alt.", 0) == 0;
}

// The body's text: its lines joined by CR LF, with one after the last.
std::string body_text(const std::vector<std::string>& body) {
  std::string t;
  for (const std::string& l : body) t += l + "\r\n";
  return t;
}

// Lines split at CR LF, CR or LF; a break at the very end starts no line.
std::vector<std::string> split_lines(const std::string& data) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    size_t e = i;
    while (e < data.size() && data[e] != '\r' && data[e] != '\n') ++e;
    lines.push_back(data.substr(i, e - i));
    if (e < data.size() && data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') ++e;
    i = e + 1;
  }
  return lines;
}

constexpr size_t kFlushAt = 64 * 1024;

// A header text on one line: a CR or LF in it would end the field, or the
// whole header, early.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

TpxCustomEncoder::TpxCustomEncoder(TpxCustomMessage& message, TStream& destination)
    : CodePage(win::GetACP()), message_(message), out_(destination) {
  for (const std::string& line : message.Body) {
    if (line.size() >= 256) long_lines_ = true;
    if (HasHighBytes(line)) high_body_ = true;
  }
}

void TpxCustomEncoder::flush() {
  if (!buf_.empty()) out_.Write(buf_.data(), static_cast<long>(buf_.size()));
  buf_.clear();
}

void TpxCustomEncoder::WriteQP(const std::string& data) {
  TQuotedPrintable::EncodeText(data, &buf_);
  if (buf_.size() >= kFlushAt) flush();
}

void TpxCustomEncoder::WriteLine(const std::string& text) {
  buf_ += text;
  buf_ += "\r\n";
  if (buf_.size() >= kFlushAt) flush();
}

std::string TpxCustomEncoder::QuotedName(const std::string& text) {
  const std::string name = one_line(text);
  if (name.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return name;
  std::string q = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

std::string TpxCustomEncoder::EightBitCharset() const {
  return message_.CharSet == csISO8859 ? std::string("iso-8859-1") : CharsetOfCodePage(CodePage);
}

bool TpxCustomEncoder::BodyNeedsQP() const {
  return message_.CharSet == csISO8859 || long_lines_ || high_body_;
}

void TpxCustomEncoder::Encode() {
  out_.Seek(0);
  buf_.clear();
  WriteHeaders();
  if (message_.Encoding == meUU) {
    EncodeUU();
  } else {
    const std::string type = message_.ContentType();
    if (type == "multipart/mixed") {
      EncodeMultipart(false);
    } else if (type == "text/plain") {
      if (message_.Attachments().Count() > 0) {
        EncodeSingleAttachment();
      } else {
        EncodePlainText();
      }
    } else if (type == "text/html" || type == "text/rtf") {
      EncodeMarkupBody(type);
    } else if (type == "multipart/alternative") {
      EncodeMultipart(true);
    } else {
      EncodeSingleAttachment();
    }
  }
  flush();
}

void TpxCustomEncoder::WriteCommonHeaders(bool article) {
  TpxHeaders rest = message_.Headers;
  // An article's groups are its own line; a read article's old one goes.
  if (article) rest.DeleteField("Newsgroups");
  for (const char* f : {"From", "To", "CC", "BCC", "Return-Receipt-To", "X-Priority", "Subject",
                        "Mime-Version", "Content-Type", "X-Encoding", "Content-Transfer-Encoding"})
    rest.DeleteField(f);
  for (const std::string& line : rest.Lines) WriteLine(line);
  const std::string subject = one_line(message_.Subject());
  if (!subject.empty()) WriteLine("Subject:  " + EncodeHeaderWords(subject, EightBitCharset(), CodePage));
  if (message_.Encoding == meMIME) WriteLine("Mime-Version: 1.0");
}

void TpxCustomEncoder::WriteBodyTypeLines() {
  if (message_.CharSet == csISO8859) {
    WriteLine("Content-Type: text/plain; charset=\"iso-8859-1\"");
    WriteLine("Content-Transfer-Encoding: quoted-printable");
  } else if (high_body_) {
    WriteLine("Content-Type: text/plain; charset=\"" + CharsetOfCodePage(CodePage) + "\"");
    WriteLine("Content-Transfer-Encoding: quoted-printable");
  } else {
    WriteLine("Content-Type: text/plain; charset=\"us-ascii\"");
    WriteLine(long_lines_ ? "Content-Transfer-Encoding: quoted-printable"
                          : "Content-Transfer-Encoding: 7bit");
  }
}

void TpxCustomEncoder::EncodeBody() {
  if (!BodyNeedsQP()) {
    for (const std::string& line : message_.Body) WriteLine(line);
    return;
  }
  WriteQP(body_text(message_.Body));
}

void TpxCustomEncoder::EncodePlainText() {
  WriteBodyTypeLines();
  WriteLine("");
  EncodeBody();
}

void TpxCustomEncoder::EncodeMarkupBody(const std::string& type) {
  // A message whose only content is a "_htmbody.htm" or "_rtfbody.rtf"
  // attachment sends that attachment's text as its body.
  std::string text = body_text(message_.Body);
  if (message_.Body.empty() && message_.Attachments().Count() == 1)
    text = message_.Attachments().Items(0).Data.Data;
  std::string line = type == "text/html" ? "Content-Type: text/html" : "Content-Type: text/rtf";
  if (message_.CharSet == csISO8859 || HasHighBytes(text)) line += "; charset=\"" + EightBitCharset() + "\"";
  WriteLine(line);
  WriteLine("Content-Transfer-Encoding: quoted-printable");
  WriteLine("");
  // The encoded lines are written; the message keeps its own body.
  WriteQP(text);
}

void TpxCustomEncoder::EncodeSingleAttachment() {
  TpxAttItem& item = message_.Attachments().Items(0);
  const std::string name = item.ShortName();
  const std::string low = lower(name);
  const bool markup = low == "_htmbody.htm" || low == "_rtfbody.rtf";
  if (low == "_htmbody.htm") {
    WriteLine("Content-Type: text/html");
  } else if (low == "_rtfbody.rtf") {
    WriteLine("Content-Type: text/rtf");
  } else {
    WriteLine("Content-Type: " + item.ContentType() + "; name=\"" + name + "\"");
  }
  WriteLine(std::string("Content-Transfer-Encoding: ") + EncodingName(item.Encoding));
  if (!markup) WriteLine("Content-Disposition: attachment; filename=\"" + name + "\"");
  WriteLine("");
  EncodeAttachment(item);
}

void TpxCustomEncoder::EncodeAttachment(TpxAttItem& item) {
  const std::string& data = item.Data.Data;
  item.Data.Seek(0);
  if (item.Encoding == TpxAttItem::encBase64) {
    size_t i = 0;
    int lines = 0;
    for (;;) {
      const size_t n = std::min<size_t>(57, data.size() - i);
      AppendBase64(data.data() + i, n, &buf_);
      buf_ += "\r\n";
      if (buf_.size() >= kFlushAt) flush();
      i += n;
      if (++lines % 256 == 0) pump_queue();
      if (n < 57) break;
    }
  } else if (item.Encoding == TpxAttItem::encQuotedPrintable) {
    WriteQP(data);
  } else {
    for (const std::string& l : split_lines(data)) WriteLine(l);
  }
}

std::string TpxCustomEncoder::MakeBoundary() {
  static std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 8);
  // A boundary must not begin any line of the parts it separates.
  const std::string text = body_text(message_.Body);
  for (;;) {
    std::string b;
    for (int i = 0; i < 8; ++i) b += static_cast<char>('0' + digit(gen));
    const std::string mark = "--" + b;
    bool clash = text.find(mark) != std::string::npos;
    for (int i = 0; !clash && i < message_.Attachments().Count(); ++i) {
      const TpxAttItem& a = message_.Attachments().Items(i);
      if (a.Encoding != TpxAttItem::encBase64 && a.Data.Data.find(mark) != std::string::npos) clash = true;
    }
    if (!clash) return b;
  }
}

void TpxCustomEncoder::EncodeMultipart(bool alternative) {
  TpxAttList& atts = message_.Attachments();
  const int n = atts.Count();
  const bool first_named = n > 0 && message_.Body.empty();
  bool html = first_named && lower(atts.Items(0).ShortName()) == "_htmbody.htm";
  bool rtf = first_named && lower(atts.Items(0).ShortName()) == "_rtfbody.rtf";
  std::string boundary = MakeBoundary();
  WriteLine("Content-Type: " + message_.ContentType() + "; boundary=\"" + boundary + "\"");
  WriteLine("");
  WriteLine("This is a multipart message in MIME format");
  WriteLine("");
  WriteLine("--" + boundary);
  std::string outer;
  bool nested = false;
  if (n > 0 && is_alt(atts.Items(0)) && !alternative) {
    outer = boundary;
    boundary = MakeBoundary();
    nested = true;
    WriteLine("Content-Type:  multipart/alternative; boundary=\"" + boundary + "\"");
    WriteLine("Content-Transfer-Encoding: 7bit");
    WriteLine("");
    WriteLine("--" + boundary);
  }
  if (!message_.Body.empty()) {
    WriteBodyTypeLines();
    WriteLine("");
    EncodeBody();
    WriteLine("");
    WriteLine("--" + boundary);
  }
  for (int i = 0; i < n; ++i) {
    TpxAttItem& item = atts.Items(i);
    // The empty line after the previous part's data already stands before
    // this boundary: a second one would become part of that data.
    if (i > 0) {
      WriteLine("--" + boundary);
      html = rtf = false;
    }
    const bool named = !alternative && !nested && !html && !rtf;
    const std::string name = item.ShortName();
    WriteLine("Content-Type: " + item.ContentType() + (named ? "; name=\"" + name + "\"" : std::string()));
    WriteLine(std::string("Content-Transfer-Encoding: ") + EncodingName(item.Encoding));
    if (named) WriteLine("Content-Disposition: attachment; filename=\"" + name + "\"");
    WriteLine("");
    EncodeAttachment(item);
    WriteLine("");
    if (i + 1 == n) {
      WriteLine("--" + boundary + "--");
      // A group still open is closed inside its outer part.
      if (nested) {
        WriteLine("");
        WriteLine("--" + outer + "--");
      }
    } else if (nested && !is_alt(atts.Items(i + 1))) {
      WriteLine("--" + boundary + "--");
      boundary = outer;
      nested = false;
    }
  }
}

void TpxCustomEncoder::EncodeUU() {
  WriteLine("");
  for (const std::string& line : message_.Body) WriteLine(line);
  TpxAttList& atts = message_.Attachments();
  for (int i = 0; i < atts.Count(); ++i) {
    TpxAttItem& item = atts.Items(i);
    WriteLine("");
    WriteLine("begin 600 " + item.ShortName());
    const std::string& data = item.Data.Data;
    size_t at = 0;
    int lines = 0;
    for (;;) {
      const size_t k = std::min<size_t>(45, data.size() - at);
      WriteLine(EncodeUULine(data.data() + at, k));
      at += k;
      if (++lines % 256 == 0) pump_queue();
      if (k < 45) break;
    }
    WriteLine("`");
    WriteLine("end");
  }
}

void TpxMessageEncoder::WriteAddressList(const std::string& field, const TpxAddressList& list) {
  if (list.Count() == 0) return;
  std::string prefix = !field.empty() && field.back() == ':' ? field : field + ":";
  if (prefix.size() < 10) prefix.resize(10, ' ');
  for (int i = 0; i < list.Count(); ++i) {
    const TpxMailAddress& a = list.Items(i);
    std::string line =
        (i == 0 ? prefix : std::string(10, ' ')) + QuotedName(a.Name()) + " <" + one_line(a.Address()) + ">";
    if (i + 1 < list.Count()) line += ",";
    WriteLine(line);
  }
}

void TpxMessageEncoder::WriteHeaders() {
  WriteLine("From:     " + QuotedName(msg_.Sender.Name()) + " <" + one_line(msg_.Sender.Address()) + ">");
  WriteAddressList("To", msg_.Recipients);
  WriteAddressList("CC", msg_.CC);
  if (msg_.ReturnReceipt) WriteLine("Return-Receipt-To: <" + one_line(msg_.Sender.Address()) + ">");
  if (msg_.Priority == ptLow) WriteLine("X-Priority: 5");
  if (msg_.Priority == ptHigh) WriteLine("X-Priority: 1");
  WriteCommonHeaders();
}

void TpxArticleEncoder::WriteHeaders() {
  WriteLine("From:     " + one_line(art_.Sender.Name()) + " <" + one_line(art_.Sender.Address()) + ">");
  WriteLine("Newsgroups: " + one_line(art_.NewsGroups));
  WriteCommonHeaders(true);
}

void TpxMessage::EncodeTo(TStream& stream) {
  TpxMessageEncoder(*this, stream).Encode();
}

void TpxArticle::EncodeTo(TStream& stream) {
  TpxArticleEncoder(*this, stream).Encode();
}

}  // namespace smtp
