// The dispatch of the main menu's commands 40001 to 40367 to the routines of
// the subsystems that own them.
#pragma once

#include <cstdint>

// Runs the handler of one command id; ids without a handler do nothing.
void DispatchMenuCommand(std::uint32_t id);
// Whether the table has a handler for the id.
bool HasMenuCommandHandler(std::uint32_t id);

// While set, a handler reports each owner routine it would call (name and
// arguments, pointers as their addresses) instead of calling it, and takes 0
// as the routine's result. Tests see which routine each id reaches.
using CommandProbe = void (*)(const char* routine, const std::int64_t* args, int count);
extern CommandProbe commandProbe;
