-- The table of the folder example (monthly.xln loads every workbook of the
-- folder monthly/ into it). Names in double quotes and capitals, as in
-- orders.sql.
create table "DEMO_SALES" (
  "RECEIPT_NO"  number(9)    not null,
  "SALE_DATE"   date         not null,
  "REGION"      varchar2(10),
  "PRODUCT"     varchar2(10),
  "DESCRIPTION" varchar2(80),
  "QUANTITY"    number(6),
  "UNIT_PRICE"  number(10,2)
);
