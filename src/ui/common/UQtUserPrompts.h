// The user prompts of the desktop program: message boxes, an input box and
// the file dialogs, each owned by the active window.
#pragma once

#include "ui/common/UUserPrompts.h"

class QWidget;
class QString;

namespace qm::ui {

class TQtUserPrompts : public TUserPrompts {
 public:
  void Info(const std::string& text) override;
  void Error(const std::string& text) override;
  bool Question(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  TAnswer YesNoCancel(const std::string& text) override;
  bool InputText(const std::string& caption, const std::string& label, std::string& value) override;
  std::string OpenFile(const std::string& filter, const std::string& defaultExt) override;
  std::string SaveFile(const std::string& filter, const std::string& defaultExt) override;
  std::string ChooseFolder(const std::string& start) override;
};

// "Sql File (*.sql)|*.sql" -> "Sql File (*.sql)"; several pairs become ";;"-separated filters.
QString QtFileFilter(const std::string& filter);

}  // namespace qm::ui
