#pragma once

#include <string>

#include "platform/FolderHandle.h"

namespace zq {

// What a system error means, in Chinese, for a message the user reads: the
// errors file operations meet have a sentence of their own; any other keeps
// the system's text after "系统错误：" so nothing is hidden. 0 gives "".
std::string SystemErrorText(int error);

// The reason of a failed open for the user: the system error's text, or what
// was wrong with the file when no system call failed.
std::string FailureText(const OpenFailure& failure);

}  // namespace zq
