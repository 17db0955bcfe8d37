// The Fx group file "ZunVorkelFx.grp" and the custom-control file
// "ZunVorkelCustomCtrl.dat": small lists kept across runs in the program
// folder, read when their list is built and rewritten after each change. No
// routine shows a message; a failed save keeps the previous file.
#pragma once

#include <cstdint>

void ReadFxGroupFile();
void WriteFxGroupFile();
void ReadCustomCtrlFile();
void WriteCustomCtrlFile();

// The custom-control table holds at least this many records while it exists;
// a file naming more is read only as far as the table could grow.
inline constexpr std::int32_t kMaxCustomCtrlRecords = 100000;
