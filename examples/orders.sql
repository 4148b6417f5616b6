-- The table of the orders example (orders.xlf loads orders.xlsx into it).
-- Names are written in double quotes and in capitals, which is what Oracle
-- makes of unquoted names; the Oracle-compatible development database
-- (scripts/testdb.sh) then finds the same table.
create table "DEMO_ORDERS" (
  "ORDER_ID"      number(10)   not null,
  "CUSTOMER_CODE" varchar2(10) not null,
  "ORDER_DATE"    date         not null,
  "SHIP_DATE"     date,
  "AMOUNT"        number(12,2),
  "CURRENCY"      char(3),
  "STATUS"        varchar2(12),
  constraint "DEMO_ORDERS_PK" primary key ("ORDER_ID")
);
