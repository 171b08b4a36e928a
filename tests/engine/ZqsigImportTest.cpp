/*
 * Drives the zqsig import command as a child process and checks three things: its printed counts,
 * the records it writes across the signature bucket files, and that LoadSignatures plus
 * CheckPeFile then match PE files built from the same section bytes. Inputs are hash-database
 * text, either plain or wrapped by Container (a 512-byte header before a gzipped or plain tar).
 * MdbLine writes the "size:md5:name" line for section bytes as the PE builder stores them. The
 * fixture gives each test a temporary folder with an empty db subfolder and reloads signatures
 * from a path that never exists when the test ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"
#include "support/ChildProcess.h"
#include "support/ContainerBuilder.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"

namespace zq {
namespace {

using test::Container;
using test::Gzip;
using test::Md5Hex;
using test::TarArchive;

// The environment variable wins only when it is set and not empty; otherwise the build-time
// default folder is used.
std::string ProgramDir() {
  const char* dir = std::getenv("ZQ_PROGRAM_DIR");
  return dir && *dir ? dir : ZQ_DEFAULT_PROGRAM_DIR;
}

test::CommandOutput Program(const std::string& name, const std::vector<std::string>& args) {
  return test::RunCommand(ProgramDir() + "/" + name, args);
}

// Raw bytes of a builder section as the file holds them: data padded to 512.
std::string Raw(const std::string& data) {
  // Pads up to the next multiple of 512. For example, "clean code" has 10 bytes, gets 502 zero
  // bytes and becomes 512. Data already a multiple of 512 gets (512 - 0) % 512 = 0 bytes, so an
  // empty string stays empty.
  return data + std::string((512 - data.size() % 512) % 512, '\0');
}

// The size field is the padded size, so "infected bytes" (14 bytes) gives "512:" followed by the
// MD5 of all 512 padded bytes.
std::string MdbLine(const std::string& data, const std::string& name) {
  const std::string raw = Raw(data);
  return std::to_string(raw.size()) + ":" + Md5Hex(raw) + ":" + name;
}

class ZqsigImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.Path("db");
    ::mkdir(db_.c_str(), 0755);
  }
  // Loads from a path under dir_ that is never created, so the records this test loaded are not
  // what the next test starts with.
  void TearDown() override { LoadSignatures(dir_.Path("none")); }

  // Counts records by summing the bytes of every bucket file and dividing by the record size. This
  // holds only while each file contains whole records.
  size_t RecordsWritten() const {
    size_t total = 0;
    for (int b = 0; b < kSignatureBucketCount; ++b) total += dir_.Read("db/" + SignatureFileName(b)).size();
    return total / kSignatureRecordSize;
  }

  test::TempDir dir_;
  std::string db_;
};

// The whole way: section hashes inside a compressed container become records
// that the scanner matches on the file whose sections they describe.
TEST_F(ZqsigImportTest, ContainerLinesBecomeRecordsTheScannerMatches) {
  // The .data section of this file is what the first mdb line describes. Its .text section is
  // hashed only in main.ndb.
  const std::string pe = dir_.Write(
      "sample.exe",
      test::PeBuilder().AddSection(".text", "clean code").AddSection(".data", "infected bytes").Build());
  const std::string other =
      dir_.Write("other.exe", test::PeBuilder().AddSection(".text", "upper case").Build());
  // 30 bytes of ASCII, then a three-byte character that does not fit the field.
  const std::string longName =
      "Win.Trojan.Quite-Long-Name-123\xe4\xb8\xad"
      "tail";
  // The upper-cased MD5 of the padded "upper case" section, used to show that an upper-case hash
  // still matches (checked by the other.exe expectation).
  std::string upperHash = Md5Hex(Raw("upper case"));
  for (char& c : upperHash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The size is 512 because the 10-byte section pads to one 512-byte block.
  const std::string upper = "512:" + upperHash + ":" + longName;
  // Traced line by line: Section-1 (ending in CRLF) is kept. Later-Duplicate has the same key and
  // counts as a duplicate. The upper-case line is kept with its name cut. "*" is a wildcard size.
  // The 40- and 64-digit hashes are non-MD5. "nothex…" and the line without a name are malformed.
  // Size 0 is a size the detector never reads. The blank line counts as nothing.
  const std::string mdb = MdbLine("infected bytes", "Win.Test.Section-1") + "\r\n" +  //
                          MdbLine("infected bytes", "Win.Test.Later-Duplicate") + "\n" + upper + "\n" +
                          "*:" + std::string(32, 'a') + ":Win.Test.AnySize:73\n" +
                          "512:" + std::string(40, 'b') + ":Win.Test.Sha1\n" + "512:" + std::string(64, 'c') +
                          ":Win.Test.Sha256\n" + "512:nothex" + std::string(26, 'd') + ":Win.Test.Broken\n" +
                          "512:" + std::string(32, 'e') + "\n" + "0:" + std::string(32, 'f') +
                          ":Win.Test.Empty\n" + "\n";
  // A 64-digit hash in the .msb entry, which makes the third non-MD5 line.
  const std::string msb = "1024:" + std::string(64, '1') + ":Win.Test.Msb\n";
  // COPYING and main.ndb are read past. The ndb line hashes "clean code", and clean.exe is later
  // expected to match nothing.
  const std::string archive = Gzip(TarArchive({{"COPYING", "licence text"},
                                               {"main.mdb", mdb},
                                               {"main.msb", msb},
                                               {"main.ndb", MdbLine("clean code", "Not.A.Hash.Db")}}));
  const std::string cvd = dir_.Write("main.cvd", Container(archive));

  // Expected totals: 2 written, 1 wildcard, 3 non-MD5 (two from main.mdb, one from main.msb), 2
  // malformed, 1 unread size, 1 duplicate.
  const test::CommandOutput run = Program("zqsig", {"import", db_, cvd});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("wrote 2 record(s)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("1 with a wildcard size, 3 with a non-MD5 hash, 2 malformed"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("1 with a section size the detector never reads, 1 duplicate key(s)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(RecordsWritten(), 2u);

  ASSERT_TRUE(LoadSignatures(db_));
  EXPECT_EQ(CheckPeFile(pe), "Win.Test.Section-1");
  // The name is 30 ASCII bytes plus a 3-byte character, 33 bytes in all. The whole character is
  // dropped rather than split, which leaves the 30 ASCII bytes.
  EXPECT_EQ(CheckPeFile(other), "Win.Trojan.Quite-Long-Name-123");
  EXPECT_NE(run.output.find("names cut to 32 bytes: 1"), std::string::npos) << run.output;
  EXPECT_EQ(CheckPeFile(dir_.Write("clean.exe", test::PeBuilder().AddSection(".text", "clean code").Build())),
            "");

  // The scanner program, pointed at the same folder with --home, reports the same name.
  const test::CommandOutput scan = Program("zqscan", {"--home", db_, pe});
  EXPECT_NE(scan.output.find("Win.Test.Section-1"), std::string::npos) << scan.output;
}

// One call imports both a plain .mdb whose last line has no line end and a .cld holding an
// uncompressed tar.
TEST_F(ZqsigImportTest, PlainDatabasesAndUncompressedContainersAreRead) {
  const std::string a = dir_.Write("a.exe", test::PeBuilder().AddSection(".a", "from the mdb").Build());
  const std::string b = dir_.Write("b.exe", test::PeBuilder().AddSection(".b", "from the cld").Build());
  const std::string mdb = dir_.Write("local.mdb", MdbLine("from the mdb", "Local.A"));  // no final line end
  const std::string cld = dir_.Write(
      "daily.cld", Container(TarArchive({{"daily.mdb", MdbLine("from the cld", "Daily.B") + "\n"}})));
  const test::CommandOutput run = Program("zqsig", {"import", db_, mdb, cld});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(LoadSignatures(db_));
  EXPECT_EQ(CheckPeFile(a), "Local.A");
  EXPECT_EQ(CheckPeFile(b), "Daily.B");
}

// Every refusal leaves the folder as it was.
TEST_F(ZqsigImportTest, BadInputIsRefusedAndNothingIsWritten) {
  // The single byte "x" pads to one 512-byte block, so the line reads "512:…:Good.Name".
  const std::string good = MdbLine("x", "Good.Name") + "\n";
  const std::string archive = Gzip(TarArchive({{"main.mdb", good}}));
  const std::string tar = TarArchive({{"main.mdb", good}});
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"archive differs from its MD5", "a.cvd", Container(archive, std::string(32, '0')), "MD5 differs"},
      {"entry climbs out", "b.cvd", Container(Gzip(TarArchive({{"../main.mdb", good}}))), "names a path"},
      {"entry in a folder", "c.cvd", Container(Gzip(TarArchive({{"sub/main.mdb", good}}))), "names a path"},
      {"truncated gzip", "d.cvd", Container(archive).substr(0, 512 + archive.size() / 2), "damaged archive"},
      {"truncated tar", "e.cld", Container(tar.substr(0, 700)), "ends inside an entry"},
      {"damaged tar header", "f.cld", Container(std::string(100, 'x') + tar.substr(100)), "checksum"},
      {"no container header", "g.cvd", archive, "no \"ClamAV-VDB:\" header"},
      {"short header", "h.cvd", "ClamAV-VDB:1:2", "shorter than its 512-byte header"},
      {"unknown kind", "i.ndb", good, "neither a hash database"},
  };
  // A 4-byte 0.sig that each refused run must leave untouched.
  dir_.Write("db/0.sig", "kept");
  for (const auto& c : cases) {
    // The file name's extension picks the kind of input, which is why the .ndb case is refused as
    // neither kind.
    const std::string path = dir_.Write(c.file, c.bytes);
    const test::CommandOutput run = Program("zqsig", {"import", db_, path});
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find("nothing written"), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(dir_.Read("db/0.sig"), "kept") << c.what;
    EXPECT_FALSE(dir_.Exists("db/G.sig")) << c.what;
  }
  // A database folder that does not exist is also refused with status 1.
  const test::CommandOutput missing =
      Program("zqsig", {"import", dir_.Path("no-such-folder"), dir_.Write("ok.mdb", good)});
  EXPECT_EQ(missing.status, 1) << missing.output;
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// Large inputs are converted a slice per core: a key repeated in different
// slices still keeps its first line's name, and every distinct line counts.
TEST(ZqsigImportLargeTest, TheFirstLineOfAKeyWinsAcrossTheWholeInput) {
  // Uses TEST rather than the fixture, so it makes its own folder and undoes the loaded signatures
  // itself at the end.
  test::TempDir dir;
  const std::string db = dir.Path("db");
  ::mkdir(db.c_str(), 0755);
  const std::string pe = dir.Write("dup.exe", test::PeBuilder().AddSection(".d", "duplicated").Build());
  std::string mdb = MdbLine("duplicated", "Dup.First") + "\n";
  char hash[33];
  // Builds 150000 distinct keys, lower-case 32-digit hex of i + 1, each with size 1024. The
  // 33-byte buffer holds the 32 digits plus the terminator.
  for (int i = 0; i < 150000; ++i) {
    std::snprintf(hash, sizeof hash, "%032x", i + 1);
    mdb += "1024:" + std::string(hash) + ":Filler." + std::to_string(i) + "\n";
  }
  // Uses the same key as the first line, placed after all the filler so the two fall far apart in
  // the input. Expected result: 150001 records, one duplicate, and the name Dup.First.
  mdb += MdbLine("duplicated", "Dup.Last") + "\n";
  const test::CommandOutput run = Program("zqsig", {"import", db, dir.Write("big.mdb", mdb)});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("wrote 150001 record(s)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("1 duplicate key(s)"), std::string::npos) << run.output;
  ASSERT_TRUE(LoadSignatures(db));
  EXPECT_EQ(CheckPeFile(pe), "Dup.First");
  LoadSignatures(dir.Path("none"));
}

}  // namespace
}  // namespace zq
