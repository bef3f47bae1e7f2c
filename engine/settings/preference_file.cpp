// The preference file PASTEL.INI: one 141-byte record, little-endian, no padding.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/settings/settings.h"
#include "engine/settings/preference_text.h"
#include "services/files.h"
#include "services/interaction.h"

namespace pastel {

namespace {

// Converts the settings to and from a fixed byte record and keeps that record in a file beside the
// program's other files. EncodeSettings and DecodeSettings walk the fields in the same order
// through a Writer and a Reader, whose running position alone decides where a field lies.
// LoadSettings and SaveSettings move the whole record and keep settings and acceptedsettings in
// step. A field added, dropped or moved must change in both walks and in the record size.
constexpr std::size_t kStringLength = 10;

// Fills the record from front to back. Every method ends in Byte, which has no bounds check, so
// the fields written must add up to no more than the record holds.
class Writer {
 public:
  explicit Writer(SettingsBytes& bytes) : bytes_(bytes) {}
  void Byte(std::uint8_t b) { bytes_[pos_++] = b; }
  void Bool(bool b) { Byte(b ? 1 : 0); }
  void Char(char c) { Byte(static_cast<std::uint8_t>(c)); }
  // Low byte first, whatever the byte order of the machine: 300 is 0x012C and is stored as 2C 01.
  void Word(std::uint16_t w) {
    Byte(static_cast<std::uint8_t>(w & 0xFF));
    Byte(static_cast<std::uint8_t>(w >> 8));
  }
  void Int(std::int16_t i) { Word(static_cast<std::uint16_t>(i)); }
  // A length byte and ten character positions; the positions behind the text hold zeros.
  void String(const std::string& s) {
    // Longer text is cut, so a string of 12 characters is stored as length 10 and its first ten
    // characters. The field takes 11 bytes either way, which keeps the later fields in place.
    const std::size_t length = s.size() < kStringLength ? s.size() : kStringLength;
    Byte(static_cast<std::uint8_t>(length));
    for (std::size_t i = 0; i < kStringLength; ++i) Byte(i < length ? static_cast<std::uint8_t>(s[i]) : 0);
  }

 private:
  SettingsBytes& bytes_;
  std::size_t pos_ = 0;
};

class Reader {
 public:
  explicit Reader(const SettingsBytes& bytes) : bytes_(bytes) {}
  std::uint8_t Byte() { return bytes_[pos_++]; }
  bool Bool() { return Byte() != 0; }
  char Char() { return static_cast<char>(Byte()); }
  std::uint16_t Word() {
    // Two statements fix the order of the reads; within one expression the compiler could call
    // Byte for the high half first. The bytes 2C 01 give 0x2C | 0x0100 = 300.
    const std::uint16_t low = Byte();
    const std::uint16_t high = Byte();
    return static_cast<std::uint16_t>(low | (high << 8));
  }
  std::int16_t Int() { return static_cast<std::int16_t>(Word()); }
  CaseMode Case() { return static_cast<CaseMode>(Word()); }
  // A length byte beyond ten counts as ten.
  std::string String() {
    std::size_t length = Byte();
    if (length > kStringLength) length = kStringLength;
    std::string s;
    // All ten positions are read even for a short string, so that the next field starts at the
    // right byte.
    for (std::size_t i = 0; i < kStringLength; ++i) {
      const char c = Char();
      if (i < length) s += c;
    }
    return s;
  }

 private:
  const SettingsBytes& bytes_;
  std::size_t pos_ = 0;
};

void Encode(const BlockLayout& b, Writer& w) {
  w.Bool(b.blockspbefore);
  w.Bool(b.blockspafter);
  w.Bool(b.blocknlbefore);
  w.Bool(b.blocknlafter);
  w.Bool(b.blockbefore);
  w.Bool(b.blockafter);
  w.Bool(b.blockindent);
}

void Decode(BlockLayout& b, Reader& r) {
  b.blockspbefore = r.Bool();
  b.blockspafter = r.Bool();
  b.blocknlbefore = r.Bool();
  b.blocknlafter = r.Bool();
  b.blockbefore = r.Bool();
  b.blockafter = r.Bool();
  b.blockindent = r.Bool();
}

// Reads up to size bytes; the number read, which is short only at the end of the file or on an
// error.
std::size_t ReadFully(int fd, std::uint8_t* data, std::size_t size) {
  // read may deliver less than asked for, so the loop goes on from done until the record is full.
  // A call interrupted by a signal is repeated; 0 (end of file) or another error ends the loop.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Waits for the lock of kind (LOCK_SH, LOCK_EX) on the open file; a file system without locks
// goes on unlocked.
void LockFile(int fd, int kind) {
  while (::flock(fd, kind) != 0 && errno == EINTR) {
  }
}

}  // namespace

SettingsBytes EncodeSettings(const Settings& s) {
  SettingsBytes bytes{};
  Writer w(bytes);
  // The version comes first because LoadSettings compares the first four bytes before it decodes
  // anything.
  for (char c : s.version) w.Char(c);
  w.Int(s.indent);
  w.Int(s.wrap);
  w.Int(s.rightm);
  w.Int(s.leftm);
  w.Int(s.Minll);
  w.Bool(s.breakline);
  w.Char(s.filler);
  w.Bool(s.upcasegoto);
  w.Bool(s.blankwith);
  w.Bool(s.keepblank);
  w.Bool(s.wrappunct);
  w.Bool(s.blankafterwrap);
  w.Bool(s.padfunc);
  w.Bool(s.reservedirectives);
  w.Word(s.identcase);
  w.Bool(s.usedict);
  w.Bool(s.promptnew);
  w.Word(s.reservedcase);
  w.String(s.scratch);
  w.Char(s.backupext);
  w.Bool(s.skipinterface);
  w.String(s.markplusc);
  w.String(s.markminusc);
  w.String(s.verbatimstart);
  w.String(s.verbatimend);
  w.Bool(s.sparith);
  w.Bool(s.spcompare);
  w.Bool(s.sprange);
  w.Bool(s.spbeforeassign);
  w.Bool(s.spbeforecolon);
  w.Bool(s.spbeforesemi);
  w.Bool(s.spbeforecomma);
  w.Bool(s.spafterassign);
  w.Bool(s.spaftercolon);
  w.Bool(s.spaftersemi);
  w.Bool(s.spaftercomma);
  // Each row takes seven bytes, one for each flag, in the order that Decode reads them back.
  for (const BlockLayout& b : s.block) Encode(b, w);
  w.Bool(s.ifblankbefore);
  w.Bool(s.ifblankafter);
  w.Bool(s.ifindent);
  w.Bool(s.thennlbefore);
  w.Bool(s.thennlafter);
  w.Bool(s.thenindent);
  w.Bool(s.elsenlbefore);
  w.Bool(s.elsenlafter);
  w.Bool(s.elseindent);
  return bytes;
}

Settings DecodeSettings(const SettingsBytes& bytes) {
  Settings s;
  Reader r(bytes);
  for (char& c : s.version) c = r.Char();
  s.indent = r.Int();
  s.wrap = r.Int();
  s.rightm = r.Int();
  s.leftm = r.Int();
  s.Minll = r.Int();
  s.breakline = r.Bool();
  s.filler = r.Char();
  s.upcasegoto = r.Bool();
  s.blankwith = r.Bool();
  s.keepblank = r.Bool();
  s.wrappunct = r.Bool();
  s.blankafterwrap = r.Bool();
  s.padfunc = r.Bool();
  s.reservedirectives = r.Bool();
  s.identcase = r.Case();
  s.usedict = r.Bool();
  s.promptnew = r.Bool();
  s.reservedcase = r.Case();
  s.scratch = r.String();
  s.backupext = r.Char();
  s.skipinterface = r.Bool();
  s.markplusc = r.String();
  s.markminusc = r.String();
  s.verbatimstart = r.String();
  s.verbatimend = r.String();
  s.sparith = r.Bool();
  s.spcompare = r.Bool();
  s.sprange = r.Bool();
  s.spbeforeassign = r.Bool();
  s.spbeforecolon = r.Bool();
  s.spbeforesemi = r.Bool();
  s.spbeforecomma = r.Bool();
  s.spafterassign = r.Bool();
  s.spaftercolon = r.Bool();
  s.spaftersemi = r.Bool();
  s.spaftercomma = r.Bool();
  for (BlockLayout& b : s.block) Decode(b, r);
  s.ifblankbefore = r.Bool();
  s.ifblankafter = r.Bool();
  s.ifindent = r.Bool();
  s.thennlbefore = r.Bool();
  s.thennlafter = r.Bool();
  s.thenindent = r.Bool();
  s.elsenlbefore = r.Bool();
  s.elsenlafter = r.Bool();
  s.elseindent = r.Bool();
  return s;
}

namespace {

// The record of the preference file at path, when it holds one of this layout. Read under a
// shared lock, so that a record another program is writing is read whole or not at all.
std::optional<SettingsBytes> ReadRecord(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  LockFile(fd, LOCK_SH);
  SettingsBytes bytes{};
  const std::size_t got = ReadFully(fd, bytes.data(), bytes.size());
  ::close(fd);
  // A short file, or one of another layout, is never interpreted.
  if (got != bytes.size() || std::memcmp(bytes.data(), "3.00", 4) != 0) return std::nullopt;
  return bytes;
}

}  // namespace

namespace {

// "" when the record read from path passes the preference checks; otherwise the message that
// names the file, the fields at fault with their values and the check's own words.
std::string RefusalOf(const std::string& path, const Settings& record) {
  const std::string message = PreferenceCheckMessage(record);
  if (message.empty()) return "";
  std::string named;
  for (const std::string& field : FieldsAtFault(record)) {
    named += (named.empty() ? "" : ", ") + field + "=" + GetSettingsField(record, field);
  }
  return "Preferences in " + path + " not used: " + (named.empty() ? message : named + ": " + message);
}

}  // namespace

void SettingsStore::LoadSettings() {
  refusal.clear();
  const std::string path = files_.ProgramFileName(".INI");
  known_ = ReadRecord(path);
  if (!known_) {
    SetDefaults();
  } else {
    const Settings record = DecodeSettings(*known_);
    refusal = RefusalOf(path, record);
    settings = refusal.empty() ? record : acceptedsettings;
  }
  acceptedsettings = settings;
}

bool SettingsStore::RefreshSettings() {
  refusal.clear();
  const std::string path = files_.ProgramFileName(".INI");
  const std::optional<SettingsBytes> now = ReadRecord(path);
  if (!now || (known_ && *now == *known_)) return false;
  known_ = now;
  const Settings record = DecodeSettings(*now);
  refusal = RefusalOf(path, record);
  if (!refusal.empty()) return false;
  settings = record;
  acceptedsettings = settings;
  return true;
}

void SettingsStore::SaveSettings() {
  if (!ValidateSettings()) {
    settings = acceptedsettings;
    return;
  }
  acceptedsettings = settings;
  // The file is opened for writing in place, so a read-only preference file refuses the save;
  // a symbolic link at its name is never written through. It is emptied only under the lock, so
  // that another program never reads half a record.
  const std::string path = files_.ProgramFileName(".INI");
  const int fd = OpenSideFile(path, false);
  if (fd < 0) {
    const int code = errno;
    interaction_.ShowMessage("Cannot change preference file, IOResult = " + std::to_string(code),
                             static_cast<std::uint16_t>(Warning | mfOKButton), cmOK);
    return;
  }
  LockFile(fd, LOCK_EX);
  // A failure while writing the record after the file was opened is not reported.
  const SettingsBytes bytes = EncodeSettings(settings);
  std::size_t done = 0;
  if (::ftruncate(fd, 0) == 0) {
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  if (done == bytes.size()) known_ = bytes;
  ::close(fd);
}

}  // namespace pastel
