// The pieces a signed update set is checked with: hashes, signatures, the
// manifest's text and the names an update may write.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "support/TempDir.h"
#include "update/UpdateList.h"
#include "update/UpdateManifest.h"

namespace zq {
namespace {

// Turns each pair of hex digits into one byte, so "0aff" gives the bytes 0x0A and 0xFF; a trailing
// odd digit is dropped.
std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

template <size_t N>
std::array<uint8_t, N> Array(const std::string& hex) {
  const std::string bytes = Bytes(hex);
  // Zero-filled, so shorter input leaves trailing zeros and longer input is cut at N.
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N && i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(bytes[i]);
  return out;
}

TEST(UpdateCrypto, Sha256OfDataAndOfAFile) {
  EXPECT_EQ(HexOf(*Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  // 3 << 20 is 3,145,728 bytes, so the file has to be hashed in more than one read.
  const std::string path = dir.Write("f", std::string(3 << 20, 'x'));
  const auto whole = Sha256OfFile(path);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size, 3u << 20);
  EXPECT_EQ(whole->sha256, *Sha256Of(std::string(3 << 20, 'x')));
  // A file beyond the limit is not read to its end.
  EXPECT_FALSE(Sha256OfFile(path, (3 << 20) - 1));
  EXPECT_FALSE(Sha256OfFile(dir.path()));
  // 63 digits are too short, and 64 digits with one non-hex character are refused as well.
  EXPECT_FALSE(Sha256FromHex(std::string(63, 'a')));
  EXPECT_FALSE(Sha256FromHex(std::string(63, 'a') + "g"));
}

// RFC 8032, section 7.1, test 2: the wrapper signs and checks as the standard says.
TEST(UpdateCrypto, Ed25519AgreesWithTheStandardsVector) {
  const auto secret = Array<32>("4cc0bbe6d2fb48242cf0f6ae9e468999c0b87fd57e9eccb90b6ea340e32da108");
  const auto publicKey = Array<32>("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const auto expected = Array<64>(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
      "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  const std::string message = Bytes("72");
  EXPECT_EQ(Ed25519PublicOf(secret), publicKey);
  EXPECT_EQ(Ed25519Sign(secret, message), expected);
  EXPECT_TRUE(Ed25519Verify(publicKey, message, expected));

  auto flipped = expected;
  // One flipped bit in the signature must fail verification, as must a different message or a
  // different key.
  flipped[10] ^= 1;
  EXPECT_FALSE(Ed25519Verify(publicKey, message, flipped));
  EXPECT_FALSE(Ed25519Verify(publicKey, "s", expected));
  const auto other = GenerateEd25519KeyPair();
  ASSERT_TRUE(other);
  EXPECT_FALSE(Ed25519Verify(other->publicKey, message, expected));
}

TEST(UpdateCrypto, Base64IsStrict) {
  for (const std::string& bytes :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
  // Refused: a length that is not a multiple of four, short or misplaced padding, nonzero bits in
  // the last padded character ("Zm9vYh==" against the canonical "Zm9vYg=="), whitespace and
  // characters outside the alphabet.
  for (const char* text :
       {"Zm9", "Zm9vYg=", "Zm9vY===", "Zm=vYg==", "Zm9vYh==", " Zm9v", "Zm9v\n", "Zm9v!A=="}) {
    EXPECT_FALSE(Base64Decode(text)) << text;
  }
  // A key must decode to exactly 32 bytes; surrounding whitespace is accepted here, though
  // Base64Decode itself refuses it.
  EXPECT_FALSE(ParsePublicKey(Base64Encode(std::string(31, 'k'))));
  EXPECT_TRUE(ParsePublicKey(" " + Base64Encode(std::string(32, 'k')) + "\r\n"));
}

const std::string kSha = std::string(64, 'a');

TEST(UpdateManifestText, ReadsWhatItWrites) {
  UpdateManifest m;
  m.version = 101;
  m.issued = 1700000000;
  // Expiry is one day (86,400 seconds) after issue.
  m.expires = 1700086400;
  m.files.push_back({"0.sig", 66, *Sha256FromHex(kSha)});
  m.files.push_back({"Skin/经典蓝/a b.bmp", 0, *Sha256Of("")});
  const std::string text = FormatManifest(m);
  // The header line ends in "\n" and the version is padded to six digits.
  EXPECT_EQ(text.substr(0, 36), "zq-update-manifest 1\nversion 000101\n");
  const auto back = ParseManifest(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, 101);
  EXPECT_EQ(back->expires, 1700086400);
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files[1].name, "Skin/经典蓝/a b.bmp");
  EXPECT_EQ(back->files[0].size, 66u);
  EXPECT_EQ(back->Find("0.sig"), &back->files[0]);
  EXPECT_EQ(back->Find("1.sig"), nullptr);
}

TEST(UpdateManifestText, RefusesAnythingElse) {
  const std::string head = "zq-update-manifest 1\nversion 000101\nissued 1\nexpires 2\n";
  const std::string file = "file 5 " + kSha + " a\n";
  // Each text breaks one rule: CRLF endings, keys out of order, a five- or seven-digit version, a
  // negative size, a bad hash, a missing name, an unknown line or a repeated name. Each must be
  // refused with a reason.
  const std::string cases[] = {
      "",
      head + "file 5 " + kSha + " a",  // last line not ended
      "zq-update-manifest 2\nversion 000101\nissued 1\nexpires 2\n",
      "zq-update-manifest 1\nversion 00101\nissued 1\nexpires 2\n",
      "zq-update-manifest 1\nversion 1000000\nissued 1\nexpires 2\n",
      "zq-update-manifest 1\r\nversion 000101\r\nissued 1\r\nexpires 2\r\n",
      "zq-update-manifest 1\nversion 000101\nissued x\nexpires 2\n",
      "zq-update-manifest 1\nversion 000101\nexpires 2\nissued 1\n",
      head + "file 5 " + kSha + " \n",  // no name
      head + "file -5 " + kSha + " a\n",
      head + "file 5 " + kSha.substr(1) + "g a\n",
      head + "file 5 " + kSha + "\n",
      head + "note hello\n",
      head + file + file,  // a name twice
  };
  for (const auto& text : cases) {
    std::string why;
    EXPECT_FALSE(ParseManifest(text, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
  EXPECT_TRUE(ParseManifest(head + file));
}

TEST(UpdateVersions, SixDigitsAtMost) {
  EXPECT_EQ(ParseSixDigitVersion(" 000101 "), 101);
  EXPECT_EQ(ParseSixDigitVersion("999999"), 999999);
  EXPECT_FALSE(ParseSixDigitVersion("1000000"));
  EXPECT_FALSE(ParseSixDigitVersion("0000101"));
  EXPECT_FALSE(ParseSixDigitVersion("1e5"));
  EXPECT_FALSE(ParseSixDigitVersion(""));
  // An installed version beyond six digits reads as 0 rather than failing.
  EXPECT_EQ(ParseInstalledVersion("1000000"), 0);
  EXPECT_EQ(SixDigits(7), "000007");
}

TEST(UpdateNames, OnlyWhatAnUpdateMayWrite) {
  struct Case {
    std::string name;
    std::optional<UpdateFileKind> kind;
  };
  // Names are matched case-sensitively. Skin files must sit exactly one folder below Skin, with no
  // empty, "." or ".." parts, backslashes or control bytes; anything not listed, including the
  // settings and quarantine files, is refused.
  const Case cases[] = {
      {"0.sig", UpdateFileKind::Signature},
      {"G.sig", UpdateFileKind::Signature},
      {"H.sig", std::nullopt},
      {"Version.ini", UpdateFileKind::Versions},
      {"version.ini", std::nullopt},
      {"software.html", UpdateFileKind::Page},
      {"ZQ", UpdateFileKind::Executable},
      {"zqupdate", UpdateFileKind::Executable},
      {"ZQ.exe", std::nullopt},
      {"Skin/经典蓝/a.bmp", UpdateFileKind::Skin},
      {"Skin/经典蓝/", std::nullopt},
      {"Skin//a.bmp", std::nullopt},
      {"Skin/../a.bmp", std::nullopt},
      {"Skin/./a.bmp", std::nullopt},
      {"Skin/a/..", std::nullopt},
      {"Skin/a/b/c.bmp", std::nullopt},
      {"Skin/a\\b/c.bmp", std::nullopt},
      {std::string("Skin/a/b") + '\x7F', std::nullopt},
      {std::string("Skin/a") + '\x7F' + "/b", std::nullopt},
      {"Skin/a/b\x1f", std::nullopt},
      {std::string("Skin/a/b\0c", 10), std::nullopt},
      {"Settings.ini", std::nullopt},
      {"RCS.ini", std::nullopt},
      {"VevezoRezezad.ini", std::nullopt},
      {"Quarantine.ini", std::nullopt},
      {"quarantine/ABCDEF", std::nullopt},
      {"ZQ.lock", std::nullopt},
      {"../0.sig", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names are escaped for the failure message, since some hold control or NUL bytes.
    EXPECT_EQ(UpdateFileKindOf(c.name), c.kind) << PrintableUpdateFileName(c.name);
  }
  EXPECT_EQ(PrintableUpdateFileName(std::string("a\x7F\x01", 3)), "a\\x7F\\x01");
}

}  // namespace
}  // namespace zq
