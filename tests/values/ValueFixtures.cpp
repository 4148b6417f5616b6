// The workbook writers of the reader tests and the program runner of the command-line
// tests, shared with the value tests here.
#include "app/AppFixtures.cpp"
#include "dbwrite/SqlPlusScriptCheck.cpp"
#include "source/workbook/xls_writer.cpp"
