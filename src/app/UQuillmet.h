// The product's application object: the Oracle flavour of the workbook family.
// Instance builds it on the first call (the layers in their fixed order) and
// returns the same object afterwards.
#pragma once

#include <string>
#include <vector>

#include "app/UConvertApp.h"

namespace qm {

class TQuillmet : public TTarnwik {
 public:
  using TTarnwik::TTarnwik;
  // Creates and initialises the application object on the first call. When
  // another application object is registered, or building the layers fails,
  // raises EAbort (the failure has been reported).
  static TQuillmet& Instance(const std::string& exePath = "quillmet",
                             const std::vector<std::string>& args = {});
  // Frees the object made by Instance (the end of the process, and tests).
  static void FreeInstance();
};

}  // namespace qm
