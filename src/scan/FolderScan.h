#pragma once

#include <string>

#include "scan/Detection.h"

namespace zq {

// Examines every regular file of one folder and queues its subfolders (dot
// folders included); never descends itself. The quarantine folder is neither
// examined nor queued, by whatever path it is reached. Symbolic links,
// FIFOs, sockets and devices are skipped without being opened. The folder is
// opened through the run's held folders (a queued subfolder never through a
// link) and every file relative to it, so the check and any action work on
// the file that was listed. A folder that cannot be listed adds nothing; when
// it is there but could not be read, or a file could not be opened, the run
// counts it and the context's problem report hears of it. Stops before the
// next entry once StopRequested is set.
void ScanFolder(ScanContext& context, const std::string& folder);

// The walk of the context-menu scan: ScanFolder plus, for every examined file,
// a row in the context-menu result list, right after the check.
void RightClickScanFolder(ScanContext& context, const std::string& folder);

// One file as a folder walk processes it (also the memory scan's modules):
// examined when ScanAllFiles is set or its extension is executable, never
// when it lies in the quarantine folder. Only a regular file is opened.
void ScanWalkedFile(ScanContext& context, const std::string& path);

}  // namespace zq
