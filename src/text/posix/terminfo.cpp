/*
 * Works on the terminal description that setupterm makes current, so load has to succeed before
 * the lookups and appends. Parameters go in through tparm, and tputs then hands the result to
 * appendChar byte by byte.
 */
#include "text/posix/terminfo.h"

#include <curses.h>
#include <term.h>

namespace kavrid::terminfo {

namespace {

// tputs passes its output function no context, so put leaves the destination here for the length
// of the call.
std::string* target = nullptr;

int appendChar(int c) {
  target->push_back(static_cast<char>(c));
  return c;
}

void put(std::string& out, const char* text) {
  if (text == nullptr) return;
  target = &out;
  tputs(text, 1, appendChar);
  target = nullptr;
}

}  // namespace

bool load(const char* type, int fd) {
  int error = 0;
  return setupterm(type, fd, &error) == OK && error == 1;
}

const char* string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives -1 for a name that is no string capability and null for an absent one.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1) || *value == '\0')
    return nullptr;
  return value;
}

int number(const char* name) {
  int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

bool flag(const char* name) {
  return tigetflag(name) > 0;
}

void append(std::string& out, const char* capability) {
  put(out, capability);
}

void append(std::string& out, const char* capability, int p1) {
  if (capability == nullptr) return;
  put(out, tparm(capability, p1, 0, 0, 0, 0, 0, 0, 0, 0));
}

void append(std::string& out, const char* capability, int p1, int p2) {
  if (capability == nullptr) return;
  put(out, tparm(capability, p1, p2, 0, 0, 0, 0, 0, 0, 0));
}

}  // namespace kavrid::terminfo
