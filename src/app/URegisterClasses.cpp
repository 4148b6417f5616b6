#include "app/URegisterClasses.h"

#include "app/UApp.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "engine/UEngineHooks.h"
#include "session/UConvertSessionObjectFactory.h"
#include "source/UExcelReader.h"

namespace qm {

void RegisterAllClasses() {
  RegisterConvertClasses();
  RegisterDbClasses();
  RegisterExcelReaderClasses();
  RegisterSessionClasses();
  SetEngineGUIModeQuery(&IsGUIMode);
}

}  // namespace qm
