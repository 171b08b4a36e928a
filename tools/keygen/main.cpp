// zq-keygen SECRET PUBLIC: the build's own update key pair. When SECRET is
// there already, PUBLIC is written again from it (a cleaned build keeps its
// key); otherwise a new pair is made. The secret file is private to the user.
#include <cstdio>
#include <string>

#include "platform/Crypto.h"
#include "platform/FileContent.h"

namespace {

std::string Base64Of(const std::array<uint8_t, 32>& key) {
  return zq::Base64Encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zq-keygen SECRET PUBLIC\n");
    return 2;
  }
  const std::string secretPath = argv[1];
  const std::string publicPath = argv[2];
  zq::Ed25519KeyPair pair;
  if (const auto existing = zq::ReadWholeFile(secretPath, 4096)) {
    std::string text = *existing;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    const auto bytes = zq::Base64Decode(text);
    if (!bytes || bytes->size() != pair.secret.size()) {
      std::fprintf(stderr, "zq-keygen: %s holds no secret key\n", secretPath.c_str());
      return 1;
    }
    for (size_t i = 0; i < pair.secret.size(); ++i) pair.secret[i] = static_cast<uint8_t>((*bytes)[i]);
    const auto publicKey = zq::Ed25519PublicOf(pair.secret);
    if (!publicKey) return 1;
    pair.publicKey = *publicKey;
  } else {
    const auto made = zq::GenerateEd25519KeyPair();
    if (!made) {
      std::fprintf(stderr, "zq-keygen: cannot make a key pair\n");
      return 1;
    }
    pair = *made;
    if (!zq::WriteFileAtomic(secretPath, Base64Of(pair.secret) + "\n", 0600)) {
      std::fprintf(stderr, "zq-keygen: cannot write %s\n", secretPath.c_str());
      return 1;
    }
  }
  if (!zq::WriteFileAtomic(publicPath, Base64Of(pair.publicKey) + "\n", 0644)) {
    std::fprintf(stderr, "zq-keygen: cannot write %s\n", publicPath.c_str());
    return 1;
  }
  return 0;
}
