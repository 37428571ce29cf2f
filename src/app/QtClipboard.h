// The editor's clipboard on the system clipboard: plain text plus the private block format.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/SynClipboard.h"
#include "editor/SynEditModel.h"

class QMimeData;

namespace tessary::app {

// The X11 PRIMARY selection: what the user last selected, offered to every program, and what
// the middle button pastes. Systems without one (Windows, macOS) report it unsupported, and the
// editor then leaves it alone. The editor decides when to offer and withdraw; this only reaches
// the system, so a test can stand in for it where the platform has no such selection.
class TPrimarySelection {
 public:
  virtual ~TPrimarySelection() = default;

  virtual bool Supported() const;
  // Whether this program holds the selection; asks the system nothing.
  virtual bool Owned() const;
  // What the selection holds, this program's or another's; nullptr when nothing.
  virtual const QMimeData* Data() const;
  // Offers data as the selection, which takes it over.
  virtual void SetData(QMimeData* data);
  // Gives the selection up: other programs then find nothing to paste.
  virtual void Clear();
};

class TQtClipboard : public editor::TSynClipboard {
 public:
  // Plain text goes out and comes in through the code page of model, which outlives this.
  explicit TQtClipboard(const editor::TSynEditModel& model) : model_(model) {}

  // The MIME type under which the private format reaches the system clipboard by its name.
  static QString PrivateMimeType();

  // Keeps privateBlock itself as the snapshot, with no copy.
  void SetData(std::string privateBlock) override;
  std::optional<std::string> PrivateBlock() override;
  bool ReadPrivateBlock(const std::function<void(std::string_view)>& read) override;
  std::optional<std::string> PlainText() override;

 private:
  const editor::TSynEditModel& model_;
};

}  // namespace tessary::app
