// Standard input and output as the converter needs them on every system.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tessary {

// Standard input and output carry bytes unchanged. Windows opens them in text mode, where every
// LF written gains a CR and a ^Z read ends the input.
inline void UseBinaryStandardStreams() {
#ifdef _WIN32
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
}

// Whether the descriptor is a terminal (a console on Windows).
inline bool IsTerminal(int fd) {
#ifdef _WIN32
  return ::_isatty(fd) != 0;
#else
  return ::isatty(fd) != 0;
#endif
}

}  // namespace tessary
