// The questions and messages the desktop program puts to its user, behind one
// interface: the Qt implementation shows boxes and file dialogs, the tests
// install a scripted fake so that nothing modal blocks an offscreen run.
// The interface is Qt-free so that controllers and jobs can use it.
#pragma once

#include <string>

namespace qm::ui {

enum class TAnswer { Yes, No, Cancel };

class TUserPrompts {
 public:
  virtual ~TUserPrompts() = default;
  virtual void Info(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
  // Yes/No question; true for Yes.
  virtual bool Question(const std::string& text) = 0;
  // OK/Cancel confirmation; true for OK.
  virtual bool Confirm(const std::string& text) = 0;
  // Yes/No/Cancel question (save before closing?). Prompts that offer no
  // third button answer through Question, and "No" counts as Cancel there, so
  // that nothing is dropped without a clear answer.
  virtual TAnswer YesNoCancel(const std::string& text) {
    return Question(text) ? TAnswer::Yes : TAnswer::Cancel;
  }
  // A line of text; false when cancelled.
  virtual bool InputText(const std::string& caption, const std::string& label, std::string& value) = 0;
  // File and folder choosers; empty when cancelled. filter: "Sql File (*.sql)|*.sql".
  virtual std::string OpenFile(const std::string& filter, const std::string& defaultExt) = 0;
  virtual std::string SaveFile(const std::string& filter, const std::string& defaultExt) = 0;
  virtual std::string ChooseFolder(const std::string& start) = 0;
};

// The prompts in force (the Qt ones in the program, a fake in tests); never null
// once the desktop program or a test installed one.
TUserPrompts& Prompts();
// Installs prompts (not owned); returns the previous ones.
TUserPrompts* SetPrompts(TUserPrompts* prompts);

}  // namespace qm::ui
