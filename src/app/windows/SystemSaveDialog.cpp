// The system's own Save dialog on Windows, asked for no default extension: Qt's native dialog
// gives it the filter's, so the dialog would append ".fxt" to what the user typed (main.txt
// became main.txt.fxt) before the program's own extension rule could see the name.
#include "app/windows/SystemSaveDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <QWindow>

// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

namespace tessary::app {

namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  ~TComPtr() {
    if (p_) p_->Release();
  }
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

const wchar_t* Wide(const QString& text) {
  return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Reads the name field as the user left it when OK is pressed: Wine's dialog appends the
// filter's extension to the result even when asked for no default extension.
class TTypedName final : public IFileDialogEvents {
 public:
  QString typed;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IFileDialogEvents) {
      *out = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack for the whole of the dialog; the count only has to be kept.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
    wchar_t* name = nullptr;
    if (SUCCEEDED(dialog->GetFileName(&name)) && name) {
      typed = QString::fromWCharArray(name);
      CoTaskMemFree(name);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                             FDE_SHAREVIOLATION_RESPONSE*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                        FDE_OVERWRITE_RESPONSE*) override {
    return S_OK;
  }

 private:
  ULONG references_ = 1;
};

// The chosen file with the last part of its name as the user typed it, when the dialog only
// added to that (an extension); otherwise the dialog's own result.
QString AsTyped(const QString& result, const QString& typed) {
  const QString last = QDir::fromNativeSeparators(typed).section(QLatin1Char('/'), -1);
  const int slash = result.lastIndexOf(QLatin1Char('/'));
  const QString given = result.mid(slash + 1);
  if (last.isEmpty() || last.size() >= given.size() ||
      !given.startsWith(last, Qt::CaseInsensitive)) {
    return result;
  }
  return result.left(slash + 1) + last;
}

}  // namespace

bool RunSystemSaveDialog(QWidget* owner, const QString& offered, std::optional<QString>& chosen) {
  TComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileSaveDialog, reinterpret_cast<void**>(dialog.Out()))) ||
      !dialog) {
    return false;
  }
  const COMDLG_FILTERSPEC filter{L"*.fxt", L"*.fxt"};
  dialog->SetFileTypes(1, &filter);
  dialog->SetFileTypeIndex(1);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Any name in an existing folder; no question before a file is replaced (the save itself
  // refuses what cannot be written), and the process's working folder stays where it was.
  options |= FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM;
  options &= ~(FOS_OVERWRITEPROMPT | FOS_STRICTFILETYPES | FOS_NOREADONLYRETURN);
  dialog->SetOptions(options);
  // The folder of the name offered, or at first the working folder, as Qt's dialogs start.
  const QFileInfo info(offered.isEmpty() ? QDir::currentPath() + QStringLiteral("/") : offered);
  const QString folder = QDir::toNativeSeparators(info.absolutePath());
  TComPtr<IShellItem> item;
  if (info.dir().exists() &&
      SUCCEEDED(SHCreateItemFromParsingName(Wide(folder), nullptr, IID_IShellItem,
                                            reinterpret_cast<void**>(item.Out()))) &&
      item) {
    dialog->SetFolder(item.Get());
  }
  const QString name = info.fileName();
  if (!name.isEmpty()) dialog->SetFileName(Wide(name));
  TTypedName events;
  DWORD cookie = 0;
  const bool advised = SUCCEEDED(dialog->Advise(&events, &cookie));
  HWND window = nullptr;
  if (owner && owner->window() && owner->window()->windowHandle())
    window = reinterpret_cast<HWND>(owner->window()->winId());
  const HRESULT shown = dialog->Show(window);
  if (advised) dialog->Unadvise(cookie);
  chosen.reset();
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return true;
  if (FAILED(shown)) return false;
  TComPtr<IShellItem> result;
  if (FAILED(dialog->GetResult(result.Out())) || !result) return true;
  wchar_t* path = nullptr;
  if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
    // The same form Qt's dialogs give: forward slashes.
    chosen = AsTyped(QDir::fromNativeSeparators(QString::fromWCharArray(path)), events.typed);
    CoTaskMemFree(path);
  }
  return true;
}

}  // namespace tessary::app
