# Checks quillmet-dump's command line: --help, wrong usage, and the counts of
# --count on a small workbook written here (two sheets; shared, inline, number
# and styled blank cells). Run as: cmake -DDUMP=<tool> -DWORK=<dir> -P dump_test.cmake
cmake_minimum_required(VERSION 3.25)

function(expect what got want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}: expected\n[${want}]\ngot\n[${got}]")
  endif()
endfunction()

execute_process(COMMAND ${DUMP} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("--help status" "${rc}" "0")
string(FIND "${out}" "usage: quillmet-dump" at)
expect("--help prints the usage on standard output" "${at}" "0")
string(FIND "${out}" ".xlsb" at)
if(at EQUAL -1)
  message(FATAL_ERROR "--help does not list .xlsb:\n${out}")
endif()

execute_process(COMMAND ${DUMP} --bogus book.xlsx RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("unknown option status" "${rc}" "2")
string(FIND "${err}" "unknown option --bogus" at)
if(at EQUAL -1)
  message(FATAL_ERROR "unknown option not named:\n${err}")
endif()
execute_process(COMMAND ${DUMP} --cells --count book.xlsx RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
expect("--cells with --count status" "${rc}" "2")

set(ns "http://schemas.openxmlformats.org/spreadsheetml/2006/main")
set(rel "http://schemas.openxmlformats.org/officeDocument/2006/relationships")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/[Content_Types].xml"
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
file(WRITE "${WORK}/_rels/.rels"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"${rel}/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
file(WRITE "${WORK}/xl/workbook.xml"
     "<workbook xmlns=\"${ns}\" xmlns:r=\"${rel}\"><sheets><sheet name=\"Orders\" sheetId=\"1\" r:id=\"rId1\"/>"
     "<sheet name=\"Empty\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>")
file(WRITE "${WORK}/xl/_rels/workbook.xml.rels"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"${rel}/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
     "<Relationship Id=\"rId2\" Type=\"${rel}/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
     "<Relationship Id=\"rId3\" Type=\"${rel}/styles\" Target=\"styles.xml\"/>"
     "<Relationship Id=\"rId4\" Type=\"${rel}/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")
file(WRITE "${WORK}/xl/styles.xml"
     "<styleSheet xmlns=\"${ns}\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"4\"/></cellXfs></styleSheet>")
file(WRITE "${WORK}/xl/sharedStrings.xml" "<sst xmlns=\"${ns}\"><si><t>Name</t></si><si><t>Ann</t></si></sst>")
file(WRITE "${WORK}/xl/worksheets/sheet1.xml"
     "<worksheet xmlns=\"${ns}\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
     "<c r=\"B1\" t=\"inlineStr\"><is><t>Qty</t></is></c><c r=\"C1\" s=\"1\"><v>1.5</v></c></row>"
     "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" s=\"1\"/><c r=\"C2\"><v>12</v></c></row>"
     "</sheetData></worksheet>")
file(WRITE "${WORK}/xl/worksheets/sheet2.xml" "<worksheet xmlns=\"${ns}\"><sheetData/></worksheet>")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ../book.xlsx --format=zip "[Content_Types].xml" _rels xl
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
expect("writing the workbook" "${rc}" "0")

# Plain text: Name Qty 1.5 / Ann (blank) 12; as displayed, 1.5 under #,##0.00 is 1.50.
set(empty "# sheet 1 Empty\trows=0\tcolumns=0\tcells=0\tnonempty=0\tbytes=0\terrors=0\n")
foreach(mode plain fmt)
  if(mode STREQUAL "fmt")
    set(args --count --fmt)
    set(bytes 16)
  else()
    set(args --count)
    set(bytes 15)
  endif()
  execute_process(COMMAND ${DUMP} ${args} "${WORK}/../book.xlsx" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  expect("${args} status (${err})" "${rc}" "0")
  expect("${args} output" "${out}"
         "# sheet 0 Orders\trows=2\tcolumns=3\tcells=6\tnonempty=5\tbytes=${bytes}\terrors=0\n${empty}")
endforeach()
