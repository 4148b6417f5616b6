-- The table of the customers example (customers.xlf upserts customers.xlsx
-- into it on the key CUSTOMER_CODE). Names in double quotes and capitals, as
-- in orders.sql. The name columns leave room for accented letters, which take
-- two bytes in an Oracle database with the AL32UTF8 character set.
create table "DEMO_CUSTOMERS" (
  "CUSTOMER_CODE" varchar2(10)  not null,
  "NAME"          varchar2(120) not null,
  "CITY"          varchar2(60),
  "COUNTRY"       char(2),
  "EMAIL"         varchar2(120),
  constraint "DEMO_CUSTOMERS_PK" primary key ("CUSTOMER_CODE")
);
