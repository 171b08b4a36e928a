/*
 * Runs zqsig's sample, keys, add and add-key subcommands against temporary folders and checks what
 * they write. ExamineSections and ExamineImage supply the expected section keys, and the bucket
 * files and CheckPeFile after LoadSignatures are checked against them. Pe builds a two-section
 * 32-bit image, and SigFiles names every bucket file from 0 to kSignatureBucketCount - 1. TearDown
 * reloads from a path that never exists so later tests do not see a test's records.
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
#include "platform/Directory.h"
#include "platform/FileContent.h"
#include "support/ChildProcess.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"

namespace zq {
namespace {

using test::PeBuilder;

std::string ProgramDir() {
  const char* dir = std::getenv("ZQ_PROGRAM_DIR");
  return dir && *dir ? dir : ZQ_DEFAULT_PROGRAM_DIR;
}

test::CommandOutput Zqsig(const std::vector<std::string>& args) {
  return test::RunCommand(ProgramDir() + "/zqsig", args);
}

class ZqsigTest : public ::testing::Test {
 protected:
  void TearDown() override { LoadSignatures(dir_.Path("none")); }

  // Builds a two-section 32-bit PE named name, with sections ".a" and ".b" holding a and b.
  std::string Pe(const std::string& name, const std::string& a, const std::string& b) {
    return dir_.Write(name, test::PeBuilder().AddSection(".a", a).AddSection(".b", b).Build());
  }
  std::vector<std::string> SigFiles() const {
    std::vector<std::string> names;
    for (int b = 0; b < kSignatureBucketCount; ++b) names.push_back(SignatureFileName(b));
    return names;
  }

  test::TempDir dir_;
};

// sample writes a one-section PE. The program folder's shipped database must have every bucket
// file as a regular file and must name that sample ZQ-Test-Sample.
TEST_F(ZqsigTest, ShippedDatabaseListsTheTestSample) {
  const std::string sample = dir_.Path("test-sample.exe");
  ASSERT_EQ(Zqsig({"sample", sample}).status, 0);
  const auto sections = ExamineSections(sample);
  ASSERT_TRUE(sections);
  ASSERT_EQ(sections->size(), 1u);
  for (const auto& name : SigFiles())
    EXPECT_EQ(TargetKind(ProgramDir() + "/" + name), EntryKind::Regular) << name;
  ASSERT_TRUE(LoadSignatures(ProgramDir()));
  EXPECT_EQ(CheckPeFile(sample), "ZQ-Test-Sample");
}

// keys prints one line per examined section, in the order the sections sit in the table.
TEST_F(ZqsigTest, KeysPrintsTheExaminedSectionsInTableOrder) {
  const std::string pe = Pe("two.exe", "first", "second");
  const auto sections = ExamineSections(pe);
  ASSERT_TRUE(sections);
  ASSERT_EQ(sections->size(), 2u);
  const test::CommandOutput run = Zqsig({"keys", pe});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto first = run.output.find((*sections)[0].key);
  const auto second = run.output.find((*sections)[1].key);
  EXPECT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(second, std::string::npos) << run.output;
  EXPECT_LT(first, second);

  // Starting with "MZ" is not enough: a text file is not examined, and the command exits with
  // status 1.
  const test::CommandOutput bad = Zqsig({"keys", dir_.Write("note.txt", "MZ, but only text")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("not examined"), std::string::npos) << bad.output;
}

// add creates every bucket file, even though only two records are written in all. Each record
// holds the section key directly followed by the name, in the bucket chosen by
// SignatureBucketOf(key).
TEST_F(ZqsigTest, AddListsEverySectionOnceInItsBucket) {
  const std::string db = dir_.Path("db");
  ::mkdir(db.c_str(), 0755);
  const std::string pe = Pe("two.exe", "first", "second");
  ASSERT_EQ(Zqsig({"add", db, "Demo.Virus", pe}).status, 0);
  for (const auto& name : SigFiles()) EXPECT_TRUE(dir_.Exists("db/" + name)) << name;

  size_t total = 0;
  for (const auto& name : SigFiles()) total += dir_.Read("db/" + name).size();
  EXPECT_EQ(total, 2 * kSignatureRecordSize);
  const auto sections = ExamineSections(pe);
  ASSERT_TRUE(sections);
  for (const auto& s : *sections) {
    const std::string bucket = dir_.Read("db/" + SignatureFileName(SignatureBucketOf(s.key)));
    EXPECT_NE(bucket.find(s.key + "Demo.Virus"), std::string::npos) << s.key;
  }
  ASSERT_TRUE(LoadSignatures(db));
  EXPECT_EQ(CheckPeFile(pe), "Demo.Virus");

  // Adding again changes nothing.
  const test::CommandOutput again = Zqsig({"add", db, "Demo.Virus", pe});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("already listed"), std::string::npos) << again.output;
  total = 0;
  for (const auto& name : SigFiles()) total += dir_.Read("db/" + name).size();
  EXPECT_EQ(total, 2 * kSignatureRecordSize);
}

// For a PE32+ image, each examined section gets a line tagged with the table its entry was read
// from. Both sections built here come from the declared table.
TEST_F(ZqsigTest, KeysTellTheTwoTablesOfA64BitImageApart) {
  test::PeBuilder pe;
  pe.Pe32Plus().AddSection(".text", "wide code").AddSection(".data", "wide data");
  const std::string wide = dir_.Write("wide.exe", pe.Build());
  const auto image = ExamineImage(wide);
  ASSERT_TRUE(image);
  const test::CommandOutput run = Zqsig({"keys", wide});
  EXPECT_EQ(run.status, 0) << run.output;
  size_t declared = 0;
  // The expected line is the key, file and section index, the quoted name, the raw size, and then
  // the table tag.
  for (const auto& s : image->sections) {
    const std::string line = s.key + "  " + wide + "  section " + std::to_string(s.index) + " '" + s.name +
                             "' " + std::to_string(s.sizeOfRawData) + " bytes  " +
                             (s.table == SectionTable::kFixed ? "[entry read at e_lfanew+248]"
                                                              : "[declared table, e_lfanew+24+240]");
    EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
    declared += s.table == SectionTable::kDeclared;
  }
  EXPECT_EQ(declared, 2u);
  // A 32-bit image's lines carry no table.
  const test::CommandOutput narrow = Zqsig({"keys", Pe("two.exe", "first", "second")});
  EXPECT_EQ(narrow.output.find("["), std::string::npos) << narrow.output;
}

// add lists only sections that come from the declared table. Entries read at the fixed offset are
// skipped, so two records are written for this image.
TEST_F(ZqsigTest, AddListsTheRealSectionsOfA64BitImage) {
  const std::string db = dir_.Path("db");
  ::mkdir(db.c_str(), 0755);
  // The first 8 bytes of a name are read as a size and an offset at
  // e_lfanew+248: here a section of the image that add must not list.
  PeBuilder::Section odd;
  odd.name = std::string("\x00\x01\x00\x00\x00\x03\x00\x00", 8);  // 256 bytes at 0x300
  odd.data = "code of the 64-bit sample";
  test::PeBuilder pe;
  pe.Pe32Plus().AddSection(odd).AddSection(".data", "data of the 64-bit sample");
  const std::string wide = dir_.Write("wide.exe", pe.Build());
  const auto image = ExamineImage(wide);
  ASSERT_TRUE(image);
  // The first examined entry must come from the fixed offset; otherwise the test would not cover
  // the skip.
  ASSERT_EQ(image->sections.front().table, SectionTable::kFixed);

  const test::CommandOutput run = Zqsig({"add", db, "Win64.Demo", wide});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t total = 0;
  for (const auto& name : SigFiles()) total += dir_.Read("db/" + name).size();
  EXPECT_EQ(total, 2 * kSignatureRecordSize);
  for (const auto& s : image->sections) {
    const std::string bucket = dir_.Read("db/" + SignatureFileName(SignatureBucketOf(s.key)));
    // Each key must appear in its bucket exactly when its section came from the declared table.
    EXPECT_EQ(bucket.find(s.key) != std::string::npos, s.table == SectionTable::kDeclared) << s.index;
  }
  // Another file with the same data section is found through it.
  test::PeBuilder other;
  // This image shares only the .data bytes with wide.exe, and that section alone is enough for a
  // match.
  other.Pe32Plus().AddSection(".text", "other code").AddSection(".data", "data of the 64-bit sample");
  ASSERT_TRUE(LoadSignatures(db));
  EXPECT_EQ(CheckPeFile(dir_.Write("other.exe", other.Build())), "Win64.Demo");
}

// Sections made of one byte repeated (512 zero bytes, 1024 bytes of 0xCC) are reported and left
// out, which leaves only .text to be added.
TEST_F(ZqsigTest, AddLeavesOutSectionsOfOneRepeatedByte) {
  const std::string db = dir_.Path("db");
  ::mkdir(db.c_str(), 0755);
  const PeBuilder::Section bss{".bss", std::string(512, '\0'), std::nullopt, std::nullopt, 0xC0000040};
  test::PeBuilder pe;
  pe.AddSection(".text", "real code").AddSection(bss).AddSection(".pad", std::string(1024, '\xCC'));
  const std::string sample = dir_.Write("sample.exe", pe.Build());
  const test::CommandOutput run = Zqsig({"add", db, "Demo", sample});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("left out section 1 '.bss' 512 bytes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("left out section 2 '.pad' 1024 bytes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("1 record(s) added"), std::string::npos) << run.output;

  // An innocent file with the same zero section is not flagged.
  test::PeBuilder innocent;
  innocent.AddSection(".text", "innocent code").AddSection(bss);
  ASSERT_TRUE(LoadSignatures(db));
  EXPECT_EQ(CheckPeFile(dir_.Write("innocent.exe", innocent.Build())), "");
  EXPECT_EQ(CheckPeFile(sample), "Demo");

  // A sample with nothing else to list is refused, and nothing is written.
  const std::string db2 = dir_.Path("db2");
  ::mkdir(db2.c_str(), 0755);
  // The sample's only section is left out, so add fails with status 1 and creates no bucket file
  // in db2.
  const test::CommandOutput none =
      Zqsig({"add", db2, "Demo", dir_.Write("zeros.exe", test::PeBuilder().AddSection(bss).Build())});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.output.find("no section that tells this program from others"), std::string::npos)
      << none.output;
  EXPECT_FALSE(dir_.Exists("db2/0.sig"));

  // add-key takes any key as given, the key of zeros included.
  const auto zeros = SectionKey(512, std::string(512, '\0'));
  EXPECT_EQ(Zqsig({"add-key", db2, "Zeros", zeros}).status, 0);
  EXPECT_NE(dir_.Read("db2/" + SignatureFileName(SignatureBucketOf(zeros))).find(zeros), std::string::npos);
}

// --general writes both records into G.sig instead of the numbered buckets. The name is 6 bytes of
// UTF-8.
TEST_F(ZqsigTest, GeneralPutsRecordsIntoG) {
  const std::string db = dir_.Path("db");
  ::mkdir(db.c_str(), 0755);
  const std::string pe = Pe("two.exe", "first", "second");
  ASSERT_EQ(Zqsig({"add", "--general", db, "名字", pe}).status, 0);
  EXPECT_EQ(dir_.Read("db/G.sig").size(), 2 * kSignatureRecordSize);
  ASSERT_TRUE(LoadSignatures(db));
  EXPECT_EQ(CheckPeFile(pe), "名字");
}

// Each case must fail and must leave no 0.sig in db.
TEST_F(ZqsigTest, RefusesBadNamesKeysAndFilesWithoutWriting) {
  const std::string db = dir_.Path("db");
  ::mkdir(db.c_str(), 0755);
  const std::string pe = Pe("two.exe", "first", "second");
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"add", db, std::string(33, 'n'), pe}, "at most 32"},
      {{"add", db, "一二三四五六七八九十一", pe}, "at most 32"},  // 33 bytes of UTF-8
      {{"add", db, "   ", pe}, "empty"},
      {{"add", db, "Name", dir_.Write("note.txt", "plain text")}, "not examined"},
      {{"add", db, "Name", pe, dir_.Path("missing.exe")}, "not examined"},
      {{"add", dir_.Path("no-such-db"), "Name", pe}, "no such folder"},
      {{"add-key", db, "Name", "0123456789abcdef0123456789ABCDEF"}, "32 upper-case hex"},
      {{"add-key", db, "Name", key.substr(1)}, "32 upper-case hex"},
      {{"add-key", db, "Name", key, "G" + key.substr(1)}, "32 upper-case hex"},
      {{"frobnicate"}, "usage"},
      {{"add", db, "Name"}, "usage"},
  };
  for (const auto& c : cases) {
    const test::CommandOutput run = Zqsig(c.args);
    EXPECT_NE(run.status, 0) << c.args[0];
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(dir_.Exists("db/0.sig")) << c.args[1];
  }
}

// add-key refuses to append to a bucket file whose size is not a whole number of records. Here 70
// = 66 + 4. The file keeps its bytes and G.sig is not created.
TEST_F(ZqsigTest, RefusesToAppendToADamagedFile) {
  const std::string db = dir_.Path("db");
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";
  dir_.Write("db/0.sig", std::string(70, 'x'));
  const test::CommandOutput run = Zqsig({"add-key", db, "Name", key});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("not a multiple of 66"), std::string::npos) << run.output;
  EXPECT_EQ(dir_.Read("db/0.sig"), std::string(70, 'x'));
  EXPECT_FALSE(dir_.Exists("db/G.sig"));
}

}  // namespace
}  // namespace zq
