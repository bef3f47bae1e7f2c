// The preference file: the 141-byte layout against a checked-in golden file, one row per
// field, reading odd files, and saving.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/settings.h"
#include "fixture.h"
#include "services/files.h"
#include "services/interaction.h"
#include "support/scripted_form.h"

namespace pastel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The golden record comes from the source tree, so the tests compare against bytes that
// EncodeSettings did not produce. ADD_FAILURE is used because the fatal assertions of GoogleTest
// need a function returning void. After a missing or wrongly sized file the caller carries on with
// 141 zero bytes, and the test is already marked as failed.
SettingsBytes Golden() {
  const std::optional<std::string> data =
      ReadFile(std::string(PASTEL_SOURCE_DIR) + "/tests/unit/foundation/data/defaults.ini");
  SettingsBytes bytes{};
  // The size must match exactly before the memcpy below: a shorter file would be read past its
  // end, and a longer one would be cut without notice.
  if (!data || data->size() != bytes.size()) {
    ADD_FAILURE() << "defaults.ini is missing or not " << bytes.size() << " bytes";
    return bytes;
  }
  std::memcpy(bytes.data(), data->data(), bytes.size());
  return bytes;
}

std::string AsString(const SettingsBytes& bytes) {
  // The length is passed explicitly because the record contains zero bytes, for example the high
  // byte of indent, at which a C string would end.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(PreferenceFileGolden, BeginsWithTheDocumentedBytes) {
  // Numbers take two bytes with the low byte first, so 0x50, 0x00 is a right margin of 80 and
  // 0x1E, 0x00 a minimum line length of 30. The rows hold 4 + 10 + 11 + 4 = 29 bytes, which puts
  // the length byte of scratch at offset 29.
  const std::vector<std::uint8_t> expected = {
      '3',  '.',  '0',  '0',                                             // version
      0x02, 0x00, 0x03, 0x00, 0x50, 0x00, 0x00, 0x00, 0x1E, 0x00,        // indent wrap rightm leftm Minll
      0x01, 0x2D, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x03, 0x00,  // breakline .. identcase
      0x00, 0x01, 0x01, 0x00,                                            // usedict promptnew reservedcase
  };
  ASSERT_EQ(expected.size(), 29u);
  const SettingsBytes golden = Golden();
  EXPECT_EQ(std::vector<std::uint8_t>(golden.begin(), golden.begin() + 29), expected);
}

TEST(PreferenceFileGolden, DefaultsEncodeToTheGoldenFileAndBack) {
  // Both directions are compared with the same file. A mistake made alike in the encoder and the
  // decoder would survive a round trip, but not this comparison.
  const SettingsBytes golden = Golden();
  EXPECT_EQ(EncodeSettings(Settings{}), golden);
  EXPECT_EQ(DecodeSettings(golden), Settings{});
}

TEST(PreferenceFile, EveryFieldChangedRoundTrips) {
  Settings s;
  s.indent = -3;
  // 300 is 0x012C, so both bytes of the number are in use; the next two lines take the ends of the
  // signed 16-bit range. The encoder and decoder do not apply the range checks, which would refuse
  // these values.
  s.wrap = 300;
  s.rightm = 32767;
  s.leftm = -32768;
  s.Minll = 1;
  s.breakline = false;
  // A character above 127 is negative where char is signed, so this catches a conversion that
  // extends the sign or loses the top bit.
  s.filler = '\xC4';
  s.upcasegoto = false;
  s.blankwith = true;
  s.keepblank = true;
  s.wrappunct = false;
  s.blankafterwrap = true;
  s.padfunc = true;
  s.reservedirectives = false;
  s.identcase = Upper;
  s.usedict = true;
  s.promptnew = false;
  s.reservedcase = Cap;
  s.scratch = ".0123456789";
  // The literal has eleven characters and the field holds ten, so the text is cut to ".012345678",
  // the longest that can come back unchanged.
  s.scratch.resize(10);
  s.backupext = '$';
  s.skipinterface = false;
  s.markplusc = "";
  s.markminusc = "x";
  s.verbatimstart = "(*+v*)";
  s.verbatimend = "(*-v*)";
  s.sparith = false;
  s.spcompare = false;
  s.sprange = false;
  s.spbeforeassign = false;
  s.spbeforecolon = true;
  s.spbeforesemi = true;
  s.spbeforecomma = true;
  s.spafterassign = false;
  s.spaftercolon = false;
  s.spaftersemi = false;
  s.spaftercomma = false;
  // The temporary on the right is built completely from the old values before it is assigned, so
  // each element is negated once. Its order has to follow the declaration order of BlockLayout.
  for (BlockLayout& b : s.block) {
    b = {!b.blockspbefore, !b.blockspafter, !b.blocknlbefore, !b.blocknlafter,
         !b.blockbefore,   !b.blockafter,   !b.blockindent};
  }
  s.ifblankbefore = true;
  s.ifblankafter = true;
  s.ifindent = false;
  s.thennlbefore = false;
  s.thennlafter = false;
  s.thenindent = false;
  s.elsenlbefore = false;
  s.elsenlafter = false;
  s.elseindent = false;
  const SettingsBytes bytes = EncodeSettings(s);
  // The first comparison shows that no changed field is lost on the way through the bytes, the
  // second that encoding the decoded record gives the same bytes again.
  EXPECT_EQ(DecodeSettings(bytes), s);
  EXPECT_EQ(EncodeSettings(DecodeSettings(bytes)), bytes);
}

// One row serves two tests. EachFieldLandsAtItsOffset applies change and looks at offset and
// bytes; FieldNamesReachTheSameFields sets value by name and compares the result with change. The
// value and the change therefore have to describe the same edit, except for verbatimstart, whose
// value is deliberately one character too long.
struct FieldCase {
  std::string field;  // the name SetSettingsField knows
  std::string value;  // its text
  std::function<void(Settings&)> change;
  std::size_t offset;
  std::vector<std::uint8_t> bytes;  // expected at offset; every other byte stays as in the defaults
};

std::vector<FieldCase> FieldCases() {
  // A text takes eleven bytes, a length byte and ten characters: scratch fills 29 to 39, so
  // backupext is at 40. A text shorter than the default needs zeros after it in bytes, since the
  // expected record starts as the golden file and still has the default's characters there.
  // Numbers are chosen to show byte order and sign: 258 is 0x0102 and gives 02 01, -2 gives FE FF.
  std::vector<FieldCase> rows = {
      {"version",
       "2.00",
       [](Settings& s) {
         s.version = {'2', '.', '0', '0'};
       },
       0,
       {'2', '.', '0', '0'}},
      {"indent", "-2", [](Settings& s) { s.indent = -2; }, 4, {0xFE, 0xFF}},
      {"wrap", "258", [](Settings& s) { s.wrap = 258; }, 6, {0x02, 0x01}},
      {"rightm", "127", [](Settings& s) { s.rightm = 127; }, 8, {0x7F, 0x00}},
      {"leftm", "-32768", [](Settings& s) { s.leftm = -32768; }, 10, {0x00, 0x80}},
      {"Minll", "4660", [](Settings& s) { s.Minll = 0x1234; }, 12, {0x34, 0x12}},
      {"breakline", "0", [](Settings& s) { s.breakline = false; }, 14, {0}},
      {"filler", "=", [](Settings& s) { s.filler = '='; }, 15, {'='}},
      {"upcasegoto", "0", [](Settings& s) { s.upcasegoto = false; }, 16, {0}},
      {"blankwith", "1", [](Settings& s) { s.blankwith = true; }, 17, {1}},
      {"keepblank", "1", [](Settings& s) { s.keepblank = true; }, 18, {1}},
      {"wrappunct", "0", [](Settings& s) { s.wrappunct = false; }, 19, {0}},
      {"blankafterwrap", "1", [](Settings& s) { s.blankafterwrap = true; }, 20, {1}},
      {"padfunc", "1", [](Settings& s) { s.padfunc = true; }, 21, {1}},
      {"reservedirectives", "0", [](Settings& s) { s.reservedirectives = false; }, 22, {0}},
      {"identcase", "Cap", [](Settings& s) { s.identcase = Cap; }, 23, {0x02, 0x00}},
      {"usedict", "1", [](Settings& s) { s.usedict = true; }, 25, {1}},
      {"promptnew", "0", [](Settings& s) { s.promptnew = false; }, 26, {0}},
      {"reservedcase", "Upper", [](Settings& s) { s.reservedcase = Upper; }, 27, {0x00, 0x00}},
      {"scratch",
       ".ABCDEFGHI",
       [](Settings& s) { s.scratch = ".ABCDEFGHI"; },
       29,
       {10, '.', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}},
      {"backupext", "$", [](Settings& s) { s.backupext = '$'; }, 40, {'$'}},
      {"skipinterface", "0", [](Settings& s) { s.skipinterface = false; }, 41, {0}},
      {"markplusc", "{x}", [](Settings& s) { s.markplusc = "{x}"; }, 42, {3, '{', 'x', '}', 0}},
      {"markminusc", "", [](Settings& s) { s.markminusc = ""; }, 53, {0, 0, 0, 0, 0}},
      {"verbatimstart",
       "{+verbatim}",
       [](Settings& s) { s.verbatimstart = "{+verbatim"; },
       64,
       {10, '{', '+', 'v', 'e', 'r', 'b', 'a', 't', 'i', 'm'}},
      {"verbatimend", "{-E}", [](Settings& s) { s.verbatimend = "{-E}"; }, 75, {4, '{', '-', 'E', '}'}},
      {"sparith", "0", [](Settings& s) { s.sparith = false; }, 86, {0}},
      {"spcompare", "0", [](Settings& s) { s.spcompare = false; }, 87, {0}},
      {"sprange", "0", [](Settings& s) { s.sprange = false; }, 88, {0}},
      {"spbeforeassign", "0", [](Settings& s) { s.spbeforeassign = false; }, 89, {0}},
      {"spbeforecolon", "1", [](Settings& s) { s.spbeforecolon = true; }, 90, {1}},
      {"spbeforesemi", "1", [](Settings& s) { s.spbeforesemi = true; }, 91, {1}},
      {"spbeforecomma", "1", [](Settings& s) { s.spbeforecomma = true; }, 92, {1}},
      {"spafterassign", "0", [](Settings& s) { s.spafterassign = false; }, 93, {0}},
      {"spaftercolon", "0", [](Settings& s) { s.spaftercolon = false; }, 94, {0}},
      {"spaftersemi", "0", [](Settings& s) { s.spaftersemi = false; }, 95, {0}},
      {"spaftercomma", "0", [](Settings& s) { s.spaftercomma = false; }, 96, {0}},
      {"ifblankbefore", "1", [](Settings& s) { s.ifblankbefore = true; }, 132, {1}},
      {"ifblankafter", "1", [](Settings& s) { s.ifblankafter = true; }, 133, {1}},
      {"ifindent", "0", [](Settings& s) { s.ifindent = false; }, 134, {0}},
      {"thennlbefore", "0", [](Settings& s) { s.thennlbefore = false; }, 135, {0}},
      {"thennlafter", "0", [](Settings& s) { s.thennlafter = false; }, 136, {0}},
      {"thenindent", "0", [](Settings& s) { s.thenindent = false; }, 137, {0}},
      {"elsenlbefore", "0", [](Settings& s) { s.elsenlbefore = false; }, 138, {0}},
      {"elsenlafter", "0", [](Settings& s) { s.elsenlafter = false; }, 139, {0}},
      {"elseindent", "0", [](Settings& s) { s.elseindent = false; }, 140, {0}},
  };
  // The block structure: group k at 97 + 7k, its elements in order. Each element is flipped.
  const char* kinds[kBlockKinds] = {"loops", "subprograms", "declarations", "caseblock", "beginend"};
  // The names and the member pointers below are parallel arrays, both in the byte order of a
  // group. Changing the order of one alone would test a name against the wrong element.
  const char* elements[7] = {"blockspbefore", "blockspafter", "blocknlbefore", "blocknlafter",
                             "blockbefore",   "blockafter",   "blockindent"};
  bool BlockLayout::*members[7] = {&BlockLayout::blockspbefore, &BlockLayout::blockspafter,
                                   &BlockLayout::blocknlbefore, &BlockLayout::blocknlafter,
                                   &BlockLayout::blockbefore,   &BlockLayout::blockafter,
                                   &BlockLayout::blockindent};
  const Settings defaults;
  for (int k = 0; k < kBlockKinds; ++k) {
    for (int e = 0; e < 7; ++e) {
      // Taking the opposite of the default guarantees that the row changes its byte. For
      // loops.blocknlbefore, which is on by default, the text is "0" and the byte at 97 + 0 + 2 =
      // 99 becomes 0.
      const bool flipped = !(defaults.block[static_cast<std::size_t>(k)].*members[e]);
      // The lambda stores this copy of the member pointer. The rows outlive the function, so a
      // reference to the local array would dangle.
      bool BlockLayout::*member = members[e];
      // The last of these rows is beginend.blockindent at 97 + 7 * 4 + 6 = 131, directly before
      // ifblankbefore at 132.
      rows.push_back(
          {std::string(kinds[k]) + "." + elements[e],
           flipped ? "1" : "0",
           [k, member, flipped](Settings& s) { s.block[static_cast<std::size_t>(k)].*member = flipped; },
           static_cast<std::size_t>(97 + 7 * k + e),
           {static_cast<std::uint8_t>(flipped ? 1 : 0)}});
    }
  }
  return rows;
}

TEST(PreferenceFile, EachFieldLandsAtItsOffset) {
  const SettingsBytes golden = Golden();
  const std::vector<FieldCase> rows = FieldCases();
  // The 46 single fields and the 5 groups of 7 elements make 81 rows. A row dropped from the table
  // fails here instead of quietly reducing what is tested.
  ASSERT_EQ(rows.size(), 46u + 35u);
  for (const FieldCase& row : rows) {
    Settings s;
    row.change(s);
    // The whole record is compared, not only the field's own bytes, so a field that also disturbs
    // its neighbours or shifts what follows is caught. For indent, bytes 4 and 5 become FE FF and
    // the other 139 must equal the golden file.
    SettingsBytes expected = golden;
    for (std::size_t i = 0; i < row.bytes.size(); ++i) expected[row.offset + i] = row.bytes[i];
    const SettingsBytes encoded = EncodeSettings(s);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      EXPECT_EQ(encoded[i], expected[i]) << row.field << ": byte " << i;
    }
    EXPECT_EQ(DecodeSettings(encoded), s) << row.field;
  }
}

TEST(PreferenceFile, FieldNamesReachTheSameFields) {
  for (const FieldCase& row : FieldCases()) {
    Settings byMember;
    row.change(byMember);
    Settings byName;
    // The row's text goes in through the name while byMember gets the same edit in code. Comparing
    // complete records at the end also shows a name that reaches a second field.
    const std::string error = SetSettingsField(byName, row.field, row.value);
    if (row.field == "verbatimstart") {
      // Eleven characters are refused: the field holds ten.
      EXPECT_NE(error, "");
      // After the refusal byName has yet to receive the new text, so the ten characters that
      // change uses are set here. Without this step the comparison below would fail.
      ASSERT_EQ(SetSettingsField(byName, row.field, "{+verbatim"), "");
    } else {
      EXPECT_EQ(error, "") << row.field;
    }
    EXPECT_EQ(byName, byMember) << row.field;
  }
}

TEST(PreferenceFile, NonsenseValuesAreReadAsTheyAre) {
  // Starting from the golden file means that only the bytes assigned here are odd. Bytes 9, 11 and
  // 24 keep their zeros, so the single low bytes set for rightm, leftm and identcase read as 5, 40
  // and 9.
  SettingsBytes bytes = Golden();
  bytes[4] = 0xF6;  // indent -10
  bytes[5] = 0xFF;
  bytes[8] = 0x05;   // rightm 5, below leftm
  bytes[10] = 0x28;  // leftm 40
  bytes[14] = 7;     // breakline: any byte other than 0 is true
  bytes[23] = 9;     // identcase 9
  bytes[27] = 0x34;  // reservedcase 0x1234
  bytes[28] = 0x12;
  // The length byte claims more than the field can hold. The decoder has to limit it to ten, or it
  // would read on into backupext and the fields behind it.
  bytes[29] = 200;  // scratch length beyond ten: ten characters
  for (std::size_t i = 0; i < 10; ++i) bytes[30 + i] = static_cast<std::uint8_t>('a' + i);
  bytes[42] = 1;  // markplusc "{" with garbage behind it
  // The text has length 1 and its only character is at 43, so offset 44 lies past its end and must
  // not show up in the decoded string.
  bytes[44] = 'Q';
  bytes[97 + 6] = 0x80;  // loops.blockindent

  const Settings s = DecodeSettings(bytes);
  EXPECT_EQ(s.indent, -10);
  EXPECT_EQ(s.rightm, 5);
  EXPECT_EQ(s.leftm, 40);
  EXPECT_TRUE(s.breakline);
  // No enumerator has the value 9, so the number itself is compared. Decoding keeps such values,
  // and writing them back below keeps them too.
  EXPECT_EQ(static_cast<unsigned>(s.identcase), 9u);
  EXPECT_EQ(static_cast<unsigned>(s.reservedcase), 0x1234u);
  EXPECT_EQ(s.scratch, "abcdefghij");
  EXPECT_EQ(s.markplusc, "{");
  EXPECT_TRUE(s.block[loops].blockindent);

  // Written back, booleans become 1, the length byte 10 and the garbage zeros.
  const SettingsBytes again = EncodeSettings(s);
  EXPECT_EQ(again[14], 1);
  EXPECT_EQ(again[97 + 6], 1);
  EXPECT_EQ(again[23], 9);
  EXPECT_EQ(again[29], 10);
  EXPECT_EQ(again[44], 0);
}

// ---------------------------------------------------------------------------------------------
// LoadSettings and SaveSettings in a temporary program directory

struct Prefs {
  // The store is given the other members and works with them from then on, so the directory and
  // the form can be set up after it is constructed. It follows that they have to stay declared
  // before store: members are constructed in declaration order and destroyed in reverse.
  explicit Prefs(const std::string& dir) : store(interaction, files) {
    files.SetDirectory(dir);
    form.Install(interaction);
  }
  std::string Ini() const { return files.ProgramFileName(".INI"); }
  Interaction interaction;
  ProgramFiles files;
  test::ScriptedForm form;
  SettingsStore store;
};

TEST(LoadSettings, UsesTheFileOrTheDefaults) {
  Settings stored;
  // Each of these differs from the default, so a record that was really read cannot be mistaken
  // for the fallback.
  stored.indent = 4;
  stored.identcase = Cap;
  stored.block[beginend].blocknlafter = false;
  const std::string valid = AsString(EncodeSettings(stored));
  std::string otherVersion = valid;
  otherVersion.replace(0, 4, "2.00");
  // A record is used from 141 bytes upwards, provided its first four bytes are the current
  // version; 140 bytes are one too few. The last row passes the length 4 explicitly, because
  // "3.0\0" converted as a C string would lose its zero and shift the rest of the record by a
  // byte.
  const struct {
    const char* name;
    std::optional<std::string> file;  // none: no file
    bool expectStored;
  } rows[] = {
      {"no file", std::nullopt, false},
      {"empty file", std::string(), false},
      {"100 bytes", valid.substr(0, 100), false},
      {"140 bytes", valid.substr(0, 140), false},
      {"141 bytes", valid, true},
      {"longer file: the rest is ignored", valid + std::string(300, '\xAA'), true},
      {"version 2.00", otherVersion, false},
      {"version in lower bytes", std::string("3.0\0", 4) + valid.substr(4), false},
  };
  for (const auto& row : rows) {
    // A new directory for each row keeps the file of one row from being found by the next, above
    // all by "no file".
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    Prefs p(dir.dir());
    if (row.file) WriteFile(p.Ini(), *row.file);
    // The two records get different odd values, so it shows if LoadSettings leaves either of them
    // as it was.
    p.store.settings.rightm = 99;  // whatever was in force before
    p.store.acceptedsettings.rightm = 98;
    p.store.LoadSettings();
    EXPECT_EQ(p.store.settings, row.expectStored ? stored : Settings{}) << row.name;
    EXPECT_EQ(p.store.acceptedsettings, p.store.settings) << row.name;
    EXPECT_TRUE(p.form.messages.empty()) << row.name;
    // For "no file" both sides are empty optionals, so this also shows that loading does not
    // create the file.
    EXPECT_EQ(ReadFile(p.Ini()), row.file) << row.name << ": the file is never changed by reading";
  }
}

TEST(LoadSettings, AFolderInPlaceOfTheFileGivesTheDefaults) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Prefs p(dir.dir());
  // The name exists but cannot be read as a record, which has to end like a missing file and not
  // in an error.
  std::filesystem::create_directory(p.Ini());
  p.store.settings.indent = 9;
  p.store.LoadSettings();
  EXPECT_EQ(p.store.settings, Settings{});
}

// A record that fails the preference checks is never put in force, wherever it is read: the
// last accepted record stays (the defaults before any), the refusal names the file, the field
// at fault with its value and the check's message, nothing is shown by the store itself, and
// the file is left as it is.
TEST(LoadSettings, ARecordThatFailsTheChecksIsNotUsed) {
  // Each row puts one field at fault. The upper limit in "(0,80)" is the right margin of the same
  // record, and "#32" is the character with code 32, a blank, hence the gap in ". xx".
  const struct {
    const char* pairs;
    const char* named;  // what the refusal says after the file's name
  } rows[] = {
      {"leftm=32767", "leftm=32767: Left Margin out of range (0,80)"},
      {"indent=11", "indent=11: Indent spaces out of range (0,10)"},
      {"wrap=-1", "wrap=-1: Line Wrap spaces out of range (0,20)"},
      {"rightm=200", "rightm=200: Right margin < 128 -- condition failed"},
      {"Minll=0", "Minll=0: Minimum Line Length > 0 -- condition failed"},
      {"scratch=.PAS", "scratch=.PAS: .PAS -- bad file extension"},
      {"backupext=#32", "backupext=#32: . xx -- bad file extension"},
  };
  // These values pass the checks but are not the defaults, so keeping the last accepted record can
  // be told from falling back to the defaults.
  Settings earlier;
  earlier.indent = 4;
  earlier.spbeforecolon = true;
  for (const auto& row : rows) {
    for (const bool acceptedBefore : {false, true}) {
      const std::string label = std::string(row.pairs) + (acceptedBefore ? " after a good record" : " first");
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      Prefs p(dir.dir());
      if (acceptedBefore) {
        WriteFile(p.Ini(), AsString(EncodeSettings(earlier)));
        p.store.LoadSettings();
        ASSERT_EQ(p.store.settings, earlier) << label;
        ASSERT_EQ(p.store.refusal, "") << label;
      }
      // Building on the record in force leaves the row's field as the only difference.
      // ApplySettingsText checks the form of a value but not its range, so it takes even
      // leftm=32767.
      Settings bad = acceptedBefore ? earlier : Settings{};
      ASSERT_EQ(ApplySettingsText(bad, row.pairs), "") << label;
      const std::string file = AsString(EncodeSettings(bad));
      WriteFile(p.Ini(), file);
      // LoadSettings reports the refusal again on the second read of the same file, unlike
      // RefreshSettings, whose second refusal is silent.
      for (int read = 0; read < 2; ++read) {  // at start-up and before a later run alike
        p.store.LoadSettings();
        const Settings expected = acceptedBefore ? earlier : Settings{};
        EXPECT_EQ(p.store.settings, expected) << label;
        EXPECT_EQ(p.store.acceptedsettings, expected) << label;
        EXPECT_EQ(p.store.refusal, "Preferences in " + p.Ini() + " not used: " + row.named) << label;
      }
      EXPECT_TRUE(p.form.messages.empty()) << label;
      EXPECT_EQ(ReadFile(p.Ini()), file) << label << ": the file is left as it is";
    }
  }
}

// RefreshSettings (before a dialog) refuses such a record too, and says so once for the record:
// the same refused record read again is no news; a good record later is taken.
TEST(RefreshSettings, ARecordThatFailsTheChecksIsRefusedOnce) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Prefs p(dir.dir());
  Settings earlier;
  earlier.wrap = 6;
  WriteFile(p.Ini(), AsString(EncodeSettings(earlier)));
  p.store.LoadSettings();
  ASSERT_EQ(p.store.settings, earlier);

  Settings bad = earlier;
  bad.leftm = 32767;
  WriteFile(p.Ini(), AsString(EncodeSettings(bad)));
  // The result says whether a new record was taken, and refusal holds the news for the user. On
  // the second call the record is still refused, but the text is empty because the same record was
  // reported before.
  EXPECT_FALSE(p.store.RefreshSettings());
  EXPECT_EQ(p.store.settings, earlier);
  EXPECT_EQ(p.store.acceptedsettings, earlier);
  EXPECT_EQ(p.store.refusal, "Preferences in " + p.Ini() + " not used: leftm=32767: Left Margin out of range (0,80)");
  EXPECT_FALSE(p.store.RefreshSettings());
  EXPECT_EQ(p.store.refusal, "");

  Settings good = earlier;
  good.indent = 7;
  WriteFile(p.Ini(), AsString(EncodeSettings(good)));
  EXPECT_TRUE(p.store.RefreshSettings());
  EXPECT_EQ(p.store.settings, good);
  EXPECT_EQ(p.store.refusal, "");
  EXPECT_TRUE(p.form.messages.empty());
}

TEST(SaveSettings, AcceptedPreferencesAreWrittenAsOneRecord) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Prefs p(dir.dir());
  // 300 bytes is more than a record, so the comparison of the whole file further down would fail
  // if saving only overwrote the beginning.
  WriteFile(p.Ini(), std::string(300, 'z'));  // an older, longer file is replaced
  p.store.settings.indent = 4;
  p.store.settings.thenindent = false;
  p.store.SaveSettings();
  EXPECT_TRUE(p.form.messages.empty());
  EXPECT_EQ(p.store.acceptedsettings, p.store.settings);
  EXPECT_EQ(ReadFile(p.Ini()), AsString(EncodeSettings(p.store.settings)));

  // A second store on the same directory stands for the next run and shares nothing with the first
  // but the file.
  Prefs next(dir.dir());
  next.store.LoadSettings();
  EXPECT_EQ(next.store.settings, p.store.settings);
}

TEST(SaveSettings, ResetToDefaultsWritesTheGoldenFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Prefs p(dir.dir());
  p.store.settings.indent = 5;
  // SetDefaults changes only the record in memory; the file is written by SaveSettings.
  p.store.SetDefaults();
  p.store.SaveSettings();
  EXPECT_EQ(ReadFile(p.Ini()), AsString(Golden()));
}

TEST(SaveSettings, ARefusedChangeRestoresEveryChangedField) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Prefs p(dir.dir());
  Settings accepted;
  accepted.wrap = 5;
  // Both records are set directly, without a save, so no preference file exists yet and the last
  // check can show that a refused save does not create one.
  p.store.acceptedsettings = accepted;
  p.store.settings = accepted;
  p.store.settings.rightm = 200;
  // This value would pass on its own. It goes back as well, because a refusal restores the
  // complete accepted record and not just the field at fault.
  p.store.settings.indent = 6;
  p.store.SaveSettings();
  ASSERT_EQ(p.form.messages.size(), 1u);
  EXPECT_EQ(p.form.messages[0].text, "Right margin < 128 -- condition failed");
  EXPECT_EQ(p.form.messages[0].options, 0x0401);
  EXPECT_EQ(p.store.settings, accepted);
  EXPECT_EQ(p.store.acceptedsettings, accepted);
  EXPECT_EQ(ReadFile(p.Ini()), std::nullopt);
}

TEST(SaveSettings, AFileThatCannotBeCreatedIsReportedAndAcceptedInMemoryOnly) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // The folder is not created, so the record passes the checks but the file cannot be opened for
  // writing. Here the new values stay in force, in contrast to a failed check.
  Prefs p(dir / "missing/");
  p.store.settings.indent = 4;
  p.store.SaveSettings();
  ASSERT_EQ(p.form.messages.size(), 1u);
  EXPECT_EQ(p.form.messages[0].text, "Cannot change preference file, IOResult = 2");
  EXPECT_EQ(p.form.messages[0].options, 0x0400);
  EXPECT_EQ(p.store.acceptedsettings.indent, 4);
  EXPECT_EQ(p.store.settings.indent, 4);
  // Nothing reached the disk, so loading again drops the indent of 4 and gives the defaults.
  p.store.LoadSettings();  // the next run
  EXPECT_EQ(p.store.settings, Settings{});
}

TEST(SaveSettings, BatchModePrintsTheWarning) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Prefs p(dir / "missing/");
  std::ostringstream console;
  // With interactive off the text goes to the console, followed by a line end, and not to the
  // form. The settings are the defaults, which pass the checks, so the failed write is the only
  // thing reported.
  p.interaction.interactive = false;
  p.interaction.console = &console;
  p.store.SaveSettings();
  EXPECT_EQ(console.str(), "Cannot change preference file, IOResult = 2\n");
}

TEST(SaveSettings, AReadOnlyFileRefusesTheSave) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.GiveToNobody();
  Settings stored;
  stored.indent = 3;
  const std::string before = AsString(EncodeSettings(stored));
  Prefs p(dir.dir());
  WriteFile(p.Ini(), before, 0444);

  // Permission bits do not stop root, so the save is tried in an unprivileged child. Changes to
  // objects in the child are not visible here, which is why it returns its findings as text.
  const auto child = test::RunInChild({.unprivileged = true}, [&] {
    Prefs q(dir.dir());
    q.store.LoadSettings();
    std::string out = "loaded indent " + std::to_string(q.store.settings.indent) + "\n";
    q.store.settings.indent = 7;
    q.store.SaveSettings();
    for (const auto& m : q.form.messages) out += m.text + " / " + std::to_string(m.options) + "\n";
    // Reading the file again discards the 7 that was accepted in memory only and brings back the
    // stored 3.
    q.store.LoadSettings();
    out += "next run indent " + std::to_string(q.store.settings.indent) + "\n";
    return out;
  });
  if (child.skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.output,
            "loaded indent 3\n"
            "Cannot change preference file, IOResult = 13 / 1024\n"
            "next run indent 3\n");
  EXPECT_EQ(ReadFile(p.Ini()), before);
}

}  // namespace
}  // namespace pastel
