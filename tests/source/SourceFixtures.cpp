// The package builder of the workbook tests, shared with the reader tests here.
#include "source/workbook/XlsxBuilder.cpp"
