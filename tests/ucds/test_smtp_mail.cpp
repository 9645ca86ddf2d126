// The mail library's message model, codings and encoder. What the encoder
// writes is read back by Debian's Python email package, munpack and
// uudecode (tests/ucds/mail_check.py), as a teacher's mail reader would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "ucds/smtp/mailenc.h"
#include "ucds/smtp/mailutil.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/shell.h"
#include "win/user.h"
#include "win/user_peers.h"
#include "win/user_testing.h"

namespace {

using namespace smtp;
namespace fs = std::filesystem;

// Encodes with a code page given by the caller, 1252 unless told otherwise. The charset of 8-bit
// text depends on it, so the tests that compare charsets pass it explicitly.
std::string encode(TpxMessage& m, win::UINT code_page = 1252) {
  TMemoryStream out;
  TpxMessageEncoder e(m, out);
  e.CodePage = code_page;
  e.Encode();
  return out.Data;
}

// The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes on any machine, and a failure can be repeated.
std::string bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

// The report separates its fields by blanks, so an empty value is written as "-"; left out, it
// would shift the fields after it. "4869" gives "Hi"; an odd last digit is ignored.
std::string unhex(const std::string& h) {
  if (h == "-") return std::string();
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// Drops a CR only when an LF follows, so a lone CR in the data still counts as a difference. Used
// where a text coding may have changed the line ends but nothing else.
std::string crlf_to_lf(std::string s) {
  std::string t;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    t += s[i];
  }
  return t;
}

// What the reader found in one message.
struct Reading {
  // Stays at -1 when no report could be read. The tests ask for 0, so a reader that did not run
  // fails them instead of passing unseen.
  int defects = -1;
  std::map<std::string, std::pair<std::string, std::string>> headers;  // bytes, charset
  std::vector<std::pair<std::string, std::string>> addresses;          // field, "name|address"
  // Holds the multipart containers as well as the parts inside them, while `parts` below has only
  // the latter.
  std::vector<std::string> structure;                                  // content types in walk order
  struct Part {
    std::string type, filename, charset, payload;
  };
  std::vector<Part> parts;
  std::map<std::string, std::string> munpacked, uudecoded;
};

// Writes the message to a file, starts the Python reader on it, waits for the report and sorts its
// lines into a Reading. If the reader cannot be started or stays silent, the Reading comes back in
// its initial state.
Reading read_back(const std::string& message) {
  // Counter and process id together keep the names apart, both between calls in one run and
  // between test programs running side by side.
  static int n = 0;
  const std::string base = ::testing::TempDir() + "q5_mail_" + std::to_string(win::GetCurrentProcessId()) +
                           "_" + std::to_string(++n);
  {
    // The inner block closes the stream, so the message is completely on disk before the reader
    // starts.
    std::ofstream f(base + ".eml", std::ios::binary);
    f << message;
  }
  const std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR +
                           "/tests/ucds/mail_check.py\" \"" + base + ".eml\" \"" + base + ".out\"";
  Reading r;
  // WinExec reports success with a value above 31.
  if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return r;
  // WinExec does not wait for the program, so the report is polled for: 3000 rounds of 10 ms,
  // about 30 seconds at most. The loop looks only at whether the file exists.
  for (int i = 0; i < 3000 && !fs::exists(base + ".out"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream f(base + ".out");
  std::string l;
  // The first word of a line says what it describes and how many fields follow. Lines with an
  // unknown first word are passed over.
  while (std::getline(f, l)) {
    std::istringstream in(l);
    std::string kind;
    in >> kind;
    if (kind == "defects") {
      in >> r.defects;
    } else if (kind == "header") {
      std::string name, hex, cs;
      in >> name >> hex >> cs;
      // A header that occurs twice keeps its last value, as the map is assigned by name.
      r.headers[name] = {unhex(hex), cs};
    } else if (kind == "address") {
      std::string field, hex, addr;
      in >> field >> hex >> addr;
      r.addresses.push_back({field, unhex(hex) + "|" + (addr == "-" ? "" : addr)});
    } else if (kind == "multipart") {
      std::string t;
      in >> t;
      r.structure.push_back(t);
    } else if (kind == "part") {
      Reading::Part p;
      std::string hex;
      in >> p.type >> p.filename >> p.charset >> hex;
      p.payload = unhex(hex);
      // Recorded in both lists: `structure` shows where the part stands among the containers,
      // `parts` keeps its content.
      r.structure.push_back(p.type);
      r.parts.push_back(p);
    } else if (kind == "file") {
      // One file name can occur under both tools, so their results are kept in separate maps.
      std::string tool, name, hex;
      in >> tool >> name >> hex;
      (tool == "munpack" ? r.munpacked : r.uudecoded)[name] = unhex(hex);
    }
  }
  fs::remove(base + ".eml");
  fs::remove(base + ".out");
  return r;
}

// Sender, one recipient and subject, but no body: the least that the encoder tests build on. The
// address names hold no character that needs quoting, so the expected header lines stay simple.
TpxMessage& basic(TpxMessage& m) {
  m.Sender.SetName("Ann Teacher");
  m.Sender.SetAddress("ann@school.example");
  m.Recipients.AddAddress("bob@pupils.example", "Bob");
  m.SetSubject("Homework");
  return m;
}

// The name goes in first because it sets the type and the encoding from the extension. The
// reference returned points into the message's own list.
TpxAttItem& attach(TpxMessage& m, const std::string& path, const std::string& data) {
  TpxAttItem& a = m.Attachments().Add();
  a.SetFileName(path);
  a.Data.Data = data;
  return a;
}

// ---------------------------------------------------------------------------
// Codings

TEST(MailCodings, Base64LinesRoundTripAndRefuseForeignCharacters) {
  // The sizes cover the three possible remainders of a division by 3. 57 bytes are a full line:
  // (57 + 2) / 3 * 4 is 76 characters, and 56 bytes give 76 as well, one of them padding.
  for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u}) {
    const std::string data = bytes(n, static_cast<unsigned>(n));
    const std::string line = EncodeBase64Line(data.data(), n);
    EXPECT_EQ(line.size(), (n + 2) / 3 * 4) << n;
    EXPECT_EQ(DecodeBase64(line), data) << n;
  }
  EXPECT_EQ(EncodeBase64Line("Man", 3), "TWFu");
  EXPECT_EQ(EncodeBase64Line("Ma", 2), "TWE=");
  EXPECT_EQ(DecodeBase64("TQ=="), "M");
  // Blanks and line ends are refused like any other foreign character, so a caller has to strip
  // the CR before it passes a line on.
  for (const char* bad : {"TW*u", "TW u", "TWFu\r"}) {
    try {
      DecodeBase64(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Character");
    }
  }
}

// The first character of a uuencoded line is the byte count plus 32, so a full line of 45 bytes
// starts with character 77, the "M".
TEST(MailCodings, UULinesRoundTripUnpaddedAndRefuseForeignCharacters) {
  const std::string data = bytes(45, 7);
  EXPECT_EQ(EncodeUULine(data.data(), 45).size(), 61u);  // "M" and 60
  // 44 bytes are 352 bits, which fill 58 characters of six bits and part of a 59th. No character
  // is added to round this up to 60, and the decoder has to accept such short lines.
  EXPECT_EQ(EncodeUULine(data.data(), 44).size(), 60u);  // count and 59
  // A count of zero is written as a backquote, not as a blank, which could be lost at the end of a
  // line.
  EXPECT_EQ(EncodeUULine("", 0), "`");
  for (size_t n : {1u, 2u, 3u, 44u, 45u})
    EXPECT_EQ(DecodeUULine(EncodeUULine(data.data(), n)), data.substr(0, n));
  // "#" is 32 + 3. The three bytes split into the six-bit values 16, 54, 5 and 52, and adding 32
  // gives "0", "V", "%" and "T".
  EXPECT_EQ(EncodeUULine("Cat", 3), "#0V%T");
  EXPECT_THROW(DecodeUULine("#0v%T"), Exception);  // lower case is outside the alphabet

  // The word may be in either case and a quoted name may contain blanks; without quotes the name
  // ends at the first blank. A mode that is not a number, or no name after the mode, means an
  // ordinary text line. Such lines are never asked for a file name.
  struct Begin {
    const char* line;
    bool begins;
    const char* name;
  } cases[] = {{"begin 600 notes.txt", true, "notes.txt"},
               {"BEGIN 644 \"my file.bin\" x", true, "my file.bin"},
               {"begin 600 two words", true, "two"},
               {"begin xyz file.txt", false, ""},
               {"begin 6", false, ""}};
  for (const Begin& c : cases) {
    EXPECT_EQ(IsUUBegin(c.line), c.begins) << c.line;
    if (c.begins) {
      EXPECT_EQ(UUFileName(c.line), c.name) << c.line;
    }
  }
}

// Returns the encoded lines without line ends; a trailing "=" marks a line that continues in the
// next one.
std::vector<std::string> qp(const std::string& data) {
  std::vector<std::string> lines;
  TQuotedPrintable::Encode(data, &lines);
  return lines;
}

// A line carries at most 65 characters and then the "=" of a soft break, 66 in all.
TEST(MailCodings, QuotedPrintableEscapesAndCutsAtSpaces) {
  // The "=" itself, the tab and the 8-bit character are escaped, the rest stays readable.
  EXPECT_EQ(qp("a=b\tc\xE9"), std::vector<std::string>{"a=3Db=09c=E9"});
  // Blank lines stay lines, and a blank ending a line is escaped.
  EXPECT_EQ(qp("a\n\nb \r\nc\r\rd\r\n"), (std::vector<std::string>{"a", "", "b=20", "c", "", "d"}));
  // With no blank to cut at, the line is broken after 65 characters even though nothing is left,
  // so an empty line follows to end the paragraph.
  EXPECT_EQ(qp(std::string(65, 'x')), (std::vector<std::string>{std::string(65, 'x') + "=", ""}));

  std::string line;
  while (line.size() < 300) line += "word" + std::to_string(line.size()) + " ";
  // The loop overshoots to the end of a word, so the line is cut back to exactly 300 characters.
  line.resize(300);
  const auto lines = qp(line);
  // 300 characters at 65 a line need at least five lines.
  ASSERT_GT(lines.size(), 4u);
  // The last line is left out of the check, as it ends the paragraph and has no soft break.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].back(), '=') << i;
    EXPECT_LE(lines[i].size(), 66u) << i;
  }
  // The decoder joins the pieces into one line and closes the paragraph with CR LF.
  EXPECT_EQ(TQuotedPrintable::Decode(lines), line + "\r\n");
}

TEST(MailCodings, QuotedPrintableDecodesEscapesAndSoftBreaks) {
  struct Case {
    // "=" without two hex digits after it is kept as text, so "=4" at a line's end and "=zz" come
    // through, and lower case digits are accepted. The "x=1A" row expects no CR LF after the
    // decoded byte, unlike its neighbours.
    std::vector<std::string> lines;
    const char* bytes;
  } cases[] = {
      {{"a=3D"}, "a=\r\n"},  // an escaped "=" at the end is no soft break
      {{"ab=", "cd"}, "abcd\r\n"}, {{"=4", "=zz=41"}, "=4\r\n=zzA\r\n"},
      {{"x=1A"}, "x\x1A"},         {{"=e9"}, "\xE9\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TQuotedPrintable::Decode(c.lines), c.bytes) << c.lines[0];
  // Any bytes but line breaks come back as they went.
  std::string data = bytes(5000, 3);
  // Line breaks are replaced because the encoder would take them as paragraph ends and the decoder
  // would give each back as CR LF, whatever it was before.
  for (char& c : data)
    if (c == '\r' || c == '\n') c = '.';
  EXPECT_EQ(TQuotedPrintable::Decode(qp(data)), data + "\r\n");
  // An encoded CR LF ends the result, so a header word cannot bring a line of its own into the
  // decoded value.
  EXPECT_EQ(DecodeQPWord("Caf=E9=0D=0Ainjected"), "Caf\xE9");
}

TEST(MailCodings, AParagraphOverTheLimitIsRefusedBothWays) {
  // One character above the limit, so that dropping one below gives the longest paragraph still
  // accepted.
  const std::string big(TQuotedPrintable::kParagraphMax + 1, 'p');
  try {
    qp(big);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Paragraph is too large");
  }
  EXPECT_NO_THROW(qp(big.substr(1)));
  // 400 lines of 64 characters joined by soft breaks make one paragraph of 25,600. The limit
  // applies to the joined text, not to the single lines.
  EXPECT_THROW(TQuotedPrintable::Decode(std::vector<std::string>(400, std::string(64, 'p') + "=")),
               Exception);
}

TEST(MailCodings, EncodedWordsInHeaderValues) {
  // The blank between two adjacent encoded words vanishes, the one between a word and plain text
  // stays, and "_" stands for a blank only inside a word. A word that is never closed is dropped
  // with its text, while one with bad base64 is left as written. The charset name plays no part:
  // "x" does as well as a real one.
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"=?iso-8859-1?Q?Caf=E9_au_lait?=", "Caf\xE9 au lait"},
      {"=?utf-8?B?SGVsbG8=?= =?utf-8?B?IFdvcmxk?=", "Hello World"},
      {"Re: =?x?Q?a?= b", "Re: a b"},
      {"snake_case =?x?Q?a_b?=", "snake_case a b"},
      {"=?x?Q?=3F?=", "?"},
      {"Re: =?x?Q?never closed", "Re: "},
      {"=?x?B?*?=", "=?x?B?*?="},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeEncodedWords(c.value), c.text) << c.value;
  // 600 characters go in and 255 come out: the decoded value is cut, not refused.
  EXPECT_EQ(DecodeEncodedWords("=?x?Q?" + std::string(600, 'a') + "?=").size(), 255u);
}

// ---------------------------------------------------------------------------
// The message model

TEST(MailModel, AddressParsing) {
  // The address is what stands between the angle brackets, or the part outside the parentheses
  // when there are none. In the last row the name is what remains around the brackets, hence the
  // two blanks in "Ann  (x)".
  struct Case {
    const char* text;
    const char* address;
    const char* name;
  } cases[] = {
      {"\"Ann Teacher\" <ann@school.example>", "ann@school.example", "Ann Teacher"},
      {"ann@school.example (Ann Teacher)", "ann@school.example", "Ann Teacher"},
      {"  ann@school.example ", "ann@school.example", ""},
      {"<ann@school.example>", "ann@school.example", ""},
      {"Ann < \"ann@school.example\" > (x)", "ann@school.example", "Ann  (x)"},
  };
  for (const Case& c : cases) {
    TpxMailAddress a = ParseAddress(c.text);
    EXPECT_EQ(a.Address(), c.address) << c.text;
    EXPECT_EQ(a.Name(), c.name) << c.text;
  }
  // An opening bracket without its end, and a pair in the wrong order, are both refused rather
  // than half understood.
  for (const char* bad : {"Ann <ann@school.example", "x> <"}) {
    try {
      ParseAddress(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unable to parse email address");
    }
  }
  // Addresses are limited to 255 characters, as names are; the excess is cut without an error.
  EXPECT_EQ(ParseAddress(std::string(300, 'a')).Address().size(), 255u);
}

TEST(MailModel, ContentTypeFollowsBodyAndAttachments) {
  // The stored type counts only for a message with a body and no attachments, and is given back in
  // lower case. A lone "_htmbody" or "_rtfbody" file serves as the body, but next to a real body
  // it is one attachment among others. Files named "_alt" make an alternative group, and a
  // uuencoded message has no type at all.
  struct Case {
    std::vector<std::string> files;
    bool body;
    TMsgEncoding encoding;
    const char* stored;
    const char* type;
  } cases[] = {
      {{}, true, meMIME, "Text/HTML", "text/html"},
      {{}, true, meMIME, "", "text/plain"},
      {{}, false, meMIME, "text/html", "text/plain"},
      {{"C:\\web\\_HTMBODY.HTM"}, false, meMIME, "", "text/html"},
      {{"C:\\web\\_htmbody.htm"}, true, meMIME, "", "multipart/mixed"},
      {{"_rtfbody.rtf"}, false, meMIME, "", "text/rtf"},
      {{"_alt.txt", "_ALT.htm"}, true, meMIME, "", "multipart/alternative"},
      {{"notes.txt"}, false, meMIME, "", "text/plain"},
      {{"photo.png"}, false, meMIME, "", "image/png"},
      {{"a.txt", "b.png"}, false, meMIME, "", "multipart/mixed"},
      {{"a.txt"}, true, meUU, "", ""},
  };
  for (const Case& c : cases) {
    TpxMessage m;
    // The type is stored before files and body are added: it is only a wish, and ContentType()
    // works out the answer from the message as it stands when asked.
    m.SetContentType(c.stored);
    for (const std::string& f : c.files) m.Attachments().Add().SetFileName(f);
    if (c.body) m.Body = {"text"};
    m.Encoding = c.encoding;
    EXPECT_EQ(m.ContentType(), c.type) << (c.files.empty() ? c.stored : c.files[0]);
  }
}

TEST(MailModel, AttachmentsTakeTheirTypeAndEncodingFromTheExtension) {
  // The extension is compared without regard to case. Text goes out as quoted-printable, a nested
  // mail as 7-bit, and anything with an unknown or no extension as base64 with the general binary
  // type.
  struct Case {
    const char* file;
    const char* type;
    unsigned char encoding;
  } cases[] = {
      {"C:\\docs\\notes.TXT", "text/plain", TpxAttItem::encQuotedPrintable},
      {"page.html", "text/html", TpxAttItem::encQuotedPrintable},
      {"mail.eml", "message/rfc822", TpxAttItem::enc7Bit},
      {"photo.png", "image/png", TpxAttItem::encBase64},
      {"data.q5-no-such-kind", "application/octet-stream", TpxAttItem::encBase64},
      {"README", "application/octet-stream", TpxAttItem::encBase64},
  };
  for (const Case& c : cases) {
    TpxAttItem a;
    a.SetFileName(c.file);
    EXPECT_EQ(a.ContentType(), c.type) << c.file;
    EXPECT_EQ(a.Encoding, c.encoding) << c.file;
  }
  TpxAttItem a;
  a.SetFileName("C:\\docs\\notes.txt");
  EXPECT_EQ(a.ShortName(), "notes.txt");
  a.SetFileName("");
  EXPECT_EQ(a.ContentType(), "text/plain");  // an empty name changes nothing else
}

TEST(MailModel, HeaderFieldsAreFoundUnfoldedDecodedAndDeleted) {
  // The lines mix folded fields, names that begin alike and a field given twice, so that a search
  // by simple prefix or by single lines would fail.
  TpxHeaders h;
  h.Lines = {"Received: from a",
             "\tby b",
             "Subject: =?iso-8859-1?Q?Caf=E9_au?=",
             " =?iso-8859-1?Q?_lait?=",
             "Content-Type: text/plain; name==?x?Q?a?=",
             "Topic: not an address",
             "To: \"Doe, John\" <john@x.example>, ann@y.example,",
             "  Bob <bob@z.example>",
             "TO: third@w.example",
             "X-Priority: 3"};
  // The two encoded words join across the fold without its blank; the blank before "lait" comes
  // from the "_" inside the second word.
  EXPECT_EQ(h.GetFieldValue("subject"), "Caf\xE9 au lait");
  // The name may be given with or without its colon, and the fold with its tab becomes one blank.
  EXPECT_EQ(h.GetFieldValue("Received:"), "from a by b");
  // Structured fields are not decoded: what looks like an encoded word in a parameter is returned
  // as it stands.
  EXPECT_EQ(h.GetFieldValue("Content-Type"), "text/plain; name==?x?Q?a?=");
  EXPECT_EQ(h.GetFieldValue("Missing"), "");
  std::vector<std::string> to;
  // Both To fields are collected, whatever their case, and split at commas outside quotes, so
  // "Doe, John" remains one entry. "Topic" must not be taken for "To".
  h.GetFieldList("TO", &to);
  EXPECT_EQ(to, (std::vector<std::string>{"\"Doe, John\" <john@x.example>", "ann@y.example",
                                          "Bob <bob@z.example>", "third@w.example"}));
  // Continuation lines go with their field; left behind, they would attach themselves to the field
  // before.
  h.DeleteField("received");
  EXPECT_EQ(h.Lines.front(), "Subject: =?iso-8859-1?Q?Caf=E9_au?=");
  h.DeleteField("Subject:");
  EXPECT_EQ(h.Lines.front(), "Content-Type: text/plain; name==?x?Q?a?=");
}

TEST(MailModel, ReadHeadersFillsTheMessage) {
  // The empty entry stands for a message with no X-Priority line, which has to come out as normal.
  for (const auto& [prio, want] : std::vector<std::pair<std::string, TPriority>>{
           {"1", ptHigh}, {"3", ptNormal}, {"5", ptLow}, {"", ptNormal}}) {
    TpxHeaders h;
    h.Lines = {"From: \"Ann\" <ann@x.example>", "To: b@x.example, \"C\" <c@x.example>", "CC: d@x.example",
               "Subject: Hi"};
    if (!prio.empty()) h.Lines.push_back("X-Priority: " + prio);
    // Added for one row only, so that both values of ReturnReceipt are seen.
    if (prio == "1") h.Lines.push_back("Return-Receipt-To: <ann@x.example>");
    TpxMessage m;
    m.ReadHeaders(h);
    EXPECT_EQ(m.Priority, want) << prio;
    EXPECT_EQ(m.ReturnReceipt, prio == "1");
    EXPECT_EQ(m.Sender.Name(), "Ann");
    ASSERT_EQ(m.Recipients.Count(), 2);
    EXPECT_EQ(m.Recipients.Items(1).Name(), "C");
    EXPECT_EQ(m.CC.Count(), 1);
    EXPECT_EQ(m.Subject(), "Hi");
    // The raw lines are kept in full, including those already taken over into the message's own
    // members.
    EXPECT_EQ(m.Headers.Lines, h.Lines);
  }
}

TEST(MailModel, ValidateAsksForASenderAndARecipient) {
  TpxMessage m;
  // Takes the base class, so the same helper asks mail messages and articles, each by its own
  // rules.
  auto message_of = [](const TpxCustomMessage& msg) -> std::string {
    try {
      msg.Validate();
    } catch (const EMessageError& e) {
      return e.what();
    }
    return "ok";
  };
  EXPECT_EQ(message_of(m), "The address of sender is required");
  m.Sender.SetAddress("ann@x.example");
  EXPECT_EQ(message_of(m), "At least one Recipient, CC or BCC must be entered");
  // An entry with a name but no address does not count as a recipient.
  m.CC.AddAddress("", "Nobody");
  EXPECT_EQ(message_of(m), "At least one Recipient, CC or BCC must be entered");
  m.BCC.AddAddress("hidden@x.example", "");
  EXPECT_EQ(message_of(m), "ok");

  // An article passes with no recipient; it needs a newsgroup and a subject instead, asked for in
  // this order.
  TpxArticle a;
  a.Sender.SetAddress("ann@x.example");
  EXPECT_EQ(message_of(a), "Newsgroup header is required");
  a.NewsGroups = "school.homework";
  EXPECT_EQ(message_of(a), "Subject header is required");
  a.SetSubject("Week 3");
  EXPECT_EQ(message_of(a), "ok");
}

TEST(MailModel, AssignAndClearCopyAndEmptyEverything) {
  TpxMessage a;
  basic(a);
  a.Body = {"hello"};
  a.CC.AddAddress("c@x.example", "C");
  a.Priority = ptHigh;
  attach(a, "x.png", "PNG");
  TpxMessage b;
  b.Assign(a);
  // Only the sizes can be compared: with a body and an attachment the text contains a boundary
  // that is drawn anew for each encoding, though its length is fixed.
  EXPECT_EQ(encode(b).size(), encode(a).size());
  EXPECT_EQ(b.Attachments().Items(0).Data.Data, "PNG");
  EXPECT_EQ(b.CC.Items(0).Address(), "c@x.example");
  b.Clear();
  EXPECT_TRUE(b.Body.empty() && b.Attachments().Count() == 0 && b.CC.Count() == 0 && b.Subject().empty());
  // Clearing the copy must leave the source's attachment in place, which shows that the two do not
  // share a list.
  EXPECT_EQ(a.Attachments().Count(), 1);
}

TEST(MailModel, TheFilesADecodedMessageLeftGoWithIt) {
  const fs::path left =
      fs::path(::testing::TempDir()) / ("q5_mail_left_" + std::to_string(win::GetCurrentProcessId()));
  // The temporary stream is closed at the end of this statement, so the file is complete and no
  // longer open when the message deletes it.
  std::ofstream(left) << "attachment";
  {
    TpxMessage m;
    // The library works with Windows paths. Drive C: stands for the root of the host's file system
    // here, so /tmp/x is written as C:\tmp\x; host_of() goes the other way.
    std::string windows = "C:" + left.string();
    for (char& c : windows)
      if (c == '/') c = '\\';
    // The second file does not exist: the message has to pass over it when it is destroyed, with
    // no error.
    m.TempFiles = {windows, "C:\\no\\such\\file.tmp"};
  }
  EXPECT_FALSE(fs::exists(left));
}

TEST(MailModel, TheAddressDialogEditsACopyThatOkTakesBack) {
  for (const bool ok : {true, false}) {
    TpxMailAddress a("ann@school.example", "Ann");
    std::string shown_name, shown_address, caption;
    int rounds = 0;
    // Edit() returns only when the dialog closes, so the test acts from the idle hook while the
    // dialog waits for input. Only the first call fills in the fields.
    win::test::set_idle_hook([&](win::WPARAM*) {
      if (rounds++ == 0) {
        // The focus is on a control of the dialog, so its parent is the dialog itself.
        const win::HWND dialog = win::GetParent(win::GetFocus());
        char buf[300] = {};
        win::GetDlgItemTextA(dialog, TMailAddressDlg::kNameEdit, buf, sizeof buf);
        shown_name = buf;
        win::GetDlgItemTextA(dialog, TMailAddressDlg::kAddressEdit, buf, sizeof buf);
        shown_address = buf;
        win::GetWindowTextA(dialog, buf, sizeof buf);
        caption = buf;
        // 300 characters are put in to see the name come back cut to 255 after OK.
        win::SetDlgItemTextA(dialog, TMailAddressDlg::kNameEdit, std::string(300, 'n').c_str());
        win::SetDlgItemTextA(dialog, TMailAddressDlg::kAddressEdit, "new@school.example");
        // Posted rather than sent, so the hook has returned before the dialog begins to close.
        win::PostMessageA(dialog, win::WM_COMMAND, ok ? win::IDOK : win::IDCANCEL, 0);
      }
      return rounds < 20;
    });
    const bool took = a.Edit();
    // The hook refers to variables of this round, so it must be gone before they are.
    win::test::set_idle_hook(nullptr);
    EXPECT_EQ(took, ok);
    EXPECT_EQ(caption, "Address");
    EXPECT_EQ(shown_name, "Ann");
    EXPECT_EQ(shown_address, "ann@school.example");
    // Cancel leaves the address as it was, although both fields had been changed in the dialog.
    EXPECT_EQ(a.Name(), ok ? std::string(255, 'n') : "Ann");
    EXPECT_EQ(a.Address(), ok ? "new@school.example" : "ann@school.example");
  }
}

// ---------------------------------------------------------------------------
// The encoder

TEST(MailEncoder, APlainMessageByteForByteWithItsDotsUntouched) {
  TpxMessage m;
  basic(m);
  m.Recipients.AddAddress("carl@pupils.example", "Carl");
  // Subject and To are written from the message's own members, so these two lines are dropped and
  // only the unknown X-Mailer survives.
  m.Headers.Lines = {"Subject: old", "X-Mailer: Quillon", "To: dropped@x.example"};
  m.Body = {"line one", ".hidden line", ".", "..", ""};
  const std::vector<std::string> body = m.Body;
  // Dot lines stay single here: doubling them belongs to the transfer, where TDotStuffedStream
  // does it. Doing it in the encoder as well would leave extra dots in the delivered text.
  EXPECT_EQ(encode(m),
            "From:     Ann Teacher <ann@school.example>\r\n"
            "To:       Bob <bob@pupils.example>,\r\n"
            "          Carl <carl@pupils.example>\r\n"
            "X-Mailer: Quillon\r\n"
            "Subject:  Homework\r\n"
            "Mime-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "line one\r\n"
            ".hidden line\r\n"
            ".\r\n"
            "..\r\n"
            "\r\n");
  // Encoding must not change the message, so that it can be encoded or sent again with the same
  // result.
  EXPECT_EQ(m.Body, body);
  EXPECT_EQ(m.Headers.Lines.size(), 3u);
}

TEST(MailEncoder, HeaderLinesForSenderPriorityAndReceipt) {
  TpxMessage m;
  m.Sender.SetAddress("ann@school.example");
  m.Recipients.AddAddress("bob@x.example", "Dr. Bob");
  m.CC.AddAddress("c@x.example", "Doe, \"Jo\"");
  // Must not show up in the header lines compared below, as it would reveal the address to the
  // other recipients.
  m.BCC.AddAddress("secret@x.example", "Secret");
  m.ReturnReceipt = true;
  m.Priority = ptLow;
  m.Body = {"x"};
  const std::string out = encode(m);
  // Names with a dot, comma or quote are put in quotes, with inner quotes escaped. An empty sender
  // name leaves only its separating blank before the bracket.
  EXPECT_EQ(out.substr(0, out.find("Mime-Version")),
            "From:      <ann@school.example>\r\n"
            "To:       \"Dr. Bob\" <bob@x.example>\r\n"
            "CC:       \"Doe, \\\"Jo\\\"\" <c@x.example>\r\n"
            "Return-Receipt-To: <ann@school.example>\r\n"
            "X-Priority: 5\r\n");
  Reading r = read_back(out);
  EXPECT_EQ(r.defects, 0);
  EXPECT_EQ(r.addresses,
            (std::vector<std::pair<std::string, std::string>>{{"From", "|ann@school.example"},
                                                              {"To", "Dr. Bob|bob@x.example"},
                                                              {"CC", "Doe, \"Jo\"|c@x.example"}}));
}

TEST(MailEncoder, LineBreaksInHeaderTextsStayInsideTheirField) {
  TpxMessage m;
  basic(m);
  // The breaks in this subject would start a Bcc field and, after the empty line, a body of their
  // own.
  m.SetSubject("Marks\r\nBcc: everyone@x.example\r\n\r\nforged body");
  m.Recipients.AddAddress("c@x.example\nX-Evil: 1", "Carl\r\nX-Evil: 2");
  m.Body = {"real body"};
  Reading r = read_back(encode(m));
  EXPECT_EQ(r.defects, 0);
  // CR and LF are each replaced by a blank: one break leaves two blanks, the double break four.
  EXPECT_EQ(r.headers["Subject"].first, "Marks  Bcc: everyone@x.example    forged body");
  EXPECT_EQ(r.headers.count("Bcc"), 0u);
  ASSERT_EQ(r.parts.size(), 1u);
  EXPECT_EQ(crlf_to_lf(r.parts[0].payload), "real body\n");
  const std::string out = encode(m);
  // The text itself may remain inside the To field; what matters is that no line begins with it.
  EXPECT_EQ(out.find("\nX-Evil"), std::string::npos);
}

TEST(MailEncoder, AnArticleNamesItsGroupsAndNoRecipients) {
  TpxArticle a;
  a.Sender.SetAddress("ann@school.example");
  a.Sender.SetName("Ann A. Teacher");
  a.NewsGroups = "school.homework,school.news";
  a.SetSubject("Week 3");
  // The old Newsgroups line gives way to the one made from the article, the unknown Organization
  // line is kept.
  a.Headers.Lines = {"Newsgroups: old", "Organization: School"};
  a.Body = {"posted"};
  TMemoryStream out;
  a.EncodeTo(out);
  EXPECT_EQ(out.Data,
            "From:     Ann A. Teacher <ann@school.example>\r\n"
            "Newsgroups: school.homework,school.news\r\n"
            "Organization: School\r\n"
            "Subject:  Week 3\r\n"
            "Mime-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "posted\r\n");
}

TEST(MailEncoder, AttachmentOfExactly57BytesIsOneLineAndAnEmptyOne) {
  TpxMessage m;
  basic(m);
  // 57 bytes fill one base64 line exactly. The expected end has that line and a single empty one,
  // so an additional data line for the zero bytes left over would fail the comparison.
  const std::string data = bytes(57, 1);
  attach(m, "C:\\files\\blob.bin", data);
  const std::string out = encode(m);
  const std::string tail =
      "Content-Type: application/octet-stream; name=\"blob.bin\"\r\n"
      "Content-Transfer-Encoding: Base64\r\n"
      "Content-Disposition: attachment; filename=\"blob.bin\"\r\n"
      "\r\n" +
      EncodeBase64Line(data.data(), 57) + "\r\n\r\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(MailEncoder, BoundariesAreEightDigitsWithoutNine) {
  // The digits change from one message to the next, so a forbidden one might not appear in a
  // single try.
  for (int i = 0; i < 40; ++i) {
    TpxMessage m;
    basic(m);
    m.Body = {"x"};
    attach(m, "a.bin", "a");
    const std::string out = encode(m);
    // Skips the 10 characters of the search text itself, to stand on the first digit.
    const size_t at = out.find("boundary=\"") + 10;
    const std::string b = out.substr(at, out.find('"', at) - at);
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b.find_first_not_of("012345678"), std::string::npos) << b;
    EXPECT_NE(out.find("\r\n--" + b + "--\r\n"), std::string::npos);
  }
}

TEST(MailEncoder, EightBitSubjectAndBodyGoOutEncodedInTheCodePagesCharset) {
  // A message left at US-ASCII takes the charset of the code page once it holds 8-bit text, while
  // ISO-8859 is kept as chosen. The first line is split into two literals because the "e" after
  // \xDF would otherwise be read as another hex digit.
  struct Case {
    win::UINT code_page;
    TCharSet charset;
    std::string subject, line;
    const char* mime;
  } cases[] = {
      {1252, csUSASCII, "Caf\xE9 cr\xE8me, na\xEFve r\xE9sum\xE9 and a long tail to fold it",
       "Gr\xFC\xDF"
       "e = \xE9t\xE9",
       "windows-1252"},
      {1252, csISO8859, "Caf\xE9", "\xE9t\xE9", "iso-8859-1"},
      {932, csUSASCII,
       std::string(24, 'a') + "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x58\x83\x67" +
           "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x58\x83\x67",
       "\x93\xfa\x96\x7b", "shift_jis"},
  };
  for (const Case& c : cases) {
    // The process code page and the one given to the encoder are set alike, and the first is put
    // back before any check can leave the test.
    win::test::set_code_page(c.code_page);
    TpxMessage m;
    basic(m);
    m.CharSet = c.charset;
    m.SetSubject(c.subject);
    m.Body = {c.line, "plain"};
    const std::string out = encode(m, c.code_page);
    win::test::set_code_page(1252);
    // Up to the empty line no byte may have its high bit set: header text has to go out as encoded
    // words.
    for (unsigned char ch : out.substr(0, out.find("\r\n\r\n"))) EXPECT_LT(ch, 128) << c.mime;
    Reading r = read_back(out);
    EXPECT_EQ(r.defects, 0);
    EXPECT_EQ(r.headers["Subject"].first, c.subject) << c.mime;
    EXPECT_EQ(r.headers["Subject"].second, c.mime);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].charset, c.mime);
    EXPECT_EQ(crlf_to_lf(r.parts[0].payload), c.line + "\nplain\n") << c.mime;
  }
  // The Japanese subject's words never split a double-byte character.
  TpxMessage m;
  basic(m);
  m.SetSubject(cases[2].subject);
  const std::string out = encode(m, 932);
  const size_t s = out.find("Subject:");
  // The subject with its folded lines reaches up to the Mime-Version field, which follows it
  // directly.
  const std::string subject = out.substr(s, out.find("\r\nMime") - s);
  size_t words = 0;
  // Every "?B?" marks the start of one base64 word; its data ends at the next "?=".
  for (size_t at = subject.find("?B?"); at != std::string::npos; at = subject.find("?B?", at + 1)) {
    const std::string word = DecodeBase64(subject.substr(at + 3, subject.find("?=", at) - at - 3));
    // Steps by two over a lead byte. Had a word been cut inside a character, the last step would
    // go one past the end and the sizes would differ.
    size_t i = 0;
    while (i < word.size()) i += win::IsDBCSLeadByteEx(932, static_cast<unsigned char>(word[i])) ? 2 : 1;
    EXPECT_EQ(i, word.size());
    ++words;
  }
  // 52 bytes of subject must need more than one word, or the check above would never meet a cut.
  EXPECT_GE(words, 2u);
}

// Messages of every shape, read back whole.
TEST(MailEncoder, EveryShapeReadsBackWhole) {
  const std::string bin = bytes(5000, 11), small = bytes(57, 12);
  const std::string text = "first line\r\nsecond = line\r\n\r\nafter a blank\r\n";
  struct Shape {
    const char* name;
    std::function<void(TpxMessage&)> make;
    // The containers and parts in the order the reader meets them, outermost first.
    std::vector<std::string> structure;
  };
  std::string long_line(300, 'L');
  // Blanks at 10, 47, 84 and so on give the encoder places to break the 300-character line.
  for (size_t i = 10; i < 300; i += 37) long_line[i] = ' ';
  // The nested shape shows the rule for "_alt" files beside ordinary ones: body and alternative
  // form a group of their own, which becomes the first part of the mixed message.
  const std::vector<Shape> shapes = {
      {"plain",
       [](TpxMessage& m) {
         m.Body = {"hello", ".dot", "bye"};
       },
       {"text/plain"}},
      {"long lines",
       [&](TpxMessage& m) {
         m.Body = {long_line, "short"};
       },
       {"text/plain"}},
      {"iso",
       [](TpxMessage& m) {
         m.CharSet = csISO8859;
         m.Body = {"\xE9t\xE9 = summer"};
       },
       {"text/plain"}},
      {"markup",
       [](TpxMessage& m) {
         m.SetContentType("text/html");
         m.Body = {"<p>Hello</p>"};
       },
       {"text/html"}},
      {"html attachment as body",
       [](TpxMessage& m) { attach(m, "C:\\w\\_htmbody.htm", "<b>bold</b>\r\n"); },
       {"text/html"}},
      {"one attachment", [&](TpxMessage& m) { attach(m, "C:\\p\\pic.png", bin); }, {"image/png"}},
      {"mixed",
       [&](TpxMessage& m) {
         m.Body = {"see attached"};
         attach(m, "C:\\p\\pic.png", bin);
         attach(m, "notes.txt", text);
         attach(m, "empty.bin", "");
       },
       {"multipart/mixed", "text/plain", "image/png", "text/plain", "application/octet-stream"}},
      {"nested alternative",
       [&](TpxMessage& m) {
         m.Body = {"plain version"};
         attach(m, "_alt.htm", "<p>html version</p>\r\n");
         attach(m, "small.bin", small);
         attach(m, "pic.png", bin);
       },
       {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream",
        "image/png"}},
      {"alternative",
       [](TpxMessage& m) {
         attach(m, "_alt.txt", "plain\r\n");
         attach(m, "_alt.html", "<i>rich</i>\r\n");
       },
       {"multipart/alternative", "text/plain", "text/html"}},
  };
  for (const Shape& s : shapes) {
    TpxMessage m;
    basic(m);
    s.make(m);
    const std::vector<std::string> body = m.Body;
    Reading r = read_back(encode(m));
    EXPECT_EQ(r.defects, 0) << s.name;
    EXPECT_EQ(r.headers["Subject"].first, "Homework") << s.name;
    EXPECT_EQ(r.structure, s.structure) << s.name;
    EXPECT_EQ(m.Body, body) << s.name;
    // The body, then each attachment, as its bytes.
    size_t next = 0;
    std::string joined;
    for (const std::string& l : body) joined += l + "\n";
    // Parts and attachments are matched by position. With a body the first part is the body and
    // part 1 belongs to attachment 0; without one, part 0 does.
    for (const Reading::Part& p : r.parts) {
      if (next == 0 && !body.empty()) {
        EXPECT_EQ(crlf_to_lf(p.payload), joined) << s.name;
        next = 1;
        continue;
      }
      const size_t k = next - (body.empty() ? 0 : 1);
      ASSERT_LT(k, static_cast<size_t>(m.Attachments().Count())) << s.name;
      const TpxAttItem& a = m.Attachments().Items(static_cast<int>(k));
      ++next;
      // Base64 parts must match to the last byte. The text codings may change line ends, so those
      // parts are compared with CR LF reduced to LF.
      if (a.Encoding == TpxAttItem::encBase64) {
        EXPECT_EQ(p.payload, a.Data.Data) << s.name << " " << a.ShortName();
        // Names that begin with "_" mark parts of the body or of an alternative, so a file name is
        // only asked for on ordinary attachments.
        if (s.structure[0] == "multipart/mixed" && a.ShortName()[0] != '_') {
          EXPECT_EQ(p.filename, a.ShortName());
          // at() throws if munpack wrote no such file, so a missing one cannot pass for an empty
          // one.
          EXPECT_EQ(r.munpacked.at(a.ShortName()), a.Data.Data) << s.name;
        }
      } else {
        EXPECT_EQ(crlf_to_lf(p.payload), crlf_to_lf(a.Data.Data)) << s.name << " " << a.ShortName();
      }
    }
  }
}

TEST(MailEncoder, UuencodedAttachmentsComeOutOfUudecode) {
  TpxMessage m;
  basic(m);
  m.Encoding = meUU;
  m.Body = {"two files follow"};
  // Three full lines of 45 bytes, so that no short line announces the end of the data.
  attach(m, "C:\\a\\first.bin", bytes(45 * 3, 5));
  attach(m, "second.bin", bytes(1000, 6));
  const std::string out = encode(m);
  // A uuencoded message goes out without any MIME header.
  EXPECT_EQ(out.find("Mime-Version"), std::string::npos);
  EXPECT_NE(out.find("\r\n\r\ntwo files follow\r\n\r\nbegin 600 first.bin\r\n"), std::string::npos);
  // 135 bytes: three full lines, then the empty one, the closing line and "end".
  EXPECT_NE(out.find("\r\n`\r\n`\r\nend\r\n\r\nbegin 600 second.bin"), std::string::npos);
  Reading r = read_back(out);
  EXPECT_EQ(r.uudecoded["first.bin"], m.Attachments().Items(0).Data.Data);
  // uudecode stops after the first file; the decoder reads them all.
  std::vector<std::string> lines;
  std::istringstream in(out);
  // getline stops at the LF, so the CR before it is cut off here; DecodeUULine would refuse it as
  // a foreign character.
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.size() - 1));
  std::map<std::string, std::string> files;
  // Points at the file being filled, or is null between files. A map keeps its elements in place
  // when others are added, so the pointer stays valid.
  std::string* into = nullptr;
  for (const std::string& l : lines) {
    // Tested first, so a new "begin" opens its own file; text outside a file is ignored.
    if (IsUUBegin(l)) {
      into = &files[UUFileName(l)];
    } else if (l == "end") {
      into = nullptr;
    } else if (into) {
      *into += DecodeUULine(l);
    }
  }
  EXPECT_EQ(files["first.bin"], m.Attachments().Items(0).Data.Data);
  EXPECT_EQ(files["second.bin"], m.Attachments().Items(1).Data.Data);
}

// ---------------------------------------------------------------------------
// Temporary files and the line reader

fs::path host_of(const std::string& windows) {
  // Cuts off the two characters of the drive and turns the slashes, so the file can be looked up
  // on the host.
  std::string s = windows.substr(2);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

TEST(MailTempFile, EachStreamHasItsOwnPrivateFileGoneWhenItEnds) {
  fs::path first, second;
  {
    // Both are open at the same time, so the second cannot simply reuse a name that the first has
    // released.
    TTempFileStream a, b;
    first = host_of(a.FileName());
    second = host_of(b.FileName());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.filename().string().substr(0, 2), "px");
    for (const fs::path& p : {first, second}) {
      ASSERT_TRUE(fs::exists(p)) << p;
      // Exactly read and write for the owner: the file holds a whole mail message, which other
      // users of the machine must not read.
      EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write) << p;
    }
    TpxMessage m;
    basic(m);
    m.Body = {"kept until sent"};
    m.EncodeTo(a);
    // Without attachments no random boundary is written, so two encodings of this message are
    // equal byte for byte.
    EXPECT_EQ(a.Size(), static_cast<int64_t>(encode(m).size()));
    // Writing leaves the position at the end, where a read would find nothing.
    a.Seek(0);
    std::string back(static_cast<size_t>(a.Size()), '\0');
    EXPECT_EQ(a.Read(&back[0], static_cast<long>(back.size())), static_cast<long>(back.size()));
    EXPECT_EQ(back, encode(m));
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  // A send that fails still takes its file away.
  fs::path failed;
  try {
    TTempFileStream s;
    // The name is taken before the encoder throws, and kept outside the try block, because the
    // stream is destroyed on the way to the handler.
    failed = host_of(s.FileName());
    TpxMessage m;
    basic(m);
    m.Body = {std::string(TQuotedPrintable::kParagraphMax + 10, 'x')};
    m.EncodeTo(s);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Paragraph is too large");
  }
  // An empty path would mean that the stream was never made and the check after it proved nothing.
  ASSERT_FALSE(failed.empty());
  EXPECT_FALSE(fs::exists(failed));
}

std::vector<std::string> all_lines(const std::string& data) {
  TLineStream s;
  s.Data = data;
  // The data is set directly, so the reader has to start over on it.
  s.Rewind();
  std::vector<std::string> out;
  // The end shows only after a read beyond the last line, so AtEnd() is asked after NextLine() and
  // before the line is kept. Reading on at the end gives the end marker again.
  for (std::string l = s.NextLine(); !s.AtEnd(); l = s.NextLine()) out.push_back(l);
  EXPECT_EQ(s.NextLine(), TLineStream::kEndMarker);
  return out;
}

TEST(MailLineStream, LinesAcrossBlocks) {
  EXPECT_EQ(all_lines("a\r\nb\nc\rlast"), (std::vector<std::string>{"a", "b", "c", "last"}));
  // An empty line in the middle counts, while the break that ends the last line adds nothing.
  EXPECT_EQ(all_lines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(all_lines("").empty());
  // A line across the first block's end, and a CR LF split by it.
  std::string spans(16380, 'x');
  // The second line starts at offset 16382, so its first two characters lie in the first block of
  // 16384 and the other 18 in the next.
  spans += "\r\n" + std::string(20, 'y') + "\r\nz";
  EXPECT_EQ(all_lines(spans), (std::vector<std::string>{std::string(16380, 'x'), std::string(20, 'y'), "z"}));
  std::string split(16383, 'x');
  // The CR is the last byte of the first block and the LF the first of the second; taken apart,
  // they would give an additional empty line.
  split += "\r\nnext\r\n";
  EXPECT_EQ(all_lines(split), (std::vector<std::string>{std::string(16383, 'x'), "next"}));
  // Exactly one block of lines.
  std::string whole;
  while (whole.size() < 16384 - 8) whole += "1234567\n";
  // The loop stops at 16376 bytes, 2047 lines of 8, and this last one fills the block exactly. An
  // empty further block must not add a line.
  whole += "abcdefg\n";
  ASSERT_EQ(whole.size(), 16384u);
  EXPECT_EQ(all_lines(whole).size(), 2048u);
}

TEST(MailLineStream, ALineLongerThanABlockComesInPiecesWithNothingLost) {
  const std::string huge = bytes(40000, 9);
  std::string line;
  // Maps the random bytes to the letters A to Z, so the text cannot contain a line break of its
  // own.
  for (char c : huge) line += static_cast<char>('A' + (static_cast<unsigned char>(c) % 26));
  const auto lines = all_lines("before\r\n" + line + "\r\nafter");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "before");
  EXPECT_EQ(lines.back(), "after");
  std::string joined;
  // The pieces between the first and the last line belong to the long one. Where it is cut is left
  // open, but no piece may exceed a block and together they must give the line back.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), TLineStream::kBlock);
    joined += lines[i];
  }
  EXPECT_EQ(joined, line);
}

}  // namespace
