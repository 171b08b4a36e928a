// The black and white lists as the list dialog uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defense/DefenseLists.h"
#include "engine/Fingerprint.h"
#include "storage/RecordFile.h"
#include "support/TempDir.h"

namespace zq {
namespace {

// Reduces a list to its record keys, in the order ReadDefenseList returns them, so a whole list
// can be compared with one vector of strings.
std::vector<std::string> Keys(DefenseList list) {
  std::vector<std::string> keys;
  for (const auto& e : ReadDefenseList(list)) keys.push_back(e.key);
  return keys;
}

TEST(DefenseListsTest, AddListAndDeleteBothLists) {
  test::TempProgramFolder folder;
  const std::string a = folder.Write("a.exe", "program a");
  const std::string b = folder.Write("b.exe", "program b");
  // Both lists share one record file, so each add takes the next record number whatever its list:
  // white 1, black 2, white 3. The same program may sit in both lists.
  EXPECT_EQ(AddToDefenseList(DefenseList::White, a), 1);
  EXPECT_EQ(AddToDefenseList(DefenseList::Black, b), 2);
  EXPECT_EQ(AddToDefenseList(DefenseList::White, b), 3);  // the same program in both lists

  const auto white = ReadDefenseList(DefenseList::White);
  ASSERT_EQ(white.size(), 2u);
  EXPECT_EQ(white[0].key, "00001");
  EXPECT_EQ(white[0].file, a);
  EXPECT_EQ(Keys(DefenseList::Black), (std::vector<std::string>{"00002"}));
  const RecordWalk walk = RecordWalk::Load(DefenseListPath());
  // The raw walk shows what an add stores: the program's HashFile fingerprint as its signature and
  // an empty description.
  EXPECT_EQ(walk.Field(2, "Signature"), HashFile(b));
  EXPECT_EQ(walk.Field(2, "Description"), "");

  // Deleting record 2 of three leaves 1 and 3; the next entry is 4.
  ASSERT_TRUE(DeleteFromDefenseList("00002"));
  EXPECT_TRUE(Keys(DefenseList::Black).empty());
  EXPECT_EQ(Keys(DefenseList::White), (std::vector<std::string>{"00001", "00003"}));
  EXPECT_EQ(AddToDefenseList(DefenseList::Black, a), 4);
  const RecordWalk after = RecordWalk::Load(DefenseListPath());
  // The deleted record's File now reads empty, which is what keeps it out of both lists even
  // though its flag stays.
  EXPECT_EQ(after.Field(2, "File"), "");
  EXPECT_EQ(after.Field(2, "DefenseFlag"), "0");  // kept, as the record file keeps it
  const std::string before = folder.Read("VevezoRezezad.ini");
  // Keys that name no record, have the wrong width or are not digits all fail. Comparing the file
  // text before and after the loop shows that a failed delete writes nothing.
  for (const char* key : {"", "00009", "2", "abc", "000002"}) EXPECT_FALSE(DeleteFromDefenseList(key)) << key;
  EXPECT_EQ(folder.Read("VevezoRezezad.ini"), before);
}

TEST(DefenseListsTest, WhatIsListedWhere) {
  test::TempProgramFolder folder;
  folder.Write("VevezoRezezad.ini",
               "[File]\r\n00001=/w\r\n00002=   \r\n00003=/two\r\n00004=/odd\r\n00005=/b\r\n00006=/empty\r\n"
               "[Signature]\r\n00001=S\r\n[Description]\r\n00001=from the cloud\r\n"
               "[DefenseFlag]\r\n00001=1\r\n00002=1\r\n00003=2\r\n00004=yes\r\n00005=0\r\n00006=\r\n"
               "[Count]\r\nMaxID=6\r\n");
  const auto white = ReadDefenseList(DefenseList::White);
  // Only 00001 (flag 1) is white and only 00005 (flag 0) is black. Flag 2, "yes" and an empty flag
  // put a record in neither list, and 00002's blank File keeps it out despite its flag 1.
  ASSERT_EQ(white.size(), 1u);  // a File of blanks is not listed
  EXPECT_EQ(white[0].description, "from the cloud");
  EXPECT_EQ(Keys(DefenseList::Black), (std::vector<std::string>{"00005"}));
}

TEST(DefenseListsTest, UnreadableFileIsAddedWithoutSignature) {
  test::TempProgramFolder folder;
  // The file does not exist, yet the add still succeeds as record 1, with nothing to hash.
  EXPECT_EQ(AddToDefenseList(DefenseList::Black, folder.Path("gone.exe")), 1);
  EXPECT_EQ(RecordWalk::Load(DefenseListPath()).Field(1, "Signature"), "");
  DefenseListIndex index;
  index.Refresh(DefenseListPath());
  // An index refreshed from that file must not match the empty fingerprint, so other files whose
  // fingerprint is also empty are not matched by this record.
  EXPECT_FALSE(index.Find(""));
}

}  // namespace
}  // namespace zq
