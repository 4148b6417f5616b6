// The destination structure of one item: a TTableStruct filled from the
// database catalog (columns in column order, their database type texts and
// the field types the data-access component reports for them). Holds the
// destination's object factory, not owned; fields from 0 in column order.
#pragma once

#include "db/UTableStruct.h"

namespace qm {

class TDBObjectFactory;

class TDBTableStruct : public TTableStruct {
 public:
  // Keeps the factory (not owned) and takes its kind name as the structure's kind,
  // which gives the kind's date parser.
  void SetFactory(TDBObjectFactory* factory);
  TDBObjectFactory* Factory() const { return FFactory; }

  // Reads the column types of Schema().Table() from the dictionary, then the field
  // names and field types from an empty result of the table; every column becomes a
  // mapped field. Raises the server's message when the table cannot be read.
  void FillStruct();

 private:
  TDBObjectFactory* FFactory = nullptr;
};

}  // namespace qm
