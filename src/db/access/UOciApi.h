/* The part of the Oracle Call Interface (OCI) that the Oracle back end calls,
   declared from Oracle's public OCI documentation: scalar types, handle and
   descriptor types, attribute, mode and data type codes, and one function
   pointer type per call. The functions are looked up at run time in the
   client library (libclntsh.so); nothing is linked at build time. Plain C. The
   tests' stand-in of the client library declares its own values, and a test
   compares these with the documented ones. */
#ifndef QUILLMET_OCI_API_H
#define QUILLMET_OCI_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar types of the interface. */
typedef unsigned char ub1;
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
/* Must stay 32 bits wide: the library reads and writes through ub4 pointers, and unsigned long
   would be 64 bits on 64-bit Linux. */
typedef unsigned int ub4;
typedef signed int sb4;
typedef long long sb8;
typedef unsigned long long oraub8;
typedef int sword;
typedef unsigned int uword;
typedef unsigned char OraText;

/* Handles and descriptors are opaque. */
typedef struct OCIEnv OCIEnv;
/* Separate struct tags let the compiler reject a statement handle passed as an error handle.
   Parameters declared void* lose that check, so the type code passed beside them has to match the
   handle. */
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIServer OCIServer;
typedef struct OCISession OCISession;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCIParam OCIParam;
typedef struct OCILobLocator OCILobLocator;
typedef struct OCISnapshot OCISnapshot;

/* One enum holds several independent number spaces, so a value has meaning only for the parameter
   it is passed to. For example, 1 is OCI_THREADED as a mode, OCI_CRED_RDBMS as a credential and
   SQLT_CHR as a data type. */
enum {
  /* return codes */
  OCI_SUCCESS = 0,
  /* The call did its work and left a warning on the error handle, so a test for failure must not
     include it. */
  OCI_SUCCESS_WITH_INFO = 1,
  /* Ends a fetch. An array fetch may return it together with a last, partly filled batch, so
     OCI_ATTR_ROWS_FETCHED still has to be read. */
  OCI_NO_DATA = 100,
  OCI_ERROR = -1,
  OCI_INVALID_HANDLE = -2,
  OCI_NEED_DATA = 99,
  OCI_STILL_EXECUTING = -3123,

  /* handle types */
  OCI_HTYPE_ENV = 1,
  OCI_HTYPE_ERROR = 2,
  OCI_HTYPE_SVCCTX = 3,
  OCI_HTYPE_STMT = 4,
  OCI_HTYPE_BIND = 5,
  OCI_HTYPE_DEFINE = 6,
  OCI_HTYPE_SERVER = 8,
  OCI_HTYPE_SESSION = 9,

  /* descriptor types */
  OCI_DTYPE_LOB = 50,
  OCI_DTYPE_PARAM = 53,

  /* modes */
  OCI_DEFAULT = 0x00,
  OCI_THREADED = 0x01,
  /* Execute modes are bits and can be joined: with OCI_BATCH_ERRORS the mode is 0x20 | 0x80 =
     0xA0. */
  OCI_COMMIT_ON_SUCCESS = 0x20,
  /* Lets an array statement go on past failing rows. The failures are then counted by
     OCI_ATTR_NUM_DML_ERRORS and placed by OCI_ATTR_DML_ROW_OFFSET. */
  OCI_BATCH_ERRORS = 0x80,
  /* Goes into the language parameter of OCIStmtPrepare2, not into a mode. */
  OCI_NTV_SYNTAX = 1,
  OCI_FETCH_NEXT = 0x02,
  OCI_ONE_PIECE = 0,

  /* credentials and session modes */
  OCI_CRED_RDBMS = 1,
  OCI_CRED_EXT = 2,

  /* temporary LOBs */
  OCI_TEMP_BLOB = 1,
  OCI_TEMP_CLOB = 2,
  OCI_DURATION_SESSION = 10,
  OCI_SYSDBA = 0x00000002,
  OCI_SYSOPER = 0x00000004,

  /* attributes */
  OCI_ATTR_DATA_SIZE = 1,
  OCI_ATTR_DATA_TYPE = 2,
  OCI_ATTR_NAME = 4,
  OCI_ATTR_PRECISION = 5,
  OCI_ATTR_SCALE = 6,
  /* Shares 6 with OCI_ATTR_SCALE; the handle type given to the attribute call tells them apart. */
  OCI_ATTR_SERVER = 6,
  OCI_ATTR_SESSION = 7,
  OCI_ATTR_ROW_COUNT = 9,
  OCI_ATTR_PREFETCH_ROWS = 11,
  OCI_ATTR_PARAM_COUNT = 18,
  OCI_ATTR_USERNAME = 22,
  OCI_ATTR_PASSWORD = 23,
  OCI_ATTR_STMT_TYPE = 24,
  OCI_ATTR_CHARSET_FORM = 32,
  OCI_ATTR_NUM_DML_ERRORS = 73,
  /* Counts from 0, so 2 means the third row of the bound array. */
  OCI_ATTR_DML_ROW_OFFSET = 74,
  /* Rows of the latest fetch only, while OCI_ATTR_ROW_COUNT grows over all fetches of the
     statement. */
  OCI_ATTR_ROWS_FETCHED = 197,
  OCI_ATTR_CHAR_SIZE = 286,
  /* Measured in milliseconds, while the CallTimeout setting is in seconds: 30 there corresponds to
     30000 here. */
  OCI_ATTR_CALL_TIMEOUT = 531,
  OCI_ATTR_SERVER_STATUS = 143,

  /* server status */
  OCI_SERVER_NOT_CONNECTED = 0,
  OCI_SERVER_NORMAL = 1,

  /* statement types */
  OCI_STMT_SELECT = 1,

  /* character set forms and the AL32UTF8 character set id */
  SQLCS_IMPLICIT = 1,
  SQLCS_NCHAR = 2,
  OCI_AL32UTF8_ID = 873,

  /* external and internal data types */
  SQLT_CHR = 1,
  SQLT_NUM = 2,
  SQLT_INT = 3,
  SQLT_FLT = 4,
  SQLT_STR = 5,
  SQLT_LNG = 8,
  /* Seven bytes: century and year each plus 100, month, day, then hour, minute and second each
     plus 1. The year 2024 is stored as 120, 124, and midnight as 1, 1, 1. */
  SQLT_DAT = 12,
  SQLT_BFLOAT = 21,
  SQLT_BDOUBLE = 22,
  SQLT_BIN = 23,
  SQLT_LBI = 24,
  SQLT_AFC = 96,
  SQLT_IBFLOAT = 100,
  SQLT_IBDOUBLE = 101,
  SQLT_RDD = 104,
  SQLT_CLOB = 112,
  SQLT_BLOB = 113,
  SQLT_TIMESTAMP_DESC = 180, /* as a select-list column describes itself */
  SQLT_TIMESTAMP_TZ_DESC = 181,
  SQLT_INTERVAL_YM_DESC = 182,
  SQLT_INTERVAL_DS_DESC = 183,
  /* Binds and defines take this code, while a described column reports 180. The time zone types
     pair up likewise: 181 with 188, and 231 with 232. */
  SQLT_TIMESTAMP = 187,
  SQLT_TIMESTAMP_TZ = 188,
  SQLT_TIMESTAMP_LTZ_DESC = 231,
  SQLT_TIMESTAMP_LTZ = 232
};

/* One pointer type per call, named after the call. */
typedef void (*OCIClientVersion_fn)(sword* major_version, sword* minor_version, sword* update_num,
                                    sword* patch_num, sword* port_update_num);
/* Nonzero charset and ncharset take the place of the character sets that the NLS_LANG environment
   would choose. */
typedef sword (*OCIEnvNlsCreate_fn)(OCIEnv** envhpp, ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                                    void* (*ralocfp)(void*, void*, size_t), void (*mfreefp)(void*, void*),
                                    size_t xtramemsz, void** usrmempp, ub2 charset, ub2 ncharset);
typedef sword (*OCIHandleAlloc_fn)(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                                   void** usrmempp);
typedef sword (*OCIHandleFree_fn)(void* hndlp, ub4 type);
typedef sword (*OCIDescriptorAlloc_fn)(const void* parenth, void** descpp, ub4 type, size_t xtramem_sz,
                                       void** usrmempp);
typedef sword (*OCIDescriptorFree_fn)(void* descp, ub4 type);
/* Handle attributes take the handle itself as attributep; number attributes take the address of
   the number. */
typedef sword (*OCIAttrSet_fn)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                               OCIError* errhp);
/* For text attributes such as OCI_ATTR_NAME the result is a pointer into the library's memory and
   a length in sizep. Use that length, since no terminating zero is promised. */
typedef sword (*OCIAttrGet_fn)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                               ub4 attrtype, OCIError* errhp);
/* Records count from 1; a caller wanting them all raises recordno until the result is OCI_NO_DATA. */
typedef sword (*OCIErrorGet_fn)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                                ub4 bufsiz, ub4 type);
typedef sword (*OCIServerAttach_fn)(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                                    ub4 mode);
typedef sword (*OCIServerDetach_fn)(OCIServer* srvhp, OCIError* errhp, ub4 mode);
typedef sword (*OCISessionBegin_fn)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                    ub4 mode);
typedef sword (*OCISessionEnd_fn)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
typedef sword (*OCIServerVersion_fn)(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype);
/* A statement obtained here is given back with OCIStmtRelease, not with OCIHandleFree. */
typedef sword (*OCIStmtPrepare2_fn)(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp,
                                    const OraText* stmttext, ub4 stmt_len, const OraText* key, ub4 keylen,
                                    ub4 language, ub4 mode);
typedef sword (*OCIStmtRelease_fn)(OCIStmt* stmthp, OCIError* errhp, const OraText* key, ub4 keylen,
                                   ub4 mode);
/* The addresses given here are kept and used at execute time, so the buffers must outlive this
   call. indp points to sb2 values, where -1 stands for null. */
typedef sword (*OCIBindByName2_fn)(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp,
                                   const OraText* placeholder, sb4 placeh_len, void* valuep, sb8 value_sz,
                                   ub2 dty, void* indp, ub4* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep,
                                   ub4 mode);
typedef sword (*OCIDefineByPos2_fn)(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position,
                                    void* valuep, sb8 value_sz, ub2 dty, void* indp, ub4* rlenp, ub2* rcodep,
                                    ub4 mode);
/* For a query, iters 0 executes without fetching. For other statements it is the number of bound
   rows, so a plain insert needs 1. */
typedef sword (*OCIStmtExecute_fn)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                                   const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode);
typedef sword (*OCIStmtFetch2_fn)(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                  sb4 fetchOffset, ub4 mode);
/* Positions count from 1 up to OCI_ATTR_PARAM_COUNT; each descriptor obtained is released with
   OCIDescriptorFree. */
typedef sword (*OCIParamGet_fn)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos);
typedef sword (*OCITransCommit_fn)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
typedef sword (*OCITransRollback_fn)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
typedef sword (*OCIBreak_fn)(void* hndlp, OCIError* errhp);
typedef sword (*OCILobCreateTemporary_fn)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid,
                                          ub1 csfrm, ub1 lobtype, int cache, ub2 duration);
/* The offset counts from 1. The amounts are both input and output, so they have to be set again
   before each call. */
typedef sword (*OCILobWrite2_fn)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                                 oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 buflen, ub1 piece,
                                 void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);
typedef sword (*OCILobFreeTemporary_fn)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
typedef sword (*OCILobGetLength2_fn)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* lenp);
typedef sword (*OCILobRead2_fn)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                                oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece,
                                void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMET_OCI_API_H */
