// The message decoder: fills a message or article from received text by
// its header block and MIME structure (text, quoted-printable or base64
// bodies, single-part attachments, mixed and alternative multiparts one
// level deep, uuencoded files). A message it cannot parse is kept whole:
// the body says what went wrong and the text is attached as original.eml.
#pragma once

#include <string>

#include "ucds/smtp/mailmsg.h"
#include "ucds/smtp/mailutil.h"

namespace smtp {

class EMessageParserError : public Exception {
  using Exception::Exception;
};

enum : win::UINT {
  SMTP_NO_HEADERS = 57107,
  SMTP_NO_CONTENT_TYPE = 57108,
  SMTP_NO_CLOSING_BOUNDARY = 57109,
  SMTP_NO_BOUNDARY = 57110,
  SMTP_BAD_ATTACHMENT = 57111,
};

// A parameter ("name", "filename", "boundary") of a header value, found by
// name ignoring case; empty when absent.
std::string HeaderParameter(const std::string& value, const std::string& name);
// The type alone: the value up to its first blank or ";", trimmed.
std::string TypeAlone(const std::string& value);

class TpxCustomDecoder {
 public:
  // Takes a copy of the whole stream.
  TpxCustomDecoder(TpxCustomMessage& message, TStream& source);
  virtual ~TpxCustomDecoder() = default;
  TpxCustomDecoder(const TpxCustomDecoder&) = delete;
  TpxCustomDecoder& operator=(const TpxCustomDecoder&) = delete;

  void Decode();

 protected:
  virtual void ReadMessageHeaders() { message_.ReadHeaders(headers_); }

 private:
  std::string next() { return src_.NextLine(); }
  bool at_end() const { return src_.AtEnd(); }
  [[noreturn]] static void fail(win::UINT id);
  void ReadHeaderBlock(TpxHeaders& h);
  void SkipTo(const std::string& prefix, bool whole, win::UINT error);
  void DecodeMime();
  void DecodeMultipart();
  void DecodeFirstPart();
  void DecodeParts();
  void DecodeSinglePart();
  void DecodeTextBody();
  void DecodePlain();
  void DecodeUUFiles(std::string begin);
  // One line of an attachment's data.
  void AddData(TpxAttItem& item, bool uu, const std::string& line, std::vector<std::string>* qp);
  void LoadBody(const std::string& bytes);
  void AttachOriginal();

  TLineStream src_;
  TpxHeaders headers_, part_;
  TpxCustomMessage& message_;
  std::string boundary_, outer_;
  bool nested_ = false, top_alternative_ = false;
  std::string last_;  // the line that ended the last run of lines
};

// Fills the message from the stream (the decoder of its kind).
void DecodeFrom(TpxCustomMessage& message, TStream& source);

}  // namespace smtp
