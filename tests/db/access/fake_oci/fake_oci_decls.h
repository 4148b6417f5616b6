/* The OCI types and values the test double answers with, written from the public OCI
   documentation on their own: the double does not include the back end's UOciApi.h, so a
   wrong value there makes the double misbehave and the tests fail, instead of both
   agreeing on it. */
#ifndef QUILLMET_FAKE_OCI_DECLS_H
#define QUILLMET_FAKE_OCI_DECLS_H

#include <stddef.h>

typedef unsigned char ub1;
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
typedef unsigned int ub4;
typedef signed int sb4;
typedef long long sb8;
typedef unsigned long long oraub8;
typedef int sword;
typedef unsigned char OraText;

typedef struct OCIEnv OCIEnv;
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIServer OCIServer;
typedef struct OCISession OCISession;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCILobLocator OCILobLocator;
typedef struct OCISnapshot OCISnapshot;

#define OCI_SUCCESS 0
#define OCI_SUCCESS_WITH_INFO 1
#define OCI_NO_DATA 100
#define OCI_ERROR (-1)
#define OCI_INVALID_HANDLE (-2)

#define OCI_HTYPE_ENV 1
#define OCI_HTYPE_ERROR 2
#define OCI_HTYPE_SVCCTX 3
#define OCI_HTYPE_STMT 4
#define OCI_HTYPE_BIND 5
#define OCI_HTYPE_DEFINE 6
#define OCI_HTYPE_SESSION 9
#define OCI_DTYPE_LOB 50
#define OCI_DTYPE_PARAM 53

#define OCI_COMMIT_ON_SUCCESS 0x20
#define OCI_BATCH_ERRORS 0x80
#define OCI_ONE_PIECE 0
#define OCI_STMT_SELECT 1

#define OCI_ATTR_DATA_SIZE 1
#define OCI_ATTR_DATA_TYPE 2
#define OCI_ATTR_NAME 4
#define OCI_ATTR_PRECISION 5
#define OCI_ATTR_SCALE 6
#define OCI_ATTR_ROW_COUNT 9
#define OCI_ATTR_PREFETCH_ROWS 11
#define OCI_ATTR_PARAM_COUNT 18
#define OCI_ATTR_USERNAME 22
#define OCI_ATTR_PASSWORD 23
#define OCI_ATTR_STMT_TYPE 24
#define OCI_ATTR_CHARSET_FORM 32
#define OCI_ATTR_NUM_DML_ERRORS 73
#define OCI_ATTR_DML_ROW_OFFSET 74
#define OCI_ATTR_ROWS_FETCHED 197
#define OCI_ATTR_CHAR_SIZE 286
#define OCI_ATTR_CALL_TIMEOUT 531
#define OCI_ATTR_SERVER_STATUS 143
#define OCI_SERVER_NOT_CONNECTED 0
#define OCI_SERVER_NORMAL 1
#define OCI_HTYPE_SERVER 8

#define SQLCS_IMPLICIT 1
#define SQLCS_NCHAR 2

#define SQLT_CHR 1
#define SQLT_NUM 2
#define SQLT_INT 3
#define SQLT_LNG 8
#define SQLT_DAT 12
#define SQLT_BDOUBLE 22
#define SQLT_LBI 24
#define SQLT_AFC 96
#define SQLT_CLOB 112
#define SQLT_BLOB 113

#endif
