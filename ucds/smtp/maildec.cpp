// The message decoder. Lines are taken whole (a line the line reader gives
// in pieces comes as pieces); header values keep the model's 255
// characters.
#include "ucds/smtp/maildec.h"

#include <cctype>
#include <memory>
#include <vector>

#include "ucds/smtp/mailcode.h"

namespace smtp {

namespace {

// The cast to unsigned char is required, since tolower is undefined for negative values other than
// EOF.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Takes off control characters as well as blanks, so tabs and stray CRs go too. Text of nothing
// else gives an empty string.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool starts_with(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}

bool contains(const std::string& s, const char* p) {
  return s.find(p) != std::string::npos;
}

// Attachment encoding of a transfer encoding: base64 and uuencode are 1
// (the flag tells them apart), quoted-printable 2, anything else 0.
unsigned char encoding_of(const std::string& cte, bool* uu) {
  const std::string v = lower(trim(cte));
  *uu = starts_with(v, "x-uue");
  // Both codings share one item encoding, so whoever reads the data has to carry the uu flag along
  // with it to AddData.
  if (v == "base64" || *uu) return TpxAttItem::encBase64;
  if (v == "quoted-printable") return TpxAttItem::encQuotedPrintable;
  return TpxAttItem::enc7Bit;
}

// A name given to the item that leaves its type and encoding as they are.
void name_item(TpxAttItem& item, const std::string& name) {
  // Type and encoding are read before the name is set and written back after it, so the order of
  // these lines matters.
  const std::string type = item.ContentType();
  const unsigned char enc = item.Encoding;
  item.SetFileName(name);
  item.SetContentType(type);
  item.Encoding = enc;
}

}  // namespace

std::string HeaderParameter(const std::string& value, const std::string& name) {
  // The search runs on lower-case copies, but the position is used on the value itself, so the
  // parameter keeps its case. Boundaries are compared exactly and depend on that.
  const size_t at = lower(value).find(lower(name));
  if (at == std::string::npos) return std::string();
  // The name and the "=" after it.
  std::string rest = trim(value.substr(std::min(value.size(), at + name.size() + 1)));
  std::string v;
  // A quoted value may hold blanks, and one without its closing quote runs to the end. A bare
  // value stops at the first blank: "boundary=abc; x=1" gives "abc;", and the ";" is taken off
  // below.
  if (!rest.empty() && rest[0] == '"') {
    const size_t q = rest.find('"', 1);
    v = rest.substr(1, q == std::string::npos ? std::string::npos : q - 1);
  } else {
    v = rest.substr(0, rest.find(' '));
  }
  if (!v.empty() && v.back() == ';') v.pop_back();
  return trim(v);
}

std::string TypeAlone(const std::string& value) {
  return trim(value.substr(0, value.find_first_of(" ;")));
}

// The message is held by reference and has to outlive the decoder. The copy in memory lets
// DecodeTextBody start again from the top and AttachOriginal attach the whole text, wherever
// reading has got to.
TpxCustomDecoder::TpxCustomDecoder(TpxCustomMessage& message, TStream& source) : message_(message) {
  source.Seek(0);
  char b[16384];
  for (long n; (n = source.Read(b, sizeof b)) > 0;) src_.Data.append(b, static_cast<size_t>(n));
  src_.Rewind();
}

// Any id not listed gets the attachment text. Its own exception type lets the part readers tell a
// parser error, which they pass on, from other failures, which they turn into SMTP_BAD_ATTACHMENT.
void TpxCustomDecoder::fail(win::UINT id) {
  const char* fallback = id == SMTP_NO_HEADERS            ? "Unable to retrieve headers"
                         : id == SMTP_NO_CONTENT_TYPE     ? "Missing required field: Content-Type"
                         : id == SMTP_NO_CLOSING_BOUNDARY ? "Cannot find closing boundary"
                         : id == SMTP_NO_BOUNDARY         ? "Cannot find boundary"
                                                          : "Error decoding the attachment";
  throw EMessageParserError(text_or(id, fallback));
}

void TpxCustomDecoder::ReadHeaderBlock(TpxHeaders& h) {
  h.Lines.clear();
  for (;;) {
    std::string line = next();
    // The end is tested after next(), and the line read with it is dropped; the other reading
    // loops follow the same order. Data that ends inside the headers is no error here.
    if (at_end() || line.empty()) break;
    if (line == TLineStream::kEndMarker) fail(SMTP_NO_HEADERS);
    h.Lines.push_back(line);
  }
}

// Reads up to a line that is `prefix` (or begins with it); the end of data
// raises `error`.
void TpxCustomDecoder::SkipTo(const std::string& prefix, bool whole, win::UINT error) {
  for (;;) {
    last_ = next();
    if (at_end()) fail(error);
    if (whole ? last_ == prefix : starts_with(last_, prefix)) return;
  }
}

void TpxCustomDecoder::Decode() {
  // This stands outside the try, so a failure in the message's own header block reaches the
  // caller. The same failure in a part's headers is caught below and leads to the original being
  // attached.
  ReadHeaderBlock(headers_);
  ReadMessageHeaders();
  try {
    // Without exactly "1.0" here the Content-Type is ignored, and the text is read as plain lines
    // with possible uuencoded files.
    if (headers_.GetFieldValue("MIME-VERSION") != "1.0")
      DecodePlain();
    else
      DecodeMime();
  } catch (const Exception& e) {
    // Whatever went wrong inside the text (a coding's "Invalid Character"
    // too), the message stays readable and nothing of it is lost.
    message_.Body.push_back("The following error has been occured while processing the message:");
    // These lines follow whatever was already put in the body, and attachments finished before the
    // error stay as well.
    message_.Body.push_back(e.what());
    message_.Body.push_back("The original message will be stored as an attachment");
    AttachOriginal();
  }
  // A lone "." is the line that ends message data in SMTP, not text. Only one is removed, and only
  // at the very end.
  if (!message_.Body.empty() && message_.Body.back() == ".") message_.Body.pop_back();
}

void TpxCustomDecoder::AttachOriginal() {
  try {
    auto item = std::make_unique<TpxAttItem>();
    // The name is set first, so the type and encoding that follow are the ones that hold.
    item->SetFileName("original.eml");
    item->SetContentType("message/rfc822");
    item->Encoding = TpxAttItem::enc7Bit;
    item->Data.Data = src_.Data;
    message_.Attachments().Add(std::move(item));
  } catch (const std::exception&) {
    // Dropped: the error lines still say what happened.
  }
}

void TpxCustomDecoder::LoadBody(const std::string& bytes) {
  message_.Body.clear();
  // CR LF, a lone CR and a lone LF each end a line. A break at the very end adds no empty line:
  // "a", CR LF, "b", CR LF gives two lines.
  size_t i = 0;
  while (i < bytes.size()) {
    size_t e = bytes.find_first_of("\r\n", i);
    if (e == std::string::npos) e = bytes.size();
    message_.Body.push_back(bytes.substr(i, e - i));
    if (e < bytes.size() && bytes[e] == '\r' && e + 1 < bytes.size() && bytes[e + 1] == '\n') ++e;
    i = e + 1;
  }
}

void TpxCustomDecoder::DecodeMime() {
  // With the field gone, ct is empty and the choice below falls through to DecodeTextBody.
  if (headers_.GetFieldValue("X-Mailer") == "V Mailsystem R #0001") headers_.DeleteField("Content-Type");
  const std::string ct = headers_.GetFieldValue("Content-Type");
  const std::string lct = lower(ct);
  // Has to come before the plain "multipart" test, which would match this type too. The flag only
  // changes the names given to unnamed parts.
  if (contains(lct, "multipart/alternative")) {
    top_alternative_ = true;
    DecodeMultipart();
  } else if (contains(lct, "multipart")) {
    DecodeMultipart();
  } else if (!ct.empty() && !contains(lct, "text/")) {
    DecodeSinglePart();
  } else {
    // A text type with a name is an attached file: "text/plain; name=a.txt" goes to
    // DecodeSinglePart. The name "cc:Mail" is the exception and is read as body text.
    const std::string name = HeaderParameter(ct, "name");
    if (!name.empty() && name != "cc:Mail")
      DecodeSinglePart();
    else
      DecodeTextBody();
  }
}

void TpxCustomDecoder::DecodeMultipart() {
  boundary_ = "--" + HeaderParameter(headers_.GetFieldValue("Content-Type"), "boundary");
  // Skips the text before the first boundary. The whole line has to match, so a closing line
  // doesn't start a part.
  SkipTo(boundary_, true, SMTP_NO_BOUNDARY);
  DecodeFirstPart();
  DecodeParts();
}

void TpxCustomDecoder::DecodeFirstPart() {
  ReadHeaderBlock(part_);
  const std::string pct = part_.GetFieldValue("Content-Type");
  if (contains(lower(pct), "multipart/alternative")) {
    nested_ = true;
    // The outer boundary is kept for DecodeParts, which goes back to it when the inner group ends.
    // There is room for one such level only.
    outer_ = boundary_;
    boundary_ = "--" + HeaderParameter(pct, "boundary");
    SkipTo(boundary_, true, SMTP_NO_BOUNDARY);
    ReadHeaderBlock(part_);
  }
  const std::string cte = lower(trim(part_.GetFieldValue("Content-Transfer-Encoding")));
  // A base64 first part is an attachment, read by DecodeParts.
  if (cte == "base64") return;
  const bool qp = cte == "quoted-printable";
  message_.Body.clear();
  if (qp) message_.CharSet = csISO8859;
  const std::string closing = boundary_ + "--";
  for (;;) {
    last_ = next();
    if (at_end()) fail(SMTP_NO_BOUNDARY);
    if (last_ == boundary_ || last_ == closing) break;
    message_.Body.push_back(last_);
  }
  // An empty first part still leaves one line, because an empty body would make DecodeParts think
  // the next part's headers had been read.
  if (message_.Body.empty()) message_.Body.push_back("");
  if (qp) LoadBody(TQuotedPrintable::Decode(message_.Body));
  // The message takes the type of its text part. Reading to the end makes at_end() true, so
  // DecodeParts adds nothing.
  if (last_ == closing) {
    message_.SetContentType(part_.GetFieldValue("Content-Type"));
    while (!at_end()) next();
  }
}

void TpxCustomDecoder::AddData(TpxAttItem& item, bool uu, const std::string& line,
                               std::vector<std::string>* qp) {
  std::string& data = item.Data.Data;
  if (item.Encoding == TpxAttItem::encBase64 && uu) {
    const std::string l = lower(trim(line));
    // The frame lines of an uuencoded block are passed over: its begin line, the zero-length line
    // and "end".
    if (l.empty() || starts_with(l, "begin") || l == "`" || l == "end") return;
    data += DecodeUULine(line);
  } else if (item.Encoding == TpxAttItem::encBase64) {
    const std::string l = trim(line);
    // Each line is decoded by itself and no bits carry over, so a line has to hold whole groups of
    // four. The npos lifts the default cut at 255 bytes.
    if (!l.empty()) data += DecodeBase64(l, std::string::npos);
  } else if (item.Encoding == TpxAttItem::encQuotedPrintable) {
    // Only collected here: a soft break joins a line to the next, so the caller decodes all lines
    // together once the part has ended.
    qp->push_back(line);
  } else {
    data += line;
    data += "\r\n";
  }
}

void TpxCustomDecoder::DecodeParts() {
  while (!at_end()) {
    // Skipped only when DecodeFirstPart left a base64 part, whose headers are already in part_.
    // Reading again would take its data for headers.
    if (!message_.Body.empty() || message_.Attachments().Count() > 0) ReadHeaderBlock(part_);
    if (at_end()) break;
    auto item = std::make_unique<TpxAttItem>();
    try {
      const std::string pct = part_.GetFieldValue("Content-Type");
      item->SetContentType(pct.empty() ? std::string("text/plain") : TypeAlone(pct));
      const std::string name = HeaderParameter(pct, "name");
      if (!name.empty()) item->SetFileName(name);
      bool uu = false;
      item->Encoding = encoding_of(part_.GetFieldValue("Content-Transfer-Encoding"), &uu);
      if (name.empty()) {
        std::string file = HeaderParameter(part_.GetFieldValue("Content-Disposition"), "filename");
        // The number is the count of attachments so far, so unnamed parts get different names:
        // "att.0", then "att.1".
        if (file.empty())
          file = (top_alternative_ || nested_ ? "_alt." : "att.") +
                 std::to_string(message_.Attachments().Count());
        name_item(*item, file);
      }
      std::vector<std::string> qp;
      for (;;) {
        last_ = next();
        // The prefix match ends the part at the boundary and at its closing form with "--"; which
        // of them it was is settled from last_ below.
        if (at_end() || starts_with(last_, boundary_)) break;
        AddData(*item, uu, last_, &qp);
      }
      if (item->Encoding == TpxAttItem::encQuotedPrintable) item->Data.Data = TQuotedPrintable::Decode(qp);
    } catch (const EMessageParserError&) {
      // Passed on unchanged, so that the handler below doesn't replace its text with the general
      // one.
      throw;
    } catch (const std::exception&) {
      fail(SMTP_BAD_ATTACHMENT);
    }
    // Added only after all its data decoded; a part that fails is never attached half filled.
    message_.Attachments().Add(std::move(item));
    // The end of the data closes a part as well as the closing line does. Inside a nested group it
    // still fails, because SkipTo then looks for the outer boundary in vain.
    if (at_end() || last_ == boundary_ + "--") {
      if (!nested_) break;
      nested_ = false;
      boundary_ = outer_;
      // Matches by prefix, so it stops at the outer group's closing line as well as at its next
      // part.
      SkipTo(boundary_, false, SMTP_NO_CLOSING_BOUNDARY);
      // The outer group's end: nothing follows but its epilogue.
      if (last_ == boundary_ + "--") break;
    }
  }
}

void TpxCustomDecoder::DecodeSinglePart() {
  const std::string ct = headers_.GetFieldValue("Content-Type");
  if (ct.empty()) fail(SMTP_NO_CONTENT_TYPE);
  auto item = std::make_unique<TpxAttItem>();
  try {
    const std::string type = TypeAlone(ct);
    item->SetContentType(type);
    const std::string name = HeaderParameter(ct, "name");
    if (!name.empty()) {
      item->SetFileName(name);
      // The type is set again because naming the item may have changed it; the encoding is set
      // only after that.
      item->SetContentType(type);
    }
    bool uu = false;
    item->Encoding = encoding_of(headers_.GetFieldValue("Content-Transfer-Encoding"), &uu);
    if (name.empty()) {
      std::string file = HeaderParameter(headers_.GetFieldValue("Content-Disposition"), "filename");
      if (file.empty()) file = "att." + std::to_string(message_.Attachments().Count());
      name_item(*item, file);
    }
    std::vector<std::string> qp;
    for (;;) {
      const std::string line = next();
      if (at_end()) break;
      // "." is outside the base64 alphabet and would raise, so it ends the data. In the other
      // encodings such a line is kept as content.
      if (item->Encoding == TpxAttItem::encBase64 && line == ".") break;
      AddData(*item, uu, line, &qp);
    }
    if (item->Encoding == TpxAttItem::encQuotedPrintable) item->Data.Data = TQuotedPrintable::Decode(qp);
  } catch (const EMessageParserError&) {
    throw;
  } catch (const std::exception&) {
    fail(SMTP_BAD_ATTACHMENT);
  }
  message_.Attachments().Add(std::move(item));
}

void TpxCustomDecoder::DecodeTextBody() {
  const std::string ct = headers_.GetFieldValue("Content-Type");
  const std::string type = lower(TypeAlone(ct));
  if (type == "text/html") message_.SetContentType("text/html");
  if (type == "text/rtf") message_.SetContentType("text/rtf");
  message_.Body.clear();
  const std::string cte = lower(trim(headers_.GetFieldValue("Content-Transfer-Encoding")));
  if (cte == "quoted-printable") message_.CharSet = csISO8859;
  if (cte == "base64") {
    std::string bytes;
    for (;;) {
      // The line is taken before at_end() is asked, as in the other loops. Blank lines are
      // skipped.
      const std::string line = trim(next());
      if (at_end()) break;
      if (!line.empty()) bytes += DecodeBase64(line, std::string::npos);
    }
    // The text's own line breaks need not fall where the coded lines end, so the bytes are joined
    // first and split afterwards.
    LoadBody(bytes);
    return;
  }
  for (;;) {
    const std::string line = next();
    if (at_end()) break;
    if (IsUUBegin(line)) {
      // Text with an uuencoded file in it: read as a message without MIME.
      // The header fields were taken already; the block is only skipped.
      src_.Rewind();
      // The lines gathered so far will be read again by DecodePlain and would otherwise appear
      // twice.
      message_.Body.clear();
      ReadHeaderBlock(headers_);
      // The fields go from both the decoder's copy and the message's headers, so the message no
      // longer claims a MIME form its content was not read by.
      for (TpxHeaders* h : {&headers_, &message_.Headers})
        for (const char* f : {"MIME-VERSION", "CONTENT-TYPE", "CONTENT-TRANSFER-ENCODING"}) h->DeleteField(f);
      DecodePlain();
      return;
    }
    message_.Body.push_back(line);
  }
  // Decoded as a whole, since soft breaks join lines. LoadBody clears the body only after Decode
  // has made its own string from it.
  if (cte == "quoted-printable") LoadBody(TQuotedPrintable::Decode(message_.Body));
}

// Reads on from where the stream stands, which has to be just past the header block, and adds to
// the body without clearing it.
void TpxCustomDecoder::DecodePlain() {
  for (;;) {
    const std::string line = next();
    if (at_end()) return;
    if (IsUUBegin(line)) {
      message_.Encoding = meUU;
      DecodeUUFiles(line);
      return;
    }
    message_.Body.push_back(line);
  }
}

// `begin` carries the loop: it holds the begin line of the next file, or is empty when there is
// none.
void TpxCustomDecoder::DecodeUUFiles(std::string begin) {
  while (!begin.empty()) {
    auto item = std::make_unique<TpxAttItem>();
    try {
      std::string name = UUFileName(begin);
      if (name.empty()) name = "att." + std::to_string(message_.Attachments().Count());
      item->SetFileName(name);
      // Set after the name, as elsewhere, so that the name cannot change it.
      item->Encoding = TpxAttItem::encBase64;
      for (;;) {
        const std::string line = next();
        // The end of the data ends the file too, and what was decoded until then is kept.
        if (at_end() || line == "`" || lower(trim(line)) == "end") break;
        if (!line.empty()) item->Data.Data += DecodeUULine(line);
      }
    } catch (const std::exception&) {
      fail(SMTP_BAD_ATTACHMENT);
    }
    message_.Attachments().Add(std::move(item));
    begin.clear();
    // Looks for another file. The "end" after a zero-length line is passed over here, and so is
    // any text between or after the files; it doesn't reach the body.
    while (!at_end()) {
      const std::string line = next();
      if (!at_end() && IsUUBegin(line)) {
        begin = line;
        break;
      }
    }
  }
}

// A failure in the opening header block comes out of this call as an exception; parser and coding
// errors after the headers are recorded in the message instead.
void DecodeFrom(TpxCustomMessage& message, TStream& source) {
  TpxCustomDecoder decoder(message, source);
  decoder.Decode();
}

}  // namespace smtp
