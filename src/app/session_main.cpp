// quillmet-session: writes a session file from the command line (the headless
// form of the desktop wizard): maps a sheet's columns to a table's fields,
// proposes date formats, can create the table from the sheet first.
//   quillmet-session workbook=FILE [sheet=NAME] table=NAME [schema=S] [load=append|replace|update|upsert]
//                    [key=FIELD] [header=yes|no] [create=yes] [map=Column:FIELD] [replace=yes]
//                    out=SESSION.xlf oracle_username=U oracle_password=P oracle_database=DB
//   (folder=DIR [filter=*.xlsx] and out=SESSION.xln for every workbook of a folder)
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/USessionMaker.h"
#include "app/UStartup.h"

int main(int argc, char** argv) {
  try {
    qm::InitProcess();
    return qm::MakeSessionFile(qm::TStringList(argv + 1, argv + argc), std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "quillmet-session: " << e.what() << "\n";
    return qm::SessionWriteFailed;
  }
}
