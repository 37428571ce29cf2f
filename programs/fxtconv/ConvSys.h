// The system calls under fxtconv's input and output, one implementation per system. Every
// failure leaves its reason in errno, so that callers report it the same way everywhere.
#pragma once

#include <cstddef>
#include <string>

namespace tessary::fxtconv::sys {

// Opens a file, FIFO or device for reading; -1 and errno on failure. A folder fails with
// EISDIR here rather than at the first read.
int OpenForReading(const std::string& name);
void Close(int fd);

// Whether writing to the file of that name would put bytes on a terminal.
bool NamesTerminal(const std::string& name);
bool NamesFolder(const std::string& name);

// Lets the process on the other end of a pipe run further ahead; best effort.
void WidenPipe(int fd);

// Forgets the last failure, before a call of the safe writer.
void ClearError();
// The errno for a failure of the safe writer since ClearError(): its calls on Windows leave
// the reason with the system rather than in errno.
int SafeWriterError();

}  // namespace tessary::fxtconv::sys
