// What the wizard tests share: this program's session factory and the
// wizard's classes installed for a test (the previous factory restored after
// it), and the test database installed as the wizard's destination.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "TestTempDir.h"
#include "common/UTextUtils.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UTableDestOptions.h"
#include "ui/wizard/UConvertSessionViewController.h"

namespace qm::ui::test {

struct TWizardClasses {
  TWizardClasses() : Previous(SessionObjectFactory()) {
    RegisterWizardClasses();
    SetSessionObjectFactory(&Factory);
  }
  ~TWizardClasses() { SetSessionObjectFactory(Previous); }
  TTarnwikSessionObjectFactory Factory;
  TConvertSessionObjectFactory* Previous;
};

// Connected when the test database is named (Available); the destination factory while it lives.
struct TWizardDestDb {
  TWizardDestDb() {
    if (qm::test::TestDbConfig().Server.empty()) return;
    Db = std::make_unique<TDBObjectFactory>("Oracle");
    Connection = &Db->Logon().Connection();
    qm::test::ConfigureTestConnection(*Connection, qm::test::TestDbConfig());
    Connection->Connect();
    SetDestDBObjectFactory(Db.get());
  }
  ~TWizardDestDb() {
    if (Db) SetDestDBObjectFactory(nullptr);
  }
  bool Available() const { return Db != nullptr; }
  std::unique_ptr<TDBObjectFactory> Db;
  TUniConnection* Connection = nullptr;
};

// The example folder session (examples/monthly.xln) pointed at the copy of the folder in,
// moving what loads to done; written to path.
inline void WriteMonthlySession(const std::string& examplesDir, const std::string& in,
                                const std::string& done, const std::string& path) {
  std::string text = qm::test::ReadFileBytes(examplesDir + "/monthly.xln");
  text = ReplaceAll(text, "@EXAMPLES@/monthly", in);
  text = ReplaceAll(text, "MoveFiles=0", "MoveFiles=1");
  text = ReplaceAll(text, "MoveToFolder=\n", "MoveToFolder=" + done + "\n");
  std::ofstream(path) << text;
}

}  // namespace qm::ui::test
