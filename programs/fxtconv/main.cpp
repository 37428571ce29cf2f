// fxtconv: converts between FXT files and plain text, and reports on FXT files.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "FXTConv.h"
#include "SafeFileStream.h"
#include "StdStreams.h"
#include "Streams.h"

using namespace tessary;

namespace {

constexpr const char* kUsageLine =
    "usage: fxtconv decode|encode [INPUT] [-o OUTPUT] | fxtconv info FILE... | fxtconv "
    "--help | --version\n";

constexpr const char* kHelp =
    "fxtconv converts between FXT files and plain text.\n"
    "\n"
    "Usage:\n"
    "  fxtconv decode [INPUT] [-o OUTPUT]  FXT file to text, one entry per LF-ended line\n"
    "  fxtconv encode [INPUT] [-o OUTPUT]  text to FXT file\n"
    "  fxtconv info FILE...                size, separator, key, entries and whether the\n"
    "                                      text survives encoding unchanged\n"
    "  fxtconv --help                      this text\n"
    "  fxtconv --version                   the version\n"
    "\n"
    "INPUT and OUTPUT default to standard input and output, and \"-\" names them.\n"
    "With -o, an existing OUTPUT is replaced only once the new content is complete.\n"
    "Exit status: 0 on success, 1 on an input or output error, 2 on a usage error.\n";

struct UsageError {
  std::string message;
};

struct Arguments {
  std::vector<std::string> inputs;
  std::optional<std::string> output;
};

// Splits what follows the command into file names and the -o option.
Arguments ParseArguments(int argc, char** argv, int first, bool allowOutput) {
  Arguments args;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      args.inputs.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (allowOutput && arg.rfind("-o", 0) == 0) {
      if (args.output) throw UsageError{"-o given more than once"};
      if (arg.size() > 2) {
        args.output = arg.substr(2);
      } else if (i + 1 < argc) {
        args.output = argv[++i];
      } else {
        throw UsageError{"-o needs a file name"};
      }
    } else {
      throw UsageError{"unknown option '" + arg + "'"};
    }
  }
  return args;
}

std::unique_ptr<TMemoryStream> ReadStandardInput() {
  auto data = std::make_unique<TMemoryStream>();
  std::unique_ptr<TFileStream> in(TFileStream::FromDescriptor(0));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const std::int64_t n = in->Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (n <= 0) break;
    data->WriteBuffer(buffer.data(), n);
  }
  data->SetPosition(0);
  return data;
}

// The input whole in memory; standard input may be a pipe, which has no size to go by.
std::unique_ptr<TMemoryStream> ReadInput(const std::string& name) {
  if (name == "-") return ReadStandardInput();
  TFileStream in(name, TFileStream::Mode::fmOpenRead);
  auto data = std::make_unique<TMemoryStream>();
  data->Reserve(in.Size());
  data->CopyFrom(in, 0);
  data->SetPosition(0);
  return data;
}

void WriteOutput(const std::optional<std::string>& name, TMemoryStream& data) {
  if (!name || *name == "-") {
    std::unique_ptr<TFileStream> out(TFileStream::FromDescriptor(1));
    out->WriteBuffer(data.Memory(), data.Size());
    return;
  }
  TSafeFileStream out(*name);
  out.WriteBuffer(data.Memory(), data.Size());
  out.Commit();
}

std::string SingleInput(const Arguments& args) {
  if (args.inputs.size() > 1) throw UsageError{"more than one INPUT"};
  return args.inputs.empty() ? "-" : args.inputs.front();
}

int Decode(const Arguments& args) {
  const std::string input = SingleInput(args);
  std::unique_ptr<TMemoryStream> text;
  if (input == "-") {
    text = ConvertFromFxt(*ReadStandardInput());
  } else {
    TFileStream in(input, TFileStream::Mode::fmOpenRead);
    text = ConvertFromFxt(in);
  }
  WriteOutput(args.output, *text);
  return 0;
}

int Encode(const Arguments& args) {
  auto text = ReadInput(SingleInput(args));
  auto fxt = ConvertToFxt(*text);
  WriteOutput(args.output, *fxt);
  return 0;
}

// Each run of CR, LF and NUL as one LF: what a text becomes once encoded and read back.
std::string CollapseBreaks(const char* p, std::int64_t n) {
  std::string out;
  out.reserve(static_cast<std::size_t>(n));
  bool inBreak = false;
  for (std::int64_t i = 0; i < n; ++i) {
    const char c = p[i];
    const bool isBreak = c == '\r' || c == '\n' || c == '\0';
    if (!isBreak) {
      out.push_back(c);
    } else if (!inBreak) {
      out.push_back('\n');
    }
    inBreak = isBreak;
  }
  return out;
}

void Info(const std::string& name) {
  auto file = ReadInput(name);
  const std::int64_t size = file->Size();
  TFXTConversion converter;
  TMemoryStream text;
  std::vector<char> work(ChunkSize);
  file->SetPosition(0);
  for (;;) {
    const std::int32_t k = converter.DecodeChunk(*file, work.data(), ChunkSize);
    if (k <= 0) break;
    text.WriteBuffer(work.data(), k);
  }
  const char* p = text.Memory();
  const std::int64_t n = text.Size();
  std::int64_t entries = 0;
  for (std::int64_t i = 0; i < n; ++i) entries += p[i] == '\n';
  if (n > 0 && p[n - 1] != '\n') ++entries;

  auto encoded = ConvertToFxt(text);
  auto again = ConvertFromFxt(*encoded);
  const bool roundTrips =
      std::string(again->Memory(), static_cast<std::size_t>(again->Size())) == CollapseBreaks(p, n);

  std::printf("%s: size %lld, separator 0x%02X, key 0x%02X, entries %lld, round-trip %s\n",
              name.c_str(), static_cast<long long>(size), converter.Separator(), converter.Key(),
              static_cast<long long>(entries), roundTrips ? "yes" : "no");
}

int InfoAll(const Arguments& args) {
  if (args.inputs.empty()) throw UsageError{"info needs at least one FILE"};
  int status = 0;
  for (const std::string& name : args.inputs) {
    try {
      Info(name);
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "fxtconv: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}

int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError{"no command given"};
  const std::string command = argv[1];
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  if (command == "--version") {
    if (argc > 2) throw UsageError{"--version takes no arguments"};
    std::printf("fxtconv %s\n", TESSARY_VERSION);
    return 0;
  }
  if (command == "decode") return Decode(ParseArguments(argc, argv, 2, true));
  if (command == "encode") return Encode(ParseArguments(argc, argv, 2, true));
  if (command == "info") return InfoAll(ParseArguments(argc, argv, 2, false));
  throw UsageError{"unknown command '" + command + "'"};
}

}  // namespace

int main(int argc, char** argv) {
  tessary::UseBinaryStandardStreams();
  try {
    const int status = Run(argc, argv);
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "fxtconv: %s\n", EWriteError().what());
      return 1;
    }
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "fxtconv: %s\n%s", e.message.c_str(), kUsageLine);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "fxtconv: %s\n", EOutOfMemory().what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fxtconv: %s\n", e.what());
    return 1;
  }
}
