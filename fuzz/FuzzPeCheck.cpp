// Arbitrary bytes as a file on disk through the section check, with a
// database that lists two keys so the match path runs in both tables.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"

namespace {

struct Listed {
  std::string key;
  const char* name;
};

// The key of a 512-byte section of zeros, as hostile headers often produce,
// and the key of a 512-byte section of 0x90 bytes: the data section of the
// 64-bit seed, read only through the table its header declares.
const Listed kListed[] = {
    {zq::SectionKey(512, std::string(512, '\0')), "Fuzz.Zero"},
    {zq::SectionKey(512, std::string(512, '\x90')), "Fuzz.Wide"},
};

const std::string& Setup() {
  static const std::string file = [] {
    const std::string& dir = zq::fuzz::WorkFolder();
    for (const auto& listed : kListed) {
      zq::fuzz::WriteFile(dir + "/" + zq::SignatureFileName(zq::SignatureBucketOf(listed.key)),
                          *zq::MakeSignatureRecord(listed.key, listed.name));
    }
    if (!zq::LoadSignatures(dir)) std::abort();
    return dir + "/input.exe";
  }();
  return file;
}

const char* ListedName(const std::string& key) {
  for (const auto& listed : kListed) {
    if (listed.key == key) return listed.name;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = Setup();
  zq::fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string name = zq::CheckPeFile(path);
  const auto image = zq::ExamineImage(path);
  std::string expected;
  if (image) {
    bool declaredSeen = false;
    int lastIndex = -1;
    for (const auto& s : image->sections) {
      // Every key the check computes is a well-formed section key.
      if (!zq::IsSectionKey(s.key)) std::abort();
      // The table at 248 first, then the declared one, and only when the
      // header declares another size; each in table order.
      const bool declared = s.table == zq::SectionTable::kDeclared;
      if (declared && !image->hasDeclaredTable) std::abort();
      if (declared && !declaredSeen) lastIndex = -1;
      if (declaredSeen && !declared) std::abort();
      declaredSeen = declaredSeen || declared;
      if (s.index <= lastIndex || s.index >= zq::kMaxSectionCount) std::abort();
      lastIndex = s.index;
      if (s.sizeOfRawData == 0 || s.sizeOfRawData > static_cast<uint32_t>(zq::kMaxSectionSize)) std::abort();
      if (expected.empty()) {
        if (const char* listed = ListedName(s.key)) expected = listed;
      }
    }
  }
  // The check names the first examined section that is listed, in order.
  if (name != expected) std::abort();
  return 0;
}
