#include "platform/Sound.h"

#include <canberra.h>
#include <sys/stat.h>

namespace zq {
namespace {

// One context for the life of the process: creating one connects to the
// sound service, which is too slow to do per sound.
ca_context* Context() {
  static ca_context* context = [] {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "澄岳杀毒", nullptr);
    return c;
  }();
  return context;
}

}  // namespace

bool PlaySoundFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ca_context* context = Context();
  if (!context) return false;
  return ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr) == CA_SUCCESS;
}

}  // namespace zq
