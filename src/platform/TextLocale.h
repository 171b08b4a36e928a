#pragma once

namespace zq {

// Takes the locale from the environment but keeps text in UTF-8 whatever it
// says. File names, window titles and console text are UTF-8 on this host; a
// C or POSIX locale (a login with no locale set, a service, a cron job) would
// make the libraries that convert through the locale, such as Xlib for window
// names, mangle every Chinese character. Only the character type changes:
// messages, numbers and collation stay as the user set them. The environment
// is changed too, so a toolkit that reads the locale again, and every child
// process, agree with us.
void UseUtf8Locale();

}  // namespace zq
