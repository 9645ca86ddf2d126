// The message encoder: the header lines, then a plain-text, markup,
// single-attachment, multipart or uuencoded body, every line ended by
// CR LF. Lines are written as they are: dot-stuffing belongs to the
// transfer, which doubles every leading dot as it sends.
#pragma once

#include <string>
#include <vector>

#include "ucds/smtp/mailmsg.h"

namespace smtp {

class TpxCustomEncoder {
 public:
  TpxCustomEncoder(TpxCustomMessage& message, TStream& destination);
  virtual ~TpxCustomEncoder() = default;
  TpxCustomEncoder(const TpxCustomEncoder&) = delete;
  TpxCustomEncoder& operator=(const TpxCustomEncoder&) = delete;

  // Writes the whole message from the start of the destination.
  void Encode();
  // The text and CR LF.
  void WriteLine(const std::string& text);
  bool LongLines() const { return long_lines_; }
  // The ANSI code page whose charset names texts with bytes over 127 in a
  // us-ascii message (GetACP's by default).
  win::UINT CodePage;

 protected:
  virtual void WriteHeaders() = 0;
  // The message's own lines, Subject, Mime-Version.
  void WriteCommonHeaders(bool article = false);
  // "Name" as a header gives it: quoted (with escapes) when it holds a
  // character that would end or split the address.
  static std::string QuotedName(const std::string& name);
  // The charset of 8-bit texts: iso-8859-1 or the code page's.
  std::string EightBitCharset() const;

  TpxCustomMessage& message_;

 private:
  void EncodePlainText();
  void WriteBodyTypeLines();
  void EncodeBody();
  void EncodeMarkupBody(const std::string& type);
  void EncodeSingleAttachment();
  void EncodeAttachment(TpxAttItem& item);
  void EncodeMultipart(bool alternative);
  void EncodeUU();
  std::string MakeBoundary();
  bool BodyNeedsQP() const;
  // The data as quoted-printable lines.
  void WriteQP(const std::string& data);
  void flush();

  TStream& out_;
  std::string buf_;
  bool long_lines_ = false;
  bool high_body_ = false;
};

class TpxMessageEncoder : public TpxCustomEncoder {
 public:
  TpxMessageEncoder(TpxMessage& message, TStream& destination)
      : TpxCustomEncoder(message, destination), msg_(message) {}

 protected:
  void WriteHeaders() override;

 private:
  void WriteAddressList(const std::string& field, const TpxAddressList& list);
  TpxMessage& msg_;
};

class TpxArticleEncoder : public TpxCustomEncoder {
 public:
  TpxArticleEncoder(TpxArticle& article, TStream& destination)
      : TpxCustomEncoder(article, destination), art_(article) {}

 protected:
  void WriteHeaders() override;

 private:
  TpxArticle& art_;
};

}  // namespace smtp
