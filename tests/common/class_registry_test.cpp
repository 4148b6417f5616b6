/*
 * Checks that classes registered by type can be created from their qualified name, and that a
 * wrong base class or an unknown name raises an exception with an exact message.
 */
#include <gtest/gtest.h>

#include "common/UClassRegistry.h"
#include "common/ULog.h"

namespace qm {
namespace {

class TRegistryTestBase : public TObject {};
class TRegistryTestOptions : public TRegistryTestBase {};
class TRegistryTestOther : public TObject {};

TEST(TClassRegistry, CreatesByQualifiedNameAndChecksTheBaseClass) {
  RegisterClass<TRegistryTestOptions>();
  RegisterClass<TRegistryTestOther>();
  // The unit part is derived from the class name: U and T are put before the same word.
  EXPECT_EQ(QualifiedClassName("RegistryTestOptions"), "URegistryTestOptions.TRegistryTestOptions");

  auto obj = TClassRegistry::CreateAs<TRegistryTestBase>("URegistryTestOptions.TRegistryTestOptions");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->ClassName(), "TRegistryTestOptions");

  try {
    // Registered, but not derived from the requested base, so the lookup succeeds and the cast
    // must fail.
    TClassRegistry::CreateAs<TRegistryTestBase>("URegistryTestOther.TRegistryTestOther");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TRegistryTestBase, Real type: TRegistryTestOther");
  }
}

TEST(TClassRegistry, UnknownNameRaisesAndLogs) {
  // Attached before the failing call, so that Text holds the line it logs.
  TDebugHelper::Attach();
  try {
    TClassRegistry::Create("UNoSuch.TNoSuch");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find class type: UNoSuch.TNoSuch");
  }
  EXPECT_NE(TDebugHelper::Text().find("[error]\tCan not find class type: UNoSuch.TNoSuch"),
            std::string::npos);
}

}  // namespace
}  // namespace qm
