// Registration of the value-conversion classes that are made by name (the
// date format parsers of each database kind). Start-up and tests call it once.
#pragma once

namespace qm {

void RegisterConvertClasses();

}  // namespace qm
