// The editor's clipboard on the system clipboard: plain text plus the private block format.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "SynClipboard.h"

namespace tessary::app {

class TQtClipboard : public editor::TSynClipboard {
 public:
  // The MIME type under which the private format reaches the system clipboard by its name.
  static QString PrivateMimeType();

  void SetData(const std::string& plainText, const std::string& privateBlock) override;
  std::optional<std::string> PrivateBlock() override;
  std::optional<std::string> PlainText() override;
};

}  // namespace tessary::app
