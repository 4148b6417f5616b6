-- Oracle compatibility layer for a PostgreSQL 15 database with orafce, so that
-- the Oracle SQL Quillmet emits runs unchanged: Oracle's column types, DUAL
-- with SYSDATE, SYS_CONTEXT, TO_TIMESTAMP_TZ and the catalog views the
-- dictionary reads, all in schema "sys". Sessions use
--   search_path = <user schema>, sys, oracle, pg_catalog, public
-- so that these objects and orafce's (oracle.date, varchar2, to_date...) win
-- over PostgreSQL's own. Run once per database by a superuser (types made
-- from internal functions need one), after CREATE EXTENSION orafce.
\set ON_ERROR_STOP on

CREATE EXTENSION IF NOT EXISTS orafce;
CREATE SCHEMA IF NOT EXISTS sys;
GRANT USAGE ON SCHEMA sys TO PUBLIC;
SET search_path = sys, oracle, pg_catalog, public;

-- ---------------------------------------------------------------------------
-- NUMBER: numeric's storage, input/output and type modifiers under Oracle's
-- name, with its own btree operator class so that keys and indexes work.
-- ---------------------------------------------------------------------------
CREATE TYPE sys.number;
CREATE FUNCTION sys.number_in(cstring, oid, integer) RETURNS sys.number
  AS 'numeric_in' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_out(sys.number) RETURNS cstring
  AS 'numeric_out' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_recv(internal, oid, integer) RETURNS sys.number
  AS 'numeric_recv' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_send(sys.number) RETURNS bytea
  AS 'numeric_send' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_typmod_in(cstring[]) RETURNS integer
  AS 'numerictypmodin' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_typmod_out(integer) RETURNS cstring
  AS 'numerictypmodout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE TYPE sys.number (
  INPUT = sys.number_in, OUTPUT = sys.number_out,
  RECEIVE = sys.number_recv, SEND = sys.number_send,
  TYPMOD_IN = sys.number_typmod_in, TYPMOD_OUT = sys.number_typmod_out,
  INTERNALLENGTH = VARIABLE, ALIGNMENT = int4, STORAGE = main, CATEGORY = 'N'
);
-- NUMBER(p,s) rounds and checks like numeric(p,s).
CREATE FUNCTION sys.number(sys.number, integer) RETURNS sys.number
  AS 'numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE CAST (sys.number AS sys.number) WITH FUNCTION sys.number(sys.number, integer) AS IMPLICIT;
-- Arithmetic and functions work through numeric; values flow back on assignment.
CREATE CAST (sys.number AS numeric) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (numeric AS sys.number) WITHOUT FUNCTION AS ASSIGNMENT;
CREATE FUNCTION sys.number_from_int2(smallint) RETURNS sys.number AS 'int2_numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_from_int4(integer) RETURNS sys.number AS 'int4_numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_from_int8(bigint) RETURNS sys.number AS 'int8_numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_from_float4(real) RETURNS sys.number AS 'float4_numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_from_float8(double precision) RETURNS sys.number AS 'float8_numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_to_int4(sys.number) RETURNS integer AS 'numeric_int4' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_to_int8(sys.number) RETURNS bigint AS 'numeric_int8' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_to_float8(sys.number) RETURNS double precision AS 'numeric_float8' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE CAST (smallint AS sys.number) WITH FUNCTION sys.number_from_int2(smallint) AS ASSIGNMENT;
CREATE CAST (integer AS sys.number) WITH FUNCTION sys.number_from_int4(integer) AS ASSIGNMENT;
CREATE CAST (bigint AS sys.number) WITH FUNCTION sys.number_from_int8(bigint) AS ASSIGNMENT;
CREATE CAST (real AS sys.number) WITH FUNCTION sys.number_from_float4(real) AS ASSIGNMENT;
CREATE CAST (double precision AS sys.number) WITH FUNCTION sys.number_from_float8(double precision) AS ASSIGNMENT;
CREATE CAST (sys.number AS integer) WITH FUNCTION sys.number_to_int4(sys.number) AS ASSIGNMENT;
CREATE CAST (sys.number AS bigint) WITH FUNCTION sys.number_to_int8(sys.number) AS ASSIGNMENT;
CREATE CAST (sys.number AS double precision) WITH FUNCTION sys.number_to_float8(sys.number) AS ASSIGNMENT;
-- Oracle converts texts to numbers where a number is expected.
CREATE FUNCTION sys.number_from_text(text) RETURNS sys.number
  AS $$ SELECT pg_catalog.numeric_in(pg_catalog.textout(pg_catalog.btrim($1)), 0, -1)::sys.number $$
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE;
CREATE CAST (text AS sys.number) WITH FUNCTION sys.number_from_text(text) AS ASSIGNMENT;
CREATE CAST (oracle.varchar2 AS sys.number) WITH INOUT AS ASSIGNMENT;
CREATE CAST (character varying AS sys.number) WITH INOUT AS ASSIGNMENT;

CREATE FUNCTION sys.number_eq(sys.number, sys.number) RETURNS boolean AS 'numeric_eq' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_ne(sys.number, sys.number) RETURNS boolean AS 'numeric_ne' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_lt(sys.number, sys.number) RETURNS boolean AS 'numeric_lt' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_le(sys.number, sys.number) RETURNS boolean AS 'numeric_le' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_gt(sys.number, sys.number) RETURNS boolean AS 'numeric_gt' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_ge(sys.number, sys.number) RETURNS boolean AS 'numeric_ge' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_cmp(sys.number, sys.number) RETURNS integer AS 'numeric_cmp' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.number_hash(sys.number) RETURNS integer AS 'hash_numeric' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE OPERATOR sys.= (LEFTARG = sys.number, RIGHTARG = sys.number, FUNCTION = sys.number_eq,
  COMMUTATOR = OPERATOR(sys.=), NEGATOR = OPERATOR(sys.<>), RESTRICT = eqsel, JOIN = eqjoinsel, HASHES, MERGES);
CREATE OPERATOR sys.<> (LEFTARG = sys.number, RIGHTARG = sys.number, FUNCTION = sys.number_ne,
  COMMUTATOR = OPERATOR(sys.<>), NEGATOR = OPERATOR(sys.=), RESTRICT = neqsel, JOIN = neqjoinsel);
CREATE OPERATOR sys.< (LEFTARG = sys.number, RIGHTARG = sys.number, FUNCTION = sys.number_lt,
  COMMUTATOR = OPERATOR(sys.>), NEGATOR = OPERATOR(sys.>=), RESTRICT = scalarltsel, JOIN = scalarltjoinsel);
CREATE OPERATOR sys.<= (LEFTARG = sys.number, RIGHTARG = sys.number, FUNCTION = sys.number_le,
  COMMUTATOR = OPERATOR(sys.>=), NEGATOR = OPERATOR(sys.>), RESTRICT = scalarlesel, JOIN = scalarlejoinsel);
CREATE OPERATOR sys.> (LEFTARG = sys.number, RIGHTARG = sys.number, FUNCTION = sys.number_gt,
  COMMUTATOR = OPERATOR(sys.<), NEGATOR = OPERATOR(sys.<=), RESTRICT = scalargtsel, JOIN = scalargtjoinsel);
CREATE OPERATOR sys.>= (LEFTARG = sys.number, RIGHTARG = sys.number, FUNCTION = sys.number_ge,
  COMMUTATOR = OPERATOR(sys.<=), NEGATOR = OPERATOR(sys.<), RESTRICT = scalargesel, JOIN = scalargejoinsel);
CREATE OPERATOR CLASS sys.number_ops DEFAULT FOR TYPE sys.number USING btree AS
  OPERATOR 1 sys.<, OPERATOR 2 sys.<=, OPERATOR 3 sys.=, OPERATOR 4 sys.>=, OPERATOR 5 sys.>,
  FUNCTION 1 sys.number_cmp(sys.number, sys.number);
CREATE OPERATOR CLASS sys.number_hash_ops DEFAULT FOR TYPE sys.number USING hash AS
  OPERATOR 1 sys.=, FUNCTION 1 sys.number_hash(sys.number);

-- ---------------------------------------------------------------------------
-- CLOB (text's functions), BLOB and RAW (bytea's functions), and the types
-- that are another type under Oracle's name.
-- ---------------------------------------------------------------------------
CREATE TYPE sys.clob;
CREATE FUNCTION sys.clob_in(cstring) RETURNS sys.clob AS 'textin' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.clob_out(sys.clob) RETURNS cstring AS 'textout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.clob_recv(internal) RETURNS sys.clob AS 'textrecv' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.clob_send(sys.clob) RETURNS bytea AS 'textsend' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE TYPE sys.clob (INPUT = sys.clob_in, OUTPUT = sys.clob_out, RECEIVE = sys.clob_recv, SEND = sys.clob_send,
  INTERNALLENGTH = VARIABLE, ALIGNMENT = int4, STORAGE = extended, CATEGORY = 'S', COLLATABLE = true);
CREATE CAST (sys.clob AS text) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (text AS sys.clob) WITHOUT FUNCTION AS ASSIGNMENT;
CREATE CAST (character varying AS sys.clob) WITHOUT FUNCTION AS ASSIGNMENT;
CREATE CAST (oracle.varchar2 AS sys.clob) WITHOUT FUNCTION AS ASSIGNMENT;
CREATE CAST (oracle.nvarchar2 AS sys.clob) WITHOUT FUNCTION AS ASSIGNMENT;
CREATE DOMAIN sys.nclob AS sys.clob;
-- TO_CLOB of a text: long literals are joined from TO_CLOB pieces of at most 4000 bytes.
CREATE FUNCTION sys.to_clob(text) RETURNS sys.clob AS $$ SELECT $1::sys.clob $$
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE;

CREATE TYPE sys.blob;
CREATE FUNCTION sys.blob_in(cstring) RETURNS sys.blob AS 'byteain' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.blob_out(sys.blob) RETURNS cstring AS 'byteaout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.blob_recv(internal) RETURNS sys.blob AS 'bytearecv' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.blob_send(sys.blob) RETURNS bytea AS 'byteasend' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE TYPE sys.blob (INPUT = sys.blob_in, OUTPUT = sys.blob_out, RECEIVE = sys.blob_recv, SEND = sys.blob_send,
  INTERNALLENGTH = VARIABLE, ALIGNMENT = int4, STORAGE = extended, CATEGORY = 'U');
CREATE CAST (sys.blob AS bytea) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (bytea AS sys.blob) WITHOUT FUNCTION AS ASSIGNMENT;

-- RAW(n): the length is recorded (as for varchar) and not enforced.
CREATE TYPE sys.raw;
CREATE FUNCTION sys.raw_in(cstring) RETURNS sys.raw AS 'byteain' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.raw_out(sys.raw) RETURNS cstring AS 'byteaout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.raw_recv(internal) RETURNS sys.raw AS 'bytearecv' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.raw_send(sys.raw) RETURNS bytea AS 'byteasend' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.raw_typmod_in(cstring[]) RETURNS integer AS 'varchartypmodin' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.raw_typmod_out(integer) RETURNS cstring AS 'varchartypmodout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE TYPE sys.raw (INPUT = sys.raw_in, OUTPUT = sys.raw_out, RECEIVE = sys.raw_recv, SEND = sys.raw_send,
  TYPMOD_IN = sys.raw_typmod_in, TYPMOD_OUT = sys.raw_typmod_out,
  INTERNALLENGTH = VARIABLE, ALIGNMENT = int4, STORAGE = extended, CATEGORY = 'U');
CREATE CAST (sys.raw AS bytea) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (bytea AS sys.raw) WITHOUT FUNCTION AS ASSIGNMENT;

CREATE DOMAIN sys.binary_double AS double precision;
CREATE DOMAIN sys.binary_float AS real;
CREATE DOMAIN sys.long AS sys.clob;

-- ---------------------------------------------------------------------------
-- DUAL with SYSDATE, SYS_CONTEXT, TO_TIMESTAMP_TZ
-- ---------------------------------------------------------------------------
CREATE VIEW sys.dual AS SELECT 'X'::oracle.varchar2(1) AS dummy, oracle.sysdate() AS sysdate;

CREATE FUNCTION sys.sys_context(namespace text, parameter text) RETURNS oracle.varchar2
  LANGUAGE sql STABLE AS $$
  SELECT (CASE upper(parameter)
    WHEN 'CURRENT_SCHEMA' THEN current_schema()::text
    WHEN 'CURRENT_USER' THEN current_user::text
    WHEN 'SESSION_USER' THEN session_user::text
    WHEN 'DB_NAME' THEN current_database()::text
    WHEN 'INSTANCE_NAME' THEN current_database()::text
    WHEN 'SERVER_HOST' THEN coalesce(host(inet_server_addr()), 'localhost')
    ELSE NULL END)::oracle.varchar2
  WHERE upper(namespace) = 'USERENV' $$;

-- FROM_TZ: a wall-clock timestamp read in the given zone; "+hh:mi" is an offset east of UTC.
CREATE FUNCTION sys.from_tz(timestamp without time zone, text) RETURNS timestamp with time zone AS $$
  SELECT CASE WHEN $2 ~ '^[+-][0-9]{1,2}:[0-9]{2}$' THEN $1 AT TIME ZONE $2::interval ELSE $1 AT TIME ZONE $2 END
$$ LANGUAGE sql STABLE STRICT;
-- TO_TIMESTAMP gives a zoned value here: its wall clock in the session's zone is the one meant.
CREATE FUNCTION sys.from_tz(timestamp with time zone, text) RETURNS timestamp with time zone AS $$
  SELECT sys.from_tz($1::timestamp without time zone, $2)
$$ LANGUAGE sql STABLE STRICT;
CREATE FUNCTION sys.to_timestamp_tz(text, text) RETURNS timestamp with time zone
  AS $$ SELECT pg_catalog.to_timestamp($1, $2) $$ LANGUAGE sql STABLE STRICT;
CREATE FUNCTION sys.to_timestamp_tz(text) RETURNS timestamp with time zone
  AS $$ SELECT $1::timestamp with time zone $$ LANGUAGE sql STABLE STRICT;

-- Oracle's string-to-date conversion rules where the server's own to_timestamp is
-- stricter (letter case and punctuation are already free there): a month element reads
-- a number, an abbreviation or a full name whichever of MM, MON and MONTH the mask says,
-- RR and RRRR read years as YY and YYYY do, and FF reads up to six digits. A mask with
-- FX is taken exactly. Full
-- month names in the text become their abbreviations and MONTH in the mask MON, so that
-- MON reads both; MM reads a name when the text holds one. Plain SQL, so that the
-- planner inlines them into the statement.
CREATE FUNCTION sys.oracle_date_text(text, text) RETURNS text AS $$
  SELECT CASE WHEN $2 ~* 'FX' THEN $1 ELSE regexp_replace($1,
    '\m(jan(?=uary)|feb(?=ruary)|mar(?=ch)|apr(?=il)|jun(?=e)|jul(?=y)|aug(?=ust)|sep(?=tember)|oct(?=ober)|nov(?=ember)|dec(?=ember))[a-z]+\M',
    '\1', 'gi') END
$$ LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.oracle_date_mask_names(text) RETURNS text AS $$
  SELECT regexp_replace(regexp_replace(regexp_replace(regexp_replace($1, 'MONTH', 'MON', 'gi'), 'RRRR', 'YYYY', 'gi'),
    'RR', 'YY', 'gi'), 'FF(?![1-9])', 'FF6', 'gi')
$$ LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION sys.oracle_date_mask(text, text) RETURNS text AS $$
  SELECT CASE WHEN $2 ~* 'FX' THEN $2
    WHEN $1 ~* '\m(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)'
      THEN regexp_replace(sys.oracle_date_mask_names($2), '(?<![Mm])[Mm][Mm](?![Mm])', 'MON', 'g')
    ELSE sys.oracle_date_mask_names($2) END
$$ LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE;

-- TO_DATE with orafce's results, but inlined into the statement that calls it: orafce's
-- wrapper is declared IMMUTABLE around the STABLE to_timestamp, which keeps the planner from
-- inlining it, so the server ran it as a function call per row. The three-argument forms
-- take Oracle's 'NLS_DATE_LANGUAGE=...' argument; month and day names are English here
-- whatever it says (the language the product sets by default, AMERICAN).
CREATE FUNCTION sys.to_date(text, text) RETURNS oracle.date
  AS $$ SELECT pg_catalog.to_timestamp(sys.oracle_date_text($1, $2), sys.oracle_date_mask($1, $2))::timestamp(0) without time zone::oracle.date $$
  LANGUAGE sql STABLE PARALLEL SAFE;
CREATE FUNCTION sys.to_date(text, text, text) RETURNS oracle.date
  AS $$ SELECT pg_catalog.to_timestamp(sys.oracle_date_text($1, $2), sys.oracle_date_mask($1, $2))::timestamp(0) without time zone::oracle.date $$
  LANGUAGE sql STABLE PARALLEL SAFE;
CREATE FUNCTION sys.to_timestamp(text, text, text) RETURNS timestamp without time zone
  AS $$ SELECT pg_catalog.to_timestamp(sys.oracle_date_text($1, $2), sys.oracle_date_mask($1, $2))::timestamp without time zone $$
  LANGUAGE sql STABLE PARALLEL SAFE;

-- ---------------------------------------------------------------------------
-- Catalog views with Oracle's names, columns and type names. A schema plays
-- the part of an Oracle user; USER_* views show the current user's objects.
-- ---------------------------------------------------------------------------
CREATE FUNCTION sys.oracle_type_name(t oid, typmod integer) RETURNS text
  LANGUAGE sql STABLE AS $$
  SELECT CASE
    WHEN n.nspname = 'sys' AND ty.typname IN ('number', 'clob', 'nclob', 'blob', 'raw', 'binary_double',
                                              'binary_float', 'long') THEN upper(ty.typname)
    WHEN n.nspname = 'oracle' AND ty.typname IN ('varchar2', 'nvarchar2', 'date') THEN upper(ty.typname)
    WHEN ty.oid = 'numeric'::regtype OR ty.oid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype) THEN 'NUMBER'
    WHEN ty.oid = 'float8'::regtype THEN 'FLOAT'
    WHEN ty.oid = 'float4'::regtype THEN 'BINARY_FLOAT'
    WHEN ty.oid IN ('varchar'::regtype, 'text'::regtype) THEN 'VARCHAR2'
    WHEN ty.oid = 'bpchar'::regtype THEN 'CHAR'
    WHEN ty.oid = 'date'::regtype THEN 'DATE'
    WHEN ty.oid = 'timestamp'::regtype THEN 'TIMESTAMP(' || CASE WHEN typmod < 0 THEN 6 ELSE typmod END || ')'
    WHEN ty.oid = 'timestamptz'::regtype
      THEN 'TIMESTAMP(' || CASE WHEN typmod < 0 THEN 6 ELSE typmod END || ') WITH TIME ZONE'
    WHEN ty.oid = 'bytea'::regtype THEN 'BLOB'
    ELSE upper(format_type(ty.oid, NULL)) END
  FROM pg_type ty JOIN pg_namespace n ON n.oid = ty.typnamespace WHERE ty.oid = t $$;

CREATE VIEW sys.all_users AS
  SELECT n.nspname::oracle.varchar2(128) AS username, n.oid::integer AS user_id, NULL::oracle.date AS created
  FROM pg_namespace n
  WHERE n.nspname !~ '^pg_' AND n.nspname NOT IN ('information_schema', 'public', 'oracle')
    AND NOT EXISTS (SELECT 1 FROM pg_depend dep WHERE dep.classid = 'pg_namespace'::regclass
                    AND dep.objid = n.oid AND dep.deptype = 'e');

CREATE VIEW sys.all_tables AS
  SELECT n.nspname::oracle.varchar2(128) AS owner, c.relname::oracle.varchar2(128) AS table_name,
         NULL::oracle.varchar2(30) AS tablespace_name
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE c.relkind IN ('r', 'p') AND n.nspname !~ '^pg_' AND n.nspname <> 'information_schema';

CREATE VIEW sys.all_views AS
  SELECT n.nspname::oracle.varchar2(128) AS owner, c.relname::oracle.varchar2(128) AS view_name,
         pg_get_viewdef(c.oid)::sys.clob AS text
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE c.relkind IN ('v', 'm') AND n.nspname !~ '^pg_' AND n.nspname <> 'information_schema';

CREATE VIEW sys.all_tab_columns AS
  SELECT n.nspname::oracle.varchar2(128) AS owner,
         c.relname::oracle.varchar2(128) AS table_name,
         a.attname::oracle.varchar2(128) AS column_name,
         sys.oracle_type_name(a.atttypid, a.atttypmod)::oracle.varchar2(128) AS data_type,
         (CASE
            WHEN bt.oid IN ('numeric'::regtype) OR sys.oracle_type_name(a.atttypid, -1) = 'NUMBER' THEN 22
            WHEN sys.oracle_type_name(a.atttypid, -1) IN ('VARCHAR2', 'NVARCHAR2', 'CHAR', 'RAW')
              THEN CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 4000 END
            WHEN sys.oracle_type_name(a.atttypid, -1) = 'DATE' THEN 7
            WHEN sys.oracle_type_name(a.atttypid, -1) IN ('CLOB', 'NCLOB', 'BLOB') THEN 4000
            ELSE GREATEST(a.attlen, 0) END)::sys.number AS data_length,
         (CASE
            WHEN bt.oid = 'numeric'::regtype AND a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535
            WHEN a.atttypid = 'float8'::regtype THEN 126
            ELSE NULL END)::sys.number AS data_precision,
         (CASE
            WHEN bt.oid = 'numeric'::regtype AND a.atttypmod >= 4 THEN (((a.atttypmod - 4) & 2047) # 1024) - 1024
            WHEN a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype) THEN 0
            WHEN a.atttypid IN ('timestamp'::regtype, 'timestamptz'::regtype)
              THEN CASE WHEN a.atttypmod < 0 THEN 6 ELSE a.atttypmod END
            ELSE NULL END)::sys.number AS data_scale,
         (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::oracle.varchar2(1) AS nullable,
         (row_number() OVER (PARTITION BY c.oid ORDER BY a.attnum))::sys.number AS column_id,
         pg_get_expr(d.adbin, d.adrelid)::sys.long AS data_default,
         (CASE WHEN sys.oracle_type_name(a.atttypid, -1) IN ('VARCHAR2', 'NVARCHAR2', 'CHAR')
               THEN CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 4000 END
               ELSE 0 END)::sys.number AS char_length,
         (CASE WHEN sys.oracle_type_name(a.atttypid, -1) IN ('VARCHAR2', 'NVARCHAR2', 'CHAR') THEN 'C'
               ELSE NULL END)::oracle.varchar2(1) AS char_used
  FROM pg_attribute a
  JOIN pg_class c ON c.oid = a.attrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace
  JOIN pg_type t ON t.oid = a.atttypid
  LEFT JOIN pg_type bt ON bt.oid = CASE WHEN t.typname = 'number' THEN 'numeric'::regtype ELSE t.oid END
  LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
  WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
    AND n.nspname !~ '^pg_' AND n.nspname <> 'information_schema';

CREATE VIEW sys.all_constraints AS
  SELECT n.nspname::oracle.varchar2(128) AS owner,
         con.conname::oracle.varchar2(128) AS constraint_name,
         (CASE con.contype WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' WHEN 'f' THEN 'R' WHEN 'c' THEN 'C' ELSE upper(con.contype::text) END)::oracle.varchar2(1) AS constraint_type,
         c.relname::oracle.varchar2(128) AS table_name,
         ic.relname::oracle.varchar2(128) AS index_name,
         'ENABLED'::oracle.varchar2(8) AS status
  FROM pg_constraint con
  JOIN pg_class c ON c.oid = con.conrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace
  LEFT JOIN pg_class ic ON ic.oid = con.conindid
  WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema';

CREATE VIEW sys.all_cons_columns AS
  SELECT n.nspname::oracle.varchar2(128) AS owner,
         con.conname::oracle.varchar2(128) AS constraint_name,
         c.relname::oracle.varchar2(128) AS table_name,
         a.attname::oracle.varchar2(128) AS column_name,
         k.position::sys.number AS position
  FROM pg_constraint con
  JOIN pg_class c ON c.oid = con.conrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace
  CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS k(attnum, position)
  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum
  WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema';

CREATE VIEW sys.all_indexes AS
  SELECT n.nspname::oracle.varchar2(128) AS owner,
         ic.relname::oracle.varchar2(128) AS index_name,
         'NORMAL'::oracle.varchar2(27) AS index_type,
         tn.nspname::oracle.varchar2(128) AS table_owner,
         tc.relname::oracle.varchar2(128) AS table_name,
         'TABLE'::oracle.varchar2(11) AS table_type,
         (CASE WHEN i.indisunique THEN 'UNIQUE' ELSE 'NONUNIQUE' END)::oracle.varchar2(9) AS uniqueness,
         ic.relowner AS owner_oid
  FROM pg_index i
  JOIN pg_class ic ON ic.oid = i.indexrelid
  JOIN pg_namespace n ON n.oid = ic.relnamespace
  JOIN pg_class tc ON tc.oid = i.indrelid
  JOIN pg_namespace tn ON tn.oid = tc.relnamespace
  WHERE tn.nspname !~ '^pg_' AND tn.nspname <> 'information_schema';

CREATE VIEW sys.all_ind_columns AS
  SELECT n.nspname::oracle.varchar2(128) AS index_owner,
         ic.relname::oracle.varchar2(128) AS index_name,
         tn.nspname::oracle.varchar2(128) AS table_owner,
         tc.relname::oracle.varchar2(128) AS table_name,
         (CASE WHEN k.attnum > 0 THEN a.attname::text
               ELSE pg_get_indexdef(i.indexrelid, k.position::integer, true) END)::oracle.varchar2(4000) AS column_name,
         k.position::sys.number AS column_position,
         (CASE WHEN (i.indoption[k.position - 1] & 1) = 1 THEN 'DESC' ELSE 'ASC' END)::oracle.varchar2(4) AS descend,
         ic.relowner AS owner_oid
  FROM pg_index i
  JOIN pg_class ic ON ic.oid = i.indexrelid
  JOIN pg_namespace n ON n.oid = ic.relnamespace
  JOIN pg_class tc ON tc.oid = i.indrelid
  JOIN pg_namespace tn ON tn.oid = tc.relnamespace
  CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, position)
  LEFT JOIN pg_attribute a ON a.attrelid = tc.oid AND a.attnum = k.attnum
  WHERE k.position <= i.indnkeyatts AND tn.nspname !~ '^pg_' AND tn.nspname <> 'information_schema';

CREATE VIEW sys.user_indexes AS
  SELECT index_name, index_type, table_owner, table_name, table_type, uniqueness
  FROM sys.all_indexes WHERE owner_oid = (SELECT oid FROM pg_roles WHERE rolname = current_user);

CREATE VIEW sys.user_ind_columns AS
  SELECT index_name, table_name, column_name, column_position, descend
  FROM sys.all_ind_columns WHERE owner_oid = (SELECT oid FROM pg_roles WHERE rolname = current_user);

CREATE VIEW sys.user_tables AS
  SELECT table_name, tablespace_name FROM sys.all_tables WHERE owner = current_schema()::text;
CREATE VIEW sys.user_views AS
  SELECT view_name, text FROM sys.all_views WHERE owner = current_schema()::text;
CREATE VIEW sys.user_tab_columns AS
  SELECT table_name, column_name, data_type, data_length, data_precision, data_scale, nullable, column_id,
         data_default, char_length, char_used
  FROM sys.all_tab_columns WHERE owner = current_schema()::text;

GRANT SELECT ON ALL TABLES IN SCHEMA sys TO PUBLIC;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA sys TO PUBLIC;
