/* A stand-in of the Oracle client library for the tests. It answers the OCI
   calls the Oracle back end makes, keeps a log of them, and behaves like a
   server in the ways the back end relies on: a failing array execution stops
   at the failing row with the earlier rows applied but not committed, commit
   and rollback move or drop those rows, savepoints mark them, and a fixed
   query returns three rows of five Oracle column types. A bound text "FAIL"
   makes its row fail with ORA-12899; the password "wrong" fails the logon.
   It refuses what Oracle refuses: a bind name that is no valid placeholder or
   does not occur in the statement (ORA-01036), a placeholder left unbound
   (ORA-01008), SID= of a database that registers only a service name
   (ORA-12505: every SID but ORCL). In batch error mode it applies the good
   rows and keeps one error per failed row with its offset. A statement
   holding "dbms_session.sleep" runs until OCIBreak stops it (ORA-01013).
   Switches set by the tests make it report an older client version (which
   refuses the call timeout attribute), report batch row errors through a
   successful execution, fail the next execution with a given error (and take
   the server down), and know the column types of a table, so that it refuses
   a LONG bind into a VARCHAR2 column (ORA-01461) and a text longer than its
   column (ORA-12899) as Oracle does. */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "fake_oci_decls.h"

/* Stands in for a shared client library: each exported OCI call works on plain heap structs and on
   static state for the whole process. A statement handle gathers its SQL, binds and defines;
   OCIStmtExecute and OCIStmtFetch2 then read or fill the caller's buffers through the stored
   pointers. A call that fails through fail() leaves its text in one shared buffer, from which
   OCIErrorGet returns it. Because log, counters and switches are shared by all connections, a test
   that needs a known start calls fakeoci_reset first. */
#define EXPORT __attribute__((visibility("default")))

/* One bound placeholder. The pointers refer to the caller's arrays and nothing is copied, so they
   must stay valid until the execution that reads them. The value of row r starts at data + r *
   width, except for LOBs, where data is an array of locator pointers. */
typedef struct {
  char name[64];
  char* data;
  sb8 width;
  ub2 dty;
  /* One indicator per row, -1 for NULL. The pointer itself may be null, which the readers take as
     no row being NULL. */
  sb2* ind;
  ub4* alen;
} FakeBind;

/* The output counterpart of FakeBind: OCIStmtFetch2 writes the k-th row of a fetch at data + k *
   width, with its indicator and length at index k. */
typedef struct {
  char* data;
  sb8 width;
  ub2 dty;
  sb2* ind;
  ub4* rlen;
  ub1 form;
} FakeDefine;

/* One failed row of an execution in batch error mode. */
typedef struct {
  /* Index into the bind arrays, not relative to the start of the execution: with rowoff 2, a
     failure of the third row executed is kept as 4. */
  ub4 offset;
  char text[256];
} FakeRowError;

/* One struct serves every handle type, so a single calloc creates any of them and a single free
   releases it. Binds and defines lie inside it and go with their statement. */
typedef struct {
  ub4 type;
  /* How many entries at the start of g_row_errors belong to the last execution of this statement. */
  ub4 num_errors;
  char user[128];
  char password[128];
  char sql[8192];
  ub2 stmt_type;
  ub4 row_count;
  ub4 rows_fetched;
  /* Cursor into the fixed rows: executing a query sets it to 0 and each fetch moves it on. */
  int next_row;
  /* OCIBindByName2 hands out pointers to these entries as bind handles, so an entry must not move
     while the statement lives. */
  FakeBind binds[32];
  int nbinds;
  FakeDefine defines[8];
} FakeHandle;

/* What a LOB locator points to. The struct owns text, which set_lob replaces and OCIDescriptorFree
   releases; len counts bytes without the added terminator. */
typedef struct {
  char* text;
  size_t len;
  ub1 form;
  int temporary;
} FakeLob;

/* Replaces the content with a copy. The old text is freed before the copy is made, so the source
   must not point into the same LOB. */
static void set_lob(FakeLob* lob, const char* text, size_t len) {
  free(lob->text);
  lob->text = (char*)malloc(len + 1);
  memcpy(lob->text, text, len);
  lob->text[len] = 0;
  lob->len = len;
}

typedef struct {
  const char* name;
  ub2 type;
  ub2 size;
  sb2 precision;
  sb1 scale;
} FakeColumn;

/* The order here must agree with the values in rows and with the define positions. The count of
   five is also written out in OCIAttrGet, OCIParamGet, OCIDefineByPos2 and OCIStmtFetch2. */
static const FakeColumn columns[5] = {
    {"ID", SQLT_NUM, 22, 9, 0},      {"NAME", SQLT_CHR, 20, 0, 0},      {"WHEN_", SQLT_DAT, 7, 0, 0},
    {"NOTE", SQLT_CLOB, 4000, 0, 0}, {"AMOUNT", SQLT_NUM, 22, 0, -127},
};
/* NULL stands for an SQL NULL. Dates must keep this layout, because OCIStmtFetch2 parses them with
   sscanf. The name in the third row is UTF-8, so its reported length is 7 bytes for 6 characters. */
static const char* rows[3][5] = {
    {"1", "one", "2024-02-29 13:14:15", "first note", "12.5"},
    {"2", NULL, NULL, NULL, NULL},
    {"3", "drei \xc3\xbc", "1999-12-31 23:59:59", "third", "-.25"},
};

static char g_log[65536];
static char g_values[65536];
static char g_error[512];
/* Row counts of the pretended transaction. With 2 rows pending, SAVEPOINT sets the mark to 2; 3
   more inserts make 5 pending, ROLLBACK TO SAVEPOINT brings that back to 2, and a commit adds 2 to
   g_committed. */
static int g_committed, g_pending, g_mark;
/* Shared by all statements, so a later batch execution overwrites these entries. The address range
   also matters: is_row_error uses it to recognise an error handle that points in here. */
static FakeRowError g_row_errors[1024];
/* Volatile because one thread polls them in a loop while another changes them: OCIBreak sets
   g_break during a sleeping execution, and a test can watch g_running. */
static volatile int g_break, g_running;
static int g_nclob; /* the last prepared query reads its NOTE column as an NCLOB */
static int g_client_major = 19, g_client_minor = 3;
static int g_server_dead;          /* OCI_ATTR_SERVER_STATUS says the server is gone */
static char g_fail_next[256];      /* the next execution fails with this error */
static int g_fail_next_kills;      /* ... and the server is gone afterwards */
static int g_batch_errors_succeed; /* row errors come with a successful execution */

/* A table whose column types the tests declare: its inserts are checked column by column. */
typedef struct {
  char name[64];
  int ncols;
  char cols[16][64];
  char types[16][16]; /* VARCHAR2, LONG, CLOB, NUMBER */
  int widths[16];
} FakeTable;
static FakeTable g_tables[4];
static int g_ntables;

/* Appends one line to the log. Text that does not fit is cut off at the end of the buffer. */
static void fake_log(const char* fmt, ...) {
  size_t used = strlen(g_log);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_log + used, sizeof g_log - used, fmt, ap);
  va_end(ap);
  /* Measured again because vsnprintf returns the length it wanted to write, which is more than was
     stored when the text was cut. */
  used = strlen(g_log);
  if (used + 1 < sizeof g_log) strcat(g_log, "\n");
}

/* Returns OCI_ERROR so that a caller can record the text and leave in one statement. The text
   should have the form "ORA-nnnnn: ...", since OCIErrorGet reads the number from a fixed position. */
static sword fail(const char* text) {
  snprintf(g_error, sizeof g_error, "%s", text);
  return OCI_ERROR;
}

/* --- what the tests read ----------------------------------------------------------- */
EXPORT void fakeoci_reset(void) {
  g_log[0] = g_values[0] = g_error[0] = 0;
  g_committed = g_pending = g_mark = 0;
  g_break = g_running = 0;
  g_client_major = 19;
  g_client_minor = 3;
  g_server_dead = g_fail_next_kills = g_batch_errors_succeed = 0;
  g_fail_next[0] = 0;
  /* Resetting the count is enough, as fakeoci_declare_table clears a slot before it fills it. */
  g_ntables = 0;
}
EXPORT void fakeoci_set_client_version(int major, int minor) {
  g_client_major = major;
  g_client_minor = minor;
}
/* Arms one failure: the next execution that reaches the check reports this error and disarms it.
   The server counts as gone only from then on, not from this call. */
EXPORT void fakeoci_fail_next(const char* error, int server_gone) {
  snprintf(g_fail_next, sizeof g_fail_next, "%s", error);
  g_fail_next_kills = server_gone;
}
EXPORT void fakeoci_batch_errors_succeed(int on) {
  g_batch_errors_succeed = on;
}
/* columns: "NAME TYPE[(width)],..." with TYPE one of VARCHAR2, LONG, CLOB, NUMBER. */
EXPORT void fakeoci_declare_table(const char* name, const char* columns) {
  FakeTable* t;
  const char* p = columns;
  /* A fifth table is ignored, and inserts into it are then not checked against declared columns. */
  if (g_ntables == 4) return;
  t = &g_tables[g_ntables++];
  memset(t, 0, sizeof *t);
  snprintf(t->name, sizeof t->name, "%s", name);
  while (*p && t->ncols < 16) {
    /* Stays 0 unless a scan below runs as far as its %n, which is how a failed match is noticed. */
    int n = 0;
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    /* For "NAME VARCHAR2(10),NOTE CLOB" this matches the first column and sets n to 17, the length
       up to and including the closing parenthesis. On "NOTE CLOB" it stops at the missing
       parenthesis and leaves n at 0. */
    sscanf(p, "%63s %15[A-Z0-9](%d)%n", t->cols[t->ncols], t->types[t->ncols], &t->widths[t->ncols], &n);
    /* Second try for a type without a width, whose width stays 0 from the memset. An entry that
       matches neither form does not move p, but the loop still ends because ncols keeps rising to
       16. */
    if (n == 0) sscanf(p, "%63s %15[A-Z0-9]%n", t->cols[t->ncols], t->types[t->ncols], &n);
    p += n;
    ++t->ncols;
  }
}
EXPORT void fakeoci_clear_log(void) {
  g_log[0] = 0;
}
/* Nonzero only while an execution sits in the sleep loop, so a test can wait for that moment
   before it interrupts the call. */
EXPORT int fakeoci_running(void) {
  return g_running;
}
EXPORT const char* fakeoci_log(void) {
  return g_log;
}
EXPORT const char* fakeoci_values(void) {
  return g_values;
}
EXPORT int fakeoci_committed(void) {
  return g_committed;
}
EXPORT int fakeoci_pending(void) {
  return g_pending;
}

/* --- handles ----------------------------------------------------------------------------- */
static FakeHandle* make(ub4 type) {
  /* The zeroed memory is relied on: a new statement has no binds, and a session whose password was
     not set compares as an empty string. */
  FakeHandle* h = (FakeHandle*)calloc(1, sizeof(FakeHandle));
  h->type = type;
  return h;
}

EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                             void* (*ralocfp)(void*, void*, size_t), void (*mfreefp)(void*, void*),
                             size_t xtramemsz, void** usrmempp, ub2 charset, ub2 ncharset) {
  fake_log("OCIEnvNlsCreate mode=%u charset=%u ncharset=%u", mode, charset, ncharset);
  *envhpp = (OCIEnv*)make(OCI_HTYPE_ENV);
  return OCI_SUCCESS;
}

EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                            void** usrmempp) {
  /* Refuses a handle asked for without its parent, so a wrong order of allocation shows up in the
     tests. */
  if (!parenth) return OCI_INVALID_HANDLE;
  *hndlpp = make(type);
  return OCI_SUCCESS;
}

EXPORT sword OCIHandleFree(void* hndlp, ub4 type) {
  free(hndlp);
  return OCI_SUCCESS;
}

EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t xtramem_sz,
                                void** usrmempp) {
  *descpp = calloc(1, sizeof(FakeLob));
  return OCI_SUCCESS;
}

EXPORT sword OCIDescriptorFree(void* descp, ub4 type) {
  if (type == OCI_DTYPE_LOB) {
    /* Leaves a trace in the log when a locator is released while its temporary LOB still exists;
       OCILobFreeTemporary has to come first. */
    if (((FakeLob*)descp)->temporary) fake_log("temporary LOB not freed");
    free(((FakeLob*)descp)->text);
    free(descp);
  }
  return OCI_SUCCESS;
}

EXPORT sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid,
                                   ub1 csfrm, ub1 lobtype, int cache, ub2 duration) {
  FakeLob* lob = (FakeLob*)locp;
  lob->temporary = 1;
  /* Remembered so that OCILobWrite2 can refuse a write in the other character set form. */
  lob->form = csfrm;
  fake_log("OCILobCreateTemporary type=%u form=%u", lobtype, csfrm);
  return OCI_SUCCESS;
}

EXPORT sword OCILobWrite2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                          oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 buflen, ub1 piece, void* ctxp,
                          void* cbfp, ub2 csid, ub1 csfrm) {
  FakeLob* lob = (FakeLob*)locp;
  /* Only a whole write from the first position into a temporary LOB is accepted, which lets
     set_lob simply replace the content. */
  if (!lob->temporary || offset != 1 || piece != OCI_ONE_PIECE)
    return fail("ORA-22275: invalid LOB locator specified");
  if (csfrm != lob->form) return fail("ORA-24806: LOB form mismatch");
  set_lob(lob, (const char*)bufp, (size_t)*byte_amtp);
  return OCI_SUCCESS;
}

EXPORT sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  ((FakeLob*)locp)->temporary = 0;
  return OCI_SUCCESS;
}

EXPORT void OCIClientVersion(sword* major, sword* minor, sword* update, sword* patch, sword* port) {
  *major = g_client_major;
  *minor = g_client_minor;
  *update = *patch = *port = 0;
}

EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                        OCIError* errhp) {
  /* The handle type given by the caller decides which struct the pointer really is, so h is used
     only in the session branches. An attribute that no branch handles is accepted and leaves no
     trace, apart from the call timeout refused for old clients. */
  FakeHandle* h = (FakeHandle*)trgthndlp;
  /* The call timeout attribute came with the 18c client. */
  if (attrtype == OCI_ATTR_CALL_TIMEOUT && g_client_major < 18)
    return fail("ORA-24315: illegal attribute type");
  /* Names and passwords come with a length and need no terminator, hence the precision in the
     format. */
  if (trghndltyp == OCI_HTYPE_SESSION && attrtype == OCI_ATTR_USERNAME)
    snprintf(h->user, sizeof h->user, "%.*s", (int)size, (const char*)attributep);
  if (trghndltyp == OCI_HTYPE_SESSION && attrtype == OCI_ATTR_PASSWORD)
    snprintf(h->password, sizeof h->password, "%.*s", (int)size, (const char*)attributep);
  if (trghndltyp == OCI_HTYPE_STMT && attrtype == OCI_ATTR_PREFETCH_ROWS)
    fake_log("prefetch=%u", *(ub4*)attributep);
  if (trghndltyp == OCI_HTYPE_SVCCTX && attrtype == OCI_ATTR_CALL_TIMEOUT)
    fake_log("call timeout=%u", *(ub4*)attributep);
  if (trghndltyp == OCI_HTYPE_BIND && attrtype == OCI_ATTR_CHARSET_FORM)
    fake_log("bind %s form=%u", ((FakeBind*)trgthndlp)->name, *(ub1*)attributep);
  if (trghndltyp == OCI_HTYPE_DEFINE && attrtype == OCI_ATTR_CHARSET_FORM) {
    ((FakeDefine*)trgthndlp)->form = *(ub1*)attributep;
    fake_log("define form=%u", *(ub1*)attributep);
  }
  return OCI_SUCCESS;
}

EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                        OCIError* errhp) {
  /* Pointers from OCIParamGet refer to a FakeColumn, or to a FakeRowError for a failed row. These
     cases must be handled before the pointer is read as a FakeHandle further down. */
  if (trghndltyp == OCI_DTYPE_PARAM) {
    const FakeColumn* c = (const FakeColumn*)trgthndlp;
    switch (attrtype) {
      case OCI_ATTR_DATA_TYPE:
        *(ub2*)attributep = c->type;
        return OCI_SUCCESS;
      case OCI_ATTR_NAME:
        *(const char**)attributep = c->name;
        *sizep = (ub4)strlen(c->name);
        return OCI_SUCCESS;
      case OCI_ATTR_DATA_SIZE:
        *(ub2*)attributep = c->size;
        return OCI_SUCCESS;
      case OCI_ATTR_PRECISION:
        *(sb2*)attributep = c->precision;
        return OCI_SUCCESS;
      case OCI_ATTR_SCALE:
        *(sb1*)attributep = c->scale;
        return OCI_SUCCESS;
      /* The CLOB column reports the national form only when the last prepared query contained the
         text NCLOB; OCIStmtFetch2 gives its LOBs the same form. */
      case OCI_ATTR_CHARSET_FORM:
        *(ub1*)attributep = c->type == SQLT_CLOB && g_nclob ? SQLCS_NCHAR : SQLCS_IMPLICIT;
        return OCI_SUCCESS;
      case OCI_ATTR_CHAR_SIZE:
        *(ub2*)attributep = c->type == SQLT_CHR ? c->size : 0;
        return OCI_SUCCESS;
    }
    return fail("ORA-24315: illegal attribute type");
  }
  if (trghndltyp == OCI_HTYPE_SERVER && attrtype == OCI_ATTR_SERVER_STATUS) {
    *(ub4*)attributep = g_server_dead ? OCI_SERVER_NOT_CONNECTED : OCI_SERVER_NORMAL;
    return OCI_SUCCESS;
  }
  /* The error handle here has to be one obtained from OCIParamGet; an ordinary error handle has no
     row offset. */
  if (trghndltyp == OCI_HTYPE_ERROR && attrtype == OCI_ATTR_DML_ROW_OFFSET) {
    *(ub4*)attributep = ((const FakeRowError*)trgthndlp)->offset;
    return OCI_SUCCESS;
  }
  const FakeHandle* h = (const FakeHandle*)trgthndlp;
  switch (attrtype) {
    case OCI_ATTR_NUM_DML_ERRORS:
      *(ub4*)attributep = h->num_errors;
      return OCI_SUCCESS;
    case OCI_ATTR_STMT_TYPE:
      *(ub2*)attributep = h->stmt_type;
      return OCI_SUCCESS;
    case OCI_ATTR_PARAM_COUNT:
      *(ub4*)attributep = h->stmt_type == OCI_STMT_SELECT ? 5 : 0;
      return OCI_SUCCESS;
    case OCI_ATTR_ROW_COUNT:
      *(ub4*)attributep = h->row_count;
      return OCI_SUCCESS;
    case OCI_ATTR_ROWS_FETCHED:
      *(ub4*)attributep = h->rows_fetched;
      return OCI_SUCCESS;
  }
  return fail("ORA-24315: illegal attribute type");
}

/* Tells the handle of a failed row from an ordinary error handle by its address, since both reach
   OCIErrorGet as the same pointer type. */
static int is_row_error(const void* p) {
  return (const char*)p >= (const char*)g_row_errors && (const char*)p < (const char*)(g_row_errors + 1024);
}

/* A handle from OCIParamGet yields the error of its row; any other handle yields the last text
   stored by fail. In both cases the code is parsed after the four characters "ORA-": "ORA-12899:
   value ..." gives 12899, as atoi stops at the colon. Reading does not clear the text. */
EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                         ub4 bufsiz, ub4 type) {
  if (is_row_error(hndlp)) {
    const FakeRowError* e = (const FakeRowError*)hndlp;
    snprintf((char*)bufp, bufsiz, "%s\n", e->text);
    *errcodep = atoi(e->text + 4);
    return OCI_SUCCESS;
  }
  if (!g_error[0]) return OCI_NO_DATA;
  snprintf((char*)bufp, bufsiz, "%s\n", g_error);
  *errcodep = atoi(g_error + 4);
  return OCI_SUCCESS;
}

/* --- connection ---------------------------------------------------------------------------- */
EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                             ub4 mode) {
  fake_log("OCIServerAttach %.*s", (int)dblink_len, (const char*)dblink);
  g_server_dead = 0; /* a new connection */
  if (dblink_len >= 6 && strstr((const char*)dblink, "NOHOST"))
    return fail("ORA-12154: TNS:could not resolve the connect identifier specified");
  {
    const char* sid = strstr((const char*)dblink, "(SID=");
    /* Ten characters include the closing parenthesis, so "(SID=ORCL2)" is refused as well. A
       descriptor without "(SID=" passes. */
    if (sid && strncmp(sid, "(SID=ORCL)", 10) != 0)
      return fail("ORA-12505: TNS:listener does not currently know of SID given in connect descriptor");
  }
  return OCI_SUCCESS;
}

EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
  fake_log("OCIServerDetach");
  return OCI_SUCCESS;
}

/* User and password must already have been set on the session handle through OCIAttrSet; the
   outcome depends only on that password. */
EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
  FakeHandle* s = (FakeHandle*)usrhp;
  fake_log("OCISessionBegin user=%s cred=%u mode=%u", s->user, credt, mode);
  if (strcmp(s->password, "wrong") == 0) return fail("ORA-01017: invalid username/password; logon denied");
  if (strcmp(s->password, "expiring") == 0) {
    /* Called only to store the text. The logon succeeds, and the caller finds the warning through
       OCIErrorGet. */
    fail("ORA-28002: the password will expire within 7 days");
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
  fake_log("OCISessionEnd");
  return OCI_SUCCESS;
}

EXPORT sword OCIServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype) {
  snprintf((char*)bufp, bufsz,
           "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production (test double)");
  return OCI_SUCCESS;
}

EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  fake_log("OCITransCommit");
  /* The counters belong to the process, so this commits the pending rows whichever service context
     is passed. */
  g_committed += g_pending;
  g_pending = 0;
  return OCI_SUCCESS;
}

EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  fake_log("OCITransRollback");
  g_pending = 0;
  return OCI_SUCCESS;
}

/* --- statements ------------------------------------------------------------------------------ */
static int starts(const char* sql, const char* word) {
  return strncasecmp(sql, word, strlen(word)) == 0;
}

/* Bytes above ASCII count as part of a name here. A name with an umlaut is thus read whole and
   then refused by valid_bind_name, instead of being cut at that byte and mistaken for a shorter
   one. */
static int name_char(char c) {
  return isalnum((unsigned char)c) || c == '_' || c == '$' || c == '#' || (c & 0x80);
}

/* The next placeholder (":name" or ":123") from *pos on, outside quoted text and comments;
   0 when there is none. */
static int next_placeholder(const char* sql, size_t* pos, char* name, size_t size) {
  size_t i = *pos, n = strlen(sql);
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      for (++i; i < n; ++i)
        if (sql[i] == c) {
          /* A doubled quote is an escaped one and does not end the text: in 'it''s :x' the :x
             stays inside and is no placeholder. */
          if (i + 1 < n && sql[i + 1] == c) {
            ++i;
            continue;
          }
          break;
        }
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    /* The character after the colon must belong to a name, so the ":=" of an assignment is
       skipped, and in "::" neither colon starts a placeholder. */
    if (c == ':' && i + 1 < n && name_char(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
      size_t j = i + 1, k = 0;
      while (j < n && name_char(sql[j])) {
        /* A name longer than the buffer is cut, but j still runs to its end, so the rest is not
           scanned as something else. */
        if (k + 1 < size) name[k++] = sql[j];
        ++j;
      }
      name[k] = 0;
      *pos = j;
      return 1;
    }
    ++i;
  }
  *pos = n;
  return 0;
}

/* Oracle's rule for a placeholder name: digits, or an ASCII letter followed by ASCII
   letters, digits, "_", "$" and "#", at most 30 bytes. */
static int valid_bind_name(const char* name) {
  size_t i, n = strlen(name);
  if (n == 0 || n > 30) return 0;
  /* A name that starts with a digit must consist of digits alone: "12" is valid, "1a" is not. */
  if (isdigit((unsigned char)name[0])) {
    for (i = 0; i < n; ++i)
      if (!isdigit((unsigned char)name[i])) return 0;
    return 1;
  }
  if ((name[0] & 0x80) || !isalpha((unsigned char)name[0])) return 0;
  for (i = 0; i < n; ++i)
    if ((name[i] & 0x80) ||
        !(isalnum((unsigned char)name[i]) || name[i] == '_' || name[i] == '$' || name[i] == '#'))
      return 0;
  return 1;
}

static int has_placeholder(const char* sql, const char* name) {
  size_t pos = 0;
  char found[128];
  while (next_placeholder(sql, &pos, found, sizeof found))
    if (strcasecmp(found, name) == 0) return 1;
  return 0;
}

/* ORA-01008 when a placeholder of the statement has no bind. */
static sword check_all_bound(const FakeHandle* h) {
  size_t pos = 0;
  char found[128];
  int i, bound;
  while (next_placeholder(h->sql, &pos, found, sizeof found)) {
    bound = 0;
    /* Stored names carry their colon, scanned ones do not, hence the + 1. A placeholder that
       occurs several times needs only one bind. */
    for (i = 0; i < h->nbinds; ++i)
      if (strcasecmp(h->binds[i].name + 1, found) == 0) bound = 1;
    if (!bound) return fail("ORA-01008: not all variables bound");
  }
  return OCI_SUCCESS;
}

EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp, const OraText* stmttext,
                             ub4 stmt_len, const OraText* key, ub4 keylen, ub4 language, ub4 mode) {
  FakeHandle* h = make(OCI_HTYPE_STMT);
  snprintf(h->sql, sizeof h->sql, "%.*s", (int)stmt_len, (const char*)stmttext);
  /* Kind of statement as the rest of this code tests it: 4 marks an insert, the only kind that
     adds pending rows. UPDATE, MERGE, ALTER SESSION and SAVEPOINT all end up as 5 and are told
     apart by their text on execution. */
  h->stmt_type = starts(h->sql, "select")   ? OCI_STMT_SELECT
                 : starts(h->sql, "insert") ? 4
                 : starts(h->sql, "begin")  ? 8
                                            : 5;
  fake_log("OCIStmtPrepare2 %s", h->sql);
  /* Only a query changes the flag; preparing another kind of statement between a query and its
     fetch leaves it alone. */
  if (h->stmt_type == OCI_STMT_SELECT) g_nclob = strstr(h->sql, "NCLOB") != NULL;
  *stmthp = (OCIStmt*)h;
  return OCI_SUCCESS;
}

EXPORT sword OCIStmtRelease(OCIStmt* stmthp, OCIError* errhp, const OraText* key, ub4 keylen, ub4 mode) {
  free(stmthp);
  return OCI_SUCCESS;
}

EXPORT sword OCIBindByName2(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, const OraText* placeholder,
                            sb4 placeh_len, void* valuep, sb8 value_sz, ub2 dty, void* indp, ub4* alenp,
                            ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  FakeHandle* h = (FakeHandle*)stmtp;
  FakeBind* b = NULL;
  int i;
  char name[64];
  snprintf(name, sizeof name, "%.*s", (int)placeh_len, (const char*)placeholder);
  /* The name must come with its colon. Cutting it to the 63 bytes of the buffer does no harm,
     because anything that long already exceeds the 30 bytes allowed. */
  if (name[0] != ':' || !valid_bind_name(name + 1) || !has_placeholder(h->sql, name + 1))
    return fail("ORA-01036: illegal variable name/number");
  /* Binding a name again updates its entry, so a rebind for the next batch neither uses up a slot
     nor changes the handle. */
  for (i = 0; i < h->nbinds; ++i)
    if (strcasecmp(h->binds[i].name, name) == 0) b = &h->binds[i];
  if (!b) {
    if (h->nbinds == 32) return fail("ORA-01036: illegal variable name/number");
    b = &h->binds[h->nbinds++];
  }
  snprintf(b->name, sizeof b->name, "%s", name);
  /* Only the address is kept, so the caller may refill the same arrays between executions without
     binding again. */
  b->data = (char*)valuep;
  b->width = value_sz;
  b->dty = dty;
  b->ind = (sb2*)indp;
  b->alen = alenp;
  fake_log("OCIBindByName2 %s dty=%u width=%lld", name, dty, (long long)value_sz);
  *bindpp = (OCIBind*)b;
  return OCI_SUCCESS;
}

/* Adds one value to the text behind fakeoci_values. Values are parted by "|" and OCIStmtExecute
   ends each row with ";", so two rows read "1|one;2|NULL;". */
static void append_value(const FakeBind* b, ub4 row) {
  char text[256];
  size_t used = strlen(g_values);
  if (b->ind && b->ind[row] == -1) {
    snprintf(text, sizeof text, "NULL");
  } else if (b->dty == SQLT_INT) {
    long long v;
    /* Copied bytewise because a row's address need not be aligned. Eight bytes are read, so an
       integer must be bound as a 64-bit value. */
    memcpy(&v, b->data + row * b->width, sizeof v);
    snprintf(text, sizeof text, "%lld", v);
  } else if (b->dty == SQLT_CLOB || b->dty == SQLT_BLOB) {
    /* LOB binds hold one locator pointer per row, so the index steps by pointer and not by width. */
    const FakeLob* lob = ((FakeLob**)b->data)[row];
    /* Longer contents appear only as kind and length, such as CLOB(5000), which keeps the value
       buffer small. */
    if (lob->len > 40)
      snprintf(text, sizeof text, "%s(%zu)", b->dty == SQLT_CLOB ? "CLOB" : "BLOB", lob->len);
    else
      snprintf(text, sizeof text, "%.*s", (int)lob->len, lob->text);
  } else if (b->dty == SQLT_BDOUBLE) {
    double v;
    memcpy(&v, b->data + row * b->width, sizeof v);
    snprintf(text, sizeof text, "%g", v);
  } else {
    if (b->dty == SQLT_LNG && b->alen[row] > 40)
      snprintf(text, sizeof text, "LONG(%u)", b->alen[row]);
    else
      snprintf(text, sizeof text, "%.*s", (int)b->alen[row], b->data + row * b->width);
  }
  /* No separator goes in front of the first value of a row, which is either at the start of the
     buffer or directly after a ";". */
  snprintf(g_values + used, sizeof g_values - used, "%s%s", used && g_values[used - 1] != ';' ? "|" : "",
           text);
}

static int row_fails(const FakeHandle* h, ub4 row) {
  int i;
  for (i = 0; i < h->nbinds; ++i) {
    const FakeBind* b = &h->binds[i];
    /* Only a text or LONG bind of exactly four bytes triggers the failure: "FAILED" or a NULL row
       passes. */
    if ((b->dty == SQLT_CHR || b->dty == SQLT_LNG) && (!b->ind || b->ind[row] != -1) && b->alen[row] == 4 &&
        memcmp(b->data + row * b->width, "FAIL", 4) == 0)
      return 1;
  }
  return 0;
}

EXPORT sword OCIBreak(void* hndlp, OCIError* errhp) {
  /* Only raises the flag; the sleeping execution polls it about every millisecond. It stays raised
     until such an execution consumes it or fakeoci_reset clears it. */
  g_break = 1;
  return OCI_SUCCESS;
}

static const FakeBind* bind_named(const FakeHandle* h, const char* name) {
  int i;
  for (i = 0; i < h->nbinds; ++i)
    if (strcasecmp(h->binds[i].name + 1, name) == 0) return &h->binds[i];
  return NULL;
}

static int long_data(const FakeBind* b, ub4 rowoff, ub4 iters) {
  ub4 r;
  if (b->dty != SQLT_LNG && b->dty != SQLT_LBI) return 0;
  /* Looks only at the rows being executed. One non-NULL value above 4000 bytes makes the whole
     bind count as long data; exactly 4000 does not. */
  for (r = rowoff; r < rowoff + iters; ++r)
    if ((!b->ind || b->ind[r] != -1) && b->alen[r] > 4000) return 1;
  return 0;
}

/* A LONG bind of more than 4000 bytes: refused in MERGE and UPDATE (ORA-01461), and no
   other bind may follow it in the statement (ORA-24816). */
static sword check_long_binds(const FakeHandle* h, ub4 rowoff, ub4 iters) {
  size_t pos = 0;
  char found[128];
  int after_long = 0;
  /* Walks the placeholders in statement order, since the rule concerns their position in the SQL
     and not the order of the bind calls. */
  while (next_placeholder(h->sql, &pos, found, sizeof found)) {
    const FakeBind* b = bind_named(h, found);
    if (!b) continue;
    if (long_data(b, rowoff, iters)) {
      if (starts(h->sql, "MERGE") || starts(h->sql, "update"))
        return fail("ORA-01461: can bind a LONG value only for insert into a LONG column");
      after_long = 1;
    } else if (after_long && b->dty != SQLT_LNG && b->dty != SQLT_LBI) {
      return fail("ORA-24816: Expanded non LONG bind data supplied after actual LONG or LOB column");
    }
  }
  return OCI_SUCCESS;
}

/* The table CHARKEYS has a CHAR(10) key "K" holding 'A' and 'B'. A key bound as CHAR is
   compared blank-padded and matches; bound as VARCHAR2 it is compared without padding
   and never equals the stored 'A         '. Returns the rows the key matches. */
static int charkey_matches(const FakeHandle* h, ub4 row) {
  const char* at = strstr(h->sql, "\"K\"=:");
  char name[64];
  size_t k = 0;
  const FakeBind* b;
  if (!at) return 0;
  /* Skips the five characters "K"=: and arrives at the first character of the placeholder name. */
  for (at += 5; name_char(*at) && k + 1 < sizeof name; ++at) name[k++] = *at;
  name[k] = 0;
  b = bind_named(h, name);
  if (!b || (b->ind && b->ind[row] == -1)) return 0;
  /* Blank-padded comparison: trailing blanks are dropped, so "A" and "A   " both match the stored
     key. */
  if (b->dty == SQLT_AFC) {
    size_t len = b->alen[row];
    const char* v = b->data + row * b->width;
    while (len > 0 && v[len - 1] == ' ') --len;
    return len == 1 && (v[0] == 'A' || v[0] == 'B');
  }
  /* For other bind types every byte counts: "A" does not match, while a value already padded to
     ten bytes does. */
  return b->alen[row] == 10 && (memcmp(b->data + row * b->width, "A         ", 10) == 0 ||
                                memcmp(b->data + row * b->width, "B         ", 10) == 0);
}

static const char* row_message =
    "ORA-12899: value too large for column \"SCOTT\".\"T\".\"NAME\" (actual: 4, maximum: 3)";

/* The declared table an insert writes, with the bind of each of its columns; NULL when the
   statement is no insert into a declared table. */
static const FakeTable* declared_insert(const FakeHandle* h, const FakeBind** binds) {
  int t, c;
  const char* open;
  size_t pos;
  char found[128];
  if (h->stmt_type != 4) return NULL;
  for (t = 0; t < g_ntables; ++t) {
    char quoted[80];
    /* Searched with its quotes, so a table T is not found inside "T2". An insert that names the
       table unquoted is not checked. */
    snprintf(quoted, sizeof quoted, "\"%s\"", g_tables[t].name);
    if (!strstr(h->sql, quoted)) continue;
    open = strchr(h->sql, '(');
    if (!open) return NULL;
    /* The column list names the columns in the order of the placeholders after VALUES. */
    for (c = 0; c < 16; ++c) binds[c] = NULL;
    {
      const char* v = strstr(h->sql, "values");
      const char* p = open + 1;
      int k = 0;
      if (!v) v = strstr(h->sql, "VALUES");
      if (!v) return NULL;
      /* The placeholder search starts at the values keyword, so the n-th placeholder found belongs
         to the n-th column of the list. */
      pos = (size_t)(v - h->sql);
      while (p < v && *p != ')' && k < 16) {
        char name[64];
        int n = 0, j;
        while (*p == ' ' || *p == ',' || *p == '"') ++p;
        while (p[n] && p[n] != '"' && p[n] != ',' && p[n] != ')' && p[n] != ' ' && n < 63) ++n;
        snprintf(name, sizeof name, "%.*s", n, p);
        p += n;
        while (*p == '"' || *p == ' ') ++p;
        /* Pairs by position, which requires every value to be a single placeholder; a literal
           among the values would shift the later columns. */
        if (!next_placeholder(h->sql, &pos, found, sizeof found)) break;
        /* A declared column that the insert does not name keeps a NULL bind, which
           declared_row_error skips. */
        for (j = 0; j < g_tables[t].ncols; ++j)
          if (strcasecmp(g_tables[t].cols[j], name) == 0) binds[j] = bind_named(h, found);
        ++k;
      }
    }
    return &g_tables[t];
  }
  return NULL;
}

/* What Oracle says of one row of an insert into a declared table: ORA-01461 for a LONG
   bind of more than 4000 bytes into a VARCHAR2 column (the statement fails), ORA-12899
   for a text longer than its column (the row fails). 0 when the row is accepted. */
static int declared_row_error(const FakeTable* t, const FakeBind** binds, ub4 row, char* text, size_t size) {
  /* Returns 2 when the whole statement must fail, 1 when only this row fails and 0 when it is
     accepted. The first offending column in declared order decides. */
  int c;
  for (c = 0; c < t->ncols; ++c) {
    const FakeBind* b = binds[c];
    if (!b || (b->ind && b->ind[row] == -1) || strcmp(t->types[c], "VARCHAR2") != 0) continue;
    if (b->dty == SQLT_LNG && b->alen[row] > 4000) {
      snprintf(text, size, "ORA-01461: can bind a LONG value only for insert into a LONG column");
      return 2;
    }
    /* Lengths are compared in bytes: a bound text of 4 bytes in a VARCHAR2(3) column gives
       "actual: 4, maximum: 3". LONG binds are not measured against the width. */
    if ((b->dty == SQLT_CHR || b->dty == SQLT_AFC) && b->alen[row] > (ub4)t->widths[c]) {
      snprintf(text, size,
               "ORA-12899: value too large for column \"SCOTT\".\"%s\".\"%s\" (actual: %u, maximum: %d)",
               t->name, t->cols[c], b->alen[row], t->widths[c]);
      return 1;
    }
  }
  return 0;
}

/* Every element of a LOB bind array is a locator, NULL rows included. */
static sword check_lob_locators(const FakeHandle* h, ub4 rowoff, ub4 iters) {
  int i;
  ub4 r;
  for (i = 0; i < h->nbinds; ++i) {
    const FakeBind* b = &h->binds[i];
    if (b->dty != SQLT_CLOB && b->dty != SQLT_BLOB) continue;
    for (r = rowoff; r < rowoff + iters; ++r)
      if (((FakeLob**)b->data)[r] == NULL) return fail("ORA-22275: invalid LOB locator specified");
  }
  return OCI_SUCCESS;
}

/* The NLS languages the double knows; Oracle refuses any other with ORA-12705. */
static sword check_session_language(const char* sql) {
  static const char* known[] = {"AMERICAN",
                                "ENGLISH",
                                "GERMAN",
                                "FRENCH",
                                "SPANISH",
                                "ITALIAN",
                                "DUTCH",
                                "BRAZILIAN PORTUGUESE",
                                "PORTUGUESE",
                                "SWEDISH",
                                "DANISH",
                                "NORWEGIAN",
                                "FINNISH",
                                "POLISH",
                                "CZECH",
                                "HUNGARIAN",
                                "RUSSIAN",
                                "TURKISH",
                                "GREEK",
                                "JAPANESE",
                                "KOREAN",
                                "SIMPLIFIED CHINESE",
                                "TRADITIONAL CHINESE",
                                NULL};
  const char* at = strstr(sql, "NLS_DATE_LANGUAGE = '");
  char name[64];
  int i, n = 0;
  /* A statement that does not set the language in exactly this spelling and spacing has nothing to
     check here. */
  if (!at) return OCI_SUCCESS;
  at += strlen("NLS_DATE_LANGUAGE = '");
  while (at[n] && at[n] != '\'' && n < 63) ++n;
  snprintf(name, sizeof name, "%.*s", n, at);
  for (i = 0; known[i]; ++i)
    if (strcasecmp(known[i], name) == 0) return OCI_SUCCESS;
  return fail("ORA-12705: Cannot access NLS data files or invalid environment specified");
}

/* An unquoted identifier holds only ASCII letters, digits, "_", "$" and "#": any other byte
   outside quotes and comments is refused (ORA-00911). */
static sword check_unquoted_bytes(const char* sql) {
  size_t i, n = strlen(sql);
  for (i = 0; i < n; ++i) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      /* Stops at the next matching quote. A doubled quote needs no special case: it closes one
         literal and at once opens the next, so its content stays skipped. */
      for (++i; i < n && sql[i] != c; ++i) {
      }
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    if (c & 0x80) return fail("ORA-00911: invalid character");
  }
  return OCI_SUCCESS;
}

EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                            const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
  FakeHandle* h = (FakeHandle*)stmtp;
  ub4 r;
  int i;
  sword bound;
  const FakeBind* columns_bound[16];
  const FakeTable* table;
  fake_log("OCIStmtExecute iters=%u rowoff=%u mode=%u", iters, rowoff, mode);
  g_error[0] = 0;
  h->num_errors = 0;
  /* The server stays gone for each later execution until OCIServerAttach or fakeoci_reset clears
     the flag. */
  if (g_server_dead) return fail("ORA-03114: not connected to ORACLE");
  if (g_fail_next[0]) {
    fail(g_fail_next);
    /* Disarmed before returning, so that a retry of the statement can succeed. */
    g_fail_next[0] = 0;
    g_server_dead = g_fail_next_kills;
    return OCI_ERROR;
  }
  /* The checks from here to the row loop refuse the statement as a whole. They must run before the
     first row is applied, so that such an error leaves g_pending unchanged. */
  if ((bound = check_all_bound(h)) != OCI_SUCCESS) return bound;
  if ((bound = check_unquoted_bytes(h->sql)) != OCI_SUCCESS) return bound;
  if (starts(h->sql, "ALTER SESSION") && (bound = check_session_language(h->sql)) != OCI_SUCCESS)
    return bound;
  if (strstr(h->sql, "dbms_session.sleep")) {
    int waited;
    g_running = 1;
    /* Ends after at least ten seconds (10000 pauses of 1 ms) if no break comes, so a lost
       interrupt cannot hang the tests; the statement then goes on as if it had finished. */
    for (waited = 0; waited < 10000 && !g_break; ++waited) {
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, NULL);
    }
    g_running = 0;
    if (g_break) {
      /* Consumed here, otherwise the next sleeping statement would be cancelled at once. */
      g_break = 0;
      return fail("ORA-01013: user requested cancel of current operation");
    }
  }
  if (h->stmt_type == OCI_STMT_SELECT) {
    /* A query must be executed with zero iterations, as its rows come only from OCIStmtFetch2.
       Other statements need at least one. */
    if (iters != 0) return fail("ORA-24333: zero iteration count");
    h->next_row = 0;
    return OCI_SUCCESS;
  }
  if (iters == 0) return fail("ORA-24333: zero iteration count");
  if ((bound = check_long_binds(h, rowoff, iters)) != OCI_SUCCESS) return bound;
  if ((bound = check_lob_locators(h, rowoff, iters)) != OCI_SUCCESS) return bound;
  table = declared_insert(h, columns_bound);
  if (table)
    for (r = rowoff; r < rowoff + iters; ++r) {
      char text[256];
      /* First pass over all rows, for errors that fail the whole statement. A value that is merely
         too long returns 1 and is left to the row loop. */
      if (declared_row_error(table, columns_bound, r, text, sizeof text) == 2) return fail(text);
    }
  if (strstr(h->sql, "CHARKEYS") && (starts(h->sql, "update") || starts(h->sql, "MERGE"))) {
    h->row_count = 0;
    for (r = rowoff; r < rowoff + iters; ++r) {
      int matched = charkey_matches(h, r);
      if (starts(h->sql, "MERGE")) fake_log("MERGE %s", matched ? "updated" : "inserted");
      /* A MERGE touches one row per key, updated or inserted; an UPDATE counts only matches. For
         the keys A and Z bound as CHAR, MERGE reports 2 and UPDATE reports 1. This branch changes
         no pending or committed counts. */
      h->row_count += starts(h->sql, "MERGE") ? 1 : (ub4)matched;
    }
    return OCI_SUCCESS;
  }
  /* There is a single mark and the savepoint's name is not looked at, so a later savepoint
     replaces an earlier one. */
  if (starts(h->sql, "SAVEPOINT")) g_mark = g_pending;
  if (starts(h->sql, "ROLLBACK TO SAVEPOINT")) g_pending = g_mark;
  h->row_count = 0;
  if (h->stmt_type == 4) {
    /* fakeoci_values therefore shows only the last insert that got this far. */
    g_values[0] = 0;
    for (r = rowoff; r < rowoff + iters; ++r) {
      char text[256];
      /* Leaves text empty for a good row. An error from the declared column types takes precedence
         over the "FAIL" marker. */
      if (!(table && declared_row_error(table, columns_bound, r, text, sizeof text)))
        snprintf(text, sizeof text, "%s", row_fails(h, r) ? row_message : "");
      if (text[0]) {
        /* Without batch mode the insert ends at this row. If the third of five rows fails, two
           rows stay pending, row_count is 2 and the last two are not tried; nothing is committed,
           because the return skips the commit below. */
        if (!(mode & OCI_BATCH_ERRORS)) return fail(text);
        /* Failures beyond the 1024 slots are not recorded, yet their rows are still left out. */
        if (h->num_errors < 1024) {
          g_row_errors[h->num_errors].offset = r;
          snprintf(g_row_errors[h->num_errors].text, sizeof g_row_errors[0].text, "%s", text);
          ++h->num_errors;
        }
        continue;
      }
      for (i = 0; i < h->nbinds; ++i) append_value(&h->binds[i], r);
      strcat(g_values, ";");
      ++g_pending;
      ++h->row_count;
    }
    /* Rows failed: the execution does not commit, and reports it either as an error or,
       as an OCI client does, as a success whose row errors are read afterwards. */
    if (h->num_errors > 0) {
      /* Either return skips the commit, even with OCI_COMMIT_ON_SUCCESS set: the good rows remain
         pending and the caller has to commit or roll back. */
      if (g_batch_errors_succeed) return OCI_SUCCESS_WITH_INFO;
      return fail("ORA-24381: error(s) in array DML");
    }
  }
  /* Commits whatever is pending, including rows from earlier executions, and applies to other
     statements than inserts too. */
  if (mode & OCI_COMMIT_ON_SUCCESS) {
    g_committed += g_pending;
    g_pending = 0;
  }
  return OCI_SUCCESS;
}

/* Failed rows are numbered from 0 and columns from 1. Both results point into static storage, so
   the caller has nothing to free. */
EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
  if (htype == OCI_HTYPE_ERROR) {
    /* the error of the pos-th failed row (from 0) of the last batch error execution */
    if (pos >= 1024) return fail("ORA-24334: no descriptor for this position");
    *parmdpp = &g_row_errors[pos];
    return OCI_SUCCESS;
  }
  if (pos < 1 || pos > 5) return fail("ORA-24334: no descriptor for this position");
  *parmdpp = (void*)&columns[pos - 1];
  return OCI_SUCCESS;
}

EXPORT sword OCIDefineByPos2(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep,
                             sb8 value_sz, ub2 dty, void* indp, ub4* rlenp, ub2* rcodep, ub4 mode) {
  FakeHandle* h = (FakeHandle*)stmtp;
  FakeDefine* d;
  if (position < 1 || position > 5) return fail("ORA-24334: no descriptor for this position");
  /* Defining a position again overwrites its earlier buffers. */
  d = &h->defines[position - 1];
  d->data = (char*)valuep;
  d->width = value_sz;
  d->dty = dty;
  d->ind = (sb2*)indp;
  d->rlen = rlenp;
  fake_log("OCIDefineByPos2 %u dty=%u width=%lld", position, dty, (long long)value_sz);
  *defnpp = (OCIDefine*)d;
  return OCI_SUCCESS;
}

EXPORT sword OCIStmtFetch2(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 fetchOffset,
                           ub4 mode) {
  FakeHandle* h = (FakeHandle*)stmthp;
  ub4 k = 0;
  int c;
  fake_log("OCIStmtFetch2 nrows=%u", nrows);
  /* k counts the rows of this fetch and restarts at the front of the caller's arrays, while
     next_row continues through the fixed rows across fetches. */
  for (; k < nrows && h->next_row < 3; ++k, ++h->next_row) {
    for (c = 0; c < 5; ++c) {
      FakeDefine* d = &h->defines[c];
      const char* v = rows[h->next_row][c];
      d->ind[k] = v ? 0 : -1;
      /* For a NULL only the indicator is written; the buffer and the length keep what an earlier
         fetch left there. */
      if (!v) continue;
      if (d->dty == SQLT_DAT) {
        int y, mo, da, ho, mi, se;
        unsigned char* p = (unsigned char*)d->data + k * d->width;
        sscanf(v, "%d-%d-%d %d:%d:%d", &y, &mo, &da, &ho, &mi, &se);
        /* Oracle's seven-byte DATE: century and year are stored plus 100, and hour, minute and
           second plus 1. 2024-02-29 13:14:15 becomes 120, 124, 2, 29, 14, 15, 16. */
        p[0] = (unsigned char)(y / 100 + 100);
        p[1] = (unsigned char)(y % 100 + 100);
        p[2] = (unsigned char)mo;
        p[3] = (unsigned char)da;
        p[4] = (unsigned char)(ho + 1);
        p[5] = (unsigned char)(mi + 1);
        p[6] = (unsigned char)(se + 1);
        d->rlen[k] = 7;
      } else if (d->dty == SQLT_CLOB) {
        /* The caller must have allocated a locator for each row beforehand; the fetch fills it and
           does not create one. */
        FakeLob* lob = ((FakeLob**)d->data)[k];
        set_lob(lob, v, strlen(v));
        lob->form = g_nclob ? SQLCS_NCHAR : SQLCS_IMPLICIT;
      } else {
        /* Numbers are delivered as text as well. The width must leave room for the terminator that
           snprintf adds, which the reported length does not count. */
        snprintf(d->data + k * d->width, (size_t)d->width, "%s", v);
        d->rlen[k] = (ub4)strlen(v);
      }
    }
  }
  h->rows_fetched = k;
  /* OCI_NO_DATA can come together with rows: a fetch of 10 delivers 3 and returns it, so the
     caller must read the rows fetched attribute before it stops. A fetch of exactly 3 succeeds,
     and the next one delivers 0. */
  return k < nrows ? OCI_NO_DATA : OCI_SUCCESS;
}

EXPORT sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* lenp) {
  *lenp = ((FakeLob*)locp)->len;
  return OCI_SUCCESS;
}

EXPORT sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                         oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece, void* ctxp,
                         void* cbfp, ub2 csid, ub1 csfrm) {
  const char* text = ((FakeLob*)locp)->text;
  size_t n = ((FakeLob*)locp)->len;
  if (offset != 1) return fail("ORA-22923: amount of data specified in streaming LOB write is 0");
  /* The caller has to ask for the form the LOB was filled with, so reading an NCLOB column as an
     ordinary CLOB fails here. */
  if (csfrm != ((FakeLob*)locp)->form) return fail("ORA-24806: LOB form mismatch");
  /* A buffer that is too small receives only the beginning, and byte_amtp reports what was copied.
     No terminator is added. */
  if (n > bufl) n = (size_t)bufl;
  memcpy(bufp, text, n);
  *byte_amtp = n;
  return OCI_SUCCESS;
}
