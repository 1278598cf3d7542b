// Session file header, atomic writing and the item dump.
#include "SessionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace CollabHost {

const std::string_view kSessionMagic = "collab-session 1 ";

namespace {

// Where the version number begins, after "collab-session ".
constexpr size_t kVersionOffset = 15;

// The result is false in every case, so that a check can set the message and leave in one
// statement. A null oError drops the message.
bool Fail(std::string* oError, std::string iMessage) {
  if (oError) *oError = std::move(iMessage);
  return false;
}

bool ByteFault(std::string* oError, size_t iOffset, const std::string& iWhat) {
  return Fail(oError, "byte " + std::to_string(iOffset) + ": " + iWhat);
}

bool IsIdentifierByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string HexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

std::string Reason() {
  return std::strerror(errno);
}

// Closes a descriptor and removes the temporary file unless the rename took it.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  // The two steps are independent: after Close the descriptor is -1, and after Release the path is
  // empty. A return at whichever point thus cleans up just what is still held.
  ~TemporaryFile() {
    if (_Fd >= 0) ::close(_Fd);
    if (!_Path.empty()) ::unlink(_Path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Create(const std::string& iTemplate) {
    // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    // _Path is set only on success; otherwise the destructor would try to remove a file that was
    // not made.
    std::vector<char> name(iTemplate.begin(), iTemplate.end());
    name.push_back('\0');
    _Fd = ::mkstemp(name.data());
    if (_Fd < 0) return false;
    _Path = name.data();
    return true;
  }
  int Fd() const { return _Fd; }
  const std::string& Path() const { return _Path; }
  bool Close() {
    int fd = _Fd;
    // Cleared before the close, so that the destructor does not close the number again even when
    // this close fails; by then it could belong to another file.
    _Fd = -1;
    return ::close(fd) == 0;
  }
  // After a successful rename the file is iPath's now.
  void Release() { _Path.clear(); }

 private:
  int _Fd = -1;
  std::string _Path;
};

bool WriteAll(int iFd, const uint8_t* iData, size_t iSize) {
  while (iSize > 0) {
    // write may take fewer bytes than asked: if it takes 60 of 100, the next round starts at byte
    // 60 with 40 left. A signal that comes before anything was written shows as EINTR, and the
    // same bytes are tried again.
    ssize_t written = ::write(iFd, iData, iSize);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    iData += written;
    iSize -= size_t(written);
  }
  return true;
}

std::string FolderOf(const std::string& iPath) {
  size_t slash = iPath.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/scene" the cut below would give an empty folder. "a/b" gives "a", and a bare name gives
  // ".".
  if (slash == 0) return "/";
  return iPath.substr(0, slash);
}

}  // namespace

bool IsPlainIdentifier(std::string_view iText) {
  if (iText.empty() || iText.size() > kMaxTypeLength) return false;
  if (iText[0] >= '0' && iText[0] <= '9') return false;
  return std::all_of(iText.begin(), iText.end(),
                     [](char c) { return IsIdentifierByte(static_cast<unsigned char>(c)); });
}

// A newline inside iType would end the header early and turn the rest of the type into stream
// bytes, so the type must already be a plain identifier.
std::vector<uint8_t> EncodeSession(const std::string& iType, const std::vector<uint8_t>& iStream) {
  // Sized once and filled in place (g++ 12 at -O3 misreads the growing inserts as overflows).
  std::vector<uint8_t> data(kSessionMagic.size() + iType.size() + 1 + iStream.size());
  uint8_t* out = std::copy(kSessionMagic.begin(), kSessionMagic.end(), data.data());
  out = std::copy(iType.begin(), iType.end(), out);
  *out++ = '\n';
  std::copy(iStream.begin(), iStream.end(), out);
  return data;
}

// Checks in file order, so the fault told is the first one met: the magic, the type, its newline,
// then the streamer's items. oSession is assigned only after the last check.
bool DecodeSession(std::vector<uint8_t> iData, Session& oSession, std::string* oError) {
  const size_t size = iData.size();
  for (size_t i = 0; i < kSessionMagic.size(); ++i) {
    // The length is tested first, so that a short file counts as a mismatch and is not read past
    // its end. "collab-session 2 " differs at byte 15, which makes it a version fault.
    if (i >= size || iData[i] != uint8_t(kSessionMagic[i])) {
      if (i < kVersionOffset)
        return ByteFault(oError, 0, "not a session file (no \"collab-session\" header)");
      return ByteFault(oError, kVersionOffset, "unsupported session version");
    }
  }
  const size_t typeStart = kSessionMagic.size();
  size_t at = typeStart;
  while (at < size && iData[at] != '\n') {
    unsigned char c = iData[at];
    if (at - typeStart == kMaxTypeLength)
      return ByteFault(
          oError, at,
          "data-structure type longer than " + std::to_string(kMaxTypeLength) + " bytes");
    if (!IsIdentifierByte(c))
      return ByteFault(
          oError, at,
          "byte " + HexByte(c) + " in the data-structure type (letters, digits and _ only)");
    if (at == typeStart && c >= '0' && c <= '9')
      return ByteFault(oError, at, "the data-structure type starts with a digit");
    ++at;
  }
  if (at == size) return ByteFault(oError, at, "the header line has no newline");
  if (at == typeStart) return ByteFault(oError, at, "empty data-structure type");

  Session session;
  session.Type.assign(iData.begin() + long(typeStart), iData.begin() + long(at));
  session.StreamOffset = at + 1;
  ZAVStandIn::StreamError streamError;
  if (FAILED(ZAVStandIn::Streamer::Inspect(iData.data() + session.StreamOffset,
                                           size - session.StreamOffset, &session.Items,
                                           &streamError)))
    return ByteFault(oError, session.StreamOffset + streamError.Offset, streamError.What);
  session.Data = std::move(iData);
  oSession = std::move(session);
  return true;
}

bool ReadWholeFile(const std::string& iPath, std::vector<uint8_t>& oData, std::string* oError) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(iPath.c_str(), "rb"), &std::fclose);
  if (!file) return Fail(oError, iPath + ": cannot read: " + Reason());
  struct stat info;
  // On Linux fopen can open a directory for reading and only the read then fails, so a directory
  // is told apart here.
  if (::fstat(::fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode))
    return Fail(oError, iPath + ": cannot read: it is a directory");
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    data.insert(data.end(), chunk, chunk + got);
  // fread gives 0 both at the end of the file and on an error, and ferror tells them apart. oData
  // is assigned only after this test.
  if (std::ferror(file.get())) return Fail(oError, iPath + ": cannot read: " + Reason());
  oData = std::move(data);
  return true;
}

bool LoadSessionFile(const std::string& iPath, Session& oSession, std::string* oError) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(iPath, data, oError)) return false;
  // Collected apart so that the path can be put before it, as in "scene: byte 15: unsupported
  // session version".
  std::string fault;
  if (!DecodeSession(std::move(data), oSession, &fault)) return Fail(oError, iPath + ": " + fault);
  return true;
}

bool WriteFileAtomically(const std::string& iPath, const std::vector<uint8_t>& iData,
                         std::string* oError) {
  // The temporary file goes in the target's own folder because rename cannot move a file between
  // file systems. The target keeps its old content until the rename puts the new file in its
  // place, so an error before that leaves it untouched.
  const std::string folder = FolderOf(iPath);
  std::string base = iPath.substr(iPath.rfind('/') == std::string::npos ? 0 : iPath.rfind('/') + 1);
  if (base.empty()) return Fail(oError, iPath + ": cannot write: no file name");
  TemporaryFile temporary;
  if (!temporary.Create(folder + "/." + base + ".XXXXXX"))
    return Fail(oError,
                iPath + ": cannot write: cannot create a file in " + folder + ": " + Reason());
  // mkstemp makes the file private; give it the mode a new file would get.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // The content must reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file. With a mask of 022 the mode becomes 0666 & ~022 = 0644. The message is
  // built before the destructor's close and unlink can change errno.
  if (::fchmod(temporary.Fd(), 0666 & ~mask) != 0 ||
      !WriteAll(temporary.Fd(), iData.data(), iData.size()) || ::fsync(temporary.Fd()) != 0 ||
      !temporary.Close())
    return Fail(oError, iPath + ": cannot write: " + Reason());
  if (::rename(temporary.Path().c_str(), iPath.c_str()) != 0)
    return Fail(oError, iPath + ": cannot write: " + Reason());
  temporary.Release();
  // Make the rename itself durable; a failure here no longer endangers the content.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

std::string QuoteText(std::string_view iText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  // c is unsigned, so bytes from 0x80 up, such as those of UTF-8 text, compare above 0x20 and pass
  // unchanged. A tab, 0x09, becomes \x09 from its halves 0 and 9.
  for (unsigned char c : iText) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

namespace {

struct DumpLine {
  std::string Kind;
  std::string Value;
  std::string Role;
};

// Walks the items as the collaboration stream's layout places them.
class LayoutWalker {
 public:
  // Gives the role of iItem and moves to the state that the next item meets, so it must be called
  // once per item, in stream order. CountLayout compares the texts returned here: a change of
  // wording must be made in both.
  std::string RoleOf(const ZAVStandIn::Streamer::Item& iItem) {
    using Kind = ZAVStandIn::Streamer::Kind;
    const bool isInt = iItem.ItemKind == Kind::Int;
    switch (_State) {
      case State::LogCount:
        if (!isInt) return Lose("log count");
        _Logs = iItem.Int;
        _Next = 1;
        _State = _Logs > 0 ? State::Log : State::RecordCount;
        return _Logs > 0 ? "log count" : "log count (below 1: a reader stops here)";
      case State::Log:
        if (isInt) return Lose("log " + std::to_string(_Next));
        // Compared before _Next is raised: with _Logs at 2, the item named "log 2" is the last
        // one, and the item after it is read as a record count.
        if (_Next == _Logs) _State = State::RecordCount;
        return "log " + std::to_string(_Next++);
      case State::RecordCount:
        if (!isInt) return Lose("record count or end marker");
        _SeenExpansion = true;
        if (iItem.Int == -1) {
          _State = State::Done;
          return "end marker";
        }
        if (iItem.Int < 1) return "record count (no labels)";
        _Labels = iItem.Int;
        _Next = 1;
        _State = State::Label;
        return "record count";
      case State::Label:
        if (isInt) return Lose("label");
        if (_Next++ == _Labels) _State = State::RecordCount;
        return "label";
      case State::Done:
        return "after the end marker";
      case State::Lost:
        break;
    }
    return "outside the layout";
  }

  // What the layout still expected when the items ran out, or "".
  std::string Ending(bool iEmpty) const {
    // Asked apart from the state, which without items is still LogCount and would give "" below.
    // Done and Lost give "" too: a lost item has told its fault in its own role.
    if (iEmpty) return "no items";
    switch (_State) {
      case State::Log:
        return "the stream ends within the log section";
      case State::RecordCount:
        return _SeenExpansion ? "the stream ends without an end marker" : "no expansion section";
      case State::Label:
        return "the stream ends within a record";
      default:
        return "";
    }
  }

 private:
  enum class State { LogCount, Log, RecordCount, Label, Done, Lost };

  // Nothing leads out of Lost: after one item of the wrong kind, the places of those that follow
  // are unknown.
  std::string Lose(const std::string& iExpected) {
    _State = State::Lost;
    return "outside the layout (" + iExpected + " expected)";
  }

  State _State = State::LogCount;
  long _Logs = 0;
  long _Labels = 0;
  // The number of the item awaited in the current run, from 1, shared by logs and labels; a count
  // that opens a run sets it back to 1.
  long _Next = 0;
  bool _SeenExpansion = false;
};

}  // namespace

LayoutCounts CountLayout(const std::vector<ZAVStandIn::Streamer::Item>& iItems) {
  LayoutCounts counts;
  LayoutWalker walker;
  for (const ZAVStandIn::Streamer::Item& item : iItems) {
    std::string role = walker.RoleOf(item);
    // "log count" also begins with "log " and has to be excluded, which leaves "log 1", "log 2"
    // and so on. Below, "record count (no labels)" does count as a record.
    if (role.rfind("log ", 0) == 0 && role.rfind("log count", 0) != 0) ++counts.Logs;
    if (role.rfind("record count", 0) == 0) ++counts.Records;
    if (role == "end marker") counts.EndMarker = true;
  }
  return counts;
}

std::string DumpSession(const Session& iSession) {
  std::vector<DumpLine> lines;
  LayoutWalker walker;
  for (const ZAVStandIn::Streamer::Item& item : iSession.Items) {
    const bool isInt = item.ItemKind == ZAVStandIn::Streamer::Kind::Int;
    lines.push_back(DumpLine{isInt ? "int" : "text",
                             isInt ? std::to_string(item.Int) : QuoteText(item.Text),
                             walker.RoleOf(item)});
  }
  // Values wider than this are not padded, so that one long log keeps the roles readable.
  constexpr size_t kValueColumn = 32;
  // Values of 5, 12 and 40 characters give a width of 12: the first is padded to it, and the last
  // runs over and pushes only its own role to the right.
  size_t valueWidth = 0;
  for (const DumpLine& line : lines)
    if (line.Value.size() <= kValueColumn) valueWidth = std::max(valueWidth, line.Value.size());
  const size_t positionWidth = std::to_string(lines.size()).size();

  std::string out = "# type " + iSession.Type + ", " + std::to_string(lines.size()) +
                    (lines.size() == 1 ? " item\n" : " items\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string position = std::to_string(i + 1);
    out += std::string(positionWidth - position.size(), ' ') + position + "  ";
    out += lines[i].Kind + std::string(4 - lines[i].Kind.size(), ' ') + "  ";
    out += lines[i].Value;
    if (lines[i].Value.size() < valueWidth)
      out += std::string(valueWidth - lines[i].Value.size(), ' ');
    out += "  " + lines[i].Role + "\n";
  }
  std::string ending = walker.Ending(lines.empty());
  if (!ending.empty()) out += "# " + ending + "\n";
  return out;
}

}  // namespace CollabHost
