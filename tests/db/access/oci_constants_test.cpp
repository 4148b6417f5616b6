// The OCI declarations of the Oracle back end against the values the public
// OCI documentation and headers give, written here by hand: a wrong constant
// in UOciApi.h would pass every test on the test double (which shares that
// header) and fail only on a real client library.
#include <gtest/gtest.h>

#include "db/access/UOciApi.h"

namespace qm {
namespace {

// Each row pairs a constant as UOciApi.h defines it with a number typed in here, and one loop
// compares the two. Nothing in the client library is called, so the test runs without it. A
// constant added to the header is checked only once it gets a row here, and its number must come
// from the documentation: copied from the header, the comparison would prove nothing.
TEST(OciConstants, MatchTheDocumentedValues) {
  struct Case {
    // Only a label for the failure message, so it need not be a macro name: the row "AL32UTF8"
    // checks OCI_AL32UTF8_ID.
    const char* name;
    // long long holds negative codes such as -3123 as well as any 32-bit unsigned constant without
    // changing its value, so one comparison serves every row.
    long long declared, documented;
  } cases[] = {
      // return codes
      {"OCI_SUCCESS", OCI_SUCCESS, 0},
      {"OCI_SUCCESS_WITH_INFO", OCI_SUCCESS_WITH_INFO, 1},
      {"OCI_NO_DATA", OCI_NO_DATA, 100},
      {"OCI_ERROR", OCI_ERROR, -1},
      {"OCI_INVALID_HANDLE", OCI_INVALID_HANDLE, -2},
      {"OCI_NEED_DATA", OCI_NEED_DATA, 99},
      {"OCI_STILL_EXECUTING", OCI_STILL_EXECUTING, -3123},
      // handles and descriptors
      {"OCI_HTYPE_ENV", OCI_HTYPE_ENV, 1},
      {"OCI_HTYPE_ERROR", OCI_HTYPE_ERROR, 2},
      {"OCI_HTYPE_SVCCTX", OCI_HTYPE_SVCCTX, 3},
      {"OCI_HTYPE_STMT", OCI_HTYPE_STMT, 4},
      {"OCI_HTYPE_BIND", OCI_HTYPE_BIND, 5},
      {"OCI_HTYPE_DEFINE", OCI_HTYPE_DEFINE, 6},
      {"OCI_HTYPE_SERVER", OCI_HTYPE_SERVER, 8},
      {"OCI_HTYPE_SESSION", OCI_HTYPE_SESSION, 9},
      {"OCI_DTYPE_LOB", OCI_DTYPE_LOB, 50},
      {"OCI_DTYPE_PARAM", OCI_DTYPE_PARAM, 53},
      // modes
      {"OCI_DEFAULT", OCI_DEFAULT, 0},
      {"OCI_THREADED", OCI_THREADED, 1},
      {"OCI_COMMIT_ON_SUCCESS", OCI_COMMIT_ON_SUCCESS, 0x20},
      {"OCI_BATCH_ERRORS", OCI_BATCH_ERRORS, 0x80},
      {"OCI_NTV_SYNTAX", OCI_NTV_SYNTAX, 1},
      {"OCI_FETCH_NEXT", OCI_FETCH_NEXT, 2},
      {"OCI_ONE_PIECE", OCI_ONE_PIECE, 0},
      {"OCI_CRED_RDBMS", OCI_CRED_RDBMS, 1},
      {"OCI_CRED_EXT", OCI_CRED_EXT, 2},
      {"OCI_SYSDBA", OCI_SYSDBA, 2},
      {"OCI_SYSOPER", OCI_SYSOPER, 4},
      {"OCI_TEMP_BLOB", OCI_TEMP_BLOB, 1},
      {"OCI_TEMP_CLOB", OCI_TEMP_CLOB, 2},
      {"OCI_DURATION_SESSION", OCI_DURATION_SESSION, 10},
      // attributes
      {"OCI_ATTR_DATA_SIZE", OCI_ATTR_DATA_SIZE, 1},
      {"OCI_ATTR_DATA_TYPE", OCI_ATTR_DATA_TYPE, 2},
      {"OCI_ATTR_NAME", OCI_ATTR_NAME, 4},
      {"OCI_ATTR_PRECISION", OCI_ATTR_PRECISION, 5},
      {"OCI_ATTR_SCALE", OCI_ATTR_SCALE, 6},
      {"OCI_ATTR_SERVER", OCI_ATTR_SERVER, 6},
      {"OCI_ATTR_SESSION", OCI_ATTR_SESSION, 7},
      {"OCI_ATTR_ROW_COUNT", OCI_ATTR_ROW_COUNT, 9},
      {"OCI_ATTR_PREFETCH_ROWS", OCI_ATTR_PREFETCH_ROWS, 11},
      {"OCI_ATTR_PARAM_COUNT", OCI_ATTR_PARAM_COUNT, 18},
      {"OCI_ATTR_USERNAME", OCI_ATTR_USERNAME, 22},
      {"OCI_ATTR_PASSWORD", OCI_ATTR_PASSWORD, 23},
      {"OCI_ATTR_STMT_TYPE", OCI_ATTR_STMT_TYPE, 24},
      {"OCI_ATTR_CHARSET_FORM", OCI_ATTR_CHARSET_FORM, 32},
      {"OCI_ATTR_NUM_DML_ERRORS", OCI_ATTR_NUM_DML_ERRORS, 73},
      {"OCI_ATTR_DML_ROW_OFFSET", OCI_ATTR_DML_ROW_OFFSET, 74},
      {"OCI_ATTR_ROWS_FETCHED", OCI_ATTR_ROWS_FETCHED, 197},
      {"OCI_ATTR_CHAR_SIZE", OCI_ATTR_CHAR_SIZE, 286},
      {"OCI_ATTR_CALL_TIMEOUT", OCI_ATTR_CALL_TIMEOUT, 531},
      {"OCI_ATTR_SERVER_STATUS", OCI_ATTR_SERVER_STATUS, 143},
      {"OCI_SERVER_NOT_CONNECTED", OCI_SERVER_NOT_CONNECTED, 0},
      {"OCI_SERVER_NORMAL", OCI_SERVER_NORMAL, 1},
      // statement type, character set forms and ids
      {"OCI_STMT_SELECT", OCI_STMT_SELECT, 1},
      {"SQLCS_IMPLICIT", SQLCS_IMPLICIT, 1},
      {"SQLCS_NCHAR", SQLCS_NCHAR, 2},
      {"AL32UTF8", OCI_AL32UTF8_ID, 873},
      // data types
      {"SQLT_CHR", SQLT_CHR, 1},
      {"SQLT_NUM", SQLT_NUM, 2},
      {"SQLT_INT", SQLT_INT, 3},
      {"SQLT_FLT", SQLT_FLT, 4},
      {"SQLT_STR", SQLT_STR, 5},
      {"SQLT_LNG", SQLT_LNG, 8},
      {"SQLT_DAT", SQLT_DAT, 12},
      {"SQLT_BFLOAT", SQLT_BFLOAT, 21},
      {"SQLT_BDOUBLE", SQLT_BDOUBLE, 22},
      {"SQLT_BIN", SQLT_BIN, 23},
      {"SQLT_LBI", SQLT_LBI, 24},
      {"SQLT_AFC", SQLT_AFC, 96},
      {"SQLT_IBFLOAT", SQLT_IBFLOAT, 100},
      {"SQLT_IBDOUBLE", SQLT_IBDOUBLE, 101},
      {"SQLT_RDD", SQLT_RDD, 104},
      {"SQLT_CLOB", SQLT_CLOB, 112},
      {"SQLT_BLOB", SQLT_BLOB, 113},
      {"SQLT_TIMESTAMP", SQLT_TIMESTAMP, 187},
      {"SQLT_TIMESTAMP_TZ", SQLT_TIMESTAMP_TZ, 188},
      {"SQLT_TIMESTAMP_LTZ", SQLT_TIMESTAMP_LTZ, 232},
      // the type codes a select-list column describes itself with
      {"TIMESTAMP column", SQLT_TIMESTAMP_DESC, 180},
      {"TIMESTAMP WITH TIME ZONE column", SQLT_TIMESTAMP_TZ_DESC, 181},
      {"TIMESTAMP WITH LOCAL TIME ZONE column", SQLT_TIMESTAMP_LTZ_DESC, 231},
  };
  // EXPECT rather than ASSERT keeps the loop going, so one run reports every wrong row. The name
  // is streamed because a failure would otherwise show only two numbers and not the constant they
  // belong to.
  for (const Case& c : cases) EXPECT_EQ(c.declared, c.documented) << c.name;
}

// The scalar types have the widths the interface gives them.
TEST(OciConstants, ScalarTypeWidths) {
  // These types lie in memory that the C library reads and writes through pointers, so a wrong
  // width would make it touch neighbouring bytes instead of failing to compile.
  EXPECT_EQ(sizeof(ub1), 1u);
  EXPECT_EQ(sizeof(ub2), 2u);
  EXPECT_EQ(sizeof(ub4), 4u);
  // The 64-bit types are checked by size, not by spelling: long and long long both pass where each
  // has 8 bytes.
  EXPECT_EQ(sizeof(sb8), 8u);
  EXPECT_EQ(sizeof(oraub8), 8u);
  // Compared with int and not with a number, because the interface defines sword as the platform's
  // int. The return codes, negative ones included, come back in it.
  EXPECT_EQ(sizeof(sword), sizeof(int));
}

}  // namespace
}  // namespace qm
