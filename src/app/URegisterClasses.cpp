/*
 * Calls the registration function of each subsystem in turn, then hands the engine IsGUIMode as a
 * callback, so engine code can ask for the mode without calling the application layer directly.
 */
#include "app/URegisterClasses.h"

#include "app/UApp.h"
#include "common/UEngineHooks.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "dbwrite/UOracleWriter.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UExcelSourceOptions.h"
#include "session/UTableDestOptions.h"
#include "source/UExcelReader.h"

namespace qm {

void RegisterAllClasses() {
  RegisterConvertClasses();
  RegisterDbClasses();
  RegisterExcelReaderClasses();
  RegisterSourceOptionClasses();
  RegisterSessionClasses();
  RegisterTableDestClasses();
  RegisterDbWriteClasses();
  SetEngineGUIModeQuery(&IsGUIMode);
}

}  // namespace qm
