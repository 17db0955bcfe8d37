// Program groups as freedesktop desktop entries. The setup program speaks the
// command strings of a program-group service, "[CreateGroup(Name)]",
// "[ShowGroup(Name,1)]" and "[AddItem("C:\path\prog.exe",Item)]"; here a
// group is the folder applications/Name/ in the user's data home and an item
// the entry Item.desktop in the group made last.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// XDG_DATA_HOME when it is an absolute path, else ~/.local/share; a Linux
// path without a trailing slash, "" when neither is known.
std::string userDataHome();

// Runs one command string of one or more bracketed commands, in order. 0 when
// every command was understood and done, 1 at the first that was not (a
// malformed command, an unknown verb, a name that is no plain file name, an
// item with no group before it, or a folder or file that could not be made).
int executeProgramGroupCommand(std::string_view commands);

// The text of an item's desktop entry: the program's Linux path, its name and
// the folder it runs in, quoted and escaped as desktop entries require.
std::string desktopEntryText(std::string_view name, std::string_view programHostPath);

// Forgets the group made last (a new setup run starts without one).
void resetProgramGroupService();

}  // namespace plat
