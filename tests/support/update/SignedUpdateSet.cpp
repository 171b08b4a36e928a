/*
 * Builds a signed update set for tests and hands every piece to the loopback server under
 * /update/: the list update.txt, the manifest, its signature and each file. Publish fills the
 * public list, manifest and signature fields and serves them at its end. A test can then read
 * these fields, or replace a served path with ServeFile to act as a hostile server. The key pair
 * is made once, in the constructor.
 */
#include "support/update/SignedUpdateSet.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "update/UpdateManifest.h"

namespace zq::test {

Ed25519KeyPair NewKeyPair() {
  const auto pair = GenerateEd25519KeyPair();
  // A failed generation only records a non-fatal failure and returns an empty pair, so the test
  // keeps running.
  if (!pair) {
    ADD_FAILURE() << "no Ed25519 key pair";
    return {};
  }
  return *pair;
}

SignedUpdateSet::SignedUpdateSet(LoopbackHttpServer& server) : server_(server), pair_(NewKeyPair()) {}

std::string SignedUpdateSet::PublicKey() const {
  return FormatKey(pair_.publicKey);
}

void SignedUpdateSet::Publish(int version, const Files& files, const Options& options) {
  UpdateManifest m;
  m.version = version;
  // Validity brackets the current wall-clock second; with default Options the set was issued 60
  // seconds ago and expires in 3600.
  const std::int64_t now = WallClockSeconds();
  m.issued = now - options.issuedAgo;
  m.expires = now + options.expiresIn;
  // Each name is followed by "$", so files a and b give "Update", the version text, then "a$b$".
  list = "Update" + options.listVersion.value_or(SixDigits(version));
  for (const auto& [name, content] : files) {
    // Size and hash come from the real content, so bytes swapped in later by ServeFile no longer
    // match the signed manifest.
    m.files.push_back({name, content.size(), *Sha256Of(content)});
    if (!options.listNames) list += name + "$";
    ServeFile(name, content);
  }
  if (options.listNames) {
    for (const auto& name : *options.listNames) list += name + "$";
  }
  manifest = FormatManifest(m);
  // Signs the exact manifest text that is served. signWith lets a foreign key sign it while
  // PublicKey still reports the set's own key.
  signature =
      FormatSignatureFile(*Ed25519Sign(options.signWith ? *options.signWith : pair_.secret, manifest));
  HttpReply reply;
  reply.body = list;
  server_.Serve("/update/update.txt", reply);
  reply.body = manifest;
  server_.Serve("/update/update.manifest", reply);
  reply.body = signature;
  server_.Serve("/update/update.manifest.sig", reply);
}

void SignedUpdateSet::Publish(int version, const Files& files) {
  Publish(version, files, Options{});
}

void SignedUpdateSet::ServeFile(const std::string& name, const std::string& content) {
  HttpReply reply;
  reply.body = content;
  ServeFile(name, std::move(reply));
}

void SignedUpdateSet::ServeFile(const std::string& name, HttpReply reply) {
  server_.Serve("/update/" + name, std::move(reply));
}

}  // namespace zq::test
