/*
 * Registers TDateFormatParser and TOracleDateFormatParser in the class registry with one call.
 */
#include "convert/UConvertClasses.h"

#include "common/UClassRegistry.h"
#include "convert/UOracleDateFormatParser.h"

namespace qm {

void RegisterConvertClasses() {
  RegisterClass<TDateFormatParser>();
  RegisterClass<TOracleDateFormatParser>();
}

}  // namespace qm
