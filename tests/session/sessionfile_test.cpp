// Session files: every key round-trips, older keys and defaults, Windows
// files (CR LF, Windows-1252), the DestFields syntax, backups, recent lists
// and the recognition of the conversion type.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestTempDir.h"
#include "common/UKeyValueStore.h"
#include "engine/EngineTestSupport.h"
#include "engine/UConvertItem.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UDBConvertObjectFactory.h"

namespace qm {
namespace {

// Builds sessions in memory or writes their text by hand, loads them through the object factory
// and compares the options that result. The fixture registers the test engine's Mem types before a
// session is made and supplies a small data file with a header and two rows, which the tests use
// as their source. Control runs from the factory, which picks the conversion type, to the session
// and its source, destination, row and log options. The last tests ask the factories themselves
// for class names and messages.
struct TSessionFixture {
  test::TTempDir Dir;
  test::TMemSessionObjectFactory Factory;
  std::string Data;
  TSessionFixture() {
    test::RegisterMemTypes();
    Data = Dir.Write("in.xlsx", "ID,NAME,AMOUNT\r\n1,a,10\r\n2,b,20\r\n");
  }
  // The cast is unchecked, so this may be used only on sessions whose destination type is
  // MemTable.
  test::TMemTableDestOptions& Dest(TConvertSession& s) {
    return static_cast<test::TMemTableDestOptions&>(s.DestOptions());
  }
};

TEST(SessionFile, EveryKeyRoundTripsInKeyOrder) {
  TSessionFixture f;
  auto session = f.Factory.NewSession(TConvertTypeOptions("MemToMemTable"));
  auto& source = static_cast<TFileSourceOptions&>(session->CurrentSourceOptions());
  source.SetDataFile(f.Data);
  source.Columns = {"0", "2"};
  source.SelectedColumnNames = {"ID", "AMOUNT"};
  source.MapColumns = true;
  auto& dest = f.Dest(*session);
  dest.Table = "ORDERS";
  dest.AddItemFromFile({"ID", "", "", false});
  dest.AddItemFromFile({"HIRED", "auto detect", "NULL", false});
  session->RowsSelect().LoadRowsType = "part";
  session->RowsSelect().LoadRows = 7;
  session->RowsSelect().SkipRows = 2;
  session->Misc().ErrorsToAllow = 3;
  session->Misc().LogFile = f.Dir.File("run.log");
  std::string path = f.Dir.File("s.mlf");
  session->SaveToFile(path);

  std::string text = test::ReadFileBytes(path);
  const char* keys[] = {"ConvertType=MemToMemTable",
                        "SourceType=Mem",
                        "DestType=MemTable",
                        "SourceStoreType=",
                        "Columns=1|3",
                        "SelectedColumnNames=ID|AMOUNT",
                        "MapColumns=1",
                        "SourceFile=",
                        "SourceUrl=",
                        "DestTable=ORDERS",
                        "DestFields=ID,VARCHAR2,,|HIRED,VARCHAR2,auto detect,NULL",
                        "LoadRowsType=part",
                        "LoadRows=7",
                        "SkipRows=2",
                        "ErrorsToAllow=3",
                        "LogFile="};
  size_t at = text.find("[Load]");
  ASSERT_NE(at, std::string::npos);
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    size_t p = text.find(key, at);
    ASSERT_NE(p, std::string::npos);
    at = p;
  }

  auto loaded = f.Factory.CreateSession(path);
  EXPECT_TRUE(loaded->Equals(*session));
  EXPECT_EQ(loaded->ConvertTypeOptions().ConvertType, "MemToMemTable");
  EXPECT_EQ(loaded->CurrentSourceOptions().Columns, (TStringList{"0", "2"}));
  EXPECT_EQ(loaded->CurrentSourceOptions().SourceColumnNames, (TStringList{"ID", "NAME", "AMOUNT"}));
  EXPECT_EQ(loaded->CurrentSourceOptions().SampleRows.size(), 2u);
  EXPECT_EQ(loaded->DestOptions().FormatOf(1), "auto detect");
  EXPECT_EQ(loaded->DestOptions().NullIfOf(1), "NULL");
  EXPECT_EQ(loaded->Misc().ErrorsToAllow, 3);
  EXPECT_FALSE(loaded->IsChanged());
  // The comparison reads option texts only: a source file gone meanwhile is not reopened.
  std::filesystem::rename(f.Data, f.Data + ".moved");
  EXPECT_FALSE(loaded->IsChanged());
  std::filesystem::rename(f.Data + ".moved", f.Data);
  loaded->Misc().ErrorsToAllow = 4;
  EXPECT_TRUE(loaded->IsChanged());
  EXPECT_EQ(loaded->SectionName, "Load");
}

// The cell rules round-trip, are written only when set (a session saved with the
// defaults reads as before), and unknown values refuse the session.
TEST(SessionFile, CellRulesRoundTripAndRefuseUnknownValues) {
  test::TTempDir dir;
  const std::string path = dir.File("s.xlf");
  TConvertMiscOptions defaults;
  defaults.SaveToIni(path, "Load");
  const std::string text = test::ReadFileBytes(path);
  for (const char* key : {"KeepEmptyRows", "NumberDigits", "ErrorCells"})
    EXPECT_EQ(text.find(key), std::string::npos) << key;

  TConvertMiscOptions set;
  set.KeepEmptyRows = true;
  set.NumberDigits = TConvertMiscOptions::ExactNumberDigits;
  set.ErrorCells = TErrorCellPolicy::Reject;
  set.SaveToIni(path, "Load");
  TConvertMiscOptions loaded;
  loaded.LoadFromIni(path, "Load");
  EXPECT_TRUE(loaded.Equals(set));
  EXPECT_FALSE(loaded.Equals(defaults));

  struct Case {
    const char* line;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"ErrorCells=NULL", nullptr},
      {"NumberDigits=15", nullptr},
      {"ErrorCells=blank", "ErrorCells=blank is not valid; valid values: text, null, reject"},
      {"NumberDigits=12", "NumberDigits=12 is not valid; valid values: 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = dir.Write("c.xlf", std::string("[Load]\r\n") + c.line + "\r\n");
    TConvertMiscOptions o;
    if (!c.message) {
      EXPECT_NO_THROW(o.LoadFromIni(file, "Load"));
      continue;
    }
    try {
      o.LoadFromIni(file, "Load");
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Covers the fallbacks taken together: with no type keys the .mlf ending decides the conversion
// type, Table and DataFile are accepted for DestTable and SourceFile, and Fields for DestFields.
TEST(SessionFile, WindowsFileWithDefaultsAndOlderKeys) {
  TSessionFixture f;
  // Written on Windows: CR LF, Windows-1252 text, no conversion type keys, older key names.
  std::string path = f.Dir.Write("old.mlf", "[Load]\r\nTable=T\xe9l\r\nDataFile=" + f.Data +
                                                "\r\nColumns=2|3\r\nFields=ID#NUMBER#x|NAME#VARCHAR2#\r\n");
  auto s = f.Factory.CreateSession(path);
  EXPECT_EQ(s->ConvertTypeOptions().ConvertType, "MemToMemTable");
  EXPECT_EQ(s->ConvertTypeOptions().SourceType, "Mem");
  // The single byte E9 of the Windows text has become the two bytes C3 A9 of UTF-8.
  EXPECT_EQ(f.Dest(*s).Table, "T\xc3\xa9l");
  EXPECT_EQ(static_cast<TFileSourceOptions&>(s->CurrentSourceOptions()).DataFile(), f.Data);
  EXPECT_EQ(s->CurrentSourceOptions().Columns, (TStringList{"1", "2"}));
  // The file has no ErrorsToAllow key, so this is the default.
  EXPECT_EQ(s->Misc().ErrorsToAllow, 50);
  EXPECT_EQ(s->RowsSelect().LoadRowsType, "");
  EXPECT_EQ(s->DestOptions().DestFieldNames, (TStringList{"ID", "NAME"}));
  // ID#NUMBER#x has three parts, so x is the null-if text and not a format.
  EXPECT_EQ(s->DestOptions().NullIfOf(0), "x");
}

TEST(SessionFile, DestFieldsSyntax) {
  struct Case {
    const char* name;
    const char* value;
    // The three lists run in parallel, one element for each parsed item.
    TStringList names, formats, nullIfs;
    bool fails;
  };
  // One separator is chosen for the text, with the comma first: in A#1,NUMBER,, the hash stays
  // part of the name. A format with a comma takes up what lies between the type and the last part.
  const Case cases[] = {
      {"four parts",
       "ID,NUMBER,,|HIRED,DATE,auto detect,",
       {"ID", "HIRED"},
       {"", "auto detect"},
       {"", ""},
       false},
      {"hash separator, three parts", "ID#NUMBER#x", {"ID"}, {""}, {"x"}, false},
      {"star separator", "ID*NUMBER*dd/mm/yyyy*N/A", {"ID"}, {"dd/mm/yyyy"}, {"N/A"}, false},
      {"comma wins over hash", "A#1,NUMBER,,", {"A#1"}, {""}, {""}, false},
      {"format holding a comma", "D,DATE,MON DD, YYYY,NULL", {"D"}, {"MON DD, YYYY"}, {"NULL"}, false},
      {"empty", "", {}, {}, {}, false},
      {"two parts", "ID,NUMBER", {}, {}, {}, true},
      {"no separator", "ID", {}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      try {
        ParseDestFields(c.value);
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        // The failing rows hold a single entry, so the entry quoted in the message equals the
        // whole value.
        EXPECT_EQ(e.Message(), "DestFields: the entry \"" + std::string(c.value) +
                                   "\" has fewer than three parts (name,type,format,nullif)");
      }
      continue;
    }
    auto items = ParseDestFields(c.value);
    // Has to stop the test on a mismatch, because the loop below indexes the expected lists by the
    // number of parsed items.
    ASSERT_EQ(items.size(), c.names.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].Name, c.names[i]);
      EXPECT_EQ(items[i].Format, c.formats[i]);
      EXPECT_EQ(items[i].NullIf, c.nullIfs[i]);
    }
  }
}

TEST(SessionFile, BackupRecentListAndTemplate) {
  TSessionFixture f;
  auto s = f.Factory.NewSession(TConvertTypeOptions("MemToMemTable"));
  static_cast<TFileSourceOptions&>(s->CurrentSourceOptions()).SetDataFile(f.Data);
  std::string path = f.Dir.File("b.mlf");
  f.Dest(*s).Table = "FIRST";
  s->SaveToFile(path);
  f.Dest(*s).Table = "SECOND";
  // The second save finds a file in place and moves its content to the .bak file before the new
  // text takes over.
  s->SaveToFile(path);
  EXPECT_NE(test::ReadFileBytes(path + ".bak").find("DestTable=FIRST"), std::string::npos);
  EXPECT_NE(test::ReadFileBytes(path).find("DestTable=SECOND"), std::string::npos);
  // Two saves to the same path leave one entry in the list, not two.
  EXPECT_EQ(s->RecentFiles().Items(), TStringList{path});
  // Reads through a new store object, so the entry must have reached the store and not just the
  // session's own list.
  EXPECT_EQ(TKeyValueStore().ReadString("Software\\Vornhale\\Quillmet\\MemSessionList", "Item0").value_or(""),
            path);

  // A template is written whole over whatever the file held, without backup.
  std::string tmpl = f.Dir.Write("recent.mlf", "[Other]\r\nX=1\r\n");
  s->SaveToTemplate(tmpl);
  EXPECT_EQ(test::ReadFileBytes(tmpl).find("[Other]"), std::string::npos);
  EXPECT_FALSE(FileExists(tmpl + ".bak"));
}

TEST(SessionFile, ConversionTypeRecognition) {
  TSessionFixture f;
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    const char* convertType;
  };
  // In the second row DestType alone is not enough, so the .mln ending decides and gives the set
  // type. In the third row [Load] wins although [Convert] stands first in the file.
  const Case cases[] = {
      {"section keys win over the extension", "a.mln",
       "[Load]\r\nConvertType=MemToMemTable\r\nSourceType=Mem\r\nDestType=MemTable\r\n", "MemToMemTable"},
      {"no SourceType: extension", "run.mln", "[Load]\r\nDestType=MemTable\r\n", "MemSetToMemTable"},
      {"load before convert", "c.mlf",
       "[Convert]\r\nSourceType=X\r\nDestType=Y\r\n[Load]\r\nConvertType=MemToMemTable\r\nSourceType=Mem\r\n"
       "DestType=MemTable\r\n",
       "MemToMemTable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.Factory.ConvertTypeOfFile(f.Dir.Write(c.file, c.text)).ConvertType, c.convertType);
  }
  // The program's own factory, in contrast to the Mem one of the fixture. Its endings are matched
  // with regard to case, so .XLF is refused.
  TTarnwikSessionObjectFactory program;
  EXPECT_TRUE(program.IsSessionFile("/x/a.xlf"));
  EXPECT_FALSE(program.IsSessionFile("/x/a.XLF"));
  EXPECT_TRUE(program.IsSessionFile("/x/a.xln"));
  EXPECT_EQ(program.ConvertTypeOfFile(f.Dir.Write("run.xln", "[Load]\r\nDestTable=T\r\n")).ConvertType,
            "ExcelSetToTable");
}

// The first data file is listed again as the last one. First and last must therefore follow from
// the position in the list, since comparing paths would mark two items as first.
TEST(SessionFile, NTo1SessionLoadsFirstItemAndMarksItems) {
  TSessionFixture f;
  std::string b = f.Dir.Write("b.xlsx", "ID,NAME,AMOUNT\r\n3,c,30\r\n");
  std::string path = f.Dir.Write("n.mln", "[Load]\r\nMemFiles=" + f.Data + "|" + b + "|" + f.Data +
                                              "\r\nDestTable=T\r\nDestFields=ID,N,,|NAME,V,,|AMOUNT,N,,\r\n");
  auto s = f.Factory.CreateSession(path);
  EXPECT_EQ(s->ConvertTypeOptions().ConvertType, "MemSetToMemTable");
  ASSERT_EQ(s->ItemCount(), 3);
  // Right after loading, before any ConfigOne call, the source options stand on the first file of
  // the list.
  EXPECT_EQ(static_cast<TFileSourceOptions&>(s->CurrentSourceOptions()).DataFile(), f.Data);
  const bool first[] = {true, false, false}, last[] = {false, false, true};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Moves the session to item i and sets the marks on the destination options. The middle item
    // carries neither mark.
    s->ConfigOne(i);
    EXPECT_TRUE(s->DestOptions().MultiItem);
    EXPECT_EQ(s->DestOptions().FirstItem, first[i]);
    EXPECT_EQ(s->DestOptions().LastItem, last[i]);
    EXPECT_TRUE(s->ConvertItem().MultiItem);
  }
  EXPECT_EQ(s->Summary(1), "From : Mem files\r\nTo : Table: T");
}

// Columns gives the order in which source columns are delivered: {"2", "0", "1"} turns the row
// 1,a,10 into 10,1,a, in the samples as well as in the reader.
TEST(SourceOptions, SamplesAndReaderFollowTheSelection) {
  TSessionFixture f;
  auto s = f.Factory.NewSession(TConvertTypeOptions("MemToMemTable"));
  TSourceOptions& source = s->CurrentSourceOptions();
  static_cast<TFileSourceOptions&>(source).SetDataFile(f.Data);
  source.Columns = {"2", "0", "1"};
  // The header says AMOUNT; the lower-case name shows that the comparison ignores case.
  source.SelectedColumnNames = {"amount", "ID", "NAME"};
  source.PrepareConvert();
  EXPECT_EQ(source.SelectedSampleRows(), (TSampleRows{{"10", "1", "a"}, {"20", "2", "b"}}));
  TDataReader* reader = source.DataReader();
  // Making the reader must leave the selection as the user set it.
  EXPECT_EQ(source.Columns, (TStringList{"2", "0", "1"}));
  reader->Open();
  // Index 2 is the second data row, so the header is not delivered as a record.
  reader->GotoIndex(2);
  EXPECT_EQ(reader->ColumnCount(), 3);
  EXPECT_EQ(reader->Value(0), "20");
  EXPECT_EQ(reader->Value(2), "b");
  reader->Close();

  // A selected name that the header row lacks refuses the item instead of loading empty values.
  source.SelectedColumnNames = {"amount", "ID", "GONE"};
  try {
    source.PrepareConvert();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The message lists the real headers with their column letters, so the user can see what to
    // select instead.
    EXPECT_EQ(e.Message(),
              "Column \"GONE\" not found in " + f.Data +
                  "; the header row has: column A \"ID\", column B \"NAME\", column C \"AMOUNT\"");
  }
}

TEST(SourceOptions, RepeatedHeadersAreFoundByPositionAndName) {
  TSessionFixture f;
  const std::string data = f.Dir.Write("dup.xlsx", "ID,VAL,Val\r\n1,b1,c1\r\n");
  struct Case {
    const char* name;
    TStringList columns, names;
    TStringList row;      // the selected sample row; empty: refused
    const char* refusal;  // the message's start after the column name
  } cases[] = {
      {"the stored position carries the name", {"0", "2"}, {"ID", "VAL"}, {"1", "c1"}, ""},
      {"case-blind at the stored position", {"0", "1"}, {"id", "val"}, {"1", "b1"}, ""},
      {"names alone listing the whole header", {}, {"ID", "VAL", "VAL"}, {"1", "b1", "c1"}, ""},
      {"positions alone", {"2", "0"}, {}, {"c1", "1"}, ""},
      {"several headers, none at the stored position",
       {"0", "7"},
       {"ID", "VAL"},
       {},
       "\"VAL\" is ambiguous in "},
      {"several headers and no position", {}, {"ID", "VAL"}, {}, "\"VAL\" is ambiguous in "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto s = f.Factory.NewSession(TConvertTypeOptions("MemToMemTable"));
    TSourceOptions& source = s->CurrentSourceOptions();
    static_cast<TFileSourceOptions&>(source).SetDataFile(data);
    source.Columns = k.columns;
    source.SelectedColumnNames = k.names;
    std::string message;
    try {
      source.PrepareConvert();
    } catch (const Exception& e) {
      message = e.Message();
    }
    if (k.row.empty()) {
      EXPECT_EQ(message.rfind(std::string("Column ") + k.refusal + data +
                                  ": column B \"VAL\", column C \"Val\" carry that name",
                              0),
                0u)
          << message;
      continue;
    }
    EXPECT_EQ(message, "");
    EXPECT_EQ(source.SelectedSampleRows(), (TSampleRows{k.row}));
  }
}

TEST(Session, BlankAndLogFileChecks) {
  TSessionFixture f;
  auto s = f.Factory.NewSession(TConvertTypeOptions("MemToMemTable"));
  // A new session counts as blank until something is filled in; the table name alone is enough to
  // end that.
  EXPECT_TRUE(s->IsBlank());
  f.Dest(*s).Table = "T";
  EXPECT_FALSE(s->IsBlank());
  EXPECT_EQ(s->DisplayName(), "From : \r\nTo : Table: T");

  static_cast<TFileSourceOptions&>(s->CurrentSourceOptions()).SetDataFile(f.Data);
  // Logging into the source file would write over the very data to be loaded, so ConfigOne has to
  // refuse it before the conversion starts.
  s->Misc().LogFile = f.Data;
  try {
    s->ConfigOne(0);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Log File can not set to Source Data File.");
  }
}

TEST(SessionObjectFactory, LookUpsAndMessages) {
  TTarnwikSessionObjectFactory f;
  // The look-up gives a bare name, and QualifiedClassName builds unit and class from it: U in
  // front for the unit, T for the class.
  EXPECT_EQ(QualifiedClassName(f.GetDestTypeClass("Table", "DestUIPackage")),
            "UTableDestUIPackage.TTableDestUIPackage");
  EXPECT_EQ(f.GetSourceTypeClass("Excel", "SourceSetChoiceOptions"), "FolderChoiceOptions");
  // Csv and Tsv have no entries of their own here and are looked up as Txt, which is why the
  // message for Tsv further down names Txt.
  f.RegisterSourceType("Txt", "SourceOptions", "TxtSourceOptions");
  f.RegisterSourceType("Txt", "SourceController", "");
  EXPECT_EQ(f.GetSourceTypeClass("Csv", "SourceOptions"), "TxtSourceOptions");
  struct Case {
    const char* name;
    // The call is stored and runs only inside the try block below, so that its exception is caught
    // for the right row.
    std::function<void()> call;
    const char* message;
  };
  // A role registered with an empty class is reported just like a role that was never registered.
  // In the last row the name is known to the look-up, but no class has been registered under it.
  const Case cases[] = {
      {"unregistered source type", [&] { f.GetSourceTypeClass("Json", "SourceOptions"); },
       "The session's SourceType \"Json\" is not known to this program"},
      {"unregistered destination type", [&] { f.GetDestTypeClass("File", "DestOptions"); },
       "The session's DestType \"File\" is not known to this program"},
      {"empty class", [&] { f.GetSourceTypeClass("Tsv", "SourceController"); },
       "The session's SourceType \"Txt\" has no SourceController in this program"},
      {"missing role", [&] { f.GetDestTypeClass("Table", "Nothing"); },
       "The session's DestType \"Table\" has no Nothing in this program"},
      {"unknown set type", [&] { f.NewItemMapOptions(TConvertTypeOptions("ExcelToTableSet")); },
       "The session's conversion type is not one this program runs: ConvertType: "
       "ExcelToTableSet, "
       "SourceType: Excel, DestType: TableSet, SourceStoreType: "},
      {"class not registered", [&] { f.NewDestOptions("Table"); },
       "Can not find class type: UTableDestOptions.TTableDestOptions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A set source gets the package for N items, while the single-source type below gets one named
  // after its source type.
  EXPECT_EQ(f.SetTypeClassName("NewExecuteUIPackage", TConvertTypeOptions("ExcelSetToTable")),
            "TNItemConvertExecuteUIPackage");
  EXPECT_EQ(f.SetTypeClassName("NewSourceAreaUIPackage", TConvertTypeOptions("ExcelToTable")),
            "TExcelSourceUIPackage");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The kind is the part of the name that unit and class share: Oracle leads to
// UOracleWriter.TOracleWriter.
TEST(DBConvertObjectFactory, KindNames) {
  struct Case {
    const char* provider;
    const char* kind;
  };
  // Several provider names differ from their kind, such as Microsoft SQL Server and MsSql; others,
  // such as DB2, stay as they are.
  const Case cases[] = {{"Oracle", "Oracle"}, {"PostgreSQL", "Postgres"}, {"Microsoft SQL Server", "MsSql"},
                        {"MySQL", "Mysql"},   {"SQLite", "Sqlite"},       {"dBase DBF", "DBF"},
                        {"DB2", "DB2"}};
  for (const Case& c : cases)
    EXPECT_EQ(TDBConvertObjectFactory::DatabaseTypeName(c.provider), c.kind) << c.provider;
  // The null first argument will do, because CreateWriter is expected to throw when it looks up
  // the class.
  TDBConvertObjectFactory f(nullptr, "Oracle");
  try {
    f.CreateWriter();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // Nothing in this test registered the database writers.
    EXPECT_EQ(e.Message(), "Can not find class type: UOracleWriter.TOracleWriter");
  }
}

}  // namespace
}  // namespace qm
