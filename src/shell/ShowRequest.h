#pragma once

namespace zq {

// A second start without a path asks the running instance to bring its main
// window to the front. The request is an empty file "ZQ.show" in the program
// folder: the running instance watches that folder already for hand-offs.
// Only its existence counts; nothing is read from it.

// Leaves the request; false when it cannot be written.
bool RequestShowWindow();

// True once per request: the request file is removed as it is taken. A
// folder of that name is no request and stays.
bool TakeShowWindowRequest();

}  // namespace zq
