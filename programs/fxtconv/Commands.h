// The three commands of fxtconv, streaming from one end to the other in bounded memory.
#pragma once

#include <string>
#include <vector>

namespace tessary::charset {
class TCodePage;
}

namespace tessary::fxtconv {

struct TCommandOptions {
  // Write FXT bytes to a terminal, read them from one, and encode what would not read back.
  bool force = false;
  // Empty: standard output.
  std::string output;
  bool hasOutput = false;
  // decode writes the text as UTF-8 and encode reads it as UTF-8, through this code page;
  // without one the text is the bytes themselves.
  const charset::TCodePage* utf8 = nullptr;
};

// Each returns the exit status, reports on standard error, and throws TFailure for the one
// failure that ends it.
int Decode(const std::string& input, const TCommandOptions& options);
int Encode(const std::string& input, const TCommandOptions& options);
// One line per file on standard output; a file that fails is reported and the rest go on.
int Info(const std::vector<std::string>& files, const TCommandOptions& options);

// Prints "fxtconv: name: text" on standard error.
void Report(const std::string& name, const std::string& text);

}  // namespace tessary::fxtconv
