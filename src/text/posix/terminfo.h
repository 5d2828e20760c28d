// The terminal's description from the terminfo database: capabilities looked
// up by their terminfo names and filled in with their parameters. Only this
// unit includes the terminfo header, whose many macros would clash with the
// program's own names.
#pragma once

#include <string>

namespace kavrid::terminfo {

// Loads the description of the terminal type (nullptr: the one named by the
// environment) for the terminal on fd. Gives false when the type is unknown.
bool load(const char* type, int fd);

// A string capability, or nullptr when the terminal lacks it.
const char* string(const char* name);
// A numeric capability, or -1 when the terminal lacks it.
int number(const char* name);
bool flag(const char* name);

// Appends a capability with its parameters filled in (and its padding, if
// any) to out.
void append(std::string& out, const char* capability);
void append(std::string& out, const char* capability, int p1);
void append(std::string& out, const char* capability, int p1, int p2);

}  // namespace kavrid::terminfo
