// The Win32 side of the streams: UTF-8 names reach the system as the right UTF-16 names, a file
// being loaded cannot be changed by others, bytes pass unchanged, and the safe writer replaces
// a file whole or not at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "fxt/io/SafeFileStream.h"
#include "fxt/io/Streams.h"
#include "fxt/io/SysCalls.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::wstring& wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// Bytes a text-mode stream would change: LF, CR LF, a lone CR and ^Z.
const std::string kAwkwardBytes = std::string(
                                      "[0001]a\nb\r\nc\rd\x1A"
                                      "e\0f",
                                      16) +
                                  "\xFF\n";

class Win32Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    dir_ = fs::path(temp) / (L"tessary-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(::GetTickCount64()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_, ignored);
  }

  // The name as the program passes it: UTF-8, with Windows separators.
  std::string Name(const std::wstring& leaf) const { return Utf8((dir_ / leaf).wstring()); }

  std::set<std::wstring> Listing() const {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().wstring());
    return names;
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    TFileStream out(name, TFileStream::Mode::fmCreate);
    out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }

  static std::string ReadFile(const std::string& name) {
    TFileStream in(name, TFileStream::Mode::fmOpenRead);
    std::string bytes(static_cast<std::size_t>(in.Size()), '\0');
    in.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  }

  fs::path dir_;
};

TEST_F(Win32Streams, NamesReachTheSystemAsUtf16AndBytesPassUnchanged) {
  // Latin-1 range, a non-Latin script, and a character outside the BMP (a surrogate pair).
  const std::wstring names[] = {L"caf\u00e9.fxt", L"\u65e5\u672c\u8a9e.fxt",
                                L"\U0001F600 smile.fxt", L"plain.fxt"};
  for (const auto& leaf : names) {
    SCOPED_TRACE(Utf8(leaf));
    WriteFile(Name(leaf), kAwkwardBytes);
    EXPECT_TRUE(Listing().count(leaf)) << "the file is not there under its UTF-16 name";
    EXPECT_EQ(static_cast<std::uintmax_t>(kAwkwardBytes.size()), fs::file_size(dir_ / leaf));
    EXPECT_EQ(ReadFile(Name(leaf)), kAwkwardBytes);
  }
}

TEST_F(Win32Streams, UnopenableNamesFailWithTheNameAsPassed) {
  WriteFile(Name(L"exists.fxt"), "x");
  fs::create_directory(dir_ / L"folder");
  const std::string unreadable[] = {Name(L"missing.fxt"), Name(L"folder"), "bad\xFF.fxt", ""};
  for (const auto& name : unreadable) {
    SCOPED_TRACE(name);
    try {
      TFileStream in(name, TFileStream::Mode::fmOpenRead);
      ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
    }
  }
  // Not valid UTF-8: no file can have this name, so nothing is created under a mangled one.
  const std::string invalid = Utf8(dir_.wstring()) + "\\bad\xFF\xFE.fxt";
  EXPECT_THROW(TFileStream(invalid, TFileStream::Mode::fmCreate), EFCreateError);
  EXPECT_THROW(TSafeFileStream{invalid}, EFCreateError);
  EXPECT_EQ(Listing(), (std::set<std::wstring>{L"exists.fxt", L"folder"}));
}

TEST_F(Win32Streams, AFileBeingLoadedCanBeReadButNotChangedByOthers) {
  const std::string name = Name(L"shared.fxt");
  WriteFile(name, kAwkwardBytes);
  TFileStream loading(name, TFileStream::Mode::fmOpenRead);
  const std::wstring wide = (dir_ / L"shared.fxt").wstring();
  const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);

  HANDLE reader = ::CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);

  // Saving over it waits for nobody: it fails and leaves both files as they were.
  {
    TSafeFileStream save(name);
    save.WriteBuffer("new", 3);
    EXPECT_THROW(save.Commit(), EFCreateError);
  }
  std::string bytes(kAwkwardBytes.size(), '\0');
  loading.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(bytes, kAwkwardBytes);
  EXPECT_EQ(Listing(), std::set<std::wstring>{L"shared.fxt"});
}

TEST_F(Win32Streams, SafeSaveReplacesWholeOrNotAtAll) {
  const std::string target = Name(L"doc \u00e9.fxt");
  const std::wstring leaf = L"doc \u00e9.fxt";
  WriteFile(target, "old content");

  {  // Before Commit the target is untouched and the temporary file sits beside it.
    TSafeFileStream save(target);
    save.WriteBuffer(kAwkwardBytes.data(), static_cast<std::int64_t>(kAwkwardBytes.size()));
    EXPECT_EQ(ReadFile(target), "old content");
    EXPECT_EQ(Listing().size(), 2u);
    save.Commit();
  }
  EXPECT_EQ(ReadFile(target), kAwkwardBytes);
  EXPECT_EQ(Listing(), std::set<std::wstring>{leaf});

  {  // Discarded, or dropped by an exception: as before, and no temporary file left.
    TSafeFileStream save(target);
    save.WriteBuffer("lost", 4);
  }
  EXPECT_EQ(ReadFile(target), kAwkwardBytes);
  EXPECT_EQ(Listing(), std::set<std::wstring>{leaf});

  {  // Data that cannot be flushed to the disk fails the save.
    TSysCalls failing = SysCalls();
    failing.fsync = [](int) { return -1; };
    TSysCallsOverride fault(failing);
    TSafeFileStream save(target);
    save.WriteBuffer("lost", 4);
    EXPECT_THROW(save.Commit(), EWriteError);
  }
  EXPECT_EQ(ReadFile(target), kAwkwardBytes);
  EXPECT_EQ(Listing(), std::set<std::wstring>{leaf});

  // A new target in a subfolder, named with either separator.
  fs::create_directory(dir_ / L"sub");
  for (const char* separator : {"\\", "/"}) {
    const std::string name = Utf8(dir_.wstring()) + separator + "sub" + separator + "new.fxt";
    SCOPED_TRACE(name);
    TSafeFileStream save(name);
    EXPECT_EQ(save.TempPath().rfind(Utf8(dir_.wstring()) + separator + "sub" + separator, 0), 0u)
        << save.TempPath();
    save.WriteBuffer("[0001]x", 7);
    save.Commit();
    EXPECT_EQ(ReadFile(name), "[0001]x");
    fs::remove(dir_ / L"sub" / L"new.fxt");
  }
}

TEST_F(Win32Streams, ReadOnlyFilesAndFoldersAreNotReplaced) {
  const std::string target = Name(L"locked.fxt");
  WriteFile(target, "keep");
  ASSERT_TRUE(::SetFileAttributesW((dir_ / L"locked.fxt").c_str(), FILE_ATTRIBUTE_READONLY));
  fs::create_directory(dir_ / L"folder.fxt");
  for (const std::string& name : {target, Name(L"folder.fxt")}) {
    try {
      TSafeFileStream save(name);
      ADD_FAILURE() << "accepted " << name;
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file " + name);
    }
  }
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(Listing(), (std::set<std::wstring>{L"locked.fxt", L"folder.fxt"}));
}

TEST_F(Win32Streams, SeekAndSizeCoverTheWholeFile) {
  const std::string name = Name(L"seek.fxt");
  WriteFile(name, kAwkwardBytes);
  TFileStream in(name, TFileStream::Mode::fmOpenRead);
  EXPECT_EQ(in.Size(), static_cast<std::int64_t>(kAwkwardBytes.size()));
  EXPECT_EQ(in.Seek(-2, TSeekOrigin::soEnd), static_cast<std::int64_t>(kAwkwardBytes.size()) - 2);
  char tail[2];
  in.ReadBuffer(tail, 2);
  EXPECT_EQ(std::string(tail, 2), "\xFF\n");
  char more;
  EXPECT_EQ(in.Read(&more, 1), 0);
}

}  // namespace
}  // namespace tessary
