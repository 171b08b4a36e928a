/*
 * Builds and writes update sets for publishing, and creates signing key pairs. PublishUpdateFolder
 * reads the secret key, hashes the folder's files and sorts them by name. It hands them to
 * BuildUpdateSet, which checks each name, builds the list and manifest and signs the manifest; the
 * three texts are then written into the folder. WriteNewKeyPair writes a fresh key pair into two
 * files that must not exist yet.
 */
#include "update/UpdatePublish.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/FileContent.h"
#include "update/UpdateList.h"
#include "update/UpdateManifest.h"

namespace zq {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 3600;
// A set larger than this is not what a static update folder is for.
constexpr std::uint64_t kMaxPublishedFile = std::uint64_t{1} << 32;

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

bool IsSetFile(const std::string& name) {
  return name == "update.txt" || name == kManifestName || name == kManifestSignatureName;
}

// Regular files below `folder`, by their names relative to it.
bool CollectFiles(const std::string& folder, const std::string& prefix, int depth,
                  std::vector<PublishedFile>& out, std::string* error) {
  DirectoryListing listing(folder);
  if (!listing.IsOpen()) return Fail(error, "cannot read " + folder);
  DirectoryEntry entry;
  while (listing.Next(entry)) {
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + "/" + entry.name;
    const std::string name = prefix + entry.name;
    if (entry.kind == EntryKind::Directory) {
      if (depth < 2 && !CollectFiles(path, name + "/", depth + 1, out, error)) return false;
    } else if (entry.kind == EntryKind::Regular && !(depth == 0 && IsSetFile(entry.name))) {
      // Hashing stops at kMaxPublishedFile; a larger file makes the digest fail, and the whole
      // publish stops with it.
      const auto digest = Sha256OfFile(path, kMaxPublishedFile);
      if (!digest) return Fail(error, "cannot read " + path);
      out.push_back({name, *digest});
    }
  }
  return true;
}

}  // namespace

std::optional<PublishedSet> BuildUpdateSet(const Ed25519SecretKey& secret, int version, std::int64_t issued,
                                           std::int64_t expires, const std::vector<PublishedFile>& files,
                                           std::string* error) {
  if (version < 1 || version > kMaxWholeVersion) {
    Fail(error, "the version must be a whole number from 1 to 999999");
    return std::nullopt;
  }
  UpdateManifest manifest;
  manifest.version = version;
  manifest.issued = issued;
  manifest.expires = expires;
  PublishedSet set;
  set.list = "Update" + SixDigits(version);
  for (const auto& file : files) {
    // A "$" inside a name would end that name early in update.txt, whose names are each closed by
    // "$".
    if (!UpdateFileKindOf(file.name) || file.name.find('$') != std::string::npos) {
      Fail(error, "an update may not write " + PrintableUpdateFileName(file.name) +
                      " (only the signature files, Version.ini, software.html, Skin/<skin>/<file> and the "
                      "executables)");
      return std::nullopt;
    }
    manifest.files.push_back({file.name, file.digest.size, file.digest.sha256});
    // List entries follow the order of files, so the caller's sorting decides the order of the
    // list.
    set.list += file.name + "$";
  }
  set.manifest = FormatManifest(manifest);
  // The signature covers exactly the formatted bytes that are later written to update.manifest.
  const auto signature = Ed25519Sign(secret, set.manifest);
  if (!signature) {
    Fail(error, "cannot sign the manifest");
    return std::nullopt;
  }
  set.signature = FormatSignatureFile(*signature);
  return set;
}

bool PublishUpdateFolder(const std::string& secretKeyFile, int version, const std::string& folder,
                         int validDays, std::vector<std::string>* names, std::string* error) {
  const auto text = ReadWholeFile(secretKeyFile, 4096);
  const auto secret = text ? ParseSecretKey(*text) : std::nullopt;
  if (!secret) return Fail(error, secretKeyFile + " holds no secret key");
  if (validDays < 1) return Fail(error, "a set must be valid for at least one day");
  std::vector<PublishedFile> files;
  if (!CollectFiles(folder, "", 0, files, error)) return false;
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const std::int64_t now = WallClockSeconds();
  // Example: validDays 30 gives expires = now + 30 × 86400 = now + 2592000.
  const auto set = BuildUpdateSet(*secret, version, now, now + validDays * kSecondsPerDay, files, error);
  if (!set) return false;
  // The list last: a client that reads it meanwhile finds the new manifest.
  if (!WriteFileAtomic(folder + "/" + kManifestName, set->manifest) ||
      !WriteFileAtomic(folder + "/" + kManifestSignatureName, set->signature) ||
      !WriteFileAtomic(folder + "/update.txt", set->list)) {
    return Fail(error, "cannot write the set's files into " + folder);
  }
  if (names) {
    names->clear();
    for (const auto& file : files) names->push_back(file.name);
  }
  return true;
}

bool WriteNewKeyPair(const std::string& secretFile, const std::string& publicFile, std::string* error) {
  // Both paths are checked before any key is generated, so an existing file leaves both untouched.
  for (const auto& path : {secretFile, publicFile}) {
    if (PathKind(path) != EntryKind::Missing)
      return Fail(error, path + " exists already; nothing was written");
  }
  const auto pair = GenerateEd25519KeyPair();
  if (!pair) return Fail(error, "cannot make a key pair");
  // The secret file is written first, so if writing the public file then fails, the secret file
  // stays behind.
  if (!WriteFileAtomic(secretFile, FormatKey(pair->secret) + "\n", 0600)) {
    return Fail(error, "cannot write " + secretFile);
  }
  if (!WriteFileAtomic(publicFile, FormatKey(pair->publicKey) + "\n", 0644)) {
    return Fail(error, "cannot write " + publicFile);
  }
  return true;
}

}  // namespace zq
