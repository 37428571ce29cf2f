// Writes the key reference where it is shown outside the program: into the manual page at build
// time, and into the README, whose copy it also checks.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "editor/Keystrokes.h"

namespace {

namespace ed = tessary::editor;

// The line of tessary.1.in that the generated subsections replace.
constexpr std::string_view kManMarker = ".\\\" KEY-TABLE";
// The lines of README.md that the generated table stands between.
constexpr std::string_view kReadmeBegin = "<!-- key table: begin -->";
// Found only after the begin line and only right after a newline, so this marker must start a line
// of its own.
constexpr std::string_view kReadmeEnd = "<!-- key table: end -->";

// Returns 2, set apart from the 1 that failed reads, writes and README mismatches return, so a
// caller can tell a wrong command line from a failed run.
int Usage() {
  std::cerr << "usage: key_reference text | roff | markdown\n"
               "       key_reference man-page TEMPLATE OUTPUT\n"
               "       key_reference check-readme README | update-readme README\n";
  return 2;
}

// Binary mode keeps the file's line endings as they are; false only when the file cannot be
// opened, and then text is left as it was.
bool ReadFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// Success is judged after close, so a failure to flush the last bytes also counts as a failed
// write.
bool WriteFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return bool(out);
}

// The offsets of the text between the marker lines, or npos when they are missing.
std::pair<std::size_t, std::size_t> ReadmeBlock(const std::string& readme) {
  // The newlines in both search strings make the markers match only as whole lines, e.g.
  // "B\nrow\nE" yields the block "row\n".
  const std::string begin = std::string(kReadmeBegin) + "\n";
  const std::string end = "\n" + std::string(kReadmeEnd);
  const std::size_t from = readme.find(begin);
  if (from == std::string::npos) return {std::string::npos, std::string::npos};
  const std::size_t to = readme.find(end, from);
  if (to == std::string::npos) return {std::string::npos, std::string::npos};
  // The block holds whole lines, each ending in its newline; when the end line directly follows
  // the begin line, from equals to and the block is empty.
  return {from + begin.size(), to + 1};
}

int ManPage(const std::string& templateName, const std::string& outputName) {
  std::string page;
  if (!ReadFile(templateName, page)) {
    std::cerr << "key_reference: cannot read " << templateName << "\n";
    return 1;
  }
  // Newlines on both sides mean the marker must be a whole line that is neither the first line nor
  // unterminated.
  const std::string marker = "\n" + std::string(kManMarker) + "\n";
  const std::size_t at = page.find(marker);
  if (at == std::string::npos || page.find(marker, at + 1) != std::string::npos) {
    std::cerr << "key_reference: " << templateName << " must hold the line " << kManMarker
              << " once\n";
    return 1;
  }
  // Replaces the marker line and its newline, keeping the newline before it.
  page.replace(at + 1, marker.size() - 1, ed::KeyReferenceRoff(ed::KeyReference()));
  if (!WriteFile(outputName, page)) {
    std::cerr << "key_reference: cannot write " << outputName << "\n";
    return 1;
  }
  return 0;
}

int Readme(const std::string& name, bool update) {
  std::string readme;
  if (!ReadFile(name, readme)) {
    std::cerr << "key_reference: cannot read " << name << "\n";
    return 1;
  }
  const auto [from, to] = ReadmeBlock(readme);
  if (from == std::string::npos) {
    std::cerr << "key_reference: " << name << " has no lines " << kReadmeBegin << " and "
              << kReadmeEnd << "\n";
    return 1;
  }
  const std::string table = ed::KeyReferenceMarkdown(ed::KeyReference());
  // A matching table returns 0 in both modes without writing the file.
  if (readme.compare(from, to - from, table) == 0) return 0;
  if (update) {
    readme.replace(from, to - from, table);
    return WriteFile(name, readme) ? 0 : 1;
  }
  // The table goes to standard error so it can be pasted by hand.
  std::cerr << name << ": the key table differs from the program's (src/editor/Keystrokes.cpp). "
            << "Run key_reference update-readme " << name << ", or put this between "
            << kReadmeBegin << " and " << kReadmeEnd << ":\n"
            << table;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  // Each command takes an exact argument count; any other count falls through to Usage.
  if (argc == 2 && command == "text") {
    std::cout << ed::KeyReferenceText(ed::KeyReference());
  } else if (argc == 2 && command == "roff") {
    std::cout << ed::KeyReferenceRoff(ed::KeyReference());
  } else if (argc == 2 && command == "markdown") {
    std::cout << ed::KeyReferenceMarkdown(ed::KeyReference());
  } else if (argc == 4 && command == "man-page") {
    return ManPage(argv[2], argv[3]);
  } else if (argc == 3 && (command == "check-readme" || command == "update-readme")) {
    return Readme(argv[2], command == "update-readme");
  } else {
    return Usage();
  }
  // Only the printing commands reach here; a failed write to standard output turns into exit
  // status 1.
  std::cout.flush();
  return std::cout ? 0 : 1;
}
