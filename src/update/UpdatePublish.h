#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Crypto.h"

namespace zq {

// One update set as a static server hands it out under /update/.
struct PublishedSet {
  std::string list;       // update.txt
  std::string manifest;   // update.manifest
  std::string signature;  // update.manifest.sig
};

struct PublishedFile {
  std::string name;  // as the program folder stores it ("0.sig", "Skin/经典蓝/x.bmp")
  FileDigest digest;
};

// The list, the manifest and its signature for `files`. nullopt with the
// reason in `error` when the version is out of range, a name is one no
// update may write or holds a "$", or signing fails.
std::optional<PublishedSet> BuildUpdateSet(const Ed25519SecretKey& secret, int version, std::int64_t issued,
                                           std::int64_t expires, const std::vector<PublishedFile>& files,
                                           std::string* error);

// zqsig publish: every file below `folder` (links and the set's own three
// files left out) becomes one set of `version`, valid for `validDays` from
// now; update.txt, the manifest and its signature are written into `folder`.
// False with the reason in `error`; `names` receives the published names.
bool PublishUpdateFolder(const std::string& secretKeyFile, int version, const std::string& folder,
                         int validDays, std::vector<std::string>* names, std::string* error);

// zqsig keygen: a new key pair; neither file may exist yet. The secret file
// is private to the user (0600); the public one holds the base64 key on one
// line, as Settings.ini [Server] UpdateKey takes it.
bool WriteNewKeyPair(const std::string& secretFile, const std::string& publicFile, std::string* error);

}  // namespace zq
