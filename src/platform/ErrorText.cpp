/*
 * Turns a failure into a sentence the user reads. SystemErrorText maps an errno value to a fixed
 * Chinese sentence, and FailureText builds on it for an OpenFailure, preferring the recorded errno
 * and otherwise falling back on the failure's kind and its reason text.
 */
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace zq {

std::string SystemErrorText(int error) {
  switch (error) {
    case 0:
      return "";
    case ENOENT:
      return "文件或文件夹不存在";
    case EACCES:
      return "没有访问权限";
    case EPERM:
      return "不允许此操作";
    case EEXIST:
      return "文件已存在";
    case ENOTDIR:
      return "路径中有一部分不是文件夹";
    case EISDIR:
      return "这是一个文件夹";
    case ENOTEMPTY:
      return "文件夹不是空的";
    case ELOOP:
      return "路径是符号链接或链接层数过多";
    case ENAMETOOLONG:
      return "文件名太长";
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出磁盘配额";
    case EFBIG:
      return "文件太大";
    case EROFS:
      return "文件系统是只读的";
    case EBUSY:
      return "文件正在使用中";
    case ETXTBSY:
      return "程序文件正在运行";
    case EXDEV:
      return "不能跨文件系统移动";
    case EIO:
      return "读写设备出错";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case ENOMEM:
      return "内存不足";
    case EINVAL:
      return "参数无效";
    case EAGAIN:
      return "资源暂时不可用，请稍后再试";
    case EINTR:
      return "操作被中断";
    case ENODEV:
    case ENXIO:
      return "设备不存在";
    case ECONNREFUSED:
      return "连接被拒绝";
    case ETIMEDOUT:
      return "连接超时";
    default:
      // An errno with no sentence of its own keeps strerror's text after the prefix.
      return std::string("系统错误：") + std::strerror(error);
  }
}

std::string FailureText(const OpenFailure& failure) {
  // A recorded errno wins over the kind: ENOTDIR gives the ENOTDIR sentence even though FailureOf
  // marks it WrongKind.
  if (failure.error != 0) return SystemErrorText(failure.error);
  switch (failure.kind) {
    case OpenFailure::Kind::Missing:
      // Missing without an errno reads the same as ENOENT would.
      return SystemErrorText(ENOENT);
    case OpenFailure::Kind::WrongKind:
      return "不是普通文件";
    case OpenFailure::Kind::Unreadable:
      break;
  }
  // Unreadable with no errno shows the reason text, or a bare fixed sentence when there is none.
  return failure.reason.empty() ? "无法读取" : "系统错误：" + failure.reason;
}

}  // namespace zq
