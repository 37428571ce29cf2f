// The editor's clipboard on the system clipboard: plain text plus the private block format.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "SynClipboard.h"
#include "SynEditModel.h"

namespace tessary::app {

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
