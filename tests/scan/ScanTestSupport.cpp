/*
 * Sets up each test's scanning environment. The constructor writes empty signature files into the
 * temporary program folder, loads them and resets the run state, so every fixture starts from a
 * database that lists nothing. WriteVirus builds a two-section PE file and reads its sections back
 * to get the second one's key. It then adds that key to the signature files and reloads them, so
 * later scans detect the files written this way.
 */
#include "ScanTestSupport.h"

#include <stdexcept>

#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"
#include "platform/Ini.h"
#include "storage/Settings.h"
#include "support/PeBuilder.h"
#include "support/SignatureWriter.h"

namespace zq::test {

ScanFixture::ScanFixture() {
  // The database is global: every fixture starts from its own empty files.
  SignatureWriter(home.path()).CreateAll();
  LoadSignatures(home.path());
  ResetRunState(run);
}

std::string ScanFixture::WriteVirus(const std::string& relative, const std::string& name,
                                    const std::string& marker) {
  // Without a marker the counter gives each call its own body, e.g. "virus body 1" and then "virus
  // body 2".
  const std::string body = marker.empty() ? "virus body " + std::to_string(++viruses_) : marker;
  PeBuilder pe;
  pe.AddSection(".text", "harmless code of " + relative).AddSection(".virus", body);
  const std::string path = tree.Write(relative, pe.Build());
  const auto sections = ExamineSections(path);
  // Anything but exactly two examined sections means the key below would not be the .virus
  // section's, so the test stops here.
  if (!sections || sections->size() != 2) throw std::runtime_error("PE builder output not examined");
  SignatureWriter(home.path()).Add(sections->at(1).key, name);
  LoadSignatures(home.path());
  return path;
}

std::string ScanFixture::WriteCleanPe(const std::string& relative) {
  PeBuilder pe;
  pe.AddSection(".text", "clean code of " + relative);
  return tree.Write(relative, pe.Build());
}

void ScanFixture::WriteScanSettings(const ScanSettings& s) const {
  const auto word = [](bool b) { return b ? "True" : "False"; };
  WriteSetting(SettingKey::ScanAllFiles, word(s.ScanAllFiles));
  WriteSetting(SettingKey::ClearVirus, word(s.ClearVirus));
  WriteSetting(SettingKey::AlertVirus, word(s.AlertVirus));
  WriteSetting(SettingKey::IgnoreVirus, word(s.IgnoreVirus));
  WriteSetting(SettingKey::QuarantineVirus, word(s.QuarantineVirus));
}

}  // namespace zq::test
